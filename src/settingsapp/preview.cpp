/*
 * Feeds two scene models with the song playing now while the preview is active, and freezes them
 * when it is not. restart() is the one place that builds or drops the monitor and the feed. The
 * feed passes each report to both models and to m_last, and that copy is what the models are
 * paused on. The models' lyrics requests meet in m_lookups, where requests for the same artist and
 * title share one lookup.
 */
#include "preview.h"

#include "lyricsscenemodel.h"
#include "lyricsservice.h"
#include "nowplayingfeed.h"
#include "nowplayingmonitor.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>

Preview::Preview(QObject *parent)
    : QObject(parent)
    , m_lyrics(std::make_unique<LyricsService>(LyricsService::defaultCacheDirectory(),
                                               LyricsService::defaultBaseUrl()))
{
    const auto fetcher = [this](const QString &artist, const QString &title, double duration,
                                LyricsSceneModel::LyricsCompletion done) {
        fetchLyrics(artist, title, duration, std::move(done));
    };
    m_model = std::make_unique<LyricsSceneModel>(fetcher);
    m_lockSceneModel = std::make_unique<LyricsSceneModel>(fetcher);
    m_songLyrics = std::make_unique<SongLyricsStore>(SongLyricsStore::defaultFolder());
    m_model->setSongStore(m_songLyrics.get());
    m_lockSceneModel->setSongStore(m_songLyrics.get());
}

Preview::~Preview() = default;

void Preview::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    restart();
    emit activeChanged();
}

void Preview::setSpotifyOnly(bool on)
{
    if (on == m_spotifyOnly)
        return;
    m_spotifyOnly = on;
    // Without a feed the flag is only kept; the next restart() hands it to the new monitor.
    if (m_feed)
        m_feed->setSpotifyOnly(on);
    emit spotifyOnlyChanged();
}

bool Preview::polling() const
{
    return m_monitor && m_monitor->isRunning();
}

void Preview::restart()
{
    // A hidden window keeps no poll thread: the feed stops the clocks, the
    // monitor goes with its thread.
    m_feed.reset();
    // After the feed, which was built on a reference to this monitor.
    m_monitor.reset();
    if (!m_active) {
        // A song already paused stands still, so only a moving one has to be frozen.
        if (m_last && m_last->playbackRate != 0) {
            const auto paused =
                resting(*m_last, QDateTime::currentMSecsSinceEpoch() / 1000.0);
            m_model->update(paused);
            m_lockSceneModel->update(paused);
        }
        return;
    }
    m_monitor = std::make_unique<NowPlayingMonitor>(m_spotifyOnly, pollInterval);
    m_feed = std::make_unique<NowPlayingFeed>(
        *m_monitor, QList<LyricsSceneModel *>{m_model.get(), m_lockSceneModel.get()},
        [this](const std::optional<NowPlayingInfo> &info) {
            // A report of no song clears the copy, so resting does not bring back an old one.
            m_last = info ? std::make_unique<NowPlayingInfo>(*info) : nullptr;
        });
    m_feed->start();
}

void Preview::fetchLyrics(const QString &artist, const QString &title, double duration,
                          LyricsSceneModel::LyricsCompletion done)
{
    const QString key = LyricsService::lyricsKey(artist, title);
    auto waiting = m_lookups.find(key);
    if (waiting != m_lookups.end()) {
        waiting->push_back(std::move(done));
        return;
    }
    // Entered before the service is asked, so that an answer given during the call itself would
    // still find its completions.
    m_lookups.insert(key, {std::move(done)});
    // A network answer may come after the preview is gone.
    m_lyrics->fetchLyrics(artist, title, duration,
                          [self = QPointer(this), key](const LyricsResult &result) {
                              if (!self)
                                  return;
                              // Taken out first: a completion may ask again (a new song at once).
                              const auto completions = self->m_lookups.take(key);
                              for (const auto &completion : completions)
                                  completion(result);
                          });
}

std::optional<NowPlayingInfo> Preview::resting(const std::optional<NowPlayingInfo> &last,
                                               double now)
{
    if (!last)
        return std::nullopt;
    NowPlayingInfo paused = *last;
    // Estimated from `last`, whose timestamp and rate are untouched. With now = 1005 and an
    // estimate of 65 seconds, the copy says elapsed 65, timestamp 1005, rate 0.
    paused.elapsedTime = last->estimatedElapsed(now);
    paused.timestamp = now;
    paused.playbackRate = 0;
    return paused;
}

QUrl Preview::lockSceneView()
{
    const QString file = QStringLiteral(":/qt/qml/Velloran/Views/LyricsSceneView.qml");
    // QFile wants the resource path as ":/qt/...", a URL the same path with the scheme in front,
    // "qrc:/qt/...".
    return QFile::exists(file) ? QUrl(QStringLiteral("qrc") + file) : QUrl();
}
