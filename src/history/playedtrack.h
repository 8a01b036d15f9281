#pragma once

#include "artworkservice.h"

#include <QString>

// One entry of the play history.
struct PlayedTrack {
    QString title;
    QString artist;
    double playedAt = 0; // when the song was recorded: seconds since 1970-01-01 UTC

    // The song key: artist, "::", title, without trimming or case folding.
    // Two entries with the same id are the same song.
    QString id() const { return ArtworkService::key(artist, title); }

    friend bool operator==(const PlayedTrack &, const PlayedTrack &) = default;
};
