#pragma once

#include "playerids.h"

#include <optional>
#include <string>
#include <string_view>

// One line of cantorel-nowplaying, the format its writer and the widget
// program's reader share. Plain C++: the helper carries no Qt.
//
// A line is one compact JSON object in UTF-8, ended by 0x0A:
//   {"app":"com.spotify.client","title":"...","artist":"...","album":"...",
//    "duration":215.3,"elapsed":12.5,"rate":1,"ts":1718000000.25,"art":"<Base64>",
//    "player":"org.mpris.MediaPlayer2.spotify"}
// and exactly "{}" when nothing plays. "art" carries the cover once per song;
// "player" names the MPRIS player the line is about, which the reader hands
// to the next run so a restart keeps it.
struct NowPlayingLine {
    std::string app;
    std::string title;
    std::string artist;
    std::string album;
    double duration = 0;             // seconds; 0 when unknown
    double elapsed = 0;              // seconds at `timestamp`
    double rate = 0;                 // 1 playing, 0 paused
    std::optional<double> timestamp; // "ts", seconds since 1970; absent: the reader's now
    std::string art;                 // Base64 of the cover file, or empty
    std::string player;              // the MPRIS bus name, or empty
    std::string url;                 // the file:// address of the file playing, or empty

    // The line's text without its terminator; members in the order above,
    // "player" and "url" only when known.
    std::string format() const;

    // Reads a line (without its terminator). Empty when it is not a strict
    // JSON object: not JSON, another top-level value, a raw control character
    // or ill-formed UTF-8 in a string. A member of another JSON type than its
    // own (a numeric string, a boolean, null) counts as missing: "" for texts,
    // 0 for numbers, no timestamp. Unknown members are ignored.
    static std::optional<NowPlayingLine> parse(std::string_view text);

    friend bool operator==(const NowPlayingLine &, const NowPlayingLine &) = default;
};
