// AppSettings::load() and save(): where the record is read from, what a bad
// stored value gives, and that a save is written before it is announced.

#include "appsettings.h"
#include "fakepreferences.h"
#include "notificationprobe.h"
#include "preferencesfolder.h"
#include "privatebus.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using Status = Preferences::Status;

namespace
{

// Both variants differ from the defaults, where the lyrics size is 1 and the scene classic, and
// from each other. A test can therefore tell from a loaded record which source it came from.
AppSettings sample(bool spotifyOnly)
{
    AppSettings s;
    s.spotifyOnly = spotifyOnly;
    s.widgets.lyricsSize = spotifyOnly ? 1.5 : 0.75;
    s.setLockScene(LockScene::vinyl);
    return s;
}

} // namespace

// The bus and the notification center are shared by the tests, while stored values are not: each
// test makes its own FakePreferences or its own folder. Members are destroyed in reverse order, so
// the center goes before the bus it talks through.
class TestSettingsPersistence : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    QTemporaryDir m_home;
    std::unique_ptr<NotificationCenter> m_center;

private Q_SLOTS:
    void initTestCase()
    {
        // Sends Qt's writable standard locations to test folders, away from the user's own
        // settings.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_bus.isValid());
        QVERIFY(m_home.isValid());
        // Created here and not along with the object, so that the session bus is asked for only
        // after the private bus has been checked.
        m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
    }

    // The new key decides as soon as it holds anything, even something unusable. The legacy key
    // counts only when the new one is absent, and an unreadable legacy value gives the defaults.
    void loadChoosesKey_data()
    {
        QTest::addColumn<int>("current"); // Status of the value under `key`
        QTest::addColumn<QByteArray>("currentBytes");
        QTest::addColumn<int>("legacy"); // Status of the value under `legacyKey`
        QTest::addColumn<AppSettings>("expected");

        // The status travels through the table as an int, and the test body casts it back.
        const QByteArray a = sample(false).storedForm().value();
        const int absent = int(Status::Absent), present = int(Status::Present),
                  unreadable = int(Status::Unreadable);

        QTest::newRow("nothing stored") << absent << QByteArray() << absent << AppSettings();
        QTest::newRow("only the legacy key") << absent << QByteArray() << present << sample(true);
        QTest::newRow("both keys: the new one wins") << present << a << present << sample(false);
        // A broken new value does not fall back to the legacy one.
        QTest::newRow("new key not JSON")
            << present << QByteArray("{oops") << present << AppSettings();
        // Removing the member with its comma leaves valid JSON that lacks a required member. The
        // text must match the stored form exactly, or the row would hold a good record.
        QTest::newRow("new key lacks a member")
            << present << QByteArray(a).replace("\"showCantorel\":true,", "") << present
            << AppSettings();
        QTest::newRow("new key unreadable")
            << unreadable << QByteArray() << present << AppSettings();
        QTest::newRow("legacy key unreadable")
            << absent << QByteArray() << unreadable << AppSettings();
    }

    void loadChoosesKey()
    {
        QFETCH(int, current);
        QFETCH(QByteArray, currentBytes);
        QFETCH(int, legacy);
        QFETCH(AppSettings, expected);
        FakePreferences prefs;
        // An absent value is represented by not inserting the key at all.
        if (current != int(Status::Absent))
            prefs.values.insert(AppSettings::key, {Status(current), currentBytes});
        // The legacy value always carries the bytes of a good record, even when marked unreadable,
        // so the status alone must keep load() from using them.
        if (legacy != int(Status::Absent))
            prefs.values.insert(AppSettings::legacyKey,
                                {Status(legacy), sample(true).storedForm().value()});
        QVERIFY(AppSettings::load(prefs) == expected);
        // Loading has no side effects. In particular it doesn't copy a legacy value to the new
        // key.
        QCOMPARE(prefs.writes, 0);
    }

    // Saving goes to the new key and leaves the legacy bytes alone. The last load returns the
    // changed record only because the new key now takes precedence.
    void firstSaveHidesTheLegacyValue()
    {
        FakePreferences prefs;
        const QByteArray legacy = sample(true).storedForm().value();
        prefs.set(AppSettings::legacyKey, legacy);
        AppSettings s = AppSettings::load(prefs);
        QVERIFY(s == sample(true));
        s.showCantorel = false;
        QCOMPARE(s.save(prefs, *m_center), AppSettings::SaveResult::Saved);
        QCOMPARE(prefs.values.value(AppSettings::legacyKey).bytes, legacy);
        QVERIFY(AppSettings::load(prefs) == s);
    }

    // What lies in the real folder decides nothing but the defaults, and
    // reading leaves it exactly as it was.
    void badFilesReadAsDefaults_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("wrong types") << "wrong types";
        QTest::newRow("huge") << "huge";
        QTest::newRow("folder in its place") << "folder";
        QTest::newRow("no read permission") << "no permission";
    }

    void badFilesReadAsDefaults()
    {
        QFETCH(QString, fixture);
        // A folder for each row, so that a file without permissions or a directory left by one
        // can't disturb another.
        const QString folder = m_home.filePath(QStringLiteral("bad-") + fixture);
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QLatin1Char('/') + AppSettings::key;
        // A valid legacy value proves the broken new one is not skipped.
        {
            QFile legacy(folder + QLatin1Char('/') + AppSettings::legacyKey);
            QVERIFY(legacy.open(QIODevice::WriteOnly));
            legacy.write(sample(true).storedForm().value());
        }
        if (fixture == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(file));
        } else {
            // Apart from the garbage, each content comes close to a good record. The wrong types
            // row has a string in place of one boolean. The huge row puts maxValueSize + 1 spaces
            // before a valid record, which JSON allows, so only the size limit can reject it. In
            // the remaining row the bytes are fine and the permissions are the obstacle.
            QByteArray bytes;
            if (fixture == QLatin1String("garbage"))
                bytes = QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
            else if (fixture == QLatin1String("wrong types"))
                bytes = QByteArray(sample(false).storedForm().value())
                            .replace("\"spotifyOnly\":false", "\"spotifyOnly\":\"no\"");
            else if (fixture == QLatin1String("huge"))
                bytes = " " + QByteArray(PreferencesFolder::maxValueSize, ' ') +
                        sample(false).storedForm().value();
            else
                bytes = sample(false).storedForm().value();
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
            if (fixture == QLatin1String("no permission")) {
                // Permission bits don't stop root, who would read the valid record and get
                // sample(false) instead of the defaults.
                if (geteuid() == 0)
                    QSKIP("root reads every file");
                // Done after writing and closing, since the file can't be opened normally once its
                // permissions are gone.
                QVERIFY(f.setPermissions({}));
            }
        }
        const QFileInfo before(file);
        // Contents can be recorded only for a readable regular file. For the directory and the
        // file without permissions just type, size and time are compared below.
        const QByteArray bytesBefore = before.isFile() && before.isReadable()
                                           ? [&] {
                                                 QFile f(file);
                                                 f.open(QIODevice::ReadOnly);
                                                 return f.readAll();
                                             }()
                                           : QByteArray();

        // Falling back to the legacy file would give sample(true), and accepting the bad one
        // something close to sample(false), so equality with the defaults excludes both.
        QVERIFY(AppSettings::load(PreferencesFolder(folder)) == AppSettings());

        // A second QFileInfo is needed because one object may keep answering from what it cached
        // before the load.
        const QFileInfo after(file);
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.lastModified(), before.lastModified());
        if (!bytesBefore.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), bytesBefore);
        }
    }

    // An observer that reloads on the announcement must already find the new
    // value.
    void saveWritesThenAnnounces()
    {
        FakePreferences prefs;
        AppSettings seenByObserver;
        int announcements = 0;
        // Declared after the variables the observer captures by reference, so it is destroyed
        // first and ends the observer while they still exist.
        QObject context;
        m_center->observe(AppSettings::changedNotification, &context, [&] {
            ++announcements;
            seenByObserver = AppSettings::load(prefs);
        });
        NotificationProbe probe(*m_center);

        QCOMPARE(sample(false).save(prefs, *m_center), AppSettings::SaveResult::Saved);
        QCOMPARE(prefs.writes, 1);
        // Waits until the bus has delivered what was posted so far. The count of 1 below thus also
        // excludes a second announcement.
        QVERIFY(probe.settle());
        QCOMPARE(announcements, 1);
        QVERIFY(seenByObserver == sample(false));
    }

    // Each row lets just one step fail, the encoding or the write, so the result names the step
    // that stopped the save.
    void failedSaveAnnouncesNothing_data()
    {
        QTest::addColumn<bool>("encodable");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<AppSettings::SaveResult>("result");
        QTest::newRow("number JSON cannot hold")
            << false << true << AppSettings::SaveResult::NotEncoded;
        QTest::newRow("write fails") << true << false << AppSettings::SaveResult::NotWritten;
    }

    void failedSaveAnnouncesNothing()
    {
        QFETCH(bool, encodable);
        QFETCH(bool, writable);
        QFETCH(AppSettings::SaveResult, result);
        FakePreferences prefs;
        prefs.failWrites = !writable;
        NotificationProbe probe(*m_center);
        // Watching has to begin before the save, or an announcement could slip by uncounted.
        probe.watch(AppSettings::changedNotification);
        AppSettings s;
        if (!encodable)
            s.widgets.backgroundSpeed = std::numeric_limits<double>::infinity();
        QCOMPARE(s.save(prefs, *m_center), result);
        // Holds for both rows: neither failure may leave a partial or empty value behind.
        QVERIFY(prefs.values.isEmpty());
        // A count of 0 means something only after the bus has caught up, so this must come before
        // the check.
        QVERIFY(probe.settle());
        QCOMPARE(probe.count(AppSettings::changedNotification), 0);
    }

    // update() changes what is stored, not the defaults, and writes under the
    // lock; without the lock it writes and announces nothing.
    void updateLoadsChangesAndSavesUnderTheLock()
    {
        FakePreferences prefs;
        // Seeded with set(), which doesn't count as a write, so the counters below reflect
        // update() alone.
        prefs.set(AppSettings::key, sample(false).storedForm().value());
        NotificationProbe probe(*m_center);
        probe.watch(AppSettings::changedNotification);

        QCOMPARE(AppSettings::update(prefs, *m_center,
                                     [&](AppSettings &s) {
                                         // Proves that the lock is already held while the change
                                         // is being made, not just during the write. A failure
                                         // here leaves only the lambda, but the test is still
                                         // marked as failed.
                                         QVERIFY(prefs.held);
                                         s.showCantorel = !s.showCantorel;
                                     }),
                 AppSettings::SaveResult::Saved);
        // Built from the stored sample, whose lyrics size is 0.75. An update that started from the
        // defaults would end with 1 and differ.
        AppSettings expected = sample(false);
        expected.showCantorel = !expected.showCantorel;
        QVERIFY(AppSettings::load(prefs) == expected);
        QCOMPARE(prefs.locks, 1);
        QCOMPARE(prefs.writesUnderLock, 1);
        // The guard has been released by the time update() returns, otherwise the next lock
        // request would get null for the wrong reason.
        QVERIFY(!prefs.held);
        // The announcement arrives through the event loop, so the comparison is retried until it
        // does or time runs out.
        QTRY_COMPARE(probe.count(AppSettings::changedNotification), 1);

        // From here lock() returns null. The callback must not run either, as it would work on a
        // record that can't be saved.
        prefs.failLocks = true;
        bool changed = false;
        QCOMPARE(AppSettings::update(prefs, *m_center, [&](AppSettings &) { changed = true; }),
                 AppSettings::SaveResult::NotLocked);
        QVERIFY(!changed);
        // Still the one write and, below, the one announcement from the first half of the test.
        QCOMPARE(prefs.writes, 1);
        QVERIFY(probe.settle());
        QCOMPARE(probe.count(AppSettings::changedNotification), 1);
    }
};

// Provides a core application without a GUI, whose event loop the notifications and the waiting in
// these tests depend on.
QTEST_GUILESS_MAIN(TestSettingsPersistence)
#include "tst_settingspersistence.moc"
