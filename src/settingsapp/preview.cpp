#include "preview.h"

#include "lyricsscenemodel.h"
#include "lyricsservice.h"
#include "nowplayingmonitor.h"

#include <QFile>

Preview::Preview(QObject *parent)
    : QObject(parent)
    , m_lyrics(std::make_unique<LyricsService>(LyricsService::defaultCacheDirectory(),
                                               LyricsService::defaultBaseUrl()))
    , m_model(std::make_unique<LyricsSceneModel>([this](const QString &artist, const QString &title,
                                                        double duration,
                                                        LyricsSceneModel::LyricsCompletion done) {
        m_lyrics->fetchLyrics(artist, title, duration, std::move(done));
    }))
    , m_songLyrics(std::make_unique<SongLyricsStore>(SongLyricsStore::defaultFolder()))
{
    m_model->setSongStore(m_songLyrics.get());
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
    // The monitor takes the filter when it is made.
    if (m_active)
        restart();
    emit spotifyOnlyChanged();
}

bool Preview::polling() const
{
    return m_monitor && m_monitor->isRunning();
}

void Preview::restart()
{
    m_monitor.reset();
    if (!m_active) {
        m_model->stopTicking();
        return;
    }
    m_monitor = std::make_unique<NowPlayingMonitor>(m_spotifyOnly, pollInterval);
    m_monitor->onChange = [this](const std::optional<NowPlayingInfo> &info) {
        m_model->update(info);
    };
    m_monitor->start();
    m_model->startTicking();
}

QUrl Preview::lockSceneView()
{
    const QString file = QStringLiteral(":/qt/qml/Velloran/Views/LyricsSceneView.qml");
    return QFile::exists(file) ? QUrl(QStringLiteral("qrc") + file) : QUrl();
}
