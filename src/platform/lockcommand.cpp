/*
 * Locks the screen, or shows the lock scenes, by starting another program or asking the session to
 * do it. Outside Wayland it picks one command from what is installed and starts it detached. On
 * Wayland it works down a chain: a D-Bus call, then loginctl, then the scenes without a lock, each
 * tried only when the one before fails. Replies arrive through signals, so that chain needs a
 * running event loop and outlives the call that began it.
 */
#include "lockcommand.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcLock, "velloran.lock", QtWarningMsg)

LockCommand chooseLockCommand(const QString &realExecutablePath, const QString &xsecurelockPath,
                              const std::function<bool(const QString &)> &isExecutable)
{
    const QString host = QFileInfo(realExecutablePath)
                             .absoluteDir()
                             .filePath(QString::fromLatin1(lockSceneHostName));
    // Without the host there are no scenes to show, so the desktop's own screensaver is activated.
    // The last field stays false, so startLockCommand() logs no warning about a missing locker.
    if (!isExecutable(host))
        return {QStringLiteral("xdg-screensaver"), {QStringLiteral("activate")}, {}, false};
    if (xsecurelockPath.isEmpty())
        return {host, {}, {}, true};
    // xsecurelock runs the saver once per screen with XSCREENSAVER_WINDOW
    // naming the window to draw into.
    return {xsecurelockPath, {}, {QStringLiteral("XSECURELOCK_SAVER=") + host}, false};
}

bool isWaylandSession()
{
    const QString type = qEnvironmentVariable("XDG_SESSION_TYPE");
    // A type that is set decides alone: "x11" gives false even with WAYLAND_DISPLAY present. That
    // variable counts only when the type is unset or empty.
    if (!type.isEmpty())
        return type == QLatin1String("wayland");
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QStringList lockSessionArguments(const QString &sessionId)
{
    QStringList arguments{QStringLiteral("lock-session")};
    // Named, so it works from a service outside the session too; only a
    // plain id, never an option.
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_]+$"));
    // "3" gives "lock-session 3"; an empty id or "--all" does not match and leaves plain
    // "lock-session".
    if (plainId.match(sessionId).hasMatch())
        arguments << sessionId;
    return arguments;
}

namespace
{

QString realExecutable()
{
    // The real executable, so a link to it on the PATH still finds the host
    // in the private folder beside the real one.
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // Directories usually carry the execute bit too, hence the isFile() test.
    return info.isFile() && info.isExecutable();
}

bool startDetached(const LockCommand &command)
{
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.environment.isEmpty()) {
        // Starts from the inherited environment because setProcessEnvironment() replaces all of
        // it; the child would otherwise lose DISPLAY and PATH.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : command.environment) {
            // Splits at the first '=', so a path containing another one stays whole: "A=/x=y" sets
            // A to "/x=y".
            const qsizetype equals = entry.indexOf(u'=');
            environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
        process.setProcessEnvironment(environment);
    }
    process.setStandardOutputFile(QProcess::nullDevice());
    // Success means only that the program started, not that the screen is locked.
    if (!process.startDetached()) {
        qCWarning(lcLock) << "could not start" << command.program;
        return false;
    }
    qCDebug(lcLock) << "started" << command.program << command.arguments << command.environment;
    return true;
}

// No locker answered: the scenes on their own, as a saver without a lock.
void startSaverWithoutLock()
{
    // The empty path stands for no xsecurelock, which selects the host itself, or xdg-screensaver
    // when the host is missing too.
    const LockCommand command = chooseLockCommand(realExecutable(), QString(), isExecutableFile);
    qCWarning(lcLock) << "the session has no locker that answers; showing" << command.program
                      << "without a lock";
    startDetached(command);
}

// logind asks the session's locker to lock (GNOME, Plasma, and sway through
// swayidle's lock hook).
void lockThroughLogind()
{
    // Outlives this function, so the application owns it until one of the two handlers below
    // deletes it.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("loginctl"));
    process->setArguments(lockSessionArguments(qEnvironmentVariable("XDG_SESSION_ID")));
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         // The exit code means nothing after a crash, so the status is tested as
                         // well.
                         if (status == QProcess::NormalExit && exitCode == 0) {
                             qCDebug(lcLock) << "asked logind to lock the session";
                             return;
                         }
                         qCDebug(lcLock) << "loginctl lock-session failed with" << exitCode;
                         startSaverWithoutLock();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError error) {
                         // A crash is reported here and through finished as well; a failed start
                         // comes only here. Handling just the latter keeps the fallback from
                         // running twice.
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         qCDebug(lcLock) << "loginctl could not be started";
                         startSaverWithoutLock();
                     });
    process->start();
}

// The session's own locker: org.freedesktop.ScreenSaver where the desktop
// has it (Plasma), else logind. Nothing here waits.
void lockWaylandSession()
{
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"),
        QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Lock"));
    // With no service running the call then fails instead of launching one, and that error leads
    // on to logind.
    lock.setAutoStartService(false);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        lockThroughLogind();
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(lock), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         if (!w->isError()) {
                             qCDebug(lcLock) << "locked through org.freedesktop.ScreenSaver";
                             return;
                         }
                         qCDebug(lcLock) << "org.freedesktop.ScreenSaver:" << w->error().message();
                         lockThroughLogind();
                     });
}

} // namespace

bool startLockCommand()
{
    // xsecurelock refuses Wayland, and no Wayland locker hosts our scenes.
    if (isWaylandSession()) {
        qCDebug(lcLock) << "Wayland session: locking with the session's own locker";
        lockWaylandSession();
        // True here says only that the request is under way; later failures are logged, not
        // returned.
        return true;
    }
    const LockCommand command = chooseLockCommand(
        realExecutable(), QStandardPaths::findExecutable(QStringLiteral("xsecurelock")),
        isExecutableFile);
    if (command.lockerMissing)
        qCWarning(lcLock) << "locking the screen needs xsecurelock; showing the lock scenes "
                             "without a lock";
    return startDetached(command);
}
