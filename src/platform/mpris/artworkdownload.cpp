// The http(s) part of the artwork loader, apart from the rest because it is
// the only part that needs libcurl: the program that runs all day leaves it
// to a short-lived child (cantorel-coverfetch) and so never maps libcurl and
// the TLS libraries it brings.
#include "artworkloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace mpris
{

namespace
{

struct Download {
    std::string bytes;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool> *cancel = nullptr;
};

size_t onData(char *data, size_t size, size_t count, void *user)
{
    auto *d = static_cast<Download *>(user);
    const std::size_t n = size * count;
    if (d->bytes.size() + n > d->maxBytes) {
        d->tooLarge = true;
        return 0; // aborts the transfer
    }
    d->bytes.append(data, n);
    return n;
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *d = static_cast<Download *>(user);
    return d->cancel && d->cancel->load() ? 1 : 0;
}

std::optional<std::string> download(const std::string &url, const ArtworkLimits &limits)
{
    // Set up on first use, not at start: initialising TLS costs a few
    // megabytes of memory that a player with local covers never needs.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
    Download d;
    d.maxBytes = limits.maxBytes;
    d.cancel = limits.cancel;
    const long total = std::max<long>(1, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, total);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min<long>(total, 3000));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &d);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "cantorel-nowplaying");
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || d.tooLarge || status < 200 || status > 299 || d.bytes.empty())
        return std::nullopt;
    return std::move(d.bytes);
}

} // namespace

std::optional<std::string> downloadArtwork(std::string_view url, const ArtworkLimits &limits)
{
    if (!isDownloadUrl(url))
        return std::nullopt;
    return download(artworkDownloadUrl(url), limits);
}

std::optional<std::string> loadArtwork(std::string_view url, const ArtworkLimits &limits)
{
    if (isDownloadUrl(url))
        return downloadArtwork(url, limits);
    return loadLocalArtwork(url, limits);
}

} // namespace mpris
