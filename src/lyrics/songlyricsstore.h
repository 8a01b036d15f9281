#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

// What the listener has set for one song's lyrics, kept across runs: the
// timing offset (seconds, positive: the lines come earlier) and which lyrics
// it has: none at all, one upload the listener chose, or (nothing stored)
// whatever a lookup finds.
//
// One small JSON object per song, {"offset":0.3,"choice":"none"}, in a file
// named like the
// song's lyrics cache file (LyricsService::cacheFileName of its lyrics key)
// in `folder`. Members this version does not know are kept when the file is
// written again. A file that is missing, damaged or not an object reads as
// nothing set. Reads happen on the calling thread (a few bytes, once per
// song); writes go to the writer thread. Main thread only.
class SongLyricsStore
{
public:
    explicit SongLyricsStore(QString folder);

    // $XDG_DATA_HOME/Velloran/Lyrics
    static QString defaultFolder();

    QString folder() const { return m_folder; }

    double offset(const QString &lyricsKey);
    // Stores the offset (0 removes it); false when the song cannot have a file.
    bool setOffset(const QString &lyricsKey, double seconds);

    // The listener said the song has no lyrics ("choice":"none"); any other
    // choice, or none stored, is the automatic one.
    bool noLyrics(const QString &lyricsKey);
    bool setNoLyrics(const QString &lyricsKey, bool none);
    // The LRCLIB upload the listener chose for the song ("choice":ID), or
    // nothing; setting one replaces "none", and setNoLyrics(false) (the
    // automatic choice) removes it.
    std::optional<qint64> chosenUpload(const QString &lyricsKey);
    bool setChosenUpload(const QString &lyricsKey, qint64 id);

    // The largest offset taken either way; beyond it a value is clamped.
    static constexpr double maximumOffset = 60.0;
    // Offsets are kept in whole milliseconds, so steps of 0.1 s add up exactly.
    static double roundedOffset(double seconds);

private:
    QJsonObject &entry(const QString &lyricsKey);
    bool write(const QString &lyricsKey);

    QString m_folder;
    QHash<QString, QJsonObject> m_entries; // read once per run
};
