// hotlatch: the shortcut agent. Alt+Super+L starts the screen lock,
// Super+Shift+L fits the frontmost application's windows between the desktop
// widgets and, pressed again, puts them back. Follows the shared settings;
// runs until it is ended or its X display goes away. On a Wayland session
// the shortcuts go through the desktop's GlobalShortcuts portal where it has
// one, and the lock is the session's own.
#include "agentlog.h"
#include "lockcommand.h"
#include "notificationcenter.h"
#include "portalkeys.h"
#include "reframer.h"
#include "shortcutagent.h"
#include "x11desktop.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // Each log line reaches a pipe or a journal as soon as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("brannoway"));
    QCoreApplication::setApplicationName(QStringLiteral("hotlatch"));

    const AgentLog log = standardOutputLog();
    X11Desktop desktop;
    Reframer reframer(desktop, log);
    std::unique_ptr<ShortcutAgent> agent;
    const auto startAgent = [&](GlobalKeys &keys) {
        agent = std::make_unique<ShortcutAgent>(
            keys,
            ShortcutAgent::Actions{.loadSettings = [] { return AppSettings::load(); },
                                   .startLock = [] { return startLockCommand(); },
                                   .reframe = [&reframer] { reframer.toggle(); }},
            log);
        agent->start(NotificationCenter::distributed());
    };

    // On Wayland, X11 key grabs see only the keys typed into X11 windows:
    // the desktop's shortcut portal holds them instead where it has one.
    PortalKeys portal(QDBusConnection::sessionBus());
    if (isWaylandSession()) {
        portal.open([&](bool bound) {
            log(waylandSessionLine(bound, desktop.isAvailable()));
            startAgent(bound ? static_cast<GlobalKeys &>(portal) : desktop);
        });
    } else {
        startAgent(desktop);
    }

    // Like any X client, the agent ends with its display (the session is
    // over); without a display at start it keeps answering the reframe
    // notification with its permission line.
    QObject::connect(&desktop, &X11Desktop::connectionLost, &app,
                     [] { QCoreApplication::exit(1); });
    return app.exec();
}
