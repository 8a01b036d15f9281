// Line framing and line handling of the now-playing monitor, fed with bytes
// as the helper's pipe would deliver them.
#include "scriptnowplayingmonitor.h"

#include "artworkservice.h"
#include "clock.h"
#include "fakecommandrunner.h"
#include "testimages.h"

#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// JSON written with ' for " reads better in a table.
QByteArray json(const char *text)
{
    // Replaces every ', so a text that needs a real apostrophe must be joined on outside this
    // call, as line() does with its title.
    return QByteArray(text).replace('\'', '"');
}

// A cover line of at least `size` bytes.
QByteArray bigCoverLine(qsizetype size)
{
    const QByteArray art = noisyPngBase64(size);
    // The art string is opened inside json() and closed after it, so the quote and brace at the
    // end are written as real JSON.
    return json("{'app':'com.spotify.client','title':'Big','artist':'Cover','art':'") + art +
           "\"}\n";
}

// A line from Spotify with `title` and the members in `extra`.
QByteArray line(const QByteArray &title, const QByteArray &extra = {})
{
    // `extra` follows the title directly, so it has to start with a comma, as in ",'artist':'X'".
    // The line break is included: what this returns is a finished line, and feeding it is enough
    // for a report.
    return json("{'app':'com.spotify.client','title':'") + title + json("'") + extra + "}\n";
}

} // namespace

class ScriptNowPlayingMonitorTest : public QObject
{
    Q_OBJECT
public:
    // Set before any test builds a service, so that standard paths lead to test locations and not
    // to the user's own data.
    ScriptNowPlayingMonitorTest() { QStandardPaths::setTestModeEnabled(true); }

private:
    // The monitor's clock: the time of a line that carries none.
    static constexpr double clockTime = 1'700'000'123.25;
    // The order of these three matters: members are destroyed in reverse, so the monitor goes
    // before the service it points to, and the service before its directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ArtworkService> m_artwork;
    std::unique_ptr<ScriptNowPlayingMonitor> m_monitor;
    QList<std::optional<NowPlayingInfo>> m_reports;

    // "-" for a report of nothing, else the title.
    QStringList titles() const
    {
        QStringList result;
        for (const auto &report : m_reports)
            result << (report ? report->title : QStringLiteral("-"));
        return result;
    }

private slots:
    // Runs before every row and gives it a new directory, cover store and monitor, so no cover or
    // half-read line carries over. splitAnywhere() also calls it for each split.
    void init()
    {
        m_reports.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        // perl is missing on purpose: a cover run fails at once and is seen
        // through coverRunFinished.
        m_artwork =
            std::make_unique<ArtworkService>(m_dir->filePath(QStringLiteral("Artwork")),
                                             m_dir->filePath(QStringLiteral("Coverpipe.so")),
                                             m_dir->filePath(QStringLiteral("no-perl")));
        // This monitor is never started, so its helper path is not run; the tests hand it bytes
        // through feed(). The fixed clock lets a filled-in timestamp be compared exactly.
        m_monitor = std::make_unique<ScriptNowPlayingMonitor>(
            m_dir->filePath(QStringLiteral("no-helper")), m_artwork.get(), nullptr, nullptr,
            [] { return clockTime; });
        m_monitor->onChange = [this](const std::optional<NowPlayingInfo> &info) {
            m_reports << info;
        };
    }
    void cleanup()
    {
        // The monitor was given a plain pointer to the service and therefore goes first.
        m_monitor.reset();
        m_artwork.reset();
    }

    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("two lines in one chunk")
            << QList<QByteArray>{line("A") + line("B")} << QStringList{"A", "B"};
        // The cut falls inside the member name, and the line break comes as a chunk of its own, so
        // the report must wait for the second chunk.
        QTest::newRow("line split over two chunks")
            << QList<QByteArray>{json("{'app':'com.spotify.client','ti"), json("tle':'A'}"), "\n"}
            << QStringList{"A"};
        // The object for B is complete JSON, but it is the line break that ends a line, so B is
        // not reported yet.
        QTest::newRow("unfinished line waits")
            << QList<QByteArray>{line("A") + json("{'app':'com.spotify.client','title':'B'}")}
            << QStringList{"A"};
        // An empty line is not skipped; like {} or text that does not parse, it gives a report of
        // nothing.
        QTest::newRow("empty line reports nothing") << QList<QByteArray>{"\n"} << QStringList{"-"};
        QTest::newRow("nothing playing") << QList<QByteArray>{"{}\n"} << QStringList{"-"};
        // A bad line costs one report of nothing and leaves the reader ready for the next line.
        QTest::newRow("not JSON, then a good line")
            << QList<QByteArray>{"osascript: error\n", line("A")} << QStringList{"-", "A"};
        QTest::newRow("array") << QList<QByteArray>{json("[{'title':'A'}]\n")} << QStringList{"-"};
        QTest::newRow("scalar") << QList<QByteArray>{"42\n"} << QStringList{"-"};
        // A strict reader: the helper never writes these.
        QTest::newRow("raw control character in a string")
            << QList<QByteArray>{json("{'app':'com.spotify.client','title':'A\x01"
                                      "B'}\n")}
            << QStringList{"-"};
        // The literal is broken after \xff, as in the row above after \x01, because a hex escape
        // takes all hex digits that follow and would swallow the B.
        QTest::newRow("ill-formed UTF-8")
            << QList<QByteArray>{json("{'app':'com.spotify.client','title':'A\xff"
                                      "B'}\n")}
            << QStringList{"-"};
        // Built in a lambda called on the spot, so that every byte, line breaks included, arrives
        // as its own chunk.
        QTest::newRow("one byte at a time") << [] {
            QList<QByteArray> bytes;
            for (char c : line("A") + line("B"))
                bytes << QByteArray(1, c);
            return bytes;
        }() << QStringList{"A", "B"};
    }
    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, expected);
        for (const QByteArray &chunk : chunks)
            m_monitor->feed(chunk);
        // The whole list is compared, so a report too many fails as well as a missing or misplaced
        // one.
        QCOMPARE(titles(), expected);
    }

    void splitAnywhere()
    {
        // The title has letters of two bytes in UTF-8, so some of the cuts fall inside a
        // character. Decoding each chunk by itself would spoil those.
        const QByteArray text = line("Ünïcødé", json(",'artist':'X','duration':3.5")) + line("B");
        // Runs from 0 to the full size inclusive, so the first and last pass also feed an empty
        // chunk.
        for (int at = 0; at <= text.size(); ++at) {
            // A fresh monitor and an empty report list for each cut; otherwise the titles of
            // earlier passes would add up.
            init();
            m_monitor->feed(text.left(at));
            m_monitor->feed(text.mid(at));
            QCOMPARE(titles(), (QStringList{"Ünïcødé", "B"}));
            QCOMPARE(m_reports.first()->duration, 3.5);
        }
    }

    // A title that starts with U+FEFF keeps it, raw or escaped.
    void byteOrderMarkKept()
    {
        // The first title holds the three raw bytes of U+FEFF, the second the JSON escape: the
        // doubled backslash in C++ leaves one in the line.
        m_monitor->feed(line("\xEF\xBB\xBFSong") + line("\\ufeffSong"));
        QCOMPARE(m_reports.size(), 2);
        for (const auto &report : m_reports)
            QCOMPARE(report->title, QString(QChar(0xFEFF)) + QStringLiteral("Song"));
    }

    void filter_data()
    {
        QTest::addColumn<bool>("spotifyOnly");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reported");

        const QByteArray other = json("{'app':'mpv','title':'A'}");
        QTest::newRow("spotify, filter on")
            << true << (json("{'app':'com.spotify.client','title':'A'}")) << true;
        QTest::newRow("other player, filter on") << true << other << false;
        QTest::newRow("other player, filter off") << false << other << true;
        // With the filter on, the app must be given and match exactly. A missing app, another
        // type, another case or a longer name is turned away.
        QTest::newRow("no app, filter on") << true << (json("{'title':'A'}")) << false;
        QTest::newRow("no app, filter off") << false << (json("{'title':'A'}")) << true;
        QTest::newRow("app not a string")
            << true << (json("{'app':['com.spotify.client'],'title':'A'}")) << false;
        QTest::newRow("app differs in case")
            << true << (json("{'app':'com.Spotify.client','title':'A'}")) << false;
        QTest::newRow("app with suffix")
            << true << (json("{'app':'com.spotify.client2','title':'A'}")) << false;
        // The filter is off here and in the rows below, so it is the title alone that decides:
        // without a non-empty string there is no record, whatever else the line carries.
        QTest::newRow("empty title")
            << false << (json("{'app':'x','title':'','artist':'B','duration':9}")) << false;
        QTest::newRow("title not a string") << false << (json("{'title':7}")) << false;
        QTest::newRow("no title") << false << (json("{'artist':'B'}")) << false;
    }
    void filter()
    {
        QFETCH(bool, spotifyOnly);
        QFETCH(QByteArray, text);
        QFETCH(bool, reported);
        m_monitor->setSpotifyOnly(spotifyOnly);
        m_monitor->feed(text + '\n');
        // A line that is filtered out still makes one report, an empty one, so listeners learn
        // that there is nothing to show.
        QCOMPARE(m_reports.size(), 1);
        QCOMPARE(m_reports.first().has_value(), reported);
    }

    // The filter is read anew for each line.
    void filterFollowsSetting()
    {
        const QByteArray other = json("{'app':'mpv','title':'A'}\n");
        // No setting was made before this line, so the "-" expected for it also fixes the default:
        // the filter starts switched on.
        m_monitor->feed(other);
        m_monitor->setSpotifyOnly(false);
        m_monitor->feed(other);
        // Two entries and not three: changing the filter does not report the earlier line again.
        QCOMPARE(titles(), (QStringList{"-", "A"}));
    }

    void members_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("timestamp");

        const double now = clockTime;
        QTest::newRow("all members")
            << json(",'artist':'Ar','album':'Al','duration':215.5,'elapsed':12.25,"
                    "'rate':1,'ts':1718000000.5")
            << "Ar"
            << "Al" << 215.5 << 12.25 << 1.0 << 1718000000.5;
        // Missing texts read empty and missing numbers 0, but a missing time becomes the monitor's
        // clock time, so the position counts from when the line was read.
        QTest::newRow("missing members") << QByteArray() << ""
                                         << "" << 0.0 << 0.0 << 0.0 << now;
        // Strings are not converted: '215' gives a duration of 0 and not 215, and '17' as a time
        // gives the clock's.
        QTest::newRow("numeric strings count as missing")
            << (json(",'duration':'215','elapsed':'3','rate':'1','ts':'17'")) << ""
            << "" << 0.0 << 0.0 << 0.0 << now;
        // A lenient reader would turn true into a rate of 1 and false into a time of 0; here they
        // give 0 and the clock's time.
        QTest::newRow("booleans count as missing")
            << (json(",'duration':true,'rate':true,'ts':false")) << ""
            << "" << 0.0 << 0.0 << 0.0 << now;
        QTest::newRow("texts of another type read empty")
            << (json(",'artist':5,'album':null")) << ""
            << "" << 0.0 << 0.0 << 0.0 << now;
    }
    void members()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(double, duration);
        QFETCH(double, elapsed);
        QFETCH(double, rate);
        QFETCH(double, timestamp);
        m_monitor->feed(line("T", extra));
        QCOMPARE(m_reports.size(), 1);
        // Can be dereferenced because line() supplies a title and the app that the default filter
        // accepts.
        const NowPlayingInfo info = *m_reports.first();
        QCOMPARE(info.title, QStringLiteral("T"));
        QCOMPARE(info.artist, artist);
        QCOMPARE(info.album, album);
        QCOMPARE(info.duration, duration);
        QCOMPARE(info.elapsedTime, elapsed);
        QCOMPARE(info.playbackRate, rate);
        QCOMPARE(info.timestamp, timestamp);
    }

    // A line's own cover is stored before the cache is asked, so no cover run
    // starts for it; later lines of the song find it in the cache.
    void coverInLine()
    {
        // A cover run ends at once in this setup and would be counted by the spy, so an empty spy
        // at the end means that none was started.
        QSignalSpy runs(m_artwork.get(), &ArtworkService::coverRunFinished);
        // The art string is opened in json() and closed by the last piece; line() then adds the
        // brace and the line break.
        m_monitor->feed(line("T", json(",'artist':'A','art':'") + solidPngBase64(Qt::red) + "\""));
        m_monitor->feed(line("T", json(",'artist':'A'")));
        QCOMPARE(m_reports.size(), 2);
        for (const auto &report : m_reports) {
            QVERIFY(!report->artwork.isNull());
            QCOMPARE(report->artwork.pixelColor(0, 0), QColor(Qt::red));
        }
        // Equal keys mean that both reports share one image, so the second line did not decode the
        // cover again.
        QCOMPARE(m_reports[0]->artwork.cacheKey(), m_reports[1]->artwork.cacheKey());
        // A run's end is reported through the event loop, so the loop gets some time before the
        // spy is checked.
        QTest::qWait(100);
        QCOMPARE(runs.size(), 0);
    }

    void brokenCover_data()
    {
        QTest::addColumn<QByteArray>("art");
        // The two characters \n are a JSON escape, so the line break appears inside the base64
        // text after parsing. A raw one would end the line itself.
        QTest::newRow("line break inside") << solidPngBase64(Qt::red).insert(8, "\\n");
        // Six characters are not a multiple of four, and the missing padding is not made up for.
        // The next row has a full eight, one of them outside the alphabet.
        QTest::newRow("padding missing") << QByteArray("QTo6Qg");
        QTest::newRow("outside the alphabet") << QByteArray("QT*6Qg==");
        QTest::newRow("not an image") << QByteArray("QTo6Qg==");
    }
    // A broken cover is ignored: the record is reported without it and a
    // cover run is asked for.
    void brokenCover()
    {
        QFETCH(QByteArray, art);
        QSignalSpy runs(m_artwork.get(), &ArtworkService::coverRunFinished);
        m_monitor->feed(line("T", json(",'artist':'A','art':'") + art + "\""));
        QCOMPARE(titles(), QStringList{"T"});
        QVERIFY(m_reports.first()->artwork.isNull());
        // wait() looks for a signal emitted after it is called, so the run must end through the
        // event loop and not within feed().
        QVERIFY(runs.wait(2000));
        // The signal's first argument names the song as artist and title joined by "::".
        QCOMPARE(runs.first().first().toString(), QStringLiteral("A::T"));
    }

    void sameSongEveryLine()
    {
        const QByteArray text = line("T", json(",'artist':'A','elapsed':3,'ts':1000"));
        for (int i = 0; i < 10; ++i)
            m_monitor->feed(text);
        // Lines that say the same are not merged: ten lines make ten reports, each with the
        // position and time of its line.
        QCOMPARE(m_reports.size(), 10);
        for (const auto &report : m_reports) {
            QCOMPARE(report->title, QStringLiteral("T"));
            QCOMPARE(report->elapsedTime, 3.0);
            QCOMPARE(report->timestamp, 1000.0);
        }
    }

    // A multi-megabyte cover line arriving in pipe-sized chunks is reported
    // once, with its cover, and the lines around it keep their order.
    void bigCoverLineKeepsOrder()
    {
        const QByteArray big = bigCoverLine(2 * 1024 * 1024);
        // Makes sure that the line is as large as intended, since a small one would not put the
        // order to the test.
        QVERIFY(big.size() >= 2 * 1024 * 1024);
        const QByteArray text = line("Before") + big + line("After") + "{}\n";
        // In pieces of 64 KiB the cover line alone spans at least 32 chunks. mid() cuts the last
        // piece short at the end of the text.
        for (qsizetype at = 0; at < text.size(); at += 65536)
            m_monitor->feed(text.mid(at, 65536));
        // Waits instead of comparing at once, because the reports may come after feed() has
        // returned. Lines behind the big one must not overtake it.
        QTRY_COMPARE(titles(), (QStringList{"Before", "Big", "After", "-"}));
        QVERIFY(!m_reports[1]->artwork.isNull());
        QVERIFY(m_reports[2]->artwork.isNull()); // another song: no cover known
        QVERIFY(!m_artwork->cached(QStringLiteral("Cover"), QStringLiteral("Big")).isNull());
    }

    // Each run of the helper is told the player the last line was about, so
    // a restart never switches to another playing player.
    void relaunchNamesLastPlayer()
    {
        // Records what would be launched, so the test can play the helper's output and its end by
        // hand.
        FakeCommandRunner runner;
        ScriptNowPlayingMonitor monitor(QStringLiteral("/bin/helper"), m_artwork.get(), nullptr,
                                        &runner);
        QStringList titles;
        monitor.onChange = [&titles](const std::optional<NowPlayingInfo> &info) {
            titles << (info ? info->title : QStringLiteral("-"));
        };
        monitor.start();
        QCOMPARE(runner.started.size(), 1);
        QCOMPARE(runner.started[0]->program, QStringLiteral("/bin/helper"));
        // No line has named a player yet, so the first run gets no arguments.
        QCOMPARE(runner.started[0]->arguments, QStringList());

        // The second "-" expected below is the vlc line, turned away by the filter. D names no
        // player and {} has none either, so the name given with C, ending in instance7, is the one
        // the next run must get.
        runner.started[0]->emitOutput(
            line("A", json(",'player':'org.mpris.MediaPlayer2.spotify'")) + "{}\n" +
            json("{'app':'vlc','title':'B','player':'org.mpris.MediaPlayer2.vlc'}\n") +
            line("C", json(",'player':'org.mpris.MediaPlayer2.spotify.instance7'")) + line("D") +
            "{}\n" + json("{'app':'com.spotify.client','title':'Unfini"));
        QCOMPARE(titles, (QStringList{"A", "-", "-", "C", "D", "-"}));
        // An exit code of 0 also leads to a new run: the helper is meant to keep going until
        // stop().
        runner.started[0]->finish(0);
        QCOMPARE(runner.started.size(), 1); // one second later
        QTRY_COMPARE_WITH_TIMEOUT(runner.started.size(), 2, 5000);
        QCOMPARE(runner.started[1]->arguments,
                 (QStringList{"--player", "org.mpris.MediaPlayer2.spotify.instance7"}));

        // The unfinished line of the ended run is dropped.
        runner.started[1]->emitOutput(line("E"));
        QCOMPARE(titles.last(), QStringLiteral("E"));

        monitor.stop();
        QCOMPARE(runner.started[1]->terminateRequests, 1);
        // The run ends after stop(), which must not be taken for a helper to start again. The wait
        // is longer than the relaunch delay of one second, so a wrong restart would show.
        runner.started[1]->finish(-1);
        QTest::qWait(1300);
        QCOMPARE(runner.started.size(), 2);
    }

    // A line longer than any the helper writes is dropped as it comes, in
    // whatever chunks, without a report; the lines around it are kept.
    void overlongLineIsDropped()
    {
        m_monitor->feed(line("A"));
        const QByteArray chunk(1024 * 1024, 'x');
        m_monitor->feed(json("{'app':'com.spotify.client','title':'") + chunk);
        // `fed` counts the filler already sent, and the loop ends once it is above the limit. With
        // a limit of 3 MiB it would run at 1, 2 and 3 MiB and leave 4 MiB fed.
        for (qsizetype fed = chunk.size(); fed <= ScriptNowPlayingMonitor::maximumLineBytes;
             fed += chunk.size())
            m_monitor->feed(chunk);
        // The line break ends the overlong line, and B in the same chunk must be read as a new
        // one. Unlike a line that does not parse, the dropped one leaves no "-" in the list.
        m_monitor->feed("x'}\n" + line("B"));
        QCOMPARE(titles(), (QStringList{"A", "B"}));
    }

    // A helper that prints no line for the silence limit (stopped, hung) is
    // killed and started again; lines, however slow, keep it running.
    void silentHelperIsRestarted()
    {
        FakeCommandRunner runner;
        ScriptNowPlayingMonitor monitor(QStringLiteral("/bin/helper"), m_artwork.get(), nullptr,
                                        &runner);
        // Shortened before start() to keep the test quick.
        monitor.silenceLimitMs = 2000;
        monitor.start();
        // Five lines half a second apart take about 2.5 seconds, more than the limit of 2, while
        // each gap stays below it. Without a reset at every line, the kill would already have been
        // asked for.
        for (int i = 0; i < 5; ++i) {
            runner.started[0]->emitOutput(line("A"));
            QTest::qWait(500);
        }
        QCOMPARE(runner.started[0]->killRequests, 0);
        // Bytes of a line that never ends do not count.
        runner.started[0]->emitOutput(json("{'app':'com.spotify.client','title':'Half"));
        QTRY_COMPARE_WITH_TIMEOUT(runner.started[0]->killRequests, 1, 10000);
        // The fake does not end by itself when killed. The test reports the end, and the new run
        // follows from that.
        runner.started[0]->finish(-1);
        QTRY_COMPARE_WITH_TIMEOUT(runner.started.size(), 2, 5000);
        // The new run is watched too.
        QTRY_COMPARE_WITH_TIMEOUT(runner.started[1]->killRequests, 1, 10000);
        monitor.stop();
    }

    // A helper that cannot be started is not tried again.
    void failedStartIsNotRetried()
    {
        FakeCommandRunner runner;
        ScriptNowPlayingMonitor monitor(QStringLiteral("/bin/helper"), m_artwork.get(), nullptr,
                                        &runner);
        monitor.start();
        // Differs from a run that ends: finish() leads to a new start, a failed start to none. The
        // wait below outlasts the one-second delay, so a retry would be seen.
        runner.started[0]->failToStart(QStringLiteral("No such file or directory"));
        QTest::qWait(1300);
        QCOMPARE(runner.started.size(), 1);
    }

    void noHandlerStillStoresCover()
    {
        // Without a handler there is no one to report to, but the line must still be read and its
        // cover stored for later lines of the song.
        m_monitor->onChange = nullptr;
        m_monitor->feed(line("T", json(",'artist':'A','art':'") + solidPngBase64(Qt::blue) + "\""));
        QCOMPARE(m_artwork->cached(QStringLiteral("A"), QStringLiteral("T")).pixelColor(0, 0),
                 QColor(Qt::blue));
    }
};

QTEST_MAIN(ScriptNowPlayingMonitorTest)
#include "tst_scriptnowplayingmonitor.moc"
