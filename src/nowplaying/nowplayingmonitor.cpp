#include "nowplayingmonitor.h"

#include "artworkloader.h"
#include "backgroundwork.h"
#include "clock.h"
#include "coverdecoding.h"
#include "mprisclient.h"
#include "nowplayingline.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <utility>
#include <QStringDecoder>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(lcPolling, "velloran.nowplaying.polling", QtWarningMsg)

namespace NowPlayingPolling
{

using namespace std::chrono_literals;

// The start of a URL for the log: a data: URL can be megabytes long.
QByteArray shortened(const std::string &url)
{
    constexpr std::size_t kShown = 80;
    if (url.size() <= kShown)
        return QByteArray::fromStdString(url);
    return QByteArray(url.data(), qsizetype(kShown)) + "...";
}

bool isDataUrl(const std::string &url)
{
    return url.size() >= 5 && QByteArrayView(url.data(), 5).compare("data:", Qt::CaseInsensitive) == 0;
}

// No single bus call of a poll waits longer than this.
constexpr std::chrono::milliseconds busTimeout = 1000ms;

struct PollResult {
    // False when there was no session bus to ask: the poll reports nothing.
    bool answered = false;
    // The now-playing player passed the Spotify filter (or it was off).
    bool passed = true;
    std::optional<MprisNowPlaying> nowPlaying;
    QImage artwork;
};

// Lives on the monitor's thread and owns the bus connection there.
class Worker : public QObject
{
    Q_OBJECT
public:
    ~Worker() override { cancelDownload(); }

    void poll(bool spotifyOnly)
    {
        PollResult result;
        if (!m_client.isConnected())
            connectBus();
        m_client.processIncoming();
        std::optional<MprisNowPlaying> nowPlaying = m_client.nowPlaying(busTimeout);
        if (!m_client.isConnected()) {
            qCDebug(lcPolling) << "no session bus";
            emit polled(result);
            return;
        }
        result.answered = true;
        if (nowPlaying && spotifyOnly) {
            result.passed =
                NowPlayingMonitor::passesSpotifyFilter(applicationIdOfProcess(*nowPlaying));
        }
        if (nowPlaying && result.passed)
            result.artwork = artworkFor(nowPlaying->artUrl);
        result.nowPlaying = std::move(nowPlaying);
        emit polled(result);
    }

signals:
    void polled(const NowPlayingPolling::PollResult &result);

private:
    void connectBus()
    {
        delete m_notifier;
        m_notifier = nullptr;
        if (!m_client.connect(busTimeout))
            return;
        // Signals are taken as they come, so the order in which players
        // changed is the order they told it.
        m_notifier = new QSocketNotifier(m_client.fileDescriptor(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            m_client.processIncoming();
            if (!m_client.isConnected()) {
                delete m_notifier;
                m_notifier = nullptr;
            }
        });
    }

    // The application identifier of the process that owns the now-playing
    // player. That process's player is the one the identifier was read from
    // (the process was found through its name); when the process cannot be
    // found (the player has just left) there is no such application.
    std::optional<std::string> applicationIdOfProcess(const MprisNowPlaying &nowPlaying)
    {
        const auto pid = m_client.processId(nowPlaying.busName, busTimeout);
        if (!pid) {
            qCDebug(lcPolling) << "no process for" << nowPlaying.busName.c_str();
            return std::nullopt;
        }
        return nowPlaying.appId;
    }

    // The cover behind `url`, loaded once per URL. Local covers (file:, data:)
    // are read here; an http cover downloads on the thread pool and is null
    // until it has arrived.
    QImage artworkFor(const std::string &url)
    {
        if (url.empty())
            return {};
        if (url == m_artUrl)
            return m_artwork;
        cancelDownload();
        m_artUrl = url;
        m_artwork = QImage();
        if (mpris::isDownloadUrl(url)) {
            startDownload(url);
            return {};
        }
        const std::optional<std::string> bytes = mpris::loadLocalArtwork(url);
        if (!bytes) {
            qCDebug(lcPolling) << "cannot load the cover" << shortened(url);
            // Not there (yet): players write their art files a moment after
            // they announce them, so the next poll tries again. A data: URL
            // holds its bytes itself: it fails the same way every time.
            if (!isDataUrl(url))
                m_artUrl.clear();
            return {};
        }
        m_artwork = CoverDecoding::decodeCover(QByteArray::fromStdString(*bytes));
        if (m_artwork.isNull())
            qCDebug(lcPolling) << "cover is no image:" << shortened(url);
        return m_artwork;
    }

    void startDownload(const std::string &url)
    {
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        m_cancel = cancel;
        auto *watcher = new QFutureWatcher<QImage>(this);
        m_download = watcher;
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
            if (watcher == m_download && url == m_artUrl) {
                m_artwork = watcher->result();
                m_download = nullptr;
                m_cancel.reset();
            }
            watcher->deleteLater();
        });
        watcher->setFuture(QtConcurrent::run(BackgroundWork::pool(), [url, cancel] {
            mpris::ArtworkLimits limits;
            limits.cancel = cancel.get();
            const std::optional<std::string> bytes = mpris::loadArtwork(url, limits);
            if (!bytes)
                return QImage();
            return CoverDecoding::decodeCover(QByteArray::fromStdString(*bytes));
        }));
    }

    void cancelDownload()
    {
        if (m_cancel)
            m_cancel->store(true);
        m_cancel.reset();
        m_download = nullptr; // its late answer is dropped
    }

    MprisClient m_client;
    QSocketNotifier *m_notifier = nullptr;
    std::string m_artUrl; // the URL m_artwork (or the download) belongs to
    QImage m_artwork;
    QFutureWatcher<QImage> *m_download = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
};

} // namespace NowPlayingPolling

Q_DECLARE_METATYPE(NowPlayingPolling::PollResult)

using NowPlayingPolling::PollResult;
using NowPlayingPolling::Worker;

namespace
{
// The text as it is: QString::fromUtf8 drops a U+FEFF at the start, which
// would make a title that begins with one another song.
QString fromUtf8(const std::string &text)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(QByteArrayView(text));
}
} // namespace

NowPlayingMonitor::NowPlayingMonitor(bool spotifyOnly, double pollInterval, QObject *parent)
    : QObject(parent)
    , m_pollInterval(pollInterval)
    , m_spotifyOnly(spotifyOnly)
{
    m_timer.setInterval(qMax(1, qRound(pollInterval * 1000)));
    connect(&m_timer, &QTimer::timeout, this, &NowPlayingMonitor::poll);
}

NowPlayingMonitor::~NowPlayingMonitor()
{
    if (!m_thread)
        return;
    // The worker may be inside a bus call; it ends with its thread, which
    // deletes itself once finished.
    QObject::disconnect(m_worker, nullptr, this, nullptr);
    m_thread->quit();
}

void NowPlayingMonitor::start()
{
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("now-playing poll"));
        m_worker = new Worker;
        m_worker->moveToThread(m_thread);
        connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        connect(m_worker, &Worker::polled, this, &NowPlayingMonitor::takeResult);
        m_thread->start();
    }
    poll();
    m_timer.start();
}

void NowPlayingMonitor::stop()
{
    m_timer.stop();
}

void NowPlayingMonitor::setSpotifyOnly(bool on)
{
    if (on == m_spotifyOnly)
        return;
    m_spotifyOnly = on;
    if (m_pollInFlight) {
        m_pollStale = true;
        return;
    }
    if (isRunning())
        start();
}

void NowPlayingMonitor::poll()
{
    if (m_pollInFlight) {
        qCDebug(lcPolling) << "previous poll still running; this tick is skipped";
        return;
    }
    m_pollInFlight = true;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, spotifyOnly = m_spotifyOnly] { worker->poll(spotifyOnly); },
        Qt::QueuedConnection);
}

void NowPlayingMonitor::takeResult(const PollResult &result)
{
    m_pollInFlight = false;
    if (std::exchange(m_pollStale, false)) {
        if (isRunning())
            start();
        return;
    }
    if (!result.answered)
        return;
    std::optional<NowPlayingInfo> info;
    if (result.passed && result.nowPlaying)
        info = parse(*result.nowPlaying, result.artwork, Clock::now());
    if (onChange)
        onChange(info);
}

std::optional<NowPlayingInfo> NowPlayingMonitor::parse(const MprisNowPlaying &nowPlaying,
                                                       const QImage &artwork, double now)
{
    if (nowPlaying.title.empty())
        return std::nullopt;
    NowPlayingInfo info;
    info.title = fromUtf8(nowPlaying.title);
    info.artist = fromUtf8(nowPlaying.artist);
    info.album = fromUtf8(nowPlaying.album);
    if (nowPlaying.url.rfind("file://", 0) == 0)
        info.url = fromUtf8(nowPlaying.url);
    info.artwork = artwork;
    info.duration = nowPlaying.duration.value_or(0);
    info.elapsedTime = nowPlaying.elapsed.value_or(0);
    info.timestamp = nowPlaying.timestamp.value_or(now);
    info.playbackRate = nowPlaying.playbackRate;
    return info;
}

bool NowPlayingMonitor::passesSpotifyFilter(const std::optional<std::string> &applicationId)
{
    // No such application, or one without an identifier, is not filtered.
    if (!applicationId || applicationId->empty())
        return true;
    return *applicationId == spotifyAppId;
}

#include "nowplayingmonitor.moc"
