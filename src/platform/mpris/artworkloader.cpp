#include "artworkloader.h"

#include "base64.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mpris
{

namespace
{

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter: tolower() is undefined for a negative char, which a byte above 127 can
        // be.
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied as it is.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // "%20" gives 2 << 4 | 0 = 32, a space. Skipping two here and one in the loop
                // header lands on the character after the escape.
                out += static_cast<char>(hi << 4 | lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::optional<std::string> readRegularFile(const std::string &path, std::size_t maxBytes)
{
    // O_NONBLOCK so that a FIFO planted under the cover's name cannot stall
    // the reader; fstat then refuses everything that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {
    };
    // A file of exactly maxBytes passes. One that reports size 0 is refused, even if reading it
    // would yield data, as under /proc.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = 0;
    while (have < bytes.size()) {
        // A read may return less than asked, so the loop continues at `have`. The buffer keeps the
        // size fstat gave, so a file that grows meanwhile cannot exceed the limit.
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(have); // a file that shrank while being read
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> decodeDataUrl(std::string_view url, std::size_t maxBytes)
{
    const std::size_t comma = url.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    // The caller has matched the five characters of "data:", so the comma is at index 5 or later
    // and the subtraction cannot wrap. In "data:image/png;base64,QUJD" it is at 21, meta is
    // "image/png;base64" and the payload decodes to "ABC".
    const std::string_view meta = url.substr(5, comma - 5);
    // Percent escapes go first, because Base64 in a URL may have its "+", "/" and "=" escaped.
    const std::string payload = percentDecode(url.substr(comma + 1));
    std::optional<std::string> bytes;
    if (meta.size() >= 7 && startsWithNoCase(meta.substr(meta.size() - 7), ";base64")) {
        std::string compact;
        compact.reserve(payload.size());
        // base64Decode refuses whitespace, so wrapped payloads are joined before the call.
        for (char c : payload) {
            if (!std::isspace(static_cast<unsigned char>(c)))
                compact += c;
        }
        bytes = base64Decode(compact);
    } else {
        bytes = payload;
    }
    // The limit applies to the decoded bytes, not to the longer text in the URL.
    if (!bytes || bytes->empty() || bytes->size() > maxBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::string> localPathFromFileUrl(std::string_view url)
{
    if (!startsWithNoCase(url, "file://"))
        return std::nullopt;
    std::string_view rest = url.substr(7);
    if (rest.empty() || rest.front() != '/') {
        const std::size_t slash = rest.find('/');
        // "localhost" has nine letters, so requiring the slash at 9 turns away hosts that merely
        // begin with it, such as "localhost.example".
        if (slash == std::string_view::npos || !startsWithNoCase(rest, "localhost") || slash != 9)
            return std::nullopt;
        rest = rest.substr(slash);
    }
    std::string path = percentDecode(rest);
    // Checked after decoding, since "%00" only then becomes a NUL. open() would stop at it and use
    // a shorter path.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

bool isDownloadUrl(std::string_view url)
{
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://");
}

std::string artworkDownloadUrl(std::string_view url)
{
    static constexpr std::string_view kSpotifyPage = "https://open.spotify.com/image/";
    // Unlike the scheme tests this comparison is case-sensitive; an address that differs in any
    // letter is downloaded unchanged.
    if (url.substr(0, kSpotifyPage.size()) == kSpotifyPage)
        return "https://i.scdn.co/image/" + std::string(url.substr(kSpotifyPage.size()));
    return std::string(url);
}

std::optional<std::string> loadLocalArtwork(std::string_view url, const ArtworkLimits &limits)
{
    if (startsWithNoCase(url, "file://")) {
        const auto path = localPathFromFileUrl(url);
        if (!path)
            return std::nullopt;
        return readRegularFile(*path, limits.maxBytes);
    }
    if (startsWithNoCase(url, "data:"))
        return decodeDataUrl(url, limits.maxBytes);
    return std::nullopt;
}

} // namespace mpris
