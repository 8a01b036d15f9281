// cantorel-lockscene: the lyrics of the playing song, full screen, in the
// scene chosen in the settings.
//
// Two ways to run:
//  - as the saver of a screen locker: XSCREENSAVER_WINDOW names the window to
//    draw into; runs until ended by a signal (SIGTERM);
//  - on its own: a full-screen window above the others, ended by the first
//    key press, click or real movement of the mouse. It does not lock the
//    screen; that takes xsecurelock, which runs this program as its saver.
//
// Nothing goes to standard output; diagnostics under velloran.lockscene.
#include "inputdismissal.h"
#include "lockscenehost.h"
#include "lyricsservice.h"
#include "quitsignals.h"
#include "renderdefaults.h"
#include "typeface.h"
#include "saverembedding.h"
#include "settingsstore.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdlib>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)
Q_DECLARE_LOGGING_CATEGORY(lcLockScene)

namespace
{
// The window manager may still hold the keyboard for a moment (the shortcut
// that started us is not released yet): the grab is tried again until it
// holds.
void grabKeyboardWhenPossible(QQuickWindow &window)
{
    auto *retry = new QTimer(&window);
    retry->setInterval(100);
    QObject::connect(retry, &QTimer::timeout, &window, [&window, retry, tries = 0]() mutable {
        if (window.setKeyboardGrabEnabled(true) || ++tries >= 50)
            retry->deleteLater();
    });
    retry->start();
}
} // namespace

int main(int argc, char *argv[])
{
    RenderDefaults::apply();
    if (!RenderDefaults::preferX11(argc, argv, "cantorel-lockscene"))
        return 1;
    // Full screen, software OpenGL redraws and sends all 1920x1080 pixels for
    // every frame; Qt Quick's software renderer paints and sends only what
    // changed (measured with a line every 4 s: about a fifth of the time).
    RenderDefaults::preferSoftwareRendererWithoutGpu();
    QGuiApplication app(argc, argv);
    Typeface::apply();
    QGuiApplication::setOrganizationName(QStringLiteral("brannoway"));
    // Also the window class: "CantorelLockScene".
    QGuiApplication::setApplicationName(QStringLiteral("CantorelLockScene"));

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [](int signal) {
        qCDebug(lcLockScene) << "ending on signal" << signal;
        QCoreApplication::quit();
    });

    const QByteArray saverWindow = qgetenv("XSCREENSAVER_WINDOW");
    std::optional<std::uint32_t> parentWindow;
    if (!saverWindow.trimmed().isEmpty()) {
        parentWindow = SaverEmbedding::parseWindowId(saverWindow);
        if (!parentWindow) {
            qCWarning(lcLockScene) << "XSCREENSAVER_WINDOW names no window:" << saverWindow;
            return 2;
        }
    }

    // Settings of the whole system: followed, never written.
    SettingsStore settings(false);
    LyricsService lyrics(LyricsService::defaultCacheDirectory(), LyricsService::defaultBaseUrl());
    LockSceneHost host({
        .settings = settings,
        .lyrics =
            [&lyrics](const QString &artist, const QString &title, double duration,
                      LyricsSceneModel::LyricsCompletion done) {
                lyrics.fetchLyrics(artist, title, duration, std::move(done));
            },
    });

    QQuickWindow window;
    window.setTitle(QStringLiteral("Lock with Lyrics"));
    host.showIn(window);

    std::unique_ptr<SaverEmbedding> embedding;
    std::unique_ptr<InputDismissal> dismissal;
    if (parentWindow) {
        embedding = SaverEmbedding::attach(window, *parentWindow);
        if (!embedding)
            return 1;
        // Our window went with it. Tearing down the GL state of a window
        // that no longer exists crashes in the software renderer, and there
        // is nothing to save: leave at once.
        QObject::connect(embedding.get(), &SaverEmbedding::parentDestroyed, &app, [] {
            qCDebug(lcLockScene) << "the window drawn into is gone";
            std::_Exit(0);
        });
        window.show();
    } else {
        if (QStandardPaths::findExecutable(QStringLiteral("xsecurelock")).isEmpty())
            qCWarning(lcLockScene) << "locking the screen needs xsecurelock; showing the lock "
                                      "scenes without a lock";
        window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window.setCursor(Qt::BlankCursor);
        dismissal = std::make_unique<InputDismissal>(QCursor::pos());
        QObject::connect(dismissal.get(), &InputDismissal::dismissed, &app, [] {
            qCDebug(lcLockScene) << "someone is back: ending";
            QCoreApplication::quit();
        });
        window.installEventFilter(dismissal.get());
        // At the screen's size from the start, so the scene is laid out once.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window.setGeometry(screen->geometry());
        window.showFullScreen();
        window.requestActivate();
        grabKeyboardWhenPossible(window);
    }
    return app.exec();
}
