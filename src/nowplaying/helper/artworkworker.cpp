#include "artworkworker.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

ArtworkWorker::ArtworkWorker(mpris::ArtworkLimits limits)
    : m_limits(limits)
    , m_eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_limits.cancel = &m_stop;
    m_thread = std::thread([this] { run(); });
}

ArtworkWorker::~ArtworkWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

void ArtworkWorker::request(std::string songKey, std::string url)
{
    {
        std::lock_guard lock(m_mutex);
        m_request = Result{std::move(songKey), std::move(url), std::nullopt};
    }
    m_wake.notify_one();
}

std::optional<ArtworkWorker::Result> ArtworkWorker::take()
{
    std::uint64_t drained = 0;
    while (::read(m_eventFd, &drained, sizeof drained) > 0) {
    }
    std::lock_guard lock(m_mutex);
    std::optional<Result> out = std::move(m_result);
    m_result.reset();
    return out;
}

void ArtworkWorker::run()
{
    for (;;) {
        Result job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_request; });
            if (m_stop)
                return;
            job = std::move(*m_request);
            m_request.reset();
        }
        job.bytes = mpris::loadArtwork(job.url, m_limits);
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
            m_result = std::move(job);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(m_eventFd, &one, sizeof one);
    }
}
