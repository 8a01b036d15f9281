/*
 * Runs one child process against a throwaway home folder and ends it together with its process
 * group. The constructor lays out the folders, start() points the environment at them and
 * launches, and stop(), which the destructor also calls, takes the group down. Folders live as
 * long as the object, so a start() after stop() finds the settings and data the earlier run left.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <unistd.h>

// The real widget program, started offscreen (or on the X display, with
// platform "xcb") with its own XDG folders in a
// temporary directory, on whatever session bus DBUS_SESSION_BUS_ADDRESS names
// (create a PrivateBus first), looking lyrics up at `lyricsServer`.
class CantorelSandbox
{
public:
    explicit CantorelSandbox(const QString &platform = QStringLiteral("offscreen"))
        : m_platform(platform)
    {
        for (const char *sub : {"config", "data", "cache", "runtime"})
            QDir(m_home.path()).mkpath(QString::fromLatin1(sub));
        // The XDG rules want the runtime folder open to its owner only, mode 0700.
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~CantorelSandbox() { stop(); }
    CantorelSandbox(const CantorelSandbox &) = delete;
    CantorelSandbox &operator=(const CantorelSandbox &) = delete;

    static QString program() { return QStringLiteral(VELLORAN_BIN_DIR "/cantorel"); }

    QString configDir() const { return m_home.filePath(QStringLiteral("config")); }
    QString dataDir() const { return m_home.filePath(QStringLiteral("data")); }
    QString cacheDir() const { return m_home.filePath(QStringLiteral("cache")); }
    QString runtimeDir() const { return m_home.filePath(QStringLiteral("runtime")); }

    // `programPath`: another build of cantorel (a benchmark's baseline).
    bool start(const QUrl &lyricsServer, const QString &programPath = program())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), m_platform);
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataDir());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheDir());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("VELLORAN_LRCLIB_URL"), lyricsServer.toString());
        // Only xcb needs the X display; without the variable any other platform cannot reach the
        // developer's desktop through it.
        if (m_platform != QLatin1String("xcb"))
            env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(programPath);
        // Its own process group, so stop() also ends the helper it runs.
        m_process.setChildProcessModifier([] { ::setsid(); });
        // QProcess truncates these files by default, so after a restart standardError() returns
        // the output of the latest run only.
        m_process.setStandardOutputFile(m_home.filePath(QStringLiteral("stdout.log")));
        m_process.setStandardErrorFile(m_home.filePath(QStringLiteral("stderr.log")));
        m_process.start();
        return m_process.waitForStarted(10000);
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    QByteArray standardError() const
    {
        QFile file(m_home.filePath(QStringLiteral("stderr.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // setsid() made the child's pid its group id too, so the negated pid addresses the whole
        // group. It is read before waiting because processId() turns 0 once the process ends, and
        // kill(-0, ...) would signal the test's own group.
        const pid_t group = pid_t(m_process.processId());
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            ::kill(-group, SIGKILL);
            m_process.waitForFinished(2000);
        }
    }

private:
    QString m_platform;
    QTemporaryDir m_home;
    QProcess m_process;
};
