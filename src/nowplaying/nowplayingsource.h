#pragma once

#include "nowplayinginfo.h"

#include <functional>
#include <optional>

// Where the programs learn what is playing: the helper-driven source of the
// widget program and the polling source of the lock scene and the settings
// window. A source reports on the main thread, again and again, a record or
// nothing (nothing playing, or only players the filter leaves out).
class NowPlayingSource
{
public:
    using Handler = std::function<void(const std::optional<NowPlayingInfo> &)>;

    virtual ~NowPlayingSource() = default;

    // Called with every report.
    Handler onChange;

    virtual void start() = 0;
    virtual void stop() = 0;

    // While on, only Spotify's player is reported. A change holds from the
    // next report on, without a restart.
    virtual bool spotifyOnly() const = 0;
    virtual void setSpotifyOnly(bool on) = 0;
};
