// The polling now-playing source against fake MPRIS players on a private bus:
// the Spotify filter, a player that leaves, and covers from the player's own
// artUrl (good, not an image, downloaded).
#include "coverdecoding.h"
#include "fakeplayerprocess.h"
#include "mprisnowplaying.h"
#include "nowplayingmonitor.h"
#include "privatebus.h"
#include "testimages.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace
{

// Every report a monitor makes, in order.
struct Reports {
    // An entry without a value is a report too: it says that nothing is playing.
    std::vector<std::optional<NowPlayingInfo>> all;

    // The handler keeps a pointer to this object, so it must stay in place, neither moved nor
    // destroyed, for as long as reports may arrive.
    void attach(NowPlayingMonitor &monitor)
    {
        monitor.onChange = [this](const std::optional<NowPlayingInfo> &info) {
            all.push_back(info);
        };
    }
    qsizetype count() const { return qsizetype(all.size()); }
    // The title of the last report, "-" for nothing, "" before any.
    QString lastTitle() const
    {
        if (all.empty())
            return {};
        return all.back() ? all.back()->title : QStringLiteral("-");
    }
    // Needs at least one report, since back() of an empty vector is undefined. Callers wait on
    // count() first. The reference points into the vector and is void after the next report that
    // makes it grow.
    const std::optional<NowPlayingInfo> &last() const { return all.back(); }
};

// Milliseconds to wait for a condition before a test fails. The QTRY macros return as soon as the
// condition holds, so a high limit costs time on failure and not on success.
constexpr int generous = 20000;

} // namespace

class NowPlayingMonitorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void spotifyFilterRule_data();
    void spotifyFilterRule();
    void reportsEveryPoll();
    void spotifyFilter_data();
    void spotifyFilter();
    void playerLeaves();
    void cover_data();
    void cover();
    void brokenDataUrlIsTriedOnce();
    void stopEndsReports();

private:
    PrivateBus m_bus;
    // Holds the cover files that cover_data() writes; it has to outlive the rows of cover() that
    // name them.
    QTemporaryDir m_dir;
};

// A failure here makes Qt Test skip the test functions, so none of them runs without its bus or
// directory.
void NowPlayingMonitorTest::initTestCase()
{
    QVERIFY(m_bus.isValid());
    QVERIFY(m_dir.isValid());
}

void NowPlayingMonitorTest::parse_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<bool>("hasTimes"); // duration, elapsed, timestamp given
    QTest::newRow("full") << "Song" << true << true;
    QTest::newRow("missing numbers take their fallbacks") << "Song" << true << false;
    QTest::newRow("empty title is nothing") << "" << false << true;
    // A leading U+FEFF is part of the title, not a byte-order mark to drop.
    QTest::newRow("title starting with U+FEFF") << QStringLiteral("\uFEFFSong") << true << true;
}

void NowPlayingMonitorTest::parse()
{
    QFETCH(QString, title);
    QFETCH(bool, hasRecord);
    QFETCH(bool, hasTimes);

    MprisNowPlaying read;
    read.title = title.toStdString();
    read.artist = "A, B";
    read.album = "Record";
    read.playbackRate = 1;
    // Left unset, the three numbers must come out as 0, 0 and the poll's time of 5000.
    if (hasTimes) {
        read.duration = 215.3;
        read.elapsed = 12.5;
        read.timestamp = 1000;
    }
    // The pixels stay uninitialised, which is fine because the test compares the image's key and
    // not its contents.
    QImage cover(4, 4, QImage::Format_RGB32);
    // The poll time 5000 differs from the read timestamp 1000, so the check below can tell which
    // of the two was used.
    const auto info = NowPlayingMonitor::parse(read, cover, 5000);
    QCOMPARE(info.has_value(), hasRecord);
    // The row with the empty title ends here, as there is no record to look into.
    if (!info)
        return;
    QCOMPARE(info->title, title);
    QCOMPARE(info->artist, QStringLiteral("A, B"));
    QCOMPARE(info->album, QStringLiteral("Record"));
    // Copies of a QImage share their key, so equal keys show that the cover was passed through and
    // not converted or decoded anew.
    QCOMPARE(info->artwork.cacheKey(), cover.cacheKey());
    QCOMPARE(info->duration, hasTimes ? 215.3 : 0.0);
    QCOMPARE(info->elapsedTime, hasTimes ? 12.5 : 0.0);
    // Without a timestamp the poll's own time stands in, so the estimate
    // starts from the reported position at that moment.
    QCOMPARE(info->timestamp, hasTimes ? 1000.0 : 5000.0);
    QCOMPARE(info->playbackRate, 1.0);
}

void NowPlayingMonitorTest::spotifyFilterRule_data()
{
    QTest::addColumn<std::optional<std::string>>("application");
    QTest::addColumn<bool>("passes");
    QTest::newRow("spotify") << std::optional<std::string>("com.spotify.client") << true;
    QTest::newRow("another player") << std::optional<std::string>("vlc") << false;
    // The filter turns away a player that names itself as another one. A missing or empty
    // identifier passes, so a player that does not say who it is is still reported.
    QTest::newRow("no such application") << std::optional<std::string>() << true;
    QTest::newRow("no identifier") << std::optional<std::string>("") << true;
}

void NowPlayingMonitorTest::spotifyFilterRule()
{
    QFETCH(std::optional<std::string>, application);
    QFETCH(bool, passes);
    QCOMPARE(NowPlayingMonitor::passesSpotifyFilter(application), passes);
}

void NowPlayingMonitorTest::reportsEveryPoll()
{
    FakePlayerProcess player({"--name", "vlc", "--title", "Song", "--position", "30"});
    // The player has to be on the bus before the monitor starts: the loop below checks every
    // report, and an early poll without a player would fail it.
    QVERIFY(player.isReady());
    // The filter is off because the player is not Spotify.
    NowPlayingMonitor monitor(false, 0.1);
    QCOMPARE(monitor.pollInterval(), 0.1);
    Reports reports;
    reports.attach(monitor);
    monitor.start();
    // Nothing changes, yet every poll reports.
    QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 5, generous);
    for (const auto &report : reports.all) {
        QVERIFY(report);
        QCOMPARE(report->title, QStringLiteral("Song"));
        QCOMPARE(report->playbackRate, 1.0);
    }
}

void NowPlayingMonitorTest::spotifyFilter_data()
{
    QTest::addColumn<bool>("spotifyOnly");
    QTest::addColumn<QString>("frontPlayer"); // the one Playing; the other is Paused
    QTest::addColumn<QString>("expected");    // title of the reports, "-" for nothing
    // Spotify is on the bus in this row too, but paused. The expected "-" shows that the filter
    // judges the player in front and does not fall back to a Spotify behind it.
    QTest::newRow("filter on, another player in front") << true << "vlc"
                                                        << "-";
    QTest::newRow("filter on, spotify in front") << true << "spotify"
                                                 << "Spotify song";
    QTest::newRow("filter off, another player in front") << false << "vlc"
                                                         << "Vlc song";
    QTest::newRow("filter off, spotify in front") << false << "spotify"
                                                  << "Spotify song";
}

void NowPlayingMonitorTest::spotifyFilter()
{
    QFETCH(bool, spotifyOnly);
    QFETCH(QString, frontPlayer);
    QFETCH(QString, expected);

    // Turns the row's front player into a status for either process, so exactly one of the two is
    // Playing.
    const auto status = [&](const QString &name) {
        return name == frontPlayer ? QStringLiteral("Playing") : QStringLiteral("Paused");
    };
    FakePlayerProcess spotify(
        {"--name", "spotify", "--title", "Spotify song", "--status", status("spotify")});
    FakePlayerProcess vlc({"--name", "vlc", "--title", "Vlc song", "--desktop-entry", "vlc",
                           "--status", status("vlc")});
    // Both players must be there before the first poll. With one of them missing, the monitor
    // could pick the other, and a single such report fails the loop at the end.
    QVERIFY(spotify.isReady());
    QVERIFY(vlc.isReady());

    NowPlayingMonitor monitor(spotifyOnly, 0.1);
    Reports reports;
    reports.attach(monitor);
    monitor.start();
    QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 3, generous);
    for (const auto &report : reports.all)
        QCOMPARE(report ? report->title : QStringLiteral("-"), expected);
}

void NowPlayingMonitorTest::playerLeaves()
{
    // Held by pointer so that the player can be ended in the middle of the test.
    auto player =
        std::make_unique<FakePlayerProcess>(QStringList{"--name", "spotify", "--title", "Song"});
    QVERIFY(player->isReady());
    NowPlayingMonitor monitor(true, 0.1);
    Reports reports;
    reports.attach(monitor);
    monitor.start();
    // Waits for the title and not for a number of reports, since it is not fixed which poll first
    // sees a change.
    QTRY_COMPARE_WITH_TIMEOUT(reports.lastTitle(), QStringLiteral("Song"), generous);
    // Destroys the player while the monitor is running; a later poll must then report nothing
    // instead of repeating the last song.
    player.reset();
    QTRY_COMPARE_WITH_TIMEOUT(reports.lastTitle(), QStringLiteral("-"), generous);
    // And it keeps polling: a player that comes back is seen again.
    FakePlayerProcess again({"--name", "spotify", "--title", "Again"});
    QVERIFY(again.isReady());
    QTRY_COMPARE_WITH_TIMEOUT(reports.lastTitle(), QStringLiteral("Again"), generous);
}

void NowPlayingMonitorTest::cover_data()
{
    QTest::addColumn<QStringList>("artArguments");
    QTest::addColumn<bool>("hasCover");

    const QString good = m_dir.filePath("cover.png");
    const QString junk = m_dir.filePath("cover-junk.jpg");
    // Wider than the bound and twice as wide as high, so cover() can check both the scaling and
    // the kept shape. A new QImage has undefined pixels, hence the fill.
    QImage image(2000, 1000, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
        // The files are closed at the end of this block, which writes out buffered data before
        // another process reads them.
        QFile file(good);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(image));
        QFile text(junk);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // The name ends in .jpg while the content is plain text, so the contents have to decide
        // and not the suffix.
        text.write("this is not an image\n");
    }
    QTest::newRow("file") << QStringList{"--art-file", good} << true;
    QTest::newRow("data URL") << QStringList{"--art-data", good} << true;
    QTest::newRow("http") << QStringList{"--art-http", good} << true;
    QTest::newRow("file that is not an image") << QStringList{"--art-file", junk} << false;
    QTest::newRow("http answer that is not an image")
        << QStringList{"--art-http", good, "--http-mode", "notimage"} << false;
    // The file named here is the good one, as in the plain http row; the answer chosen by
    // --http-mode is what makes the cover fail.
    QTest::newRow("http 404") << QStringList{"--art-http", good, "--http-mode", "404"} << false;
}

void NowPlayingMonitorTest::cover()
{
    QFETCH(QStringList, artArguments);
    QFETCH(bool, hasCover);

    FakePlayerProcess player(QStringList{"--name", "spotify", "--title", "Song"} + artArguments);
    QVERIFY(player.isReady());
    NowPlayingMonitor monitor(true, 0.1);
    Reports reports;
    reports.attach(monitor);
    monitor.start();
    if (hasCover) {
        // The order of the conditions matters: last() needs a report, and the record must exist
        // before its artwork is read. Earlier reports may lack the cover, so the wait goes on
        // until one has it.
        QTRY_VERIFY_WITH_TIMEOUT(
            reports.count() > 0 && reports.last() && !reports.last()->artwork.isNull(), generous);
        // Copied, because a reference into the report list could dangle once later reports make
        // the vector grow. The copy keeps the image's key for the comparison below.
        const QImage art = reports.last()->artwork;
        // Decoded bounded: the 2000-wide cover comes scaled, its shape kept.
        QCOMPARE(art.width(), CoverDecoding::maxCoverSide);
        // 2000 by 1000 scaled to the maximum side gives a height of half that side.
        QCOMPARE(art.height(), CoverDecoding::maxCoverSide / 2);
        // Loaded once: later reports share the same image.
        const qsizetype seen = reports.count();
        // Lets at least three more polls report before the key is compared. A cover decoded again
        // would come with a new key, even with the same pixels.
        QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= seen + 3, generous);
        QCOMPARE(reports.last()->artwork.cacheKey(), art.cacheKey());
    } else {
        // The song is still reported, without a cover.
        QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 10, generous);
        for (const auto &report : reports.all) {
            QVERIFY(report);
            QCOMPARE(report->title, QStringLiteral("Song"));
            QVERIFY(report->artwork.isNull());
        }
    }
}

// A data: URL carries its cover itself: one that does not load is not tried
// again at every poll (a 30 MB one was decoded twice a second).
void NowPlayingMonitorTest::brokenDataUrlIsTriedOnce()
{
    // Static because a message handler is a plain function pointer, and a lambda converted to one
    // cannot capture. Atomic because messages may be logged from other threads.
    static QAtomicInt attempts;
    // A static keeps its value between runs in the same process, so it is set back here.
    attempts = 0;
    // The count rests on a debug message, so debug output of this category has to be switched on
    // before the monitor runs.
    QLoggingCategory::setFilterRules(QStringLiteral("velloran.nowplaying.polling.debug=true"));
    // While this handler is installed, messages that do not match are dropped, so other log output
    // of this test is not shown.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &context, const QString &message) {
            // The view compares the text of the category name; comparing the two char pointers
            // would compare addresses.
            if (QByteArrayView(context.category) == "velloran.nowplaying.polling" &&
                message.startsWith(QLatin1String("cannot load the cover")))
                attempts.fetchAndAddRelaxed(1);
        });
    // QVERIFY and QCOMPARE return from the function on failure, so the handler and the rules are
    // put back by a guard. It is declared before the player and the monitor and therefore runs
    // after both are destroyed, so their last messages still reach the counter.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    });

    // The * is not part of the base64 alphabet, so this cover cannot be decoded.
    FakePlayerProcess player({"--name", "spotify", "--title", "Song", "--art-url",
                              "data:image/png;base64,not*base64"});
    QVERIFY(player.isReady());
    NowPlayingMonitor monitor(true, 0.05);
    Reports reports;
    reports.attach(monitor);
    monitor.start();
    QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 10, generous);
    // Exactly one: more would mean a retry at later polls, and zero that the cover was not tried
    // or that the log text no longer starts as the handler expects. Change the message and this
    // test together.
    QCOMPARE(attempts.loadRelaxed(), 1);
    QVERIFY(reports.last() && reports.last()->artwork.isNull());
}

void NowPlayingMonitorTest::stopEndsReports()
{
    FakePlayerProcess player({"--name", "spotify", "--title", "Song"});
    QVERIFY(player.isReady());
    NowPlayingMonitor monitor(true, 0.05);
    Reports reports;
    reports.attach(monitor);
    monitor.start();
    // Shows that polling was under way, as otherwise the silence after stop() would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(reports.count() >= 2, generous);
    monitor.stop();
    // The monitor counts as stopped at once, even though an answer already under way may still be
    // reported.
    QVERIFY(!monitor.isRunning());
    QTest::qWait(1500); // a poll in flight may still answer
    // Taken after the long wait, so a late answer is part of the count and does not fail the
    // comparison.
    const qsizetype afterStop = reports.count();
    QTest::qWait(500);
    QCOMPARE(reports.count(), afterStop);
}

QTEST_GUILESS_MAIN(NowPlayingMonitorTest)
#include "tst_nowplayingmonitor.moc"
