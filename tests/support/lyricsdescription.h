#pragma once

#include "lyricsresult.h"

#include <QStringList>

#include <optional>

// A lyrics answer in one comparable line: "none", "plain:<text>",
// "synced:<time>|<text>/...", or `missing` when there is no answer.
inline QString describeLyrics(const std::optional<LyricsResult> &r,
                              const QString &missing = QStringLiteral("nothing"))
{
    if (!r)
        return missing;
    switch (r->kind) {
    case LyricsResult::Kind::None:
        return QStringLiteral("none");
    case LyricsResult::Kind::Plain:
        return QStringLiteral("plain:") + r->text;
    case LyricsResult::Kind::Synced: {
        QStringList parts;
        for (const LyricLine &l : r->lines)
            parts << QString::number(l.time, 'g', 10) + u'|' + l.text;
        return QStringLiteral("synced:") + parts.join(u'/');
    }
    }
    return {};
}
