// The lyrics timing of the song on display, as the listener changes it:
// the lyrics widget's right-click menu and `velloran lyrics offset` through
// the widget program's object on the bus.
#include "lyricscontrol.h"
#include "lyricsmenu.h"
#include "lyricsscenemodel.h"
#include "privatebus.h"
#include "songlyricsstore.h"
#include "velloranrun.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Artist and duration are fixed, so the title alone tells two test songs apart.
NowPlayingInfo song(const QString &title)
{
    NowPlayingInfo info;
    info.title = title;
    info.artist = QStringLiteral("Artist");
    info.duration = 200;
    return info;
}

} // namespace

// init() gives each test function, and each data row, its own store and model, while the bus and
// the folder last for the whole run. The test and the tool share one private bus, so the tool
// reaches the LyricsControl registered in this process.
class TestLyricsTiming : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    QTemporaryDir m_dir;
    std::unique_ptr<SongLyricsStore> m_store;
    // Holds a plain pointer to the store and is declared after it, so at the end of the run the
    // model is destroyed first.
    std::unique_ptr<LyricsSceneModel> m_model;

    // Looks an action up by object name, as texts change with the offset. Each call has the menu
    // rebuilt, so look the action up again after a change instead of keeping a pointer from an
    // earlier call.
    QAction *action(LyricsMenu &menu, const char *name)
    {
        // The menu is built afresh each time it opens.
        emit menu.menu()->aboutToShow();
        for (QAction *a : menu.menu()->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }

    using Run = VelloranRun;
    // The tool runs while this test's event loop answers its calls.
    Run velloran(const QStringList &args) { return VelloranRun::run(args, m_bus.address(), 20000); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bus.isValid());
        QVERIFY(m_dir.isValid());
    }

    void init()
    {
        // The folder is the same for every test, so commandLine() sets its starting offset itself
        // and doesn't rely on an empty store.
        m_store = std::make_unique<SongLyricsStore>(m_dir.path());
        m_model = std::make_unique<LyricsSceneModel>(
            [](const QString &, const QString &, double, LyricsSceneModel::LyricsCompletion done) {
                // The completion runs inside the request, so the tests can check lyricsResult()
                // right after a change without waiting.
                done(LyricsResult::synced({{1, "a"}, {2, "b"}}));
            });
        m_model->setSongStore(m_store.get());
    }

    void formatOffset_data()
    {
        QTest::addColumn<double>("seconds");
        // Texts given as plain literals are read as UTF-8 for a QString column, which the minus
        // sign below needs.
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0.0 s";
        QTest::newRow("earlier") << 0.3 << "+0.3 s";
        // The sign is U+2212, not the ASCII hyphen that the command line prints and reads.
        QTest::newRow("later") << -0.2 << "\u22120.2 s";
        // Rounded to one decimal, -0.04 is zero, and the sign has to go with it: a minus before
        // 0.0 would fail.
        QTest::newRow("less than a tenth reads as none") << -0.04 << "0.0 s";
        QTest::newRow("whole seconds") << 2.0 << "+2.0 s";
    }

    void formatOffset()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(LyricsMenu::formatOffset(seconds), text);
    }

    void menuMovesTheSongsTiming()
    {
        LyricsMenu menu(*m_model);
        // Nothing on display: nothing to move.
        QVERIFY(!action(menu, "earlier")->isEnabled());
        QVERIFY(!action(menu, "later")->isEnabled());

        // A global offset other than zero makes the total differ from the song's own offset, so
        // the text checks below can tell the two apart.
        m_model->setGlobalOffset(-0.5);
        m_model->update(song("A"));
        // There is a song now, but its own offset is still zero; the global one doesn't count as
        // something to reset.
        QVERIFY(!action(menu, "reset")->isEnabled());
        action(menu, "earlier")->trigger();
        action(menu, "earlier")->trigger();
        action(menu, "earlier")->trigger();
        // Each trigger moves by 0.1. QCOMPARE compares doubles with a tolerance, so the rounding
        // error of adding 0.1 three times doesn't matter.
        QCOMPARE(m_model->songOffset(), 0.3);
        action(menu, "later")->trigger();
        QCOMPARE(m_model->songOffset(), 0.2);
        // The song's own 0.2 and the global -0.5 add up to -0.3.
        QCOMPARE(action(menu, "timing")->text(),
                 QString::fromUtf8("Timing: +0.2 s (\u22120.3 s in all)"));
        QVERIFY(!action(menu, "timing")->isEnabled());
        action(menu, "reset")->trigger();
        // Against zero the tolerance shrinks to nothing, so the reset must give exactly 0.
        QCOMPARE(m_model->songOffset(), 0.0);
        QCOMPARE(action(menu, "timing")->text(),
                 QString::fromUtf8("Timing: 0.0 s (\u22120.5 s in all)"));
        // Without a global offset the total equals the song's own, and the part in brackets is
        // left out.
        m_model->setGlobalOffset(0);
        QCOMPARE(action(menu, "timing")->text(), QStringLiteral("Timing: 0.0 s"));

        QVERIFY(action(menu, "automatic")->isChecked());
        action(menu, "noLyrics")->trigger();
        QVERIFY(m_model->noLyricsChosen());
        QVERIFY(m_model->lyricsResult().isNone());
        QVERIFY(action(menu, "noLyrics")->isChecked());
        QVERIFY(!action(menu, "automatic")->isChecked());
        // Going back to automatic must bring the lyrics back, not just clear the choice.
        action(menu, "automatic")->trigger();
        QVERIFY(!m_model->noLyricsChosen());
        QVERIFY(m_model->lyricsResult().isSynced());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output"); // standard output, or a part of standard error
        QTest::addColumn<double>("offset");     // the song's offset afterwards

        QTest::newRow("print") << QStringList{"lyrics", "offset"} << 0 << QByteArray("0.5") << 0.5;
        // A signed value is added to the 0.5 that each row starts from: 0.5 + 0.2 = 0.7, and
        // below, 0.5 - 1 = -0.5. A value without a sign replaces it.
        QTest::newRow("earlier by")
            << QStringList{"lyrics", "offset", "+0.2"} << 0 << QByteArray("0.7") << 0.7;
        QTest::newRow("later by") << QStringList{"lyrics", "offset", "-1"} << 0
                                  << QByteArray("-0.5") << -0.5;
        QTest::newRow("set") << QStringList{"lyrics", "offset", "0.25"} << 0 << QByteArray("0.25")
                             << 0.25;
        QTest::newRow("reset") << QStringList{"lyrics", "offset", "0"} << 0 << QByteArray("0")
                               << 0.0;
        // Refused arguments exit with 2 and must leave the offset at 0.5.
        QTest::newRow("not a number")
            << QStringList{"lyrics", "offset", "soon"} << 2 << QByteArray("takes seconds") << 0.5;
        QTest::newRow("not finite")
            << QStringList{"lyrics", "offset", "+inf"} << 2 << QByteArray("takes seconds") << 0.5;
        QTest::newRow("two values")
            << QStringList{"lyrics", "offset", "1", "2"} << 2 << QByteArray("at most one") << 0.5;
        QTest::newRow("unknown") << QStringList{"lyrics", "sooner"} << 2
                                 << QByteArray("unknown lyrics command") << 0.5;
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(double, offset);
        LyricsControl control(*m_model);
        QVERIFY(control.registerOn(QDBusConnection::sessionBus()));
        m_model->update(song("A"));
        m_model->setSongOffset(0.5);

        const Run r = velloran(args);
        // Released before the checks, as a failing check returns at once and would leave the name
        // and path taken for the next row.
        QDBusConnection::sessionBus().unregisterService(LyricsControl::service);
        QDBusConnection::sessionBus().unregisterObject(LyricsControl::path);
        QCOMPARE(r.exitCode, exitCode);
        if (exitCode == 0)
            QCOMPARE(r.out, output);
        else
            QVERIFY2(r.err.contains(output), r.err.constData());
        QCOMPARE(m_model->songOffset(), offset);
    }

    void commandLineChoosesNoLyrics()
    {
        LyricsControl control(*m_model);
        QVERIFY(control.registerOn(QDBusConnection::sessionBus()));
        m_model->update(song("N"));
        Run r = velloran({"lyrics", "none"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(m_model->noLyricsChosen());
        QVERIFY(m_model->lyricsResult().isNone());
        r = velloran({"lyrics", "auto"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!m_model->noLyricsChosen());
        QVERIFY(m_model->lyricsResult().isSynced());
        r = velloran({"lyrics", "none", "please"});
        QCOMPARE(r.exitCode, 2);
        // The next test begins by running the tool with nobody on the bus, so the name must be
        // free again.
        QDBusConnection::sessionBus().unregisterService(LyricsControl::service);
        QDBusConnection::sessionBus().unregisterObject(LyricsControl::path);
    }

    void commandLineWithoutASong()
    {
        // Both failures here exit with 1, unlike the 2 for wrong arguments, so only the message
        // tells a missing program from a missing song.
        Run r = velloran({"lyrics", "offset", "+0.1"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("cantorel is not running"), r.err.constData());

        LyricsControl control(*m_model);
        QVERIFY(control.registerOn(QDBusConnection::sessionBus()));
        r = velloran({"lyrics", "offset", "+0.1"});
        QDBusConnection::sessionBus().unregisterService(LyricsControl::service);
        QDBusConnection::sessionBus().unregisterObject(LyricsControl::path);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("nothing is playing"), r.err.constData());
    }
};

QTEST_MAIN(TestLyricsTiming)
#include "tst_lyricstiming.moc"
