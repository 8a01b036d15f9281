/*
 * Runs SettingsStore against fake preferences and a private message bus, in the two modes picked
 * by its first constructor argument. A persisting store writes a real change and announces it; a
 * following store reloads when an announcement arrives and writes nothing. The tests change the
 * stored value or call setSettings(), then compare the published signals, the write counter and
 * the announcements seen by the probe. Announcements arrive asynchronously, so a test waits with
 * QTRY_COMPARE for something it expects and calls settle() before it asserts that nothing
 * happened.
 */
#include "fakepreferences.h"
#include "notificationprobe.h"
#include "privatebus.h"
#include "settingsstore.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace
{

// Differs from a default AppSettings in one member, so the tests can tell a real change from a
// repeat of the defaults.
AppSettings withoutSystemWidget()
{
    AppSettings s;
    s.showSystemWidget = false;
    return s;
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    // Shared by the whole class. It is declared after m_bus and before m_probe, so on destruction
    // the probe goes first, then the center, then the bus.
    std::unique_ptr<NotificationCenter> m_center;
    std::shared_ptr<FakePreferences> m_prefs;
    std::unique_ptr<NotificationProbe> m_probe;

    // Another program saving: the stored value changes, then the announcement.
    void saveElsewhere(const AppSettings &s)
    {
        // The value goes in first because the announcement carries just a name: a follower that
        // hears it reads the preferences again. Tests that call this still expect zero writes, so
        // set() must stay out of that counter.
        m_prefs->set(AppSettings::key, s.storedForm().value());
        QVERIFY(m_center->post(AppSettings::changedNotification));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_bus.isValid());
        m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
    }

    void init()
    {
        // Fresh preferences and a fresh probe give each test empty storage and counts that start
        // at zero.
        m_prefs = std::make_shared<FakePreferences>();
        m_probe = std::make_unique<NotificationProbe>(*m_center);
        m_probe->watch(AppSettings::changedNotification);
    }

    void startsWithTheStoredValue()
    {
        m_prefs->set(AppSettings::key, withoutSystemWidget().storedForm().value());
        for (bool persists : {false, true}) {
            SettingsStore store(persists, m_prefs, *m_center);
            QVERIFY(store.settings() == withoutSystemWidget());
            QCOMPARE(store.persists(), persists);
        }
        // Gives a stray announcement time to arrive, so that the zero count below means something.
        QVERIFY(m_probe->settle());
        QCOMPARE(m_prefs->writes, 0);
        QCOMPARE(m_probe->count(AppSettings::changedNotification), 0);
    }

    void followingStorePublishesOnlyRealChanges()
    {
        SettingsStore store(false, m_prefs, *m_center);
        QSignalSpy published(&store, &SettingsStore::settingsChanged);
        QVERIFY(m_center->flush()); // observer registered on the bus

        // An announcement of an equal value publishes nothing.
        saveElsewhere(AppSettings());
        QVERIFY(m_probe->settle());
        QCOMPARE(published.count(), 0);

        saveElsewhere(withoutSystemWidget());
        QTRY_COMPARE(published.count(), 1);
        QVERIFY(store.settings() == withoutSystemWidget());

        // Only the absent optional differs from the current value.
        AppSettings explicitGlass = withoutSystemWidget();
        explicitGlass.setLiquidGlass(true);
        saveElsewhere(explicitGlass);
        QTRY_COMPARE(published.count(), 2);

        // Announced without touching storage: the reload finds the value already held, so the
        // count stays at 2.
        QVERIFY(m_center->post(AppSettings::changedNotification));
        QVERIFY(m_probe->settle());
        QCOMPARE(published.count(), 2);
        QCOMPARE(m_prefs->writes, 0);
    }

    void followingStoreNeverWrites()
    {
        SettingsStore store(false, m_prefs, *m_center);
        QSignalSpy published(&store, &SettingsStore::settingsChanged);
        // The value is taken into memory and published, yet not saved. The identical second call
        // publishes nothing.
        store.setSettings(withoutSystemWidget());
        QCOMPARE(published.count(), 1);
        store.setSettings(withoutSystemWidget());
        QCOMPARE(published.count(), 1);
        QVERIFY(m_probe->settle());
        QCOMPARE(m_prefs->writes, 0);
        QCOMPARE(m_probe->count(AppSettings::changedNotification), 0);

        // The next announcement brings back what is stored.
        QVERIFY(m_center->post(AppSettings::changedNotification));
        QTRY_COMPARE(published.count(), 2);
        // Nothing was ever stored in this test, so the reload yields the defaults and drops the
        // value set in memory.
        QVERIFY(store.settings() == AppSettings());
    }

    void persistingStoreSavesEachRealChangeOnce()
    {
        SettingsStore store(true, m_prefs, *m_center);
        QSignalSpy published(&store, &SettingsStore::settingsChanged);

        // With empty storage the store already holds the defaults, so this is no change: no
        // signal, no write, no announcement.
        store.setSettings(AppSettings());
        QVERIFY(m_probe->settle());
        QCOMPARE(published.count(), 0);
        QCOMPARE(m_prefs->writes, 0);
        QCOMPARE(m_probe->count(AppSettings::changedNotification), 0);

        store.setSettings(withoutSystemWidget());
        QVERIFY(m_probe->settle());
        QCOMPARE(published.count(), 1);
        QCOMPARE(m_prefs->writes, 1);
        QCOMPARE(m_probe->count(AppSettings::changedNotification), 1);
        QVERIFY(AppSettings::load(*m_prefs) == withoutSystemWidget());

        store.setSettings(withoutSystemWidget());
        QVERIFY(m_probe->settle());
        QCOMPARE(m_prefs->writes, 1);
        QCOMPARE(m_probe->count(AppSettings::changedNotification), 1);
    }

    // It announces, but listens to nobody, itself included.
    void persistingStoreIgnoresAnnouncements()
    {
        SettingsStore store(true, m_prefs, *m_center);
        QSignalSpy published(&store, &SettingsStore::settingsChanged);
        // Storage now differs from the store's value, so a reload would show up as a published
        // change.
        saveElsewhere(withoutSystemWidget());
        QVERIFY(m_probe->settle());
        QCOMPARE(published.count(), 0);
        QVERIFY(store.settings() == AppSettings());
    }

    // A write that fails keeps the new value in memory, as with any silent
    // failure, and announces nothing.
    void persistingStoreWhoseWriteFails()
    {
        m_prefs->failWrites = true;
        SettingsStore store(true, m_prefs, *m_center);
        QSignalSpy published(&store, &SettingsStore::settingsChanged);
        store.setSettings(withoutSystemWidget());
        QCOMPARE(published.count(), 1);
        QVERIFY(store.settings() == withoutSystemWidget());
        QVERIFY(m_probe->settle());
        // An announcement here would send followers to reload a record that was not updated.
        QCOMPARE(m_probe->count(AppSettings::changedNotification), 0);
    }

    void announcementAfterTheStoreIsGone()
    {
        auto store = std::make_unique<SettingsStore>(false, m_prefs, *m_center);
        // The observer has to be registered before the store is destroyed; otherwise the test
        // would not cover an announcement that arrives for a removed observer. Passing means
        // getting through settle() without a crash.
        QVERIFY(m_center->flush());
        store.reset();
        saveElsewhere(withoutSystemWidget());
        QVERIFY(m_probe->settle());
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
