/*
 * Forks a dbus-daemon, reads the address it prints through a pipe and exports that address to this
 * process. The constructor waits until the address arrives, so a bus connection opened afterwards
 * finds the new daemon. Its early returns leave m_address empty, which isValid() reports as
 * failure. The destructor ends the daemon and puts the former environment back.
 */
#include "privatebus.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateBus::PrivateBus(Services services)
{
    m_previousAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // The session bus's own rules, less its service folders.
    QByteArray config;
    if (services == Services::None) {
        QFile file(m_configDir.filePath(QStringLiteral("bus.conf")));
        if (!m_configDir.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                       "</busconfig>\n") < 0) {
            qWarning("PrivateBus: the bus configuration could not be written");
            return;
        }
        // The QFile closes at the end of this block, so the text is flushed before the daemon
        // reads it.
        config = "--config-file=" + file.fileName().toLocal8Bit();
    }
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        close(fds[0]);
        // The daemon writes to descriptor 3. With fds {3, 4}, 3 is closed, 4 is copied onto it,
        // then 4 is closed.
        dup2(fds[1], 3);
        if (fds[1] != 3)
            close(fds[1]);
        const char *session[] = {"dbus-daemon",
                                 "--session",
                                 "--nofork",
                                 "--nosyslog",
                                 "--address=unix:tmpdir=/tmp",
                                 "--print-address=3",
                                 nullptr};
        const char *own[] = {"dbus-daemon", config.constData(),  "--nofork",
                             "--nosyslog",  "--print-address=3", nullptr};
        const char **argv = config.isEmpty() ? session : own;
        execvp(argv[0], const_cast<char **>(argv));
        // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this end, a daemon that died would never show as end of file below.
    close(fds[1]);
    m_pid = pid;

    // The daemon prints its address followed by a newline once it listens.
    QByteArray line;
    char buf[256];
    for (int waited = 0; waited < 10000 && !line.contains('\n');) {
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = poll(&pfd, 1, 100);
        waited += 100;
        if (r <= 0)
            continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, int(n));
    }
    close(fds[0]);
    m_address = QString::fromUtf8(line.trimmed());
    if (m_address.isEmpty()) {
        qWarning("PrivateBus: dbus-daemon did not start");
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

PrivateBus::~PrivateBus()
{
    // Without a fork m_pid is still -1, and kill(-1) would signal every process this user may
    // signal.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_previousAddress.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress.toUtf8());
}
