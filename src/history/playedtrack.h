#pragma once

#include "songkey.h"

#include <QString>

// One entry of the play history.
struct PlayedTrack {
    QString title;
    QString artist;
    double playedAt = 0; // when the song was recorded: seconds since 1970-01-01 UTC

    // The song key: two entries with the same id are the same song.
    QString id() const { return songKey(artist, title); }

    friend bool operator==(const PlayedTrack &, const PlayedTrack &) = default;
};
