#include "fakeportal.h"
#include "portalkeys.h"
#include "privatebus.h"

#include <QSignalSpy>
#include <QTest>

using Shortcut = GlobalKeys::Shortcut;

// The shortcuts through a GlobalShortcuts portal on a private bus: the
// session and binding requests, which presses reach the agent, and what
// happens when the desktop has no portal or turns the session down.
class TestPortalKeys : public QObject
{
    Q_OBJECT

    // Before anything touches the session bus; a portal installed on this
    // machine must not be started in place of the test's own.
    PrivateBus m_bus;
    std::unique_ptr<FakePortal> m_portal;
    std::unique_ptr<PortalKeys> m_keys;
    QList<Shortcut> m_pressed;

    // Opens the keys; the result of open(), or nothing when it never came.
    std::optional<bool> open()
    {
        m_keys = std::make_unique<PortalKeys>(QDBusConnection::sessionBus());
        m_keys->setPressedHandler([this](Shortcut s) { m_pressed << s; });
        std::optional<bool> result;
        m_keys->open([&](bool ok) { result = ok; });
        QTest::qWaitFor([&] { return result.has_value(); }, 20000);
        return result;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_bus.isValid()); }

    void init()
    {
        m_pressed.clear();
        m_portal = std::make_unique<FakePortal>(m_bus.address());
    }

    void cleanup()
    {
        m_keys.reset();
        m_portal.reset();
    }

    void bindsBothAndDeliversHeldPresses()
    {
        QVERIFY(m_portal->start());
        QCOMPARE(open(), std::optional<bool>(true));
        QCOMPARE(m_portal->asked,
                 (QStringList{QStringLiteral("lock|Lock with Lyrics|ALT+LOGO+l"),
                              QStringLiteral("reframe|Fit the front windows between the "
                                             "widgets|SHIFT+LOGO+l")}));
        QCOMPARE(m_keys->grab(Shortcut::Lock), 0);
        QCOMPARE(m_keys->grab(Shortcut::Reframe), 0);

        m_portal->press(QStringLiteral("reframe"));
        m_portal->press(QStringLiteral("lock"));
        QTRY_COMPARE_WITH_TIMEOUT(m_pressed, (QList<Shortcut>{Shortcut::Reframe, Shortcut::Lock}),
                                  20000);

        // Switched off here: the portal's presses are dropped. Presses for
        // another session or an unknown id never count.
        m_keys->release(Shortcut::Reframe);
        m_portal->press(QStringLiteral("reframe"));
        m_portal->press(QStringLiteral("lock"),
                        FakePortal::portalPath + QStringLiteral("/session/x/y"));
        m_portal->press(QStringLiteral("other"));
        m_portal->press(QStringLiteral("lock"));
        QTRY_COMPARE_WITH_TIMEOUT(m_pressed.size(), 3, 20000);
        QTest::qWait(200);
        QCOMPARE(m_pressed.last(), Shortcut::Lock);
        QCOMPARE(m_pressed.size(), 3);
    }

    // Another client on the bus sending the same signal is not the portal.
    void signalsFromOthersDoNotCount()
    {
        QVERIFY(m_portal->start());
        QCOMPARE(open(), std::optional<bool>(true));
        QCOMPARE(m_keys->grab(Shortcut::Lock), 0);
        QDBusConnection other =
            QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("impostor"));
        QDBusMessage signal = QDBusMessage::createSignal(
            FakePortal::portalPath, FakePortal::shortcutsInterface, QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(m_portal->session)) << QStringLiteral("lock")
               << qulonglong(0) << QVariantMap();
        QVERIFY(other.send(signal));
        m_portal->press(QStringLiteral("lock"));
        QTRY_COMPARE_WITH_TIMEOUT(m_pressed.size(), 1, 20000);
        QTest::qWait(200);
        QCOMPARE(m_pressed.size(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    // The user declined the lock shortcut: its status says so, and the
    // portal's answer still counts as a portal.
    void declinedShortcutIsNotBound()
    {
        m_portal->bind = {QStringLiteral("reframe")};
        QVERIFY(m_portal->start());
        QCOMPARE(open(), std::optional<bool>(true));
        QCOMPARE(m_keys->grab(Shortcut::Lock), PortalKeys::notBound);
        QCOMPARE(m_keys->grab(Shortcut::Reframe), 0);
    }

    void withoutPortal_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("no portal on the bus") << false;
        QTest::newRow("session turned down") << true;
    }

    void withoutPortal()
    {
        QFETCH(bool, running);
        m_portal->sessionResponse = 1;
        if (running)
            QVERIFY(m_portal->start());
        QCOMPARE(open(), std::optional<bool>(false));
        QCOMPARE(m_keys->grab(Shortcut::Lock), PortalKeys::notBound);
    }
};

QTEST_GUILESS_MAIN(TestPortalKeys)
#include "tst_portalkeys.moc"
