// The notification center when its session bus goes away and comes back at
// the same address (a session bus restarted).
#include "notificationcenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs its own dbus-daemon in place of the user's session bus, so the bus can be killed and
// started again at will. Both starts listen at the address fixed in initTestCase, where the center
// looks for the bus after the gap.
class TestNotificationReconnect : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_address;
    std::unique_ptr<QProcess> m_daemon;

    bool startDaemon()
    {
        m_daemon = std::make_unique<QProcess>();
        m_daemon->start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"),
                         QStringLiteral("--address=") + m_address,
                         QStringLiteral("--print-address")});
        // It prints its address once it listens.
        return m_daemon->waitForStarted(30000) && m_daemon->waitForReadyRead(30000);
    }

    void stopDaemon()
    {
        // kill() leaves the daemon no chance to tidy up, so its socket file is removed here and
        // the path is free for the next start.
        m_daemon->kill();
        m_daemon->waitForFinished(30000);
        QFile::remove(m_dir.filePath(QStringLiteral("bus")));
    }

    // A post from another connection, as another program sends it.
    bool postElsewhere(const QString &name, int attempt)
    {
        // Qt looks connections up by name, so a new number per call keeps the post after the
        // restart off the earlier connection.
        const QString connectionName = QStringLiteral("elsewhere-%1").arg(attempt);
        bool sent = false;
        {
            QDBusConnection other = QDBusConnection::connectToBus(m_address, connectionName);
            QDBusMessage signal = QDBusMessage::createSignal(
                NotificationCenter::path, NotificationCenter::interface, NotificationCenter::member);
            signal << name;
            sent = other.isConnected() && other.send(signal);
            if (sent) {
                // send() may return before the signal is written. The blocking GetId call on the
                // same connection is answered after the bus has taken the signal, so closing the
                // connection does not lose it; the reply itself is not used.
                other.call(QDBusMessage::createMethodCall(
                               QStringLiteral("org.freedesktop.DBus"),
                               QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                           QDBus::Block, 5000);
            }
        }
        // Called outside the scope, since a live `other` would hold the connection open.
        QDBusConnection::disconnectFromBus(connectionName);
        return sent;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
        // Set before anything asks for the session bus: Qt connects to it once, with the address
        // it finds then.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        QVERIFY(startDaemon());
    }

    void cleanupTestCase() { stopDaemon(); }

    // Observers hear posts again, and posts go out again, once the bus is
    // back; `reconnected` says the gap happened.
    void followsTheBusComingBack()
    {
        NotificationCenter center(QDBusConnection::SessionBus);
        int heard = 0;
        center.observe(QStringLiteral("test.back"), &center, [&heard] { ++heard; });
        QVERIFY(postElsewhere(QStringLiteral("test.back"), 1));
        QTRY_COMPARE(heard, 1);

        QSignalSpy reconnected(&center, &NotificationCenter::reconnected);
        stopDaemon();
        // The loss is noticed in the event loop, hence the wait before a post is expected to fail.
        QTRY_VERIFY(!center.connection().isConnected());
        QVERIFY(!center.post(QStringLiteral("test.back")));
        QVERIFY(startDaemon());
        QTRY_COMPARE_WITH_TIMEOUT(reconnected.size(), 1, 15000);

        QVERIFY(postElsewhere(QStringLiteral("test.back"), 2));
        QTRY_COMPARE(heard, 2);
        QVERIFY(center.post(QStringLiteral("test.back")));
        QVERIFY(center.flush());
        // One post from outside before the gap, one after it and the center's own make 3; the post
        // refused in between is not counted.
        QTRY_COMPARE(heard, 3);
    }
};

QTEST_GUILESS_MAIN(TestNotificationReconnect)
#include "tst_notificationreconnect.moc"
