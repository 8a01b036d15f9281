#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mpris
{

struct ArtworkLimits {
    // Whole-transfer bound for http(s); connecting gets at most 3 s of it.
    std::chrono::milliseconds timeout{5000};
    // Covers larger than this are refused rather than truncated.
    std::size_t maxBytes = 20u * 1024 * 1024;
    // When set and true, a download in progress gives up at once.
    const std::atomic<bool> *cancel = nullptr;
};

// The bytes behind a player's mpris:artUrl, exactly as stored or served:
//   file://[localhost]/percent-encoded/path   a regular file (symbolic links
//                                             followed, devices and pipes refused)
//   data:[type][;base64],payload              Base64 or percent-encoded payload
//   http:// and https://                      downloaded with libcurl; only a
//                                             2xx answer counts, redirects stay
//                                             on http(s)
// Empty optional when the URL has another scheme, the source is missing, empty
// or too large, or the download fails or times out.
//
// loadArtwork and downloadArtwork live in artworkdownload.cpp, the one part
// that links libcurl (library velloran_mpris_download); the rest of this
// header needs nothing but libc.
std::optional<std::string> loadArtwork(std::string_view url, const ArtworkLimits &limits = {});
// The http:// and https:// case of loadArtwork; empty optional for any other.
std::optional<std::string> downloadArtwork(std::string_view url, const ArtworkLimits &limits = {});
// The file:// and data: cases of loadArtwork; empty optional for any other.
std::optional<std::string> loadLocalArtwork(std::string_view url, const ArtworkLimits &limits = {});

// Whether the URL is one that loadArtwork downloads (http or https).
bool isDownloadUrl(std::string_view url);

// The address actually downloaded for an artUrl: Spotify hands out its
// open.spotify.com/image/<id> page, whose image lives at i.scdn.co/image/<id>.
std::string artworkDownloadUrl(std::string_view url);

// The local path of a file:// URL, percent-decoded; empty optional for
// another host than localhost, or a path that would hold a NUL byte.
std::optional<std::string> localPathFromFileUrl(std::string_view url);

} // namespace mpris
