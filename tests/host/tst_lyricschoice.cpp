// Choosing the lyrics of the song on display among the LRCLIB uploads, with
// `velloran lyrics candidates|search|choose|auto` through the widget
// program's object on the bus and a local server standing in for LRCLIB.
#include "datafile.h"
#include "localhttpserver.h"
#include "lyricschooser.h"
#include "lyricscontrol.h"
#include "lyricsmenu.h"
#include "lyricsscenemodel.h"
#include "lyricsservice.h"
#include "privatebus.h"
#include "songlyricsstore.h"
#include "velloranrun.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace
{

// The ampersand in the artist makes the query checks cover escaping, and title, artist and
// duration equal those of upload 11.
NowPlayingInfo song()
{
    NowPlayingInfo info;
    info.title = QStringLiteral("Paper Boats");
    info.artist = QStringLiteral("Lune & Co");
    info.duration = 200;
    return info;
}

// Two uploads with lyrics, an instrumental one and one without an id: only
// the first two are candidates. The automatic choice takes the synced one.
const QByteArray searchAnswer = R"json([
 {"id": 11, "trackName": "Paper Boats", "artistName": "Lune & Co", "albumName": "Harbour",
  "duration": 200, "syncedLyrics": "[00:01.00]First <00:01.50>line\n[00:02.00]\n[00:03.00]Second line\n[00:04.00]Third line\n[00:05.00]Fourth line"},
 {"id": 12, "trackName": "Paper Boats (Live)", "artistName": "Lune & Co", "albumName": null,
  "duration": 241.5, "syncedLyrics": null, "plainLyrics": "Live one\n\nLive two"},
 {"id": 13, "trackName": "Paper Boats", "artistName": "Lune & Co", "instrumental": true,
  "syncedLyrics": null, "plainLyrics": null},
 {"trackName": "No id", "plainLyrics": "words"}
])json";

} // namespace

// Each test builds its own Widget and drives it with the command line tool or the chooser window.
// Widgets built one after another on the same directory play a program restart. They must not
// overlap, since each registers the same service on the same bus.
class TestLyricsChoice : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    // Lives through the whole run, so the tests look at the last request or at a difference in the
    // count, not at absolute numbers.
    LocalHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;

    // One run of the widget program's side: service, store, model, bus object.
    struct Widget {
        // The order matters: the model's lookups call the service and the model points to the
        // store, so both must be built before it and destroyed after it.
        LyricsService service;
        SongLyricsStore store;
        LyricsSceneModel model;
        LyricsControl control;

        // Cache and kept songs both live below dir, so a later Widget given the same dir finds
        // what an earlier one stored.
        Widget(const QString &dir, const QUrl &server)
            : service(dir + QLatin1String("/cache"), server)
            , store(dir + QLatin1String("/songs"))
            , model([this](const QString &artist, const QString &title, double duration,
                           LyricsSceneModel::LyricsCompletion done) {
                // Captures this, so a Widget must stay where it was built.
                service.fetchLyrics(artist, title, duration, std::move(done));
            })
            , control(model, &service)
        {
            model.setSongStore(&store);
            model.setUploadFetcher([this](qint64 id, LyricsSceneModel::LyricsCompletion done) {
                service.fetchUpload(id, std::move(done));
            });
            // Comes last, so that the object callers reach already has its store and its upload
            // fetcher.
            control.registerOn(QDBusConnection::sessionBus());
        }
        ~Widget()
        {
            // Runs while the members still exist: the name and path are given up before the
            // control goes, and the next Widget can register them again.
            QDBusConnection::sessionBus().unregisterService(LyricsControl::service);
            QDBusConnection::sessionBus().unregisterObject(LyricsControl::path);
            // Gives file writes still under way up to ten seconds, so that a Widget started next
            // on this directory reads finished files.
            DataFile::waitForWriter(10s);
        }
    };

    using Run = VelloranRun;
    // The tool runs while this test's event loop answers its calls.
    Run velloran(const QStringList &args) { return VelloranRun::run(args, m_bus.address()); }

    // Upload 11 has a time tag inside its first line, "First <00:01.50>line", which must not show
    // in the text. value(0) gives an empty line if there are none, so this is also fine while
    // polling.
    static bool showsSynced(const LyricsSceneModel &model)
    {
        return model.lyricsResult().isSynced() &&
               model.lyricsResult().lines.value(0).text == QLatin1String("First line");
    }
    // The full text keeps its blank line, unlike the preview in the candidates list.
    static bool showsLive(const LyricsSceneModel &model)
    {
        return model.lyricsResult() == LyricsResult::plain(QStringLiteral("Live one\n\nLive two"));
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the tests, instead of letting each one run into its
    // timeouts.
    void initTestCase()
    {
        QVERIFY(m_bus.isValid());
        QVERIFY(m_server.isListening());
    }

    // A new directory for each test keeps a cached answer or a kept choice from reaching the next
    // one.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Sent for requests that have no enqueued answer, whatever words they ask for, so other
        // searches find the same two candidates.
        m_server.setDefaultResponse(LocalHttpServer::json(200, searchAnswer));
    }

    void candidatesAndSearch()
    {
        Widget w(m_dir->path(), m_server.baseUrl());
        w.model.update(song());
        // The automatic lookup has to finish first, or its request could be mistaken for the
        // tool's below.
        QTRY_VERIFY(showsSynced(w.model));

        Run r = velloran({"lyrics", "candidates"});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.split('\n');
        // One JSON object per line, for uploads 11 and 12.
        QCOMPARE(lines.size(), 2);
        // The preview skips blank lines and stops after three: of the five timed lines the empty
        // one at 2 s and the fourth text line are left out. Comparing parsed objects leaves the
        // order of the keys open.
        QCOMPARE(QJsonDocument::fromJson(lines[0]).object(),
                 (QJsonObject{{"id", 11},
                              {"title", "Paper Boats"},
                              {"artist", "Lune & Co"},
                              {"album", "Harbour"},
                              {"duration", 200},
                              {"kind", "synced"},
                              {"preview", "First line\nSecond line\nThird line"}}));
        // A null album comes out as an empty string, and the kind is plain because syncedLyrics is
        // null.
        QCOMPARE(QJsonDocument::fromJson(lines[1]).object(),
                 (QJsonObject{{"id", 12},
                              {"title", "Paper Boats (Live)"},
                              {"artist", "Lune & Co"},
                              {"album", ""},
                              {"duration", 241.5},
                              {"kind", "plain"},
                              {"preview", "Live one\nLive two"}}));
        // The song's own words, asked afresh (the automatic answer is cached).
        QCOMPARE(m_server.requests().last().query,
                 QByteArray("artist_name=Lune%20%26%20Co&track_name=Paper%20Boats"));

        r = velloran({"lyrics", "search", "Papier & Boote", "Lune"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.count('\n'), 1);
        // The typed ampersand must arrive as %26, or it would start a new query parameter.
        QCOMPARE(m_server.requests().last().query,
                 QByteArray("artist_name=Lune&track_name=Papier%20%26%20Boote"));
        // Typed words need no song on display.
        w.model.update(std::nullopt);
        // An empty artist is accepted as long as the argument is there; leaving it out is a usage
        // error, see errors_data().
        r = velloran({"lyrics", "search", "Paper Boats", ""});
        QCOMPARE(r.exitCode, 0);
    }

    // The chosen upload shows at once, wins after a restart (even with the
    // server gone: it was kept), and "auto" goes back to the automatic one.
    void choiceIsKeptAndAutoReturns()
    {
        {
            Widget w(m_dir->path(), m_server.baseUrl());
            w.model.update(song());
            QTRY_VERIFY(showsSynced(w.model));
            // Listing the candidates first gives the program the lyrics of upload 12, so the
            // choice below needs no request. chooseByIdAsksTheServer() covers the other case.
            QCOMPARE(velloran({"lyrics", "candidates"}).exitCode, 0);
            const qsizetype asked = m_server.requestCount();
            const Run r = velloran({"lyrics", "choose", "12"});
            QCOMPARE(r.exitCode, 0);
            QVERIFY(showsLive(w.model));
            QCOMPARE(w.model.chosenUpload(), std::optional<qint64>(12));
            QCOMPARE(m_server.requestCount(), asked); // the candidates had its lyrics
        }
        {
            // Nothing listens on this port, so the lyrics can come only from the directory the
            // first Widget left.
            Widget w(
                m_dir->path(),
                QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpServer::closedPort())));
            w.model.update(song());
            QTRY_VERIFY(showsLive(w.model));
        }
        {
            // With the server back, the kept choice must still win over the automatic answer.
            Widget w(m_dir->path(), m_server.baseUrl());
            w.model.update(song());
            QTRY_VERIFY(showsLive(w.model));
            QCOMPARE(velloran({"lyrics", "auto"}).exitCode, 0);
            QTRY_VERIFY(showsSynced(w.model));
            QCOMPARE(w.model.chosenUpload(), std::nullopt);
        }
        {
            // Shows that "auto" also dropped the choice on disk, not just in the running model.
            Widget w(m_dir->path(), m_server.baseUrl());
            w.model.update(song());
            QTRY_VERIFY(showsSynced(w.model));
            QCOMPARE(w.model.chosenUpload(), std::nullopt);
        }
    }

    // An upload not among the latest candidates is asked for by its id.
    void chooseByIdAsksTheServer()
    {
        Widget w(m_dir->path(), m_server.baseUrl());
        w.model.update(song());
        QTRY_VERIFY(showsSynced(w.model));
        // Enqueued only after the automatic lookup is done, which would otherwise use up this
        // answer.
        m_server.enqueue(LocalHttpServer::json(
            200, R"({"id": 77, "syncedLyrics": null, "plainLyrics": "Other words"})"));
        const Run r = velloran({"lyrics", "choose", "77"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(m_server.requests().last().path, QByteArray("/api/get/77"));
        QCOMPARE(w.model.lyricsResult(), LyricsResult::plain(QStringLiteral("Other words")));
    }

    // The window from the lyrics widget's menu: the song's uploads at once,
    // a search by typed words, and the chosen one on display.
    void chooserWindow()
    {
        Widget w(m_dir->path(), m_server.baseUrl());
        // Declared after the Widget, so the window goes before the model and control it refers to.
        LyricsChooser chooser(w.model, w.control);
        LyricsMenu menu(w.model);
        menu.setChooseLyrics([&] { chooser.openForSong(); });
        w.model.update(song());
        QTRY_VERIFY(showsSynced(w.model));

        // Emitted by hand in place of opening the menu, so no popup has to be shown.
        emit menu.menu()->aboutToShow();
        QAction *choose = menu.menu()->findChild<QAction *>(QStringLiteral("choose"));
        QVERIFY(choose);
        QVERIFY(choose->isEnabled());
        choose->trigger();
        QVERIFY(chooser.isVisible());
        QCOMPARE(chooser.titleField()->text(), QStringLiteral("Paper Boats"));
        // Checked before the event loop runs again, so the answer cannot have come in yet.
        QCOMPARE(chooser.status()->text(), QStringLiteral("Searching…"));
        QTRY_COMPARE(chooser.list()->count(), 2);
        QCOMPARE(chooser.list()->item(0)->text(),
                 QStringLiteral("Paper Boats — Lune & Co — Harbour · 3:20 · synced\n"
                                "First line\nSecond line\nThird line"));
        // 241.5 s is rounded to 242, which is 4:02; cutting it off would give 4:01. An empty album
        // leaves out its dash as well.
        QCOMPARE(chooser.list()->item(1)->text(),
                 QStringLiteral("Paper Boats (Live) — Lune & Co · 4:02 · plain\n"
                                "Live one\nLive two"));
        // The list is filled but no row is picked, so there is nothing to use yet.
        QVERIFY(!chooser.useButton()->isEnabled());

        chooser.titleField()->setText(QStringLiteral("Boote"));
        chooser.artistField()->setText(QStringLiteral("Lune"));
        // Used up by the next search only; the one after it gets the default answer with two
        // uploads again.
        m_server.enqueue(LocalHttpServer::json(200, "[]"));
        QTest::keyClick(chooser.artistField(), Qt::Key_Return);
        QTRY_COMPARE(chooser.status()->text(), QStringLiteral("No lyrics found"));
        QCOMPARE(m_server.requests().last().query, QByteArray("artist_name=Lune&track_name=Boote"));

        QTest::keyClick(chooser.titleField(), Qt::Key_Return);
        QTRY_COMPARE(chooser.list()->count(), 2);
        chooser.list()->setCurrentRow(1);
        QVERIFY(chooser.useButton()->isEnabled());
        chooser.useButton()->click();
        QTRY_VERIFY(!chooser.isVisible());
        QVERIFY(showsLive(w.model));
        QCOMPARE(w.model.chosenUpload(), std::optional<qint64>(12));

        // The menu no longer says the choice is automatic; "Automatic" is.
        emit menu.menu()->aboutToShow();
        QAction *automatic = menu.menu()->findChild<QAction *>(QStringLiteral("automatic"));
        QVERIFY(automatic && !automatic->isChecked());
        automatic->trigger();
        // The choice is gone at once, while the automatic lyrics may arrive later, so only the
        // next check polls.
        QCOMPARE(w.model.chosenUpload(), std::nullopt);
        QTRY_VERIFY(showsSynced(w.model));
    }

    // Exit code 1 stands for a request that failed, 2 for arguments the tool cannot use. The
    // message is a part of the error output, not all of it.
    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown id") << QStringList{"lyrics", "choose", "99"} << true << 1
                                    << QByteArray("No lyrics with id 99.");
        QTest::newRow("id not a number")
            << QStringList{"lyrics", "choose", "x"} << true << 2 << QByteArray("id of a candidate");
        QTest::newRow("search without artist") << QStringList{"lyrics", "search", "T"} << true << 2
                                               << QByteArray("a title and an artist");
        QTest::newRow("server down")
            << QStringList{"lyrics", "candidates"} << false << 1 << QByteArray("did not answer");
    }

    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, serverUp);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        Widget w(
            m_dir->path(),
            serverUp
                ? m_server.baseUrl()
                : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpServer::closedPort())));
        w.model.update(song());
        // Waits for the end of the search rather than for lyrics, because the row without a server
        // finds none.
        QTRY_VERIFY(!w.model.isSearching());
        const LyricsResult before = w.model.lyricsResult();
        // Meant for the request by id in the "unknown id" row.
        m_server.enqueue(LocalHttpServer::json(404, R"({"message": "not found"})"));
        const Run r = velloran(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), r.err.constData());
        // A command that fails must leave both the lyrics on display and the choice as they were.
        QCOMPARE(w.model.lyricsResult(), before);
        QCOMPARE(w.model.chosenUpload(), std::nullopt);
    }
};

// The chooser and the menu are widgets, so this main has to create a full QApplication.
QTEST_MAIN(TestLyricsChoice)
#include "tst_lyricschoice.moc"
