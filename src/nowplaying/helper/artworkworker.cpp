/*
 * A single worker thread turns the latest request into a result under one mutex, then writes to an
 * eventfd so a polling caller knows to call take(). Requests and results each have one slot, so a
 * newer one overwrites the older; a load already running is not interrupted by a new request, and
 * callers match results by songKey and url.
 */
#include "artworkworker.h"

#include "childoutput.h"
#include "coverdownload.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{

// cantorel-coverfetch in the folder of this program's own executable.
std::string fetcherPath()
{
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    // readlink cuts a long path silently, so a completely filled buffer counts as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= self.size())
        return {};
    self.resize(static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos)
        return {};
    return self.substr(0, slash + 1) + coverdownload::kProgramName;
}

} // namespace

ArtworkWorker::ArtworkWorker(mpris::ArtworkLimits limits)
    : m_limits(limits)
    , m_fetcher(fetcherPath())
    , m_eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_limits.cancel = &m_stop;
    // Started last, because run() uses the limits, the cancel pointer and the descriptor at once.
    m_thread = std::thread([this] { run(); });
}

ArtworkWorker::~ArtworkWorker()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex although atomic: otherwise run() could test the flag, miss the
        // notification and sleep for good.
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
    // Drained before the slot is read: a result stored in between is still returned, at the cost
    // of one later wake-up that finds nothing. The other order could swallow the signal of a fresh
    // result.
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
        job.bytes = load(job.url);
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

std::optional<std::string> ArtworkWorker::load(const std::string &url) const
{
    if (!mpris::isDownloadUrl(url))
        return mpris::loadLocalArtwork(url, m_limits);
    if (m_fetcher.empty())
        return std::nullopt;
    // The child gets longer than the download itself: a timeout of 8000 ms gives it 10000 ms.
    return readChildOutput(m_fetcher, {url}, m_limits.maxBytes,
                           m_limits.timeout + coverdownload::kChildGrace, m_limits.cancel);
}
