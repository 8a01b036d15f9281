// The `velloran` program, run for real against a private bus and a private
// configuration folder.

#include "appsettings.h"
#include "notificationprobe.h"
#include "preferencesfolder.h"
#include "privatebus.h"
#include "settingsstore.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace
{

// The defaults stand for a program that did not end normally: -1 matches none of the exit codes
// the tests expect, which are 0, 1 and 2.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

// One bus and one notification listener serve the whole class, while the configuration folder is
// new for each test and data row. The program learns of both through its environment. Tests then
// look at its effects from outside: exit code and output through run(), the record through
// storedBytes(), and announcements through a NotificationProbe on m_center.
class TestVelloran : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    // Replaced by init() before each test function and each data row; dropping the old one deletes
    // its folder from disk.
    std::unique_ptr<QTemporaryDir> m_config;
    // Made in initTestCase(), once the bus is known to be up. Declared after m_bus, so it is
    // destroyed before the bus goes away.
    std::unique_ptr<NotificationCenter> m_center;

    // Worked out anew at each call because m_config changes between tests. It has to name the
    // place the program reaches from XDG_CONFIG_HOME, or the tests would look at the wrong file.
    QString folder() const
    {
        return m_config->path() + QStringLiteral("/brannoway/GlobalPreferences");
    }
    QString storedFile() const { return folder() + QLatin1Char('/') + AppSettings::key; }

    // A missing file and an empty one both give an empty array; tests that must tell them apart
    // ask QFile::exists().
    QByteArray storedBytes() const
    {
        QFile f(storedFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Puts bytes in place of the record without going through the program, so that a test can
    // begin from a broken or foreign one. A failed QVERIFY leaves this helper only, not the test
    // that called it. The file is closed, and so written out, on return.
    void store(const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(folder()));
        QFile f(storedFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Returns at once with the process still starting, which lets tests run several side by side.
    // The process is a child of the test object, yet callers may own it through a unique_ptr:
    // deleting a QObject takes it off its parent, so it is not deleted twice.
    QProcess *start(const QStringList &args)
    {
        auto *p = new QProcess(this);
        // Begins with the inherited environment, so search paths and the like remain, and replaces
        // just the two variables that lead to the private folder and bus.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        p->setProcessEnvironment(env);
        // The macro is joined to the literal after it at compile time, so the build has to define
        // it as a quoted string.
        p->start(QStringLiteral(VELLORAN_BIN_DIR "/velloran"), args);
        return p;
    }

    // Runs the program to its end and collects what it printed. The test's event loop does not
    // turn during the wait, so announcements are checked afterwards with QTRY_COMPARE or after
    // settle().
    Run run(const QStringList &args)
    {
        std::unique_ptr<QProcess> p(start(args));
        Run r;
        // A timeout or a crash returns the untouched Run, whose -1 then fails the caller's check
        // of the exit code.
        if (!p->waitForFinished(20000) || p->exitStatus() != QProcess::NormalExit)
            return r;
        r.exitCode = p->exitCode();
        r.out = p->readAllStandardOutput();
        r.err = p->readAllStandardError();
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Affects this process alone; the programs started here are steered by the environment
        // that start() gives them.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_bus.isValid());
        // A program that was not built fails here by name, rather than as an exit code of -1 in
        // test after test.
        QVERIFY(QFile::exists(QStringLiteral(VELLORAN_BIN_DIR "/velloran")));
        m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
    }

    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
    }

    // `name` is what the user types and `member` where the value lies in the stored JSON. The two
    // agree for plain fields, but glassClarity is kept as glassClaritySetting, for instance. A dot
    // in `member` leads into the object of one look.
    void setThenRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("member"); // where it lands in the stored form
        QTest::addColumn<QJsonValue>("stored");

        QTest::newRow("required boolean") << "showRecentlyPlayed"
                                          << "false"
                                          << "showRecentlyPlayed" << QJsonValue(false);
        QTest::newRow("computed boolean") << "reframeShortcutEnabled"
                                          << "false"
                                          << "reframeShortcutSetting" << QJsonValue(false);
        QTest::newRow("computed number") << "glassClarity"
                                         << "0.1"
                                         << "glassClaritySetting" << QJsonValue(0.1);
        QTest::newRow("lyrics offset") << "lyricsOffset"
                                       << "-0.3"
                                       << "lyricsOffsetSetting" << QJsonValue(-0.3);
        QTest::newRow("lock scene") << "lockScene"
                                    << "minimal"
                                    << "lockSceneSetting" << QJsonValue("minimal");
        QTest::newRow("widgets look") << "widgets.backgroundSpeed"
                                      << "0"
                                      << "widgets.backgroundSpeed" << QJsonValue(0);
        QTest::newRow("lock screen computed") << "lockScreen.coverSize"
                                              << "1.25"
                                              << "lockScreen.coverSizeSetting" << QJsonValue(1.25);
        QTest::newRow("exponent") << "widgets.lyricsSize"
                                  << "15e-1"
                                  << "widgets.lyricsSize" << QJsonValue(1.5);
    }

    // Follows one value all the way round: set writes and announces it, the file holds it under
    // the right member, settings prints that file, and get prints the value.
    void setThenRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, member);
        QFETCH(QJsonValue, stored);
        NotificationProbe probe(*m_center);
        // Watching has to begin before the program runs, or its announcement could pass unheard.
        probe.watch(AppSettings::changedNotification);

        const Run set = run({QStringLiteral("set"), name, value});
        QCOMPARE(set.exitCode, 0);
        QVERIFY2(set.err.isEmpty(), set.err);
        QVERIFY(set.out.isEmpty());
        QTRY_COMPARE(probe.count(AppSettings::changedNotification), 1);

        const QByteArray bytes = storedBytes();
        QJsonObject o = QJsonDocument::fromJson(bytes).object();
        // "widgets.backgroundSpeed" gives two parts, so the search goes into the "widgets" object
        // first; "glassClaritySetting" gives one and is looked up at the top.
        const QStringList path = member.split(QLatin1Char('.'));
        if (path.size() == 2)
            o = o.value(path.first()).toObject();
        QCOMPARE(o.value(path.last()), stored);

        const Run printed = run({QStringLiteral("settings")});
        QCOMPARE(printed.exitCode, 0);
        // Compared as bytes, not as parsed JSON: a sound record is printed as it is stored, with a
        // newline added.
        QCOMPARE(printed.out, bytes + '\n');

        const Run got = run({QStringLiteral("get"), name});
        QCOMPARE(got.exitCode, 0);
        // get prints the number and not the text once typed, so 15e-1 comes back as 1.5. The other
        // rows are already written the way get prints them.
        QCOMPARE(got.out.trimmed(),
                 value == QLatin1String("15e-1") ? QByteArray("1.5") : value.toUtf8());
    }

    // A number beyond what the views draw is stored as the nearest they do,
    // and said so.
    void setHoldsNumbersToWhatViewsDraw_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("member");
        QTest::addColumn<double>("stored");
        // 1e308 is still a finite double, so it is taken and brought down to 4.0, where "inf" is
        // refused as no number at all.
        QTest::newRow("huge lyrics") << "widgets.lyricsSize" << "1e308" << "lyricsSize" << 4.0;
        QTest::newRow("negative darkness")
            << "widgets.backgroundDarkness" << "-1" << "backgroundDarkness" << 0.0;
        QTest::newRow("huge cover") << "widgets.coverSize" << "50" << "coverSizeSetting" << 2.0;
    }

    void setHoldsNumbersToWhatViewsDraw()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, member);
        QFETCH(double, stored);
        NotificationProbe probe(*m_center);
        probe.watch(AppSettings::changedNotification);
        const Run set = run({QStringLiteral("set"), name, value});
        QCOMPARE(set.exitCode, 0);
        // Holding a number to its bound is a notice and not a failure: it goes to the error stream
        // while the exit code stays 0.
        QVERIFY2(set.err.contains(" is stored"), set.err);
        QTRY_COMPARE(probe.count(AppSettings::changedNotification), 1);
        // Looks in the widgets object alone, so each row has to name a widgets setting.
        const QJsonObject widgets =
            QJsonDocument::fromJson(storedBytes()).object().value("widgets").toObject();
        QCOMPARE(widgets.value(member).toDouble(), stored);
    }

    // The record is JSON but has a number where a boolean belongs, so it is passed over as a whole
    // and the defaults are printed. Reading must not repair the file either: the broken bytes are
    // still there afterwards.
    void settingsPrintsTheDefaultsOverABadRecord()
    {
        const QByteArray broken = "{\"spotifyOnly\":1}";
        store(broken);
        const Run r = run({QStringLiteral("settings")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, AppSettings().storedForm().value() + '\n');
        QCOMPARE(storedBytes(), broken);
    }

    // `args` is the whole command line and `message` a piece of the error text that has to appear.
    // For a bad value, that piece is the description of the setting's kind.
    void errorsWriteNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no command") << QStringList() << QByteArray("Usage");
        // "sett" is the start of a real command, so this also shows that commands cannot be
        // shortened.
        QTest::newRow("unknown command") << QStringList{"sett"} << QByteArray("unknown command");
        QTest::newRow("unknown setting")
            << QStringList{"set", "showLyrics", "true"} << QByteArray("unknown setting");
        QTest::newRow("optional field by its stored name")
            << QStringList{"set", "liquidGlassSetting", "true"} << QByteArray("unknown setting");
        QTest::newRow("look without a prefix")
            << QStringList{"set", "coverGlow", "true"} << QByteArray("unknown setting");
        QTest::newRow("boolean as number")
            << QStringList{"set", "spotifyOnly", "1"} << QByteArray("true or false");
        QTest::newRow("boolean in capitals")
            << QStringList{"set", "widgets.coverGlow", "True"} << QByteArray("true or false");
        QTest::newRow("number as word")
            << QStringList{"set", "glassClarity", "half"} << QByteArray("a number");
        QTest::newRow("not a number")
            << QStringList{"set", "widgets.coverSize", "nan"} << QByteArray("a number");
        QTest::newRow("infinite") << QStringList{"set", "lockScreen.lyricsSize", "inf"}
                                  << QByteArray("a number");
        QTest::newRow("scene in capitals")
            << QStringList{"set", "lockScene", "Vinyl"} << QByteArray("one of classic");
        // Matched as a piece of the message, so "argument" fits the plural too.
        QTest::newRow("missing value")
            << QStringList{"set", "spotifyOnly"} << QByteArray("takes 2 argument");
        QTest::newRow("extra value")
            << QStringList{"set", "spotifyOnly", "true", "false"} << QByteArray("takes 2 argument");
        QTest::newRow("unknown notification") << QStringList{"post", "com.brannoway.Velloran.quit"}
                                              << QByteArray("unknown notification");
    }

    // Mistakes in the command line exit with 2, which sets them apart from the 1 of a save that
    // could not be announced. Besides the message, the test checks that neither the file nor the
    // bus saw anything.
    void errorsWriteNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        NotificationProbe probe(*m_center);
        for (const char *name : {"settingsChanged", "quit"})
            probe.watch(QStringLiteral("com.brannoway.Velloran.") + QLatin1String(name));

        // The first pass shows that an error does not create a record, the second that it does not
        // touch one already there. The second compares bytes, so even a rewrite with the same
        // meaning would show.
        for (bool stored : {false, true}) {
            if (stored)
                store("{\"kept\":true}");
            const Run r = run(args);
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.contains(message), r.err);
            // The usage text is the one message that may come without the program's name in front.
            QVERIFY(r.err.startsWith("velloran: ") || message == "Usage");
            QCOMPARE(QFile::exists(storedFile()), stored);
            if (stored)
                QCOMPARE(storedBytes(), QByteArray("{\"kept\":true}"));
        }
        // A count of 0 proves something only once whatever is under way has had time to arrive.
        QVERIFY(probe.settle());
        QCOMPARE(probe.count(AppSettings::changedNotification), 0);
        QCOMPARE(probe.count(QStringLiteral("com.brannoway.Velloran.quit")), 0);
    }

    // A notification may be given by its full name or by its last part; either way the full name
    // is what goes out on the bus.
    void post_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("name");
        QTest::newRow("full name")
            << AppSettings::saveLayoutNotification << AppSettings::saveLayoutNotification;
        QTest::newRow("last part")
            << "resetWidgetPositions" << AppSettings::resetPositionsNotification;
        QTest::newRow("original layout")
            << "originalWidgetLayout" << AppSettings::originalLayoutNotification;
        QTest::newRow("reframe") << "reframeWindows" << AppSettings::reframeNotification;
        QTest::newRow("settings changed") << "settingsChanged" << AppSettings::changedNotification;
    }

    void post()
    {
        QFETCH(QString, argument);
        QFETCH(QString, name);
        NotificationProbe probe(*m_center);
        probe.watch(name);
        QVERIFY(probe.settle());
        const Run r = run({QStringLiteral("post"), argument});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty() && r.out.isEmpty());
        QTRY_COMPARE(probe.count(name), 1);
        // Posting, even of the settings' own change notification, saves nothing, so no record may
        // appear.
        QVERIFY(!QFile::exists(storedFile()));
    }

    // The save comes before the announcement, so a bus that cannot be reached leaves the new value
    // on disk and shows only in the exit code and the message. The process is set up by hand
    // because start() would give it the working bus.
    void withoutABusSetSavesButFails()
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config->path());
        // The address names a socket inside the fresh temporary folder, where nothing listens, so
        // connecting fails.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_config->path() + QStringLiteral("/no-bus"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(VELLORAN_BIN_DIR "/velloran"),
                 {QStringLiteral("set"), QStringLiteral("showCantorel"), QStringLiteral("false")});
        QVERIFY(p->waitForFinished(20000));
        QCOMPARE(p->exitCode(), 1);
        QVERIFY(p->readAllStandardError().contains("could not tell"));
        QVERIFY(!AppSettings::fromStoredForm(storedBytes()).value().showCantorel);
        // If a check above fails, this line is not reached; the test object, as parent, then
        // deletes the process.
        delete p;
    }

    void helpListsEveryName()
    {
        const Run r = run({QStringLiteral("--help")});
        QCOMPARE(r.exitCode, 0);
        // Looked for in standard output, where help that was asked for belongs. One field of each
        // look stands for the rest of that look.
        for (const char *name :
             {"spotifyOnly", "hotlatchEnabled", "showCantorel", "showRecentlyPlayed",
              "showSystemWidget", "liquidGlass", "reframeShortcutEnabled", "showMenuBarIcon",
              "glassClarity", "lockScene", "widgets.singAlong", "lockScreen.backgroundDarkness",
              "com.brannoway.Velloran.originalWidgetLayout"})
            QVERIFY2(r.out.contains(name), name);
    }

    // Saves race: each process writes its whole record through a rename, so
    // a reader at any moment, and the file at the end, hold one whole record.
    void concurrentSavesLeaveAWholeRecord()
    {
        const int rounds = 25;
        // Depends on timing, so it is logged at the end and not checked.
        int readsWhileRunning = 0;
        for (int i = 0; i < rounds; ++i) {
            const QString n = QString::number(i);
            // Each round writes something new: round 0 stores speed 0 and "minimal", round 1 speed
            // 1 and "vinyl". A speed past its bound is held to it and still exits with 0, so the
            // round number needs no limit of its own.
            std::unique_ptr<QProcess> a(start({"set", "widgets.backgroundSpeed", n}));
            std::unique_ptr<QProcess> b(start({"set", "lockScene", i % 2 ? "vinyl" : "minimal"}));
            // QProcess notices that its program has ended while the event loop turns, which here
            // happens in qWait(); without that call the loop would not end.
            while (a->state() != QProcess::NotRunning || b->state() != QProcess::NotRunning) {
                const Preferences::Value v = PreferencesFolder(folder()).read(AppSettings::key);
                // Before the first save there is no file yet, so an absent record is no failure;
                // one that is present has to parse.
                if (v.status == Preferences::Status::Present) {
                    ++readsWhileRunning;
                    QVERIFY2(AppSettings::fromStoredForm(v.bytes), v.bytes);
                }
                QTest::qWait(1);
            }
            QCOMPARE(a->exitCode(), 0);
            QCOMPARE(b->exitCode(), 0);
        }
        QVERIFY(AppSettings::fromStoredForm(storedBytes()));
        // The exact listing also shows that no writer left a temporary file behind. The lock file
        // stays between saves.
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"." + AppSettings::key + ".lock", AppSettings::key}));
        qDebug() << readsWhileRunning << "reads while saving";
    }

    // Processes changing different settings at the same moment each keep
    // their change: the load, change and save of each holds the lock.
    void concurrentSetsKeepEveryChange()
    {
        // The check is that none of these is left at its default, so a name added here needs a
        // default of true; otherwise the loss of its change would go unseen.
        const QStringList names{"spotifyOnly",        "hotlatchEnabled",  "showCantorel",
                                "showRecentlyPlayed", "showSystemWidget", "liquidGlass",
                                "showMenuBarIcon",    "widgets.coverGlow"};
        const int rounds = 6;
        NotificationProbe probe(*m_center);
        // Announcements of the cases before may still be on their way.
        QVERIFY(probe.settle());
        probe.watch(AppSettings::changedNotification);
        for (int round = 0; round < rounds; ++round) {
            // Back to the defaults, since the values saved in the round before would hide a change
            // lost in this one.
            QFile::remove(storedFile());
            std::vector<std::unique_ptr<QProcess>> running;
            // All eight are started before the first is waited for, so that their loads and saves
            // overlap.
            for (const QString &name : names)
                running.emplace_back(start({"set", name, "false"}));
            for (auto &p : running) {
                QVERIFY(p->waitForFinished(30000));
                QCOMPARE(p->exitCode(), 0);
            }
            const auto stored = AppSettings::fromStoredForm(storedBytes());
            QVERIFY(stored);
            // The whole record is compared, so a process that disturbed a setting it was not asked
            // to change fails the round as well.
            AppSettings expected;
            expected.spotifyOnly = expected.hotlatchEnabled = expected.showCantorel =
                expected.showRecentlyPlayed = expected.showSystemWidget =
                    expected.widgets.coverGlow = false;
            // liquidGlass goes through its setter because the record keeps it as an optional
            // field, liquidGlassSetting.
            expected.setLiquidGlass(false);
            expected.setShowMenuBarIcon(false);
            QVERIFY2(*stored == expected,
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(storedBytes())));
        }
        // Every set announced its change (its exit code says so); a listener
        // hears announcements that come together as one.
        QTRY_VERIFY(probe.count(AppSettings::changedNotification) >= 1);
        QVERIFY(probe.settle());
    }

    // Temporary files of killed writers (this one's and the earlier ones')
    // go at the next save; the lock file and other programs' files stay.
    void setRemovesAbandonedTemporaryFiles()
    {
        QVERIFY(QDir().mkpath(folder()));
        const QStringList abandoned{".velloran-0123456789abcdef.tmp",
                                    ".com.brannoway.Velloran.settings.1x2y3z.tmp"};
        const QStringList others{"com.other.app.settings", ".com.other.app.settings.1x2y3z.tmp"};
        for (const QString &name : abandoned + others) {
            QFile f(folder() + '/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            // An hour back, so that the files cannot pass for those of a save still going on.
            const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
            // Reopened after the write was closed, as a later write would bring the time up to
            // date again. setFileTime() needs an open file, and ReadWrite keeps the contents.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        QCOMPARE(run({"set", "showCantorel", "false"}).exitCode, 0);
        QStringList expected = others;
        expected << "." + AppSettings::key + ".lock" << AppSettings::key;
        // entryList() returns names in sorted order, so the expected list has to be sorted to
        // match.
        expected.sort();
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 expected);
    }

    // The widget program's store follows a change made by another process.
    void followingStoreSeesAnotherProcess()
    {
        // Works on the same folder as the program but through its own PreferencesFolder, so a
        // change can reach it only by way of the bus and the file.
        SettingsStore store(false, std::make_shared<PreferencesFolder>(folder()), *m_center);
        // The spy counts what the store passes on, the probe what the bus carries. Two equal saves
        // have to end as 2 on the probe and 1 on the spy.
        QSignalSpy published(&store, &SettingsStore::settingsChanged);
        NotificationProbe probe(*m_center);
        probe.watch(AppSettings::changedNotification);
        // Has to come before the program starts, so that the store is already listening when the
        // first announcement is sent.
        QVERIFY(m_center->flush());

        QCOMPARE(run({"set", "showSystemWidget", "false"}).exitCode, 0);
        QTRY_COMPARE(published.count(), 1);
        QVERIFY(!store.settings().showSystemWidget);

        // Saving the same value again is announced but changes nothing.
        QCOMPARE(run({"set", "showSystemWidget", "false"}).exitCode, 0);
        QTRY_COMPARE(probe.count(AppSettings::changedNotification), 2);
        // Gives a second, unwanted settingsChanged time to arrive before the count is taken as
        // final.
        QVERIFY(probe.settle());
        QCOMPARE(published.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestVelloran)
#include "tst_velloran.moc"
