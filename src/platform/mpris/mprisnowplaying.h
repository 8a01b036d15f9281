#pragma once

#include <optional>
#include <string>

// What the chosen MPRIS player is playing, read in one round trip.
struct MprisNowPlaying {
    std::string busName; // org.mpris.MediaPlayer2.<player>[.<instance>]
    std::string appId;   // "com.spotify.client", the DesktopEntry, or the name's player part
    std::string title;
    std::string artist; // the artists joined with ", "
    std::string album;
    std::optional<double> duration;  // seconds, from mpris:length
    std::optional<double> elapsed;   // seconds, from Position; empty when not supported
    std::optional<double> timestamp; // seconds since 1970 at which Position was read
    double playbackRate = 0;         // Rate while Playing (1 without Rate), 0 while Paused
    bool playing = false;
    std::string artUrl; // mpris:artUrl as given
    std::string url;    // xesam:url as given: the file or stream playing
};
