#include "host.h"

#include "appsettings.h"
#include "desktopwidgetwindow.h"
#include "lyricsscenemodel.h"
#include "menubarcontroller.h"
#include "notificationcenter.h"
#include "recentlyplayed.h"
#include "scriptnowplayingmonitor.h"
#include "settingsstore.h"
#include "systemmonitor.h"
#include "widgetcontent.h"
#include "widgetgeometry.h"
#include "widgetlayout.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>

Q_LOGGING_CATEGORY(lcHost, "velloran.host", QtWarningMsg)

Host::Host(Parts parts, QObject *parent)
    : QObject(parent)
    , m_settings(parts.settings)
    , m_history(parts.history)
{
    m_model = std::make_unique<LyricsSceneModel>(std::move(parts.lyrics));
    m_system = std::make_unique<SystemMonitor>();
    m_system->start();

    m_monitor = std::make_unique<ScriptNowPlayingMonitor>(parts.nowPlayingProgram, &parts.artwork);
    m_monitor->spotifyOnly = m_settings.settings().spotifyOnly;
    m_monitor->onChange = [this](const std::optional<NowPlayingInfo> &info) {
        handleNowPlaying(info);
    };
    m_monitor->start();
    m_model->startTicking();

    // Screen geometry and the default frames, fixed from here on.
    QSettings *ownSettings = parts.ownSettings;
    if (!ownSettings) {
        m_defaultOwnSettings = std::make_unique<QSettings>();
        ownSettings = m_defaultOwnSettings.get();
    }
    m_layout = std::make_unique<WidgetLayout>(*ownSettings, primaryWorkArea());

    // The three widget windows, built and placed but not shown yet.
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    const QVariantMap objects = {
        {QStringLiteral("model"), QVariant::fromValue(static_cast<QObject *>(m_model.get()))},
        {QStringLiteral("settings"), QVariant::fromValue(static_cast<QObject *>(&m_settings))},
        {QStringLiteral("history"), QVariant::fromValue(static_cast<QObject *>(&m_history))},
        {QStringLiteral("system"), QVariant::fromValue(static_cast<QObject *>(m_system.get()))},
    };
    const std::pair<QString, QString> views[] = {
        {QStringLiteral("CantorelView"), WidgetGeometry::lyricsId},
        {QStringLiteral("RecentlyPlayedView"), WidgetGeometry::historyId},
        {QStringLiteral("SystemMonitorView"), WidgetGeometry::systemId},
    };
    for (const auto &[view, id] : views) {
        auto *window = new DesktopWidgetWindow(this);
        window->setContent(createWidgetContent(*m_engine, view, objects));
        m_layout->place(window, id);
        m_widgetWindows.append({window, id});
    }

    qCDebug(lcHost) << "windows built and placed";
    m_menuBar = std::make_unique<MenuBarController>(*m_model);

    // The settings subscription: applied once now, then on every change.
    connect(&m_settings, &SettingsStore::settingsChanged, this,
            [this] { apply(m_settings.settings()); });
    apply(m_settings.settings());

    // Layout commands from the settings application.
    NotificationCenter &notifications = NotificationCenter::distributed();
    notifications.observe(AppSettings::resetPositionsNotification, this,
                          [this] { m_layout->resetPositions(); });
    notifications.observe(AppSettings::saveLayoutNotification, this,
                          [this] { m_layout->saveLayout(); });
    notifications.observe(AppSettings::originalLayoutNotification, this,
                          [this] { m_layout->restoreOriginalLayout(); });
}

Host::~Host() = default;

void Host::handleNowPlaying(const std::optional<NowPlayingInfo> &info)
{
    // Every report goes on, changed or not: each decides for itself whether
    // a new song has started.
    m_model->update(info);
    if (info)
        m_history.trackStarted(info->title, info->artist, info->duration);

    if (info) {
        qCDebug(lcHost).nospace().noquote()
            << "now playing: " << info->title << " / " << info->artist << " elapsed "
            << info->elapsedTime << " rate " << info->playbackRate
            << (info->artwork.isNull() ? " no cover" : " with cover");
    } else {
        qCDebug(lcHost) << "now playing: nothing";
    }
}

void Host::apply(const AppSettings &settings)
{
    qCDebug(lcHost) << "apply: spotifyOnly" << settings.spotifyOnly;
    m_menuBar->setVisible(settings.showMenuBarIcon());
    qCDebug(lcHost) << "tray icon" << (settings.showMenuBarIcon() ? "shown" : "hidden");
    m_monitor->spotifyOnly = settings.spotifyOnly;
    const bool shown[] = {settings.showCantorel, settings.showRecentlyPlayed,
                          settings.showSystemWidget};
    for (qsizetype i = 0; i < m_widgetWindows.size(); ++i)
        m_widgetWindows[i].window->setShown(shown[i]);
}

QRectF Host::primaryWorkArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Qt's availableGeometry is the screen less the panels' struts
    // (_NET_WORKAREA on X11).
    return screen ? QRectF(screen->availableGeometry()) : WidgetGeometry::fallbackScreen;
}
