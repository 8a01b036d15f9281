/*
 * Runs a ShortcutAgent against a fake key grabber and small lambdas, so the cases can see what the
 * agent asks for without real key grabs or a real lock command. A case sets m_settings, builds an
 * agent with makeAgent(), triggers it by updateRegistration(), a fake key press or a posted
 * notification, then compares the fake's call list, the log and the counters. The agent takes its
 * settings through a callback, so a changed m_settings counts only from the next registration on.
 * logLineForm() stands apart and checks formatLogLine() alone.
 */
#include "agentlog.h"
#include "fakeglobalkeys.h"
#include "notificationcenter.h"
#include "privatebus.h"
#include "shortcutagent.h"

#include <QTest>
#include <QTimeZone>

using Shortcut = GlobalKeys::Shortcut;

class TestShortcutAgent : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus

    FakeGlobalKeys m_keys;
    AppSettings m_settings;
    QStringList m_log;
    int m_locks = 0;
    bool m_lockStarts = true;
    int m_reframes = 0;

    // The lambdas capture this and read the members at call time, so a case may change m_settings
    // or m_lockStarts after the agent exists. The agent must not outlive the test object.
    std::unique_ptr<ShortcutAgent> makeAgent()
    {
        return std::make_unique<ShortcutAgent>(
            m_keys,
            ShortcutAgent::Actions{.loadSettings = [this] { return m_settings; },
                                   .startLock =
                                       [this] {
                                           // Counted before the result is returned, so an attempt
                                           // that fails to start counts too.
                                           ++m_locks;
                                           return m_lockStarts;
                                       },
                                   .reframe = [this] { ++m_reframes; }},
            [this](const QString &message) { m_log << message; });
    }

    static AppSettings settingsWith(bool lock, bool reframe)
    {
        AppSettings s;
        s.hotlatchEnabled = lock;
        s.setReframeShortcutEnabled(reframe);
        return s;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test uses one object for all cases and data rows, so calls, counts and settings left
        // by one would leak into the next.
        m_keys = FakeGlobalKeys();
        m_settings = AppSettings();
        m_log.clear();
        m_locks = 0;
        m_lockStarts = true;
        m_reframes = 0;
    }

    void logLineForm()
    {
        const QDateTime utc(QDate(2025, 3, 1), QTime(8, 15), Qt::UTC);
        // The message brings its own leading space: the formatter puts nothing between stamp and
        // text, and adds the newline.
        QCOMPARE(formatLogLine(utc, QStringLiteral(" Alt+Super+L registered, status 0")),
                 QByteArray("2025-03-01 08:15:00 +0000 Alt+Super+L registered, status 0\n"));
        // Always written in UTC.
        // A fixed offset, so the case needs no time-zone database.
        const QDateTime berlin(QDate(2025, 3, 1), QTime(9, 15), QTimeZone(3600));
        // 09:15 at an offset of 3600 s is 08:15 UTC, hence the same stamp as above.
        QCOMPARE(formatLogLine(berlin, QStringLiteral(" x")),
                 QByteArray("2025-03-01 08:15:00 +0000 x\n"));
    }

    void registration_data()
    {
        QTest::addColumn<bool>("lockEnabled");
        QTest::addColumn<bool>("reframeEnabled");
        QTest::addColumn<int>("lockStatus");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("logged");

        // Order matters in the comparison: Reframe is asked for before Lock.
        const QStringList both = {QStringLiteral("grab Reframe"), QStringLiteral("grab Lock")};
        QTest::newRow("both on") << true << true << 0 << both
                                 << QStringLiteral(" Alt+Super+L registered, status 0");
        // A refused grab still logs "registered"; only the status tells it from a success.
        QTest::newRow("lock held by another client")
            << true << true << 10 << both << QStringLiteral(" Alt+Super+L registered, status 10");
        QTest::newRow("no display") << true << true << int(GlobalKeys::noDisplay) << both
                                    << QStringLiteral(" Alt+Super+L registered, status -1");
        // The log line speaks of the lock combination alone, so the Reframe grab leaves no trace
        // in it.
        QTest::newRow("lock off") << false << true << 0
                                  << QStringList{QStringLiteral("grab Reframe")}
                                  << QStringLiteral(" Alt+Super+L disabled in settings");
        QTest::newRow("reframe off")
            << true << false << 0 << QStringList{QStringLiteral("grab Lock")}
            << QStringLiteral(" Alt+Super+L registered, status 0");
        QTest::newRow("both off") << false << false << 0 << QStringList{}
                                  << QStringLiteral(" Alt+Super+L disabled in settings");
    }

    void registration()
    {
        QFETCH(bool, lockEnabled);
        QFETCH(bool, reframeEnabled);
        QFETCH(int, lockStatus);
        QFETCH(QStringList, calls);
        QFETCH(QString, logged);
        m_settings = settingsWith(lockEnabled, reframeEnabled);
        m_keys.lockStatus = lockStatus;
        auto agent = makeAgent();
        agent->updateRegistration();
        QCOMPARE(m_keys.calls, calls);
        QCOMPARE(m_log, QStringList{logged});
    }

    // Every registration first gives both combinations back, so one switched
    // off is free at once; each writes one line.
    void settingsChangeReleasesAndGrabsAgain()
    {
        auto agent = makeAgent();
        // Default settings switch both shortcuts on, which is why both are released below.
        agent->updateRegistration();
        m_keys.calls.clear();
        m_settings = settingsWith(true, false);
        agent->updateRegistration();
        QCOMPARE(m_keys.calls,
                 (QStringList{QStringLiteral("release Reframe"), QStringLiteral("release Lock"),
                              QStringLiteral("grab Lock")}));
        QVERIFY(!m_keys.reframeHeld);
        m_keys.press(Shortcut::Reframe);
        QCOMPARE(m_reframes, 0);

        m_keys.calls.clear();
        m_settings = settingsWith(false, false);
        agent->updateRegistration();
        // Reframe was not held after the second registration, so only Lock shows up as released.
        QCOMPARE(m_keys.calls, QStringList{QStringLiteral("release Lock")});
        QCOMPARE(m_log.size(), 3);
        QCOMPARE(m_log.last(), QStringLiteral(" Alt+Super+L disabled in settings"));
    }

    void pressesRunTheirActions()
    {
        auto agent = makeAgent();
        agent->updateRegistration();
        m_log.clear();
        m_keys.press(Shortcut::Lock);
        m_lockStarts = false; // a lock command that cannot start: dropped silently
        m_keys.press(Shortcut::Lock);
        QCOMPARE(m_locks, 2);
        QCOMPARE(m_log, QStringList(2, QStringLiteral(" shortcut pressed, starting screensaver")));
        m_keys.press(Shortcut::Reframe);
        QCOMPARE(m_reframes, 1);
        // Still two: a Reframe press runs its action without a log line.
        QCOMPARE(m_log.size(), 2);
    }

    void followsNotifications()
    {
        NotificationCenter center(QDBusConnection::sessionBus());
        m_settings = settingsWith(true, false);
        auto agent = makeAgent();
        agent->start(center);
        QCOMPARE(m_log.size(), 1);
        QVERIFY(center.flush());

        // The notification reframes even with the shortcut switched off.
        QVERIFY(center.post(AppSettings::reframeNotification));
        // Delivery needs the event loop, which this macro runs while it polls; 20 s is only the
        // upper limit.
        QTRY_COMPARE_WITH_TIMEOUT(m_reframes, 1, 20000);

        // Both switches flip, so the agent must have read the settings afresh to end with Reframe
        // held and Lock free.
        m_settings = settingsWith(false, true);
        QVERIFY(center.post(AppSettings::changedNotification));
        QTRY_COMPARE_WITH_TIMEOUT(m_log.size(), 2, 20000);
        QCOMPARE(m_log.last(), QStringLiteral(" Alt+Super+L disabled in settings"));
        QVERIFY(m_keys.reframeHeld);
        QVERIFY(!m_keys.lockHeld);
    }
};

QTEST_GUILESS_MAIN(TestShortcutAgent)
#include "tst_shortcutagent.moc"
