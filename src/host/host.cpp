#include "host.h"

#include "appsettings.h"
#include "desktopwidgetwindow.h"
#include "lyricsmenu.h"
#include "lyricsscenemodel.h"
#include "menubarcontroller.h"
#include "notificationcenter.h"
#include "nowplayingfeed.h"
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
#include <QTimer>

Q_LOGGING_CATEGORY(lcHost, "velloran.host", QtWarningMsg)

namespace
{

// How long start-up waits for the first widget's first frame.
constexpr int firstFrameWaitMs = 2000;

} // namespace

Host::Host(Parts parts, QObject *parent)
    : QObject(parent)
    , m_settings(parts.settings)
    , m_history(parts.history)
    , m_songSettleMs(parts.songSettleMs)
    , m_lyricsFetcher(std::move(parts.lyrics))
    , m_cachedLyrics(std::move(parts.cachedLyrics))
{
    m_songSettle = new QTimer(this);
    m_songSettle->setSingleShot(true);
    connect(m_songSettle, &QTimer::timeout, this, &Host::songSettled);
    m_lyricsSettle = new QTimer(this);
    m_lyricsSettle->setSingleShot(true);
    connect(m_lyricsSettle, &QTimer::timeout, this, &Host::lyricsSettled);
    LyricsSceneModel::LyricsFetcher lyrics;
    if (m_lyricsFetcher) {
        lyrics = [this](const QString &artist, const QString &title, double duration,
                        LyricsSceneModel::LyricsCompletion done) {
            fetchLyricsSettled(artist, title, duration, std::move(done));
        };
    }
    m_model = std::make_unique<LyricsSceneModel>(std::move(lyrics));
    m_model->setSongStore(parts.songLyrics);
    m_system = std::make_unique<SystemMonitor>();
    m_system->start();

    m_monitor = std::make_unique<ScriptNowPlayingMonitor>(parts.nowPlayingProgram, &parts.artwork);
    m_monitor->coverSettleMs = parts.songSettleMs;
    m_feed = std::make_unique<NowPlayingFeed>(
        *m_monitor, QList<LyricsSceneModel *>{m_model.get()},
        [this](const std::optional<NowPlayingInfo> &info) { recordNowPlaying(info); });
    m_feed->setSpotifyOnly(m_settings.settings().spotifyOnly);
    m_feed->start();

    // Screen geometry and the default frames, followed as monitors, panels
    // and the screen size change (followScreens).
    QSettings *ownSettings = parts.ownSettings;
    if (!ownSettings) {
        m_defaultOwnSettings = std::make_unique<QSettings>();
        ownSettings = m_defaultOwnSettings.get();
    }
    m_layout = std::make_unique<WidgetLayout>(*ownSettings, primaryWorkArea());

    // The three widget windows, built and placed but not shown yet. Their
    // contents share one engine, so the views module loads once; only the
    // first window to be shown gets its content now (buildContent).
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_viewObjects = {
        {QStringLiteral("model"), QVariant::fromValue(static_cast<QObject *>(m_model.get()))},
        {QStringLiteral("settings"), QVariant::fromValue(static_cast<QObject *>(&m_settings))},
        {QStringLiteral("history"), QVariant::fromValue(static_cast<QObject *>(&m_history))},
        {QStringLiteral("system"), QVariant::fromValue(static_cast<QObject *>(m_system.get()))},
    };
    m_widgetWindows = {
        {nullptr, WidgetGeometry::lyricsId, QStringLiteral("CantorelView"),
         &AppSettings::showCantorel},
        {nullptr, WidgetGeometry::historyId, QStringLiteral("RecentlyPlayedView"),
         &AppSettings::showRecentlyPlayed},
        {nullptr, WidgetGeometry::systemId, QStringLiteral("SystemMonitorView"),
         &AppSettings::showSystemWidget},
    };
    for (Widget &widget : m_widgetWindows) {
        widget.window = new DesktopWidgetWindow(this);
        m_layout->place(widget.window, widget.id);
    }

    qCDebug(lcHost) << "windows built and placed";
    followScreens();
    // The lyrics widget's own menu: its timing, from a right click on it.
    m_lyricsMenu = std::make_unique<LyricsMenu>(*m_model);
    connect(m_widgetWindows.first().window, &DesktopWidgetWindow::contextMenuRequested,
            m_lyricsMenu.get(), &LyricsMenu::popup);
    m_menuBar = std::make_unique<MenuBarController>(*m_model);

    // The settings subscription: applied once now, then on every change.
    // While starting up, apply() holds the value and the first widget goes
    // on screen by itself.
    connect(&m_settings, &SettingsStore::settingsChanged, this,
            [this] { apply(m_settings.settings()); });
    apply(m_settings.settings());
    showFirstWidget(*m_heldSettings);

    // Layout commands from the settings application.
    NotificationCenter &notifications = NotificationCenter::distributed();
    notifications.observe(AppSettings::resetPositionsNotification, this,
                          [this] { m_layout->resetPositions(); });
    notifications.observe(AppSettings::saveLayoutNotification, this,
                          [this] { m_layout->saveLayout(); });
    notifications.observe(AppSettings::originalLayoutNotification, this,
                          [this] { m_layout->restoreOriginalLayout(); });
    // The tray icon lived on the bus that went away: it registers again on
    // the new one.
    connect(&notifications, &NotificationCenter::reconnected, this, [this] {
        if (m_startingUp)
            return;
        m_menuBar->setVisible(false);
        m_menuBar->setVisible(m_settings.settings().showMenuBarIcon());
    });
}

Host::~Host() = default;

void Host::recordNowPlaying(const std::optional<NowPlayingInfo> &info)
{
    if (info && m_songSettleMs <= 0) {
        m_history.trackStarted(info->title, info->artist, info->duration);
    } else if (!info) {
        m_songSettle->stop();
        m_unsettledSong.reset();
    } else if (!m_unsettledSong || m_unsettledSong->songKey() != info->songKey()) {
        m_unsettledSong = info;
        m_songSettle->start(m_songSettleMs);
    } else {
        // The latest length counts.
        m_unsettledSong->duration = info->duration;
    }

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
    m_model->setGlobalOffset(settings.lyricsOffset());
    if (m_startingUp) {
        // The filter takes effect at once; windows and tray follow the last
        // value held once the first widget is on screen.
        m_feed->setSpotifyOnly(settings.spotifyOnly);
        m_heldSettings = std::make_unique<AppSettings>(settings);
        return;
    }
    m_menuBar->setVisible(settings.showMenuBarIcon());
    // The menu's rows follow the settings as stored, in place.
    m_menuBar->refresh();
    qCDebug(lcHost) << "tray icon" << (settings.showMenuBarIcon() ? "shown" : "hidden");
    m_feed->setSpotifyOnly(settings.spotifyOnly);
    for (const Widget &widget : std::as_const(m_widgetWindows)) {
        const bool shown = settings.*widget.shown;
        if (shown)
            buildContent(widget);
        widget.window->setShown(shown);
    }
}

void Host::showFirstWidget(const AppSettings &settings)
{
    // Everything else a widget needs on screen costs the first frame time:
    // on a software renderer, each window's first frame (its GL context and
    // shaders) takes long enough that waiting for it is cheaper than
    // competing with it.
    for (const Widget &widget : std::as_const(m_widgetWindows)) {
        if (!(settings.*widget.shown))
            continue;
        DesktopWidgetWindow *first = widget.window;
        buildContent(widget);
        connect(first, &DesktopWidgetWindow::firstFrameDrawn, this, &Host::finishStartUp,
                Qt::SingleShotConnection);
        first->setShown(true);
        // No frame may ever come (no compositor draws, the window manager
        // never maps it): start-up goes on regardless.
        QTimer::singleShot(firstFrameWaitMs, this, &Host::finishStartUp);
        return;
    }
    QTimer::singleShot(0, this, &Host::finishStartUp);
}

void Host::finishStartUp()
{
    if (!m_startingUp)
        return;
    qCDebug(lcHost) << "first widget on screen; building the others";
    for (const Widget &widget : std::as_const(m_widgetWindows))
        buildContent(widget);
    m_startingUp = false;
    const std::unique_ptr<AppSettings> held = std::move(m_heldSettings);
    apply(*held);
    emit startUpFinished();
}

void Host::buildContent(const Widget &widget)
{
    if (!widget.window->content())
        widget.window->setContent(createWidgetContent(*m_engine, widget.view, m_viewObjects));
}

void Host::songSettled()
{
    if (const std::optional<NowPlayingInfo> song = std::exchange(m_unsettledSong, std::nullopt))
        m_history.trackStarted(song->title, song->artist, song->duration);
}

void Host::fetchLyricsSettled(const QString &artist, const QString &title, double duration,
                              LyricsSceneModel::LyricsCompletion done)
{
    if (m_songSettleMs <= 0) {
        m_lyricsFetcher(artist, title, duration, std::move(done));
        return;
    }
    // The model has moved on from the song still waiting: it drops the
    // answer, which must come all the same.
    if (m_unsettledLyrics)
        std::exchange(m_unsettledLyrics, std::nullopt)->done(LyricsResult::none());
    // What the caches hold costs nothing to show: only asking a server (and
    // the cache file its answer writes) waits for the song to settle.
    if (m_cachedLyrics) {
        if (std::optional<LyricsResult> cached = m_cachedLyrics(artist, title)) {
            m_lyricsSettle->stop();
            done(*cached);
            return;
        }
    }
    m_unsettledLyrics = LyricsRequest{artist, title, duration, std::move(done)};
    m_lyricsSettle->start(m_songSettleMs);
}

void Host::lyricsSettled()
{
    if (!m_unsettledLyrics)
        return;
    LyricsRequest request = *std::exchange(m_unsettledLyrics, std::nullopt);
    const std::optional<QString> &shown = m_model->lastTrackKey();
    if (!shown || *shown != songKey(request.artist, request.title)) {
        request.done(LyricsResult::none());
        return;
    }
    m_lyricsFetcher(request.artist, request.title, request.duration, std::move(request.done));
}

void Host::followScreens()
{
    // One update for a burst of changes: a monitor added moves the work
    // area, the primary screen and the geometries one after another.
    m_screensChanged = new QTimer(this);
    m_screensChanged->setSingleShot(true);
    m_screensChanged->setInterval(250);
    connect(m_screensChanged, &QTimer::timeout, this,
            [this] { m_layout->setVisible(primaryWorkArea(), screenFrames()); });
    const auto watch = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, m_screensChanged, qOverload<>(&QTimer::start));
        connect(screen, &QScreen::availableGeometryChanged, m_screensChanged,
                qOverload<>(&QTimer::start));
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
        watch(screen);
        m_screensChanged->start();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, m_screensChanged,
            qOverload<>(&QTimer::start));
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, m_screensChanged,
            qOverload<>(&QTimer::start));
}

QList<QRectF> Host::screenFrames()
{
    QList<QRectF> frames;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        frames << QRectF(primary->geometry());
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            frames << QRectF(screen->geometry());
    }
    if (frames.isEmpty())
        frames << WidgetGeometry::fallbackScreen;
    return frames;
}

QRectF Host::primaryWorkArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Qt's screens are the RandR monitors; availableGeometry is the
    // monitor less the panels' struts (_NET_WORKAREA on X11).
    return screen ? QRectF(screen->availableGeometry()) : WidgetGeometry::fallbackScreen;
}
