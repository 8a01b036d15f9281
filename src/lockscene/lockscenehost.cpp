/*
 * Wires a now-playing monitor through a feed into the scene model, and builds the QML view that
 * shows this model in a given window. The constructor starts the feed at once, so the model is
 * supplied before any view exists. Later settings changes are passed on to the model and the feed,
 * while the poll interval stays as constructed.
 */
#include "lockscenehost.h"

#include "nowplayingfeed.h"
#include "nowplayingmonitor.h"
#include "settingsstore.h"
#include "viewfactory.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

// Warnings are on by default: the line saying that locking needs xsecurelock
// is meant to be seen.
Q_LOGGING_CATEGORY(lcLockScene, "velloran.lockscene", QtWarningMsg)

LockSceneHost::LockSceneHost(Parts parts, QObject *parent)
    : QObject(parent)
    , m_settings(parts.settings)
    , m_pollInterval(parts.pollInterval)
    , m_viewType(parts.viewType)
{
    m_model = std::make_unique<LyricsSceneModel>(std::move(parts.lyrics));
    m_songLyrics = std::make_unique<SongLyricsStore>(SongLyricsStore::defaultFolder());
    // The model gets a plain pointer to the store. The header declares the store before the model,
    // so the model is destroyed first; keep that order.
    m_model->setSongStore(m_songLyrics.get());
    m_model->setGlobalOffset(m_settings.settings().lyricsOffset());
    const bool spotifyOnly = m_settings.settings().spotifyOnly;
    qCDebug(lcLockScene) << "polling the players every" << m_pollInterval
                         << "s, Spotify only:" << spotifyOnly;
    m_monitor = std::make_unique<NowPlayingMonitor>(spotifyOnly, m_pollInterval);
    m_feed = std::make_unique<NowPlayingFeed>(*m_monitor, QList<LyricsSceneModel *>{m_model.get()});
    m_feed->start();

    connect(&m_settings, &SettingsStore::settingsChanged, this, [this] {
        m_model->setGlobalOffset(m_settings.settings().lyricsOffset());
        m_feed->setSpotifyOnly(m_settings.settings().spotifyOnly);
    });
}

LockSceneHost::~LockSceneHost()
{
    // The view binds to the model: it goes first.
    delete m_view;
}

bool LockSceneHost::showIn(QQuickWindow &window)
{
    window.setColor(Qt::black);
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    QString errors;
    QQuickItem *view = ViewFactory::create(
        *m_engine, m_viewType,
        {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject *>(m_model.get()))},
         {QStringLiteral("settings"), QVariant::fromValue(static_cast<QObject *>(&m_settings))}},
        &errors);
    if (!view) {
        qCWarning(lcLockScene).noquote()
            << "cannot build the scene view" << m_viewType << ":" << errors;
        return false;
    }
    // The old view goes only once its replacement exists, so a failed call leaves the earlier view
    // in place.
    delete m_view;
    m_view = view;

    view->setParentItem(window.contentItem());
    // The signals below report only later changes, so the current size is set here. With the view
    // as context, both connections end when it is deleted.
    view->setSize(window.size());
    connect(&window, &QWindow::widthChanged, view, [view](int width) { view->setWidth(width); });
    connect(&window, &QWindow::heightChanged, view,
            [view](int height) { view->setHeight(height); });
    return true;
}
