#pragma once

#include "artworkloader.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Loads one cover at a time on its own thread, so a slow or silent cover
// server never holds back a now-playing line. A new request replaces one that
// has not started yet; the eventfd becomes readable when a result is ready.
//
// file:// and data: covers are read here; http(s) covers are downloaded by a
// cantorel-coverfetch child (found beside this program's executable), so this
// long-running process never maps libcurl.
class ArtworkWorker
{
public:
    struct Result {
        std::string songKey;
        std::string url;
        std::optional<std::string> bytes;
    };

    explicit ArtworkWorker(mpris::ArtworkLimits limits);
    ~ArtworkWorker(); // abandons a download in progress
    ArtworkWorker(const ArtworkWorker &) = delete;
    ArtworkWorker &operator=(const ArtworkWorker &) = delete;

    int readyDescriptor() const { return m_eventFd; }
    void request(std::string songKey, std::string url);
    // The latest finished result, if any; clears the ready descriptor.
    std::optional<Result> take();

private:
    void run();

    std::optional<std::string> load(const std::string &url) const;

    mpris::ArtworkLimits m_limits;
    std::string m_fetcher; // path of cantorel-coverfetch; empty when not found
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Result> m_request;
    std::optional<Result> m_result;
    int m_eventFd = -1;
    std::thread m_thread;
};
