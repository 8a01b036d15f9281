#pragma once

#include <QList>
#include <QString>

// One timed lyric line: when it begins (seconds of song position) and its words.
struct LyricLine {
    double time = 0.0;
    QString text;

    friend bool operator==(const LyricLine &, const LyricLine &) = default;
};

using LyricLines = QList<LyricLine>;
