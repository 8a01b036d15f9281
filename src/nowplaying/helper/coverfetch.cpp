// cantorel-coverfetch: downloads one http(s) cover for cantorel-nowplaying, so
// that the program running all day never maps libcurl and its TLS libraries.
//
//   cantorel-coverfetch URL
//
// URL must be http:// or https://. Writes the bytes exactly as served to
// standard output and exits 0; exits 1 when the download fails (no 2xx answer,
// too large, timed out, redirected off http(s)), 2 on a wrong argument list,
// and writes nothing else. Standard error carries nothing.
#include "artworkloader.h"
#include "coverdownload.h"

#include <cerrno>
#include <csignal>
#include <string_view>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

bool writeAll(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // A helper that was killed leaves no download behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 2 || !mpris::isDownloadUrl(argv[1]))
        return 2;
    const auto bytes =
        mpris::downloadArtwork(argv[1], mpris::ArtworkLimits{coverdownload::kTimeout});
    if (!bytes || !writeAll(*bytes))
        return 1;
    return 0;
}
