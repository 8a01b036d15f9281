#pragma once

#include "songkey.h"

#include <QImage>
#include <QObject>
#include <QString>

// What the player is playing and where its playback clock stands.
//
// Travels as std::optional<NowPlayingInfo>; an empty optional means nothing
// is playing. The cover is shared, not copied: QImage is implicitly shared and
// its cacheKey() is the cover's identity (copies share it, a newly made image
// never does). A null QImage means no cover.
//
// QML sees the song's words and length (the value type `nowPlayingInfo`);
// the cover reaches it on its own, the clock through the scene model.
struct NowPlayingInfo {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString artist MEMBER artist)
    Q_PROPERTY(QString album MEMBER album)
    Q_PROPERTY(double duration MEMBER duration)

public:
    QString title;
    QString artist;
    QString album;
    QImage artwork;
    double duration = 0;     // seconds; 0 when unknown
    double elapsedTime = 0;  // seconds, as it stood at `timestamp`
    double timestamp = 0;    // seconds since 1970-01-01 UTC
    double playbackRate = 0; // 1 playing, 0 paused
    QString url;             // file:// address of the file playing, when the player says

    // Where playback stands at `now` (seconds since 1970), extrapolated from
    // the report: never below 0, never past a known duration.
    double estimatedElapsed(double now) const
    {
        double e = elapsedTime + (now - timestamp) * playbackRate;
        if (!(e > 0))
            e = 0;
        if (duration > 0 && e > duration)
            return duration;
        return e;
    }

    // What tells this song from another (see songkey.h).
    QString songKey() const { return ::songKey(artist, title); }
};
