#pragma once

#include "lyricsscenemodel.h"
#include "nowplayinginfo.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ArtworkService;
class DesktopWidgetWindow;
struct AppSettings;
class RecentlyPlayed;
class ScriptNowPlayingMonitor;
class SettingsStore;
class SongLyricsStore;
class LyricsMenu;
class SystemMonitor;
class MenuBarController;
class NowPlayingFeed;
class QQmlEngine;
class QSettings;
class QTimer;
class WidgetLayout;
class WidgetWindow;

// The widget program's long-lived objects and their wiring, created in a
// fixed order on the main thread and kept until the process ends.
//
// What outlives one host and may be shared is made by the caller and passed
// in (`Parts`): main() builds the real ones, tests build fakes. The host
// builds the scene model, the system sampler and the now-playing monitor.
class Host : public QObject
{
    Q_OBJECT
public:
    struct Parts {
        SettingsStore &settings; // a following store: read, never written
        RecentlyPlayed &history;
        ArtworkService &artwork; // covers of the now-playing source
        LyricsSceneModel::LyricsFetcher lyrics;
        // What the caches already hold for a song, looked up without asking
        // any server: answered at once, without waiting for the song to
        // settle. None when null.
        std::function<std::optional<LyricsResult>(const QString &artist, const QString &title)>
            cachedLyrics;
        QString nowPlayingProgram; // the helper the monitor runs
        // The program's own settings (the widget frames); the default
        // QSettings of the application when null.
        QSettings *ownSettings = nullptr;
        // What a new song starts (its lyrics lookup, its place in the
        // history) waits until it has been playing this long, so a title
        // that shows for a blink starts nothing. 0: at once.
        int songSettleMs = 600;
        // Where the listener's per-song lyrics offsets are kept; not kept
        // when null.
        SongLyricsStore *songLyrics = nullptr;
    };

    // Runs the start-up sequence: everything is created, connected and
    // started when the constructor returns, except what waits for the first
    // widget on screen (see startingUp()). The parts must outlive the host.
    explicit Host(Parts parts, QObject *parent = nullptr);
    ~Host() override;

    // Brings the program in line with a settings value; reads only `settings`.
    void apply(const AppSettings &settings);

    SettingsStore &settings() const { return m_settings; }
    LyricsSceneModel &model() const { return *m_model; }
    LyricsMenu &lyricsMenu() const { return *m_lyricsMenu; }
    RecentlyPlayed &history() const { return m_history; }
    SystemMonitor &system() const { return *m_system; }
    ScriptNowPlayingMonitor &monitor() const { return *m_monitor; }
    WidgetLayout &layout() const { return *m_layout; }
    MenuBarController &menuBar() const { return *m_menuBar; }

    // The three widget windows in their fixed order: lyrics, recently
    // played, system; each with what it shows and the setting that shows it.
    struct Widget {
        DesktopWidgetWindow *window;
        QString id;                // its frame's name in the layout
        QString view;              // its view's type name in the views module
        bool AppSettings::*shown; // the setting that shows it
    };
    const QList<Widget> &widgetWindows() const { return m_widgetWindows; }

    // Start-up puts one widget on screen first: the first enabled one, with
    // its content, is shown from the constructor. The contents of the other
    // windows, showing them and the tray item wait for that window's first
    // frame (or a short time, when none comes), and settings applied until
    // then are held. True until then.
    bool startingUp() const { return m_startingUp; }

    // The work area of the primary monitor (X11 coordinates), or a fallback
    // screen when there is none.
    static QRectF primaryWorkArea();
    // The frames of all monitors, the primary one first.
    static QList<QRectF> screenFrames();

signals:
    // Start-up is complete: every window has its content and the last
    // settings applied are in force.
    void startUpFinished();

private:
    // Every now-playing report, nothing included, after the scene model has
    // it: the history records a song once it has settled.
    void recordNowPlaying(const std::optional<NowPlayingInfo> &info);
    void showFirstWidget(const AppSettings &settings);
    void finishStartUp();
    void buildContent(const Widget &widget);
    void fetchLyricsSettled(const QString &artist, const QString &title, double duration,
                            LyricsSceneModel::LyricsCompletion done);
    void songSettled();
    void lyricsSettled();
    void followScreens();

    SettingsStore &m_settings;
    RecentlyPlayed &m_history;
    std::unique_ptr<LyricsSceneModel> m_model;
    std::unique_ptr<SystemMonitor> m_system;
    std::unique_ptr<ScriptNowPlayingMonitor> m_monitor;
    std::unique_ptr<NowPlayingFeed> m_feed; // the monitor into the model
    std::unique_ptr<QSettings> m_defaultOwnSettings;
    std::unique_ptr<WidgetLayout> m_layout;
    std::unique_ptr<QQmlEngine> m_engine;
    QList<Widget> m_widgetWindows;
    QVariantMap m_viewObjects; // what the views are given
    bool m_startingUp = true;
    std::unique_ptr<AppSettings> m_heldSettings; // applied while starting up
    std::unique_ptr<MenuBarController> m_menuBar;

    // The song waiting to settle before the history records it.
    int m_songSettleMs = 0;
    std::optional<NowPlayingInfo> m_unsettledSong;
    QTimer *m_songSettle = nullptr;
    // The lyrics lookup waiting for its song to settle.
    struct LyricsRequest {
        QString artist;
        QString title;
        double duration = 0;
        LyricsSceneModel::LyricsCompletion done;
    };
    std::optional<LyricsRequest> m_unsettledLyrics;
    LyricsSceneModel::LyricsFetcher m_lyricsFetcher;
    std::function<std::optional<LyricsResult>(const QString &, const QString &)> m_cachedLyrics;
    QTimer *m_lyricsSettle = nullptr;
    QTimer *m_screensChanged = nullptr;
    std::unique_ptr<LyricsMenu> m_lyricsMenu;
};
