#pragma once

#include "clock.h"
#include "playedtrack.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The songs the user has listened to, newest first, with their covers.
//
// Stored as $XDG_DATA_HOME/Velloran/recently_played.json: a compact JSON
// array, newest first, of {"title": string, "artist": string, "playedAt":
// number}, where playedAt is seconds (with fraction) since 2001-01-01 00:00:00
// UTC. Reading needs all three keys with those types in every object (extra
// keys are ignored); otherwise the whole file is ignored, and before the next
// write it is moved to recently_played.json.unreadable, or .unreadable.2, .3,
// ... when that name is taken: no earlier copy is ever replaced. Only a
// regular file is read, and a FIFO in its place does not block.
//
// Main thread only; plays are stamped by the clock it is given. The file is written on
// DataFile's writer thread (atomically, synced); fileWritten() reports each
// outcome back on the main thread.
class RecentlyPlayed : public QObject
{
    Q_OBJECT
    // Lists of {id, title, artist, playedAt (date)} for the views.
    Q_PROPERTY(QVariantList tracks READ trackList NOTIFY tracksChanged)
    Q_PROPERTY(QVariantList previous READ previousList NOTIFY previousChanged)
    Q_PROPERTY(QString currentID READ currentID NOTIFY currentIDChanged)
public:
    static constexpr int maxTracks = 30;
    static constexpr double minimumSongDuration = 40; // seconds
    // Longest title and longest artist kept, in UTF-16 units: longer ones are
    // cut when recorded and when read. Even written all as six-byte escapes, 30
    // such entries stay far below the largest file the reader takes, so what
    // is written can always be read back.
    static constexpr int maxTextLength = 1024;
    // Covers are kept shrunk so that their shorter side is at most this many
    // pixels (a 48-point row at twice the density), and only for the songs
    // the history lists.
    static constexpr int coverSide = 96;
    // Seconds from 1970-01-01 to 2001-01-01, the origin of "playedAt".
    static constexpr double referenceDateOffset = 978307200;

    using ArtworkCompletion = std::function<void(const QImage &)>;
    // Asks for a song's cover (artist, title); the completion may run at once,
    // later, or never.
    using ArtworkFetcher = std::function<void(const QString &, const QString &, ArtworkCompletion)>;

    // Asks `fetcher` for the cover of every song it lists, at most once at a
    // time per song. Plays are stamped with `clock` (the system's when empty).
    RecentlyPlayed(const QString &file, ArtworkFetcher fetcher, WallClock clock = {},
                   QObject *parent = nullptr);

    // The time by its clock.
    double now() const { return m_clock(); }

    // The history file in the user's data folder.
    static QString defaultFile();

    // A song is being reported as playing (every report, changed or not).
    // Records it when it is a new song of duration 0 (unknown) or at least
    // 40 s: it moves to the front with the current time, at most 30 are kept,
    // and the file is written.
    void trackStarted(const QString &title, const QString &artist, double duration);

    const QList<PlayedTrack> &tracks() const { return m_tracks; }
    // The tracks except the one playing now.
    QList<PlayedTrack> previous() const;
    // Song key of the song reported last; a null string before the first.
    QString currentID() const { return m_currentID; }
    // Covers that have arrived for the songs in `tracks`, by song key, shrunk
    // by rowCover(). A song's cover goes when the song leaves the history.
    const QHash<QString, QImage> &artwork() const { return m_artwork; }
    Q_INVOKABLE QImage artworkFor(const QString &id) const { return m_artwork.value(id); }

    QString file() const { return m_file; }

    // The file format, both ways. decode() yields nothing unless every object
    // is well formed.
    static QByteArray encode(const QList<PlayedTrack> &tracks);
    static std::optional<QList<PlayedTrack>> decode(const QByteArray &json);

    // `text` cut to maxTextLength UTF-16 units, never inside a surrogate pair.
    static QString bounded(const QString &text);
    // A cover scaled so its shorter side is coverSide (never enlarged).
    static QImage rowCover(const QImage &cover);

    QVariantList trackList() const;
    QVariantList previousList() const;

signals:
    void tracksChanged();
    void previousChanged();
    void currentIDChanged();
    void artworkChanged(const QString &id);
    // A write of the file finished; on false the file on disk is unchanged.
    void fileWritten(bool success);

private:
    void load();
    void save();
    void loadArtwork(const PlayedTrack &track);
    void dropArtworkOfLeftSongs();

    QString m_file;
    ArtworkFetcher m_fetcher;
    WallClock m_clock;
    QList<PlayedTrack> m_tracks;
    QHash<QString, QImage> m_artwork;
    QSet<QString> m_artworkAsked; // songs whose cover was asked for and has not come
    QString m_currentID;
    // The file on disk could not be read: keep it before writing. Shared with
    // the writes queued on the writer thread, which clear it once it is kept.
    std::shared_ptr<std::atomic_bool> m_keepUnreadable = std::make_shared<std::atomic_bool>(false);
};
