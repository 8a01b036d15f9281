// hotlatch: the shortcut agent. Alt+Super+L starts the screen lock,
// Super+Shift+L fits the frontmost application's windows between the desktop
// widgets and, pressed again, puts them back. Follows the shared settings;
// runs until it is ended or its X display goes away.
#include "agentlog.h"
#include "lockcommand.h"
#include "notificationcenter.h"
#include "reframer.h"
#include "shortcutagent.h"
#include "x11desktop.h"

#include <QCoreApplication>

#include <cstdio>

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
    ShortcutAgent agent(desktop,
                        {.loadSettings = [] { return AppSettings::load(); },
                         .startLock = [] { return startLockCommand(); },
                         .reframe = [&reframer] { reframer.toggle(); }},
                        log);
    agent.start(NotificationCenter::distributed());

    // Like any X client, the agent ends with its display (the session is
    // over); without a display at start it keeps answering the reframe
    // notification with its permission line.
    QObject::connect(&desktop, &X11Desktop::connectionLost, &app,
                     [] { QCoreApplication::exit(1); });
    return app.exec();
}
