// cantorel: the desktop widgets and the tray menu.
//
// Runs cantorel-nowplaying and reads Coverpipe.so from the folder of its own
// executable. Lives until the process is ended: no quit command, nothing torn
// down.
#include "artworkservice.h"
#include "host.h"
#include "lyricschooser.h"
#include "lyricscontrol.h"
#include "lyricsmenu.h"
#include "lyricsservice.h"
#include "recentlyplayed.h"
#include "renderdefaults.h"
#include "scriptnowplayingmonitor.h"
#include "settingsstore.h"
#include "songlyricsstore.h"
#include "typeface.h"

#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

int main(int argc, char *argv[])
{
    RenderDefaults::apply();
    // The widgets are X11 windows: on a Wayland desktop they run on Xwayland,
    // where the window manager keeps them on the desktop.
    if (!RenderDefaults::preferX11(argc, argv, "cantorel"))
        return 1;
    RenderDefaults::preferSoftwareRendererWithoutGpu();
    QApplication app(argc, argv);
    Typeface::apply();
    // The raster engine splits every fill taller than about 96 rows across
    // Qt's global pool and waits for it; paintinline.cpp keeps every fill on
    // the main thread instead (measured with the three widgets: 5.6 % of a
    // core with one pool thread, 3.9 % with none). The program's own
    // background work has BackgroundWork::pool().
    // The window class "Cantorel" and the program's own QSettings
    // (brannoway/Cantorel) both come from these names.
    QApplication::setOrganizationName(QStringLiteral("brannoway"));
    QApplication::setApplicationName(QStringLiteral("Cantorel"));
    // No main window: closing a widget window must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // The services and stores of the whole run, built here and handed down.
    // Settings of the whole system: followed, never written.
    SettingsStore settings(false);
    LyricsService lyrics(LyricsService::defaultCacheDirectory(), LyricsService::defaultBaseUrl());
    SongLyricsStore songLyrics(SongLyricsStore::defaultFolder());
    ArtworkService artwork(ArtworkService::defaultFolder(), ArtworkService::defaultLibraryPath());
    RecentlyPlayed history(RecentlyPlayed::defaultFile(),
                           [&artwork](const QString &artist, const QString &title,
                                      RecentlyPlayed::ArtworkCompletion done) {
                               artwork.fetch(artist, title, std::move(done));
                           });

    Host host({
        .settings = settings,
        .history = history,
        .artwork = artwork,
        .lyrics =
            [&lyrics](const QString &artist, const QString &title, double duration,
                      LyricsSceneModel::LyricsCompletion done) {
                lyrics.fetchLyrics(artist, title, duration, std::move(done));
            },
        .cachedLyrics =
            [&lyrics](const QString &artist, const QString &title) {
                return lyrics.cachedLyrics(artist, title);
            },
        .nowPlayingProgram = ScriptNowPlayingMonitor::defaultProgram(),
        .songLyrics = &songLyrics,
    });
    // `velloran lyrics ...` reaches the song on display through the bus.
    host.model().setUploadFetcher([&lyrics](qint64 id, LyricsSceneModel::LyricsCompletion done) {
        lyrics.fetchUpload(id, std::move(done));
    });
    LyricsControl lyricsControl(host.model(), &lyrics);
    lyricsControl.registerOn(QDBusConnection::sessionBus());
    // Made when first asked for: most runs never open it.
    std::unique_ptr<LyricsChooser> chooser;
    host.lyricsMenu().setChooseLyrics([&] {
        if (!chooser)
            chooser = std::make_unique<LyricsChooser>(host.model(), lyricsControl);
        chooser->openForSong();
    });
    return app.exec();
}
