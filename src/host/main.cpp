// cantorel: the desktop widgets and the tray menu.
//
// Runs cantorel-nowplaying and reads Coverpipe.so from the folder of its own
// executable. Lives until the process is ended: no quit command, nothing torn
// down.
#include "host.h"
#include "lyricswindow.h"
#include "sidewidgetwindows.h"

#include <QApplication>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The window class "Cantorel" and the program's own QSettings
    // (brannoway/Cantorel) both come from these names.
    QApplication::setOrganizationName(QStringLiteral("brannoway"));
    QApplication::setApplicationName(QStringLiteral("Cantorel"));
    // No main window: closing a widget window must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    Host host;
    // Until the widget windows take over: the lyrics widget on its own.
    const auto lyricsWindow = showLyricsWindow(host.model(), host.settings());
    const auto sideWindows = showSideWidgetWindows(host);
    return app.exec();
}
