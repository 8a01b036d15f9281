#include "privatebus.h"

#include <QByteArray>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

PrivateBus::PrivateBus()
{
    m_previousAddress = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // A session bus's policy without its service folders.
    static const char config[] =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:tmpdir=/tmp</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n";
    char path[] = "/tmp/velloran-test-bus-XXXXXX.conf";
    const int configFd = mkstemps(path, 5);
    if (configFd < 0)
        return;
    const bool written = write(configFd, config, sizeof config - 1) == ssize_t(sizeof config - 1);
    close(configFd);
    m_configFile = path;
    if (!written)
        return;
    const QByteArray configArgument = "--config-file=" + m_configFile;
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
        dup2(fds[1], 3);
        if (fds[1] != 3)
            close(fds[1]);
        const char *argv[] = {"dbus-daemon",
                              configArgument.constData(),
                              "--nofork",
                              "--nosyslog",
                              "--print-address=3",
                              nullptr};
        execvp(argv[0], const_cast<char **>(argv));
        _exit(127);
    }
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
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_configFile.isEmpty())
        unlink(m_configFile.constData());
    if (m_previousAddress.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress.toUtf8());
}
