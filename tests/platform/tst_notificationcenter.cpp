/*
 * Posts named notifications over a private session bus and checks which observers run, and how
 * often. One center is built in initTestCase() and shared by the tests, which is why each test
 * uses names of its own. A test usually watches or observes a name, posts it, and lets the probe
 * settle before it reads the counts, since delivery happens later, in the event loop. Signals also
 * come from outside the center, from dbus-send and from messages built by hand, to check the form
 * on the wire.
 */
#include "notificationcenter.h"
#include "notificationprobe.h"
#include "privatebus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(QVariantList)

class TestNotificationCenter : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    // Declared after the bus and so destroyed before it, while the connection it uses still has
    // its other end.
    std::unique_ptr<NotificationCenter> m_center;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bus.isValid());
        // Qt opens the session bus at the first call and shares that connection from then on, so
        // this must not run before the private bus is up.
        m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
        QVERIFY(m_center->flush());
    }

    void observersHearOnlyTheirName()
    {
        NotificationProbe probe(*m_center);
        probe.watch(QStringLiteral("test.a"));
        probe.watch(QStringLiteral("test.b"));
        QVERIFY(m_center->post(QStringLiteral("test.a")));
        // Settling between the two posts keeps them apart. Sent back to back they could be merged
        // into one delivery, and the count of 2 would not hold.
        QVERIFY(probe.settle());
        QVERIFY(m_center->post(QStringLiteral("test.a")));
        QVERIFY(probe.settle());
        QCOMPARE(probe.count(QStringLiteral("test.a")), 2);
        QCOMPARE(probe.count(QStringLiteral("test.b")), 0);
    }

    // A flood of one name runs its observers a few times, not once per post,
    // and the last post is never lost: the delivery after it comes.
    void floodsAreCoalesced()
    {
        NotificationProbe probe(*m_center);
        probe.watch(QStringLiteral("test.flood"));
        QVERIFY(probe.settle());
        QElapsedTimer clock;
        clock.start();
        const int posts = 5000;
        for (int i = 0; i < posts; ++i) {
            QVERIFY(m_center->post(QStringLiteral("test.flood")));
            // Delivery needs the event loop, so it gets a turn every 100 posts. Without this the
            // flood would only be delivered after its end.
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        QVERIFY(probe.settle());
        // The division below rounds down: a run of two and a half periods allows 1 + 2 = 3 calls,
        // against 5000 posts. The time spent settling counts towards the run.
        const int calls = probe.count(QStringLiteral("test.flood"));
        QVERIFY(calls >= 1);
        // At most one delivery per coalescing period, and the first.
        QVERIFY2(calls <= 1 + clock.elapsed() / NotificationCenter::coalesceMs,
                 qPrintable(QStringLiteral("%1 calls in %2 ms").arg(calls).arg(clock.elapsed())));
        const int before = calls;
        QVERIFY(m_center->post(QStringLiteral("test.flood")));
        QVERIFY(probe.settle());
        // Exactly one more call, so no leftover of the flood arrives late and the new post is not
        // merged into it.
        QCOMPARE(probe.count(QStringLiteral("test.flood")), before + 1);
    }

    // The wire form other programs use, sent by another process.
    void hearsDbusSend()
    {
        NotificationProbe probe(*m_center);
        probe.watch(QStringLiteral("com.brannoway.Velloran.settingsChanged"));
        QVERIFY(probe.settle());
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                    QStringLiteral("/com/brannoway/DistributedNotificationCenter"),
                    QStringLiteral("com.brannoway.DistributedNotificationCenter.Post"),
                    QStringLiteral("string:com.brannoway.Velloran.settingsChanged")});
        // This also fails when dbus-send could not be started, so the exit code is read only from
        // a program that really ran.
        QVERIFY(send.waitForFinished(10000));
        QCOMPARE(send.exitCode(), 0);
        // The signal comes from another process at a time of its own, so the count is polled
        // rather than read once.
        QTRY_COMPARE(probe.count(QStringLiteral("com.brannoway.Velloran.settingsChanged")), 1);
    }

    void malformedPostsAreIgnored_data()
    {
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("no argument") << QVariantList();
        QTest::newRow("integer") << QVariantList{42};
        QTest::newRow("object path")
            << QVariantList{QVariant::fromValue(QDBusObjectPath("/test/malformed"))};
        // The first string is the watched name, so a receiver that looked only at the first
        // argument would wrongly count this post.
        QTest::newRow("two strings") << QVariantList{"test.malformed", "extra"};
        QTest::newRow("string and integer") << QVariantList{"test.malformed", 1};
        QTest::newRow("list of strings") << QVariantList{QStringList{"test.malformed"}};
    }

    void malformedPostsAreIgnored()
    {
        QFETCH(QVariantList, arguments);
        NotificationProbe probe(*m_center);
        probe.watch(QStringLiteral("test.malformed"));
        // Built by hand because post() takes just a name and cannot send these forms.
        QDBusMessage signal = QDBusMessage::createSignal(
            NotificationCenter::path, NotificationCenter::interface, NotificationCenter::member);
        signal.setArguments(arguments);
        QVERIFY(QDBusConnection::sessionBus().send(signal));
        QVERIFY(probe.settle());
        QCOMPARE(probe.count(QStringLiteral("test.malformed")), 0);
        // Still listening afterwards.
        QVERIFY(m_center->post(QStringLiteral("test.malformed")));
        QTRY_COMPARE(probe.count(QStringLiteral("test.malformed")), 1);
    }

    void observerEndsWithItsContext()
    {
        NotificationProbe probe(*m_center);
        int calls = 0;
        auto context = std::make_unique<QObject>();
        m_center->observe(QStringLiteral("test.context"), context.get(), [&calls] { ++calls; });
        QVERIFY(m_center->post(QStringLiteral("test.context")));
        QVERIFY(probe.settle());
        QCOMPARE(calls, 1);
        // The observer has no handle of its own to cancel; destroying its context is what ends it.
        // The second post must then leave the count at 1.
        context.reset();
        QVERIFY(m_center->post(QStringLiteral("test.context")));
        QVERIFY(probe.settle());
        QCOMPARE(calls, 1);
    }

    // A handler that destroys another observer's context, or adds an
    // observer, while a notification is being delivered.
    void handlersMayChangeTheObservers()
    {
        NotificationProbe probe(*m_center);
        int laterCalls = 0;
        int addedCalls = 0;
        auto later = std::make_unique<QObject>();
        QObject first;
        // This handler is registered first and has to run first: it destroys the other observer's
        // context before that one's turn in the same delivery. The counters are declared before
        // both contexts and so outlive the handlers that refer to them.
        m_center->observe(QStringLiteral("test.reentrant"), &first, [&] {
            later.reset();
            m_center->observe(QStringLiteral("test.reentrant"), &first, [&] { ++addedCalls; });
        });
        m_center->observe(QStringLiteral("test.reentrant"), later.get(), [&] { ++laterCalls; });
        QVERIFY(m_center->post(QStringLiteral("test.reentrant")));
        QVERIFY(probe.settle());
        QCOMPARE(laterCalls, 0);
        QCOMPARE(addedCalls, 0); // added during delivery: hears only later posts
    }

    void noBusIsReportedNotFatal()
    {
        // A connection object made from an unknown name is valid to use but not connected, which
        // gives a center without a bus.
        NotificationCenter offline(QDBusConnection(QStringLiteral("never-connected")));
        QVERIFY(!offline.post(QStringLiteral("test.offline")));
        QVERIFY(!offline.flush());
        // Nothing is checked after this call: it only has to return, with a null context and no
        // bus.
        offline.observe(QStringLiteral("test.offline"), nullptr, [] {});
    }
};

// Runs the tests under a QCoreApplication, which provides the event loop that delivery needs
// without a display.
QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
