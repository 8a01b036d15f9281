#pragma once

#include "lyricline.h"

#include <QString>

// Lyrics as found for a song: timed lines, plain text, or nothing.
// Only the payload of the current kind is meaningful; the other stays empty.
struct LyricsResult {
    enum class Kind { None, Synced, Plain };

    Kind kind = Kind::None;
    LyricLines lines; // Synced: ascending by time
    QString text;     // Plain
    // Synced: the "[offset:]" tag of the LRC text in seconds (positive: the
    // lines come earlier). The lines keep their own stamps.
    double offset = 0;

    static LyricsResult none() { return {}; }
    static LyricsResult synced(LyricLines lines, double offset = 0)
    {
        return LyricsResult{Kind::Synced, std::move(lines), {}, offset};
    }
    static LyricsResult plain(QString text)
    {
        return LyricsResult{Kind::Plain, {}, std::move(text)};
    }

    bool isNone() const { return kind == Kind::None; }
    bool isSynced() const { return kind == Kind::Synced; }
    bool isPlain() const { return kind == Kind::Plain; }

    friend bool operator==(const LyricsResult &, const LyricsResult &) = default;
};
