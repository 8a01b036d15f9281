/*
 * Picks a player in one pass over the table and extrapolates a song position; both functions
 * depend on their arguments alone.
 */
#include "playerchoice.h"

#include <algorithm>

namespace mpris
{

std::optional<std::size_t> choosePlayer(const std::vector<PlayerState> &players)
{
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const PlayerState &p = players[i];
        if (p.playback == Playback::Stopped || !p.hasTitle)
            continue;
        // Relies on Playback being declared in rising order, Paused before Playing. The strict
        // comparisons keep the earlier player on a tie.
        if (!best || p.playback > players[*best].playback ||
            (p.playback == players[*best].playback && p.lastChange > players[*best].lastChange))
            best = i;
    }
    return best;
}

double carriedElapsed(const Position &last, std::optional<double> duration, double now)
{
    // For example, 10 s reported at 100 with rate 1 gives 15 at 105.
    const double elapsed = std::max(0.0, last.elapsed + (now - last.at) * last.rate);
    if (duration && *duration > 0)
        return std::min(elapsed, *duration);
    return elapsed;
}

} // namespace mpris
