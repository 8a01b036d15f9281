#include "lockscenehost.h"

#include "nowplayingmonitor.h"
#include "settingsstore.h"

#include <QLoggingCategory>
#include <QQmlComponent>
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
    m_model->setSongStore(m_songLyrics.get());
    m_model->setGlobalOffset(m_settings.settings().lyricsOffset());
    startMonitor(m_settings.settings().spotifyOnly);
    m_model->startTicking();

    // The filter is fixed for a monitor's life: a change starts a new one.
    connect(&m_settings, &SettingsStore::settingsChanged, this, [this] {
        m_model->setGlobalOffset(m_settings.settings().lyricsOffset());
        const bool spotifyOnly = m_settings.settings().spotifyOnly;
        if (spotifyOnly != m_monitor->spotifyOnly())
            startMonitor(spotifyOnly);
    });
}

LockSceneHost::~LockSceneHost()
{
    // The view binds to the model: it goes first.
    delete m_view;
}

void LockSceneHost::startMonitor(bool spotifyOnly)
{
    qCDebug(lcLockScene) << "polling the players every" << m_pollInterval
                         << "s, Spotify only:" << spotifyOnly;
    m_monitor = std::make_unique<NowPlayingMonitor>(spotifyOnly, m_pollInterval);
    m_monitor->onChange = [this](const std::optional<NowPlayingInfo> &info) {
        m_model->update(info);
    };
    m_monitor->start();
}

bool LockSceneHost::showIn(QQuickWindow &window)
{
    window.setColor(Qt::black);
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    // Qt 6.4 has no QQmlComponent::loadFromModule: a one-line document that
    // imports the module and instantiates the type does the same.
    QQmlComponent component(m_engine.get());
    component.setData("import Velloran.Views\n" + m_viewType.toUtf8() + " {}\n", QUrl());
    // Creating from a component in error crashes: ask first.
    if (!component.isReady()) {
        qCWarning(lcLockScene).noquote()
            << "cannot build the scene view" << m_viewType << ":" << component.errorString();
        return false;
    }
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(static_cast<QObject *>(m_model.get()))},
         {QStringLiteral("settings"), QVariant::fromValue(static_cast<QObject *>(&m_settings))}});
    auto *view = qobject_cast<QQuickItem *>(object);
    if (!view) {
        qCWarning(lcLockScene).noquote()
            << "cannot build the scene view" << m_viewType << ":" << component.errorString();
        delete object;
        return false;
    }
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    delete m_view;
    m_view = view;

    view->setParentItem(window.contentItem());
    view->setSize(window.size());
    connect(&window, &QWindow::widthChanged, view, [view](int width) { view->setWidth(width); });
    connect(&window, &QWindow::heightChanged, view,
            [view](int height) { view->setHeight(height); });
    return true;
}
