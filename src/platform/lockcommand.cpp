/*
 * Picks the program that covers or locks the screen and launches it detached from this process.
 * The choice is kept apart from the launch: chooseLockCommand works only on the paths and the test
 * it is handed, while startLockCommand gathers those from the running system and turns the
 * resulting LockCommand into a process.
 */
#include "lockcommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcLock, "velloran.lock", QtWarningMsg)

LockCommand chooseLockCommand(const QString &realExecutablePath, const QString &xsecurelockPath,
                              const std::function<bool(const QString &)> &isExecutable)
{
    const QString host = QFileInfo(realExecutablePath)
                             .absoluteDir()
                             .filePath(QString::fromLatin1(lockSceneHostName));
    // This test comes first, so without the host an installed xsecurelock is not used either.
    if (!isExecutable(host))
        return {QStringLiteral("xdg-screensaver"), {QStringLiteral("activate")}, {}, false};
    if (xsecurelockPath.isEmpty())
        return {host, {}, {}, true};
    // xsecurelock runs the saver once per screen with XSCREENSAVER_WINDOW
    // naming the window to draw into.
    return {xsecurelockPath, {}, {QStringLiteral("XSECURELOCK_SAVER=") + host}, false};
}

bool startLockCommand()
{
    // The real executable, so a link to it on the PATH still finds the host
    // in the private folder beside the real one.
    const QString executable =
        QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const LockCommand command =
        chooseLockCommand(executable, QStandardPaths::findExecutable(QStringLiteral("xsecurelock")),
                          [](const QString &path) {
                              const QFileInfo info(path);
                              // Folders usually carry the execute bit too, so isExecutable() alone
                              // would accept one.
                              return info.isFile() && info.isExecutable();
                          });
    if (command.lockerMissing)
        qCWarning(lcLock) << "locking the screen needs xsecurelock; showing the lock scenes "
                             "without a lock";

    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.environment.isEmpty()) {
        // setProcessEnvironment() replaces the inherited environment as a whole, so the entries
        // are added to a copy of it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : command.environment) {
            // Splits at the first equals sign only, so a host path that contains one stays whole.
            const qsizetype equals = entry.indexOf(u'=');
            environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
        process.setProcessEnvironment(environment);
    }
    process.setStandardOutputFile(QProcess::nullDevice());
    // Success means the program was launched, not that the screen is locked yet.
    if (!process.startDetached()) {
        qCWarning(lcLock) << "could not start" << command.program;
        return false;
    }
    qCDebug(lcLock) << "started" << command.program << command.arguments << command.environment;
    return true;
}
