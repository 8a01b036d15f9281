#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The rule that picks the player "now playing" from what each player shows,
// and the rule that carries a song's position forward between reads. Plain
// values in, plain values out: no bus, no clock.
namespace mpris
{

enum class Playback { Stopped, Paused, Playing };

// What one player shows, as the choice sees it.
struct PlayerState {
    Playback playback = Playback::Stopped;
    bool hasTitle = false;        // a non-empty xesam:title
    std::uint64_t lastChange = 0; // larger: changed more recently
};

// The index of the player now playing: a Playing player beats a Paused one;
// among equals the one that changed most recently wins, and on a tie the
// earlier in the table. Stopped players and players without a title play
// nothing. Empty when no player plays.
std::optional<std::size_t> choosePlayer(const std::vector<PlayerState> &players);

// Where a song stood when its player last told: `elapsed` seconds at `at`
// (seconds since 1970), moving at `rate` since.
struct Position {
    double elapsed = 0;
    double at = 0;
    double rate = 0;
};

// Where the song is at `now`: carried on from `last` at its rate, never below
// 0 and, when `duration` is known and positive, never past it.
double carriedElapsed(const Position &last, std::optional<double> duration, double now);

} // namespace mpris
