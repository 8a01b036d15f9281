// A tray switch while another program holds the settings lock: the menu
// does not wait for it, and the change is made once the lock is free.
#include "menubarcontroller.h"
#include "preferencesfolder.h"
#include "privatebus.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

class TestTraySwitchLock : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // the change is announced on it
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bus.isValid());
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void switchWaitsForTheLockOffTheMainThread()
    {
        PreferencesFolder preferences(PreferencesFolder::standardPath());
        std::unique_ptr<Preferences::Lock> held = preferences.lock(AppSettings::key);
        QVERIFY(held);

        TrayServices::system().change([](AppSettings &s) { s.showCantorel = false; });
        // Back while the lock is still held elsewhere: nothing written yet.
        QVERIFY(!preferences.read(AppSettings::key).bytes.contains("\"showCantorel\":false"));
        QVERIFY(AppSettings::load().showCantorel);

        held.reset();
        QTRY_VERIFY(!AppSettings::load().showCantorel);
    }
};

QTEST_MAIN(TestTraySwitchLock)
#include "tst_trayswitchlock.moc"
