// Coverpipe.so: prints the cover of what is playing now as one JSON line.
//
// Loaded by /usr/bin/perl through DynaLoader, which finds boot_Coverpipe and
// calls it as an XSUB once. Output on standard output, when there is a cover:
//
//   {"title":"...","artist":"...","art":"<Base64 of the cover file bytes>"}\n
//
// and nothing at all otherwise. Nothing is ever written to standard error.
// The library carries its own C++ runtime (linked statically, all symbols
// local) so that it needs nothing from the system besides libc, libdbus-1
// and libcurl.
#include "artworkloader.h"
#include "base64.h"
#include "jsonwriter.h"
#include "mprisclient.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <unistd.h>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTries = 6;
// Each try may spend this long on the bus and on loading the cover...
constexpr auto kTryBudget = 3s;
// ...and, when it found nothing, this long handling bus traffic before the
// next one. Six tries are bounded by about 21 seconds.
constexpr auto kDispatchTime = 500ms;

std::chrono::milliseconds left(Clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

std::optional<std::string> tryOnce(MprisClient &client, Clock::time_point deadline)
{
    if (!client.isConnected() && !client.connect(left(deadline)))
        return std::nullopt;
    const auto info = client.nowPlaying(left(deadline));
    if (!info || info->artUrl.empty() || left(deadline).count() <= 0)
        return std::nullopt;
    mpris::ArtworkLimits limits;
    limits.timeout = left(deadline);
    const auto bytes = mpris::loadArtwork(info->artUrl, limits);
    if (!bytes || bytes->empty())
        return std::nullopt;
    mpris::JsonWriter json;
    json.add("title", info->title);
    json.add("artist", info->artist);
    json.add("art", mpris::base64Encode(*bytes));
    return json.finish() + "\n";
}

void writeAll(const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

// The perl XSUB signature: (PerlInterpreter *, CV *). Both are ignored and
// perl's argument stack is left as it is; the calling script ends right after.
extern "C" __attribute__((visibility("default"))) void boot_Coverpipe(void *, void *)
{
    try {
        std::optional<std::string> line;
        {
            MprisClient client;
            for (int i = 0; i < kTries && !line; ++i) {
                line = tryOnce(client, Clock::now() + kTryBudget);
                if (!line)
                    client.dispatch(kDispatchTime);
            }
        }
        if (line)
            writeAll(*line);
    } catch (...) {
        // Nothing may unwind into perl, and failures stay silent.
    }
}
