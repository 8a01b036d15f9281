// The real cantorel when its session bus is restarted at the same address:
// the tray icon registers again with the new bus's tray host, and settings
// announced on the new bus take effect.
#include "fakestatusnotifierwatcher.h"
#include "privatehome.h"
#include "x11tools.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace X11Tools;

class TestCantorelBusRestart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Set once in initTestCase() and shared by both daemons and cantorel.
    QString m_address;
    std::unique_ptr<QProcess> m_daemon;
    QProcess m_cantorel;
    int m_buses = 0;
    QString m_connection; // this test's connection to the bus running now
    std::unique_ptr<QObject> m_watcherHolder;
    // Owned by m_watcherHolder and replaced on each startBus(), so don't keep a copy of this
    // pointer across a restart.
    StatusNotifierWatcher *m_watcher = nullptr;

    bool startBus()
    {
        m_daemon = std::make_unique<QProcess>();
        // --nofork keeps the daemon as the direct child, so that kill() in stopBus() hits it. The
        // printed address is the sign that it is ready, which is why its output is awaited.
        m_daemon->start("dbus-daemon", {"--session", "--nofork", "--nosyslog",
                                        "--address=" + m_address, "--print-address"});
        if (!m_daemon->waitForStarted(30000) || !m_daemon->waitForReadyRead(30000))
            return false;
        // A fresh name for each bus, "test-1" and then "test-2": connectToBus() hands back the
        // existing connection when a name is already in use.
        m_connection = QStringLiteral("test-%1").arg(++m_buses);
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connection);
        // Replacing the holder deletes the old watcher with its list, so an item counted after the
        // restart must be a new registration.
        m_watcherHolder = std::make_unique<QObject>();
        m_watcher = new StatusNotifierWatcher(m_watcherHolder.get());
        // The object goes up before the service name, so a client that reacts to the name already
        // finds the watcher there.
        return bus.isConnected() && bus.registerObject("/StatusNotifierWatcher", m_watcherHolder.get()) &&
               bus.registerService("org.kde.StatusNotifierWatcher");
    }

    void stopBus()
    {
        m_daemon->kill();
        m_daemon->waitForFinished(30000);
        QDBusConnection::disconnectFromBus(m_connection);
        // A killed daemon leaves its socket file behind; removing it frees the path for the next
        // one.
        QFile::remove(m_home.filePath("bus"));
    }

    // Sends on the current bus. True means the signal was queued, not that anyone received it.
    bool post(const QString &name)
    {
        QDBusConnection bus(m_connection);
        QDBusMessage signal = QDBusMessage::createSignal(
            "/com/brannoway/DistributedNotificationCenter",
            "com.brannoway.DistributedNotificationCenter", "Post");
        signal << name;
        return bus.send(signal);
    }

    // The file is closed on return, so its content is complete before post() tells cantorel to
    // read it.
    void writeSettings(const QByteArray &json)
    {
        QDir().mkpath(m_home.filePath("config/brannoway/GlobalPreferences"));
        QFile file(m_home.filePath("config/brannoway/GlobalPreferences/com.brannoway.Velloran.settings"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts one)");
        if (!QFile::exists(VELLORAN_BIN_DIR "/cantorel"))
            QSKIP("cantorel is not built");
        for (const char *sub : {"config", "data", "cache", "runtime"})
            QDir(m_home.path()).mkpath(sub);
        QFile::setPermissions(m_home.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_address = "unix:path=" + m_home.filePath("bus");
        QVERIFY(startBus());
    }

    void cleanupTestCase()
    {
        // The negative id addresses the whole process group, so children of cantorel are ended
        // too. This relies on the setsid() call made at its start.
        if (m_cantorel.state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_cantorel.processId()), SIGTERM);
            if (!m_cantorel.waitForFinished(5000)) {
                ::kill(-pid_t(m_cantorel.processId()), SIGKILL);
                m_cantorel.waitForFinished(2000);
            }
        }
        // Null when initTestCase() skipped before a bus was started.
        if (m_daemon)
            stopBus();
    }

    void followsTheRestartedBus()
    {
        QProcessEnvironment env = privateHomeEnvironment(m_home);
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        m_cantorel.setProcessEnvironment(env);
        m_cantorel.setProgram(VELLORAN_BIN_DIR "/cantorel");
        // Makes cantorel the leader of its own group, with its process id as the group id. Without
        // it the group signals in cleanupTestCase() would find no such group.
        m_cantorel.setChildProcessModifier([] { ::setsid(); });
        m_cantorel.setStandardOutputFile(m_home.filePath("stdout.log"));
        m_cantorel.setStandardErrorFile(m_home.filePath("stderr.log"));
        m_cantorel.start();
        QVERIFY(m_cantorel.waitForStarted(10000));
        // Registered and showing three windows: start-up is over before the bus is taken away, so
        // later changes come from the restart.
        QTRY_COMPARE_WITH_TIMEOUT(m_watcher->m_items.size(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(clientWindows("Cantorel").size(), 3, 60000);

        stopBus();
        QVERIFY(startBus());
        // Registered again with the new bus's host.
        QTRY_COMPARE_WITH_TIMEOUT(m_watcher->m_items.size(), 1, 30000);

        // A change announced on the new bus is heard: the lyrics widget goes.
        writeSettings(R"({"spotifyOnly":true,"hotlatchEnabled":true,)"
                      R"("lockScreen":{"backgroundSpeed":4,"backgroundDarkness":0.7,"coverGlow":true,"lyricsSize":1},)"
                      R"("widgets":{"backgroundSpeed":4,"backgroundDarkness":0.7,"coverGlow":true,"lyricsSize":1},)"
                      R"("showCantorel":false,"showRecentlyPlayed":true,"showSystemWidget":true})");
        // The file sets showCantorel to false, which takes the window count from 3 to 2.
        QVERIFY(post("com.brannoway.Velloran.settingsChanged"));
        QTRY_COMPARE_WITH_TIMEOUT(clientWindows("Cantorel").size(), 2, 30000);
        // The same process lived through the loss of its bus.
        QCOMPARE(m_cantorel.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestCantorelBusRestart)
#include "tst_cantorel_busrestart.moc"
