// cantorel-nowplaying as the widget program sees it: a real run of the
// program against fake players and a real mpv on a private bus, reading its
// first lines and then stopping it.
#include "fakeplayerprocess.h"
#include "mediafixtures.h"
#include "privatebus.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <functional>

namespace
{

// Runs the helper program as a child process and checks the JSON lines it prints while players
// come, change, freeze and leave. HelperRun starts the program and turns each output line into a
// Line: the raw text, the parsed object and the moment it was read. The tests change a player's
// state and then read on, either line by line, up to a wanted line, or from a line of the regular
// cadence when the timing matters. Reading consumes lines, so a test has to collect or inspect
// what it wants to judge later.
struct Line {
    QByteArray text;
    QJsonObject json;
    qint64 at = 0; // ms since the run started
};

// One run of the helper, from constructor to destructor. Tests declare it as a local, so the
// process also ends when a failed check returns early.
class HelperRun
{
public:
    explicit HelperRun(const QStringList &arguments = {})
    {
        m_process.setProgram(QStringLiteral(VELLORAN_BIN_DIR "/cantorel-nowplaying"));
        m_process.setArguments(arguments);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // The clock starts before the process, so the times of lines include the program's
        // start-up. A program that fails to start is not reported here: next() then finds no
        // running process and returns nothing.
        m_clock.start();
        m_process.start();
        m_process.waitForStarted(5000);
    }
    ~HelperRun()
    {
        // Killing alone would leave the process to be waited for. waitForFinished() collects it
        // before the QProcess member is destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Returns the oldest unread line, waiting up to timeoutMs for one. The result is empty when
    // time runs out or the program has ended, but a complete line already buffered is still
    // delivered after the program's end.
    std::optional<Line> next(int timeoutMs = 3000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running)
                return std::nullopt;
            // Waits at least 1 ms, so a deadline falling due between the check and this call does
            // not turn the loop into a busy one.
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        Line line;
        line.text = m_process.readLine();
        // This is the time of reading, not of printing: a line that lay in the buffer while the
        // test did something else gets the later time.
        line.at = m_clock.elapsed();
        if (line.text.endsWith('\n'))
            line.text.chop(1);
        // Text that is no JSON object also parses to an empty object, just like "{}". Tests for
        // "nothing plays" therefore compare the text.
        line.json = QJsonDocument::fromJson(line.text).object();
        // The times of the last two lines read are kept across calls, whichever method read them,
        // because waitForTick() measures the gap between them.
        m_previousAt = m_lastAt;
        m_lastAt = line.at;
        return line;
    }

    // Reads until a line satisfies wanted, with timeoutMs as the budget for the whole search
    // rather than for each line. Lines that do not match are dropped for good, so a caller that
    // cares about them must note them inside wanted.
    std::optional<Line> until(const std::function<bool(const Line &)> &wanted, int timeoutMs = 5000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            auto line = next(int(qMax<qint64>(1, deadline.remainingTime())));
            if (!line)
                return std::nullopt;
            if (wanted(*line))
                return line;
        }
        return std::nullopt;
    }

    // Returns right after a line of the one-second cadence: one that came a
    // whole interval after the line before it.
    bool waitForTick()
    {
        for (int i = 0; i < 8; ++i) {
            if (!next())
                return false;
            // With lines read at 100, 250 and 1250 ms the gaps are 150 and 1000, so the third line
            // is the tick. The first line of a run has no predecessor (-1) and never counts. The
            // limit of 900 allows for some jitter in a one-second interval.
            if (m_previousAt >= 0 && m_lastAt - m_previousAt >= 900)
                return true;
        }
        return false;
    }

    qint64 elapsed() const { return m_clock.elapsed(); }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    qint64 m_lastAt = -1;
    qint64 m_previousAt = -1;
};

// Takes the keys from the raw text, because QJsonObject sorts its keys and loses the printed
// order. A quote inside a value is escaped with a backslash, so it cannot directly follow a comma
// or brace and pass for the start of a key.
QStringList keysInOrder(const QByteArray &text)
{
    static const QRegularExpression key(QStringLiteral(R"re([{,]"(\w+)":)re"));
    QStringList keys;
    for (const auto &m : key.globalMatch(QString::fromUtf8(text)))
        keys << m.captured(1);
    return keys;
}

// The form in which the "art" field is expected: the bytes of the cover file, unchanged, as
// base64.
QString base64Of(const QString &path)
{
    return QString::fromLatin1(MediaFixtures::readAll(path).toBase64());
}

// The pids of a process's children, running or not yet waited for.
QList<QByteArray> childrenOf(qint64 pid)
{
    QList<QByteArray> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // /proc/<pid>/stat: "pid (comm) state ppid ...", comm may hold anything.
        const QByteArray stat = MediaFixtures::readAll(proc.filePath(entry + "/stat"));
        // Counting starts after the last ')', since the name may hold spaces and brackets itself.
        // "812 (a) b) S 790 1" leaves "S 790 1", so field 1 is the parent, 790. Empty text splits
        // into a single field, which the size check below skips.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            children << entry.toLatin1();
    }
    return children;
}

// Seconds since the epoch with a fraction, the same unit as the "ts" field it is compared with.
double now()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

} // namespace

// The bus and the two covers are shared by all tests, while players and helper runs are locals of
// each test. A player that outlived its test would show up in the next one.
class NowPlayingHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lineFormat();
    void nothingPlays_data();
    void nothingPlays();
    void changesGoOutAtOnce();
    void keepsPlayerOfLastRun_data();
    void keepsPlayerOfLastRun();
    void troublesomeCovers_data();
    void troublesomeCovers();
    void httpCoverLeavesNothingBehind();
    void passingStatesNeverPrinted_data();
    void passingStatesNeverPrinted();
    void seeksGoOutAtOnce_data();
    void seeksGoOutAtOnce();
    void playerctldIsNoPlayer();
    void realMpv();
    void frozenMpvKeepsItsPlace();

private:
    PrivateBus m_bus;
    QTemporaryDir m_dir;
    QString m_cover;
    QString m_cover2;
};

void NowPlayingHelperTest::initTestCase()
{
    QVERIFY(m_bus.isValid());
    QVERIFY(m_dir.isValid());
    // The names hold a space, which a URL has to encode. The colours differ, so one cover cannot
    // pass for the other when their bytes are compared.
    m_cover = m_dir.filePath(QStringLiteral("cover one.jpg"));
    m_cover2 = m_dir.filePath(QStringLiteral("cover two.jpg"));
    QVERIFY(MediaFixtures::makeCover(m_cover, QStringLiteral("red")));
    QVERIFY(MediaFixtures::makeCover(m_cover2, QStringLiteral("blue")));
}

void NowPlayingHelperTest::lineFormat()
{
    // The player is up before the helper starts, so the song is expected on the very first line.
    // The quotes in the title test the JSON escaping, and the two artists have to come out joined
    // as "A, B".
    FakePlayerProcess player({"--name", "spotify", "--title", "Song \"1\"", "--artist", "A",
                              "--artist", "B", "--album", "Record", "--length", "200000000",
                              "--position", "10", "--art-file", m_cover});
    QVERIFY(player.isReady());
    HelperRun helper;
    const auto first = helper.next();
    QVERIFY(first);
    // The comparison is exact: a key that is added, missing or moved fails the test.
    QCOMPARE(keysInOrder(first->text), QStringList({"app", "title", "artist", "album", "duration",
                                                    "elapsed", "rate", "ts", "art", "player"}));
    const QJsonObject o = first->json;
    QCOMPARE(o["app"].toString(), QStringLiteral("com.spotify.client"));
    QCOMPARE(o["player"].toString(), QStringLiteral("org.mpris.MediaPlayer2.spotify"));
    QCOMPARE(o["title"].toString(), QStringLiteral("Song \"1\""));
    QCOMPARE(o["artist"].toString(), QStringLiteral("A, B"));
    QCOMPARE(o["album"].toString(), QStringLiteral("Record"));
    QCOMPARE(o["duration"].toDouble(), 200.0);
    // The position was given in seconds, the length in microseconds. The elapsed time may run on
    // from 10 while the programs start, hence a range.
    QVERIFY2(o["elapsed"].toDouble() >= 10 && o["elapsed"].toDouble() < 20, first->text.left(200));
    QCOMPARE(o["rate"].toDouble(), 1.0);
    QVERIFY(qAbs(o["ts"].toDouble() - now()) < 10);
    // The cover goes out once, on the song's first line.
    QCOMPARE(o["art"].toString(), base64Of(m_cover));
    for (int i = 0; i < 2; ++i) {
        const auto later = helper.next();
        QVERIFY(later);
        QCOMPARE(later->json["title"].toString(), QStringLiteral("Song \"1\""));
        // A missing key reads as an empty string, so this holds whether "art" is left out or
        // empty.
        QCOMPARE(later->json["art"].toString(), QString());
        QVERIFY(later->json["elapsed"].toDouble() > o["elapsed"].toDouble());
    }
}

void NowPlayingHelperTest::nothingPlays_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no player") << QStringList();
    QTest::newRow("stopped player") << QStringList{"--title", "T", "--status", "Stopped"};
    QTest::newRow("player without title") << QStringList{"--artist", "A"};
}

void NowPlayingHelperTest::nothingPlays()
{
    QFETCH(QStringList, arguments);
    std::unique_ptr<FakePlayerProcess> player;
    // The row without arguments means that no player is started at all, not a player with default
    // values.
    if (!arguments.isEmpty()) {
        player = std::make_unique<FakePlayerProcess>(arguments);
        QVERIFY(player->isReady());
    }
    HelperRun helper;
    // Two lines, because the empty state has to be repeated with the cadence and not just
    // announced once.
    for (int i = 0; i < 2; ++i) {
        const auto line = helper.next();
        QVERIFY(line);
        QCOMPARE(line->text, QByteArray("{}"));
    }
}

void NowPlayingHelperTest::changesGoOutAtOnce()
{
    FakePlayerProcess player(
        {"--title", "First", "--artist", "A", "--desktop-entry", "fakeapp", "--art-file", m_cover});
    QVERIFY(player.isReady());
    HelperRun helper;
    const auto first = helper.next();
    QVERIFY(first);
    QCOMPARE(first->json["app"].toString(), QStringLiteral("fakeapp"));

    // Each change is sent right after a line of the cadence, so only a line
    // printed because of the change can arrive well before the next second.
    const auto atOnce = [&](const QString &command, const std::function<bool(const Line &)> &is) {
        if (!helper.waitForTick())
            return std::optional<Line>();
        const qint64 sent = helper.elapsed();
        if (!player.command(command))
            return std::optional<Line>();
        auto line = helper.until(is, 3000);
        if (line && line->at - sent > 600) {
            qWarning("line came %lld ms after the change", line->at - sent);
            return std::optional<Line>();
        }
        return line;
    };

    const auto second =
        atOnce(QStringLiteral(R"(meta {"title": "Second", "art-file": "%1"})").arg(m_cover2),
               [](const Line &l) { return l.json["title"].toString() == "Second"; });
    QVERIFY(second);
    QCOMPARE(second->json["art"].toString(), base64Of(m_cover2));

    const auto paused = atOnce(QStringLiteral("status Paused"),
                               [](const Line &l) { return l.json["rate"].toDouble() == 0; });
    QVERIFY(paused);
    QCOMPARE(paused->json["title"].toString(), QStringLiteral("Second"));
    // The cover already went out with the line for "Second", so a mere pause must not send it
    // again.
    QCOMPARE(paused->json["art"].toString(), QString());

    const auto seeked = atOnce(QStringLiteral("seek 100"), [](const Line &l) {
        return qAbs(l.json["elapsed"].toDouble() - 100) < 1;
    });
    QVERIFY(seeked);

    // The player leaves: nothing plays, at once.
    QVERIFY(helper.waitForTick());
    const qint64 sent = helper.elapsed();
    player.quit();
    const auto gone = helper.until([](const Line &l) { return l.text == "{}"; }, 3000);
    QVERIFY(gone);
    QVERIFY2(gone->at - sent < 600, "no line at once when the player left");
}

void NowPlayingHelperTest::keepsPlayerOfLastRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("app");
    QTest::newRow("told the last run's player")
        << QStringList{"--player", "org.mpris.MediaPlayer2.spotify"} << "com.spotify.client";
    QTest::newRow("told the other one") << QStringList{"--player", "org.mpris.MediaPlayer2.chromium"}
                                        << "chromium";
    QTest::newRow("told a player that left") << QStringList{"--player", "org.mpris.MediaPlayer2.gone"}
                                             << "chromium";
    // Without a usable hint "chromium" is expected, which sorts before "spotify" and is also
    // started first below.
    QTest::newRow("told nothing: the first name") << QStringList{} << "chromium";
}

// Two players play alike: a restart that names the player of the last run
// stays with it, every line of the run.
void NowPlayingHelperTest::keepsPlayerOfLastRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, app);
    FakePlayerProcess browser({"--name", "chromium", "--title", "Video"});
    FakePlayerProcess spotify({"--name", "spotify", "--title", "Song"});
    QVERIFY(browser.isReady() && spotify.isReady());
    HelperRun helper(arguments);
    for (int i = 0; i < 2; ++i) {
        const auto line = helper.next();
        QVERIFY(line);
        QCOMPARE(line->json["app"].toString(), app);
    }
}

void NowPlayingHelperTest::troublesomeCovers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("art"); // expected on the first line
    QTest::newRow("server answers 404")
        << QStringList{"--art-http", m_cover, "--http-mode", "404"} << QByteArray();
    QTest::newRow("server never answers")
        << QStringList{"--art-http", m_cover, "--http-mode", "hang"} << QByteArray();
    // Passed on as the player gave it; the reader decides what is an image.
    QTest::newRow("not an image") << QStringList{"--art-http", m_cover, "--http-mode", "notimage"}
                                  << QByteArray("this is not an image\n").toBase64();
    QTest::newRow("missing file") << QStringList{"--art-url", "file:///nonexistent/cover.jpg"}
                                  << QByteArray();
    QTest::newRow("no cover at all") << QStringList{} << QByteArray();
    // Reading the cover here is possible because QTest runs initTestCase() before the data
    // functions.
    QTest::newRow("served cover") << QStringList{"--art-http", m_cover}
                                  << MediaFixtures::readAll(m_cover).toBase64();
}

void NowPlayingHelperTest::troublesomeCovers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, art);
    FakePlayerProcess player(QStringList{"--title", "Covered"} + arguments);
    QVERIFY(player.isReady());
    HelperRun helper;
    QList<Line> lines;
    // At one line a second, 3600 ms leave room for the three lines required below, and for a cover
    // that arrives after the first one.
    while (helper.elapsed() < 3600) {
        const auto line = helper.next(2000);
        QVERIFY2(line, "a line was held back");
        lines << *line;
    }
    QVERIFY(lines.size() >= 3);
    QByteArray sent;
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].json["title"].toString(), QStringLiteral("Covered"));
        // A download that blocked the program would show as a gap between two lines, so each gap
        // is held under 1500 ms. This is what the row with the server that never answers puts to
        // the test.
        if (i > 0)
            QVERIFY2(lines[i].at - lines[i - 1].at < 1500, "the cadence stalled");
        const QByteArray a = lines[i].json["art"].toString().toLatin1();
        // Whichever line carries the cover, its data is kept, and a second one fails. If none
        // does, sent stays empty, which is what the rows without a cover expect.
        if (!a.isEmpty()) {
            QVERIFY2(sent.isEmpty(), "the cover went out twice");
            sent = a;
        }
    }
    QCOMPARE(sent, art);
}

// The download runs in a child of its own, so the helper never maps libcurl,
// and the child is waited for once the cover is in.
void NowPlayingHelperTest::httpCoverLeavesNothingBehind()
{
    FakePlayerProcess player({"--title", "Served", "--art-http", m_cover});
    QVERIFY(player.isReady());
    HelperRun helper;
    const auto covered =
        helper.until([](const Line &l) { return !l.json["art"].toString().isEmpty(); });
    QVERIFY(covered);
    QCOMPARE(covered->json["art"].toString(), base64Of(m_cover));
    // The child may still be on its way out when the line with the cover arrives, so this polls.
    // An exited child that nobody waited for stays listed in /proc and would fail the check.
    QTRY_VERIFY_WITH_TIMEOUT(childrenOf(helper.processId()).isEmpty(), 2000);
    const QByteArray maps =
        MediaFixtures::readAll(QStringLiteral("/proc/%1/maps").arg(helper.processId()));
    // Guards the next check, which would pass on an empty read without having looked at anything.
    QVERIFY(!maps.isEmpty());
    QVERIFY2(!maps.contains("libcurl"), "libcurl is mapped into the helper");
}

void NowPlayingHelperTest::passingStatesNeverPrinted_data()
{
    QTest::addColumn<bool>("appears"); // the player appears with the command's state
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("final");
    QTest::newRow("file name first") << true << ""
                                     << "Dune Letters";
    QTest::newRow("metadata cleared between tracks")
        << false << R"(seq meta {"title": null, "artist": null} ;; after 40 meta {"title": "Next"})"
        << "Next";
    QTest::newRow("Unknown during a seek")
        << false << "seq status Unknown ;; after 100 status Playing"
        << "Song";
}

// What a player replaces within a moment never reaches a line: not the file
// name it shows before the tags, not "{}" while it blinks between songs.
void NowPlayingHelperTest::passingStatesNeverPrinted()
{
    QFETCH(bool, appears);
    QFETCH(QString, command);
    QFETCH(QString, final);
    const QString fileName = QStringLiteral("04 Dune Letters.m4a");
    std::unique_ptr<FakePlayerProcess> player;
    if (!appears) {
        player =
            std::make_unique<FakePlayerProcess>(QStringList{"--title", "Song", "--artist", "A"});
        QVERIFY(player->isReady());
    }
    HelperRun helper;
    // Reading one line first makes sure that the helper is already running when the player appears
    // or changes.
    QVERIFY(helper.next());
    if (appears) {
        player = std::make_unique<FakePlayerProcess>(
            QStringList{"--title", "Dune Letters", "--artist", "A", "--first-title", fileName});
        QVERIFY(player->isReady());
    } else {
        QVERIFY(helper.waitForTick());
        QVERIFY(player->command(command));
    }
    QList<Line> lines;
    // The window of 2500 ms spans at least two ticks, so both the moment of the change and the
    // settled state after it are covered.
    const qint64 until = helper.elapsed() + 2500;
    while (helper.elapsed() < until) {
        const auto line = helper.next(2000);
        QVERIFY(line);
        lines << *line;
    }
    for (const Line &line : lines) {
        QVERIFY2(line.json["title"].toString() != fileName, line.text.constData());
        // When the player only appears during the run, "{}" is a proper line from before it came.
        // When it was there all along, "{}" would report a stop that never happened.
        if (!appears)
            QVERIFY2(line.text != "{}", "a blink became a stop");
    }
    QCOMPARE(lines.last().json["title"].toString(), final);
}

void NowPlayingHelperTest::seeksGoOutAtOnce_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("command");
    QTest::newRow("Seeked while Position still answers the old place")
        << QStringList{"--stale-after-seek", "500"} << "seek 100";
    QTest::newRow("no Seeked, only a repeated property") << QStringList{} << "seek-quiet 100";
}

void NowPlayingHelperTest::seeksGoOutAtOnce()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, command);
    FakePlayerProcess player(
        QStringList{"--title", "Song", "--position", "10", "--length", "300000000"} + arguments);
    QVERIFY(player.isReady());
    HelperRun helper;
    QVERIFY(helper.waitForTick());
    const qint64 sent = helper.elapsed();
    QVERIFY(player.command(command));
    // Where the song stands now according to a line: its elapsed time plus the time since its
    // timestamp, scaled by the rate. Elapsed 100 at ts 50.0, read at 50.3 with rate 1, gives
    // 100.3. A paused song, with rate 0, stays at its elapsed time.
    const auto place = [](const Line &l) {
        return l.json["elapsed"].toDouble() +
               (now() - l.json["ts"].toDouble()) * l.json["rate"].toDouble();
    };
    // Takes the very next line instead of searching with until(), so a line that still shows the
    // old place, a little past 10, fails the test.
    const auto seeked = helper.next(3000);
    QVERIFY(seeked);
    QVERIFY2(seeked->at - sent < 600, "no line at once for the seek");
    QVERIFY2(qAbs(place(*seeked) - 100) < 1, seeked->text.constData());
    // And no later line goes back to where it was.
    for (int i = 0; i < 2; ++i) {
        const auto line = helper.next(3000);
        QVERIFY(line);
        QVERIFY2(place(*line) >= 99.5, line->text.constData());
    }
}

// playerctld mirrors the active player as org.mpris.MediaPlayer2.playerctld:
// the line stays with the player itself.
void NowPlayingHelperTest::playerctldIsNoPlayer()
{
    QVERIFY2(QFile::exists(QStringLiteral("/usr/bin/playerctld")),
             "playerctld is missing: install playerctl (tools/deps.sh)");
    HelperRun helper;
    FakePlayerProcess spotify(
        {"--name", "spotify", "--title", "Song", "--artist", "A", "--desktop-entry", "spotify"});
    QVERIFY(spotify.isReady());
    QProcess playerctld;
    playerctld.setProgram(QStringLiteral("/usr/bin/playerctld"));
    playerctld.setStandardOutputFile(QProcess::nullDevice());
    playerctld.setStandardErrorFile(QProcess::nullDevice());
    playerctld.start();
    QVERIFY(playerctld.waitForStarted(5000));
    // Asks the bus itself through dbus-send, a separate process, so the wait below depends on
    // neither the helper nor playerctld's own output.
    const auto busNames = [] {
        QProcess list;
        list.start(QStringLiteral("dbus-send"),
                   {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
        list.waitForFinished(5000);
        return list.readAllStandardOutput();
    };
    QTRY_VERIFY_WITH_TIMEOUT(busNames().contains("org.mpris.MediaPlayer2.playerctld"), 10000);
    // A change of the player reaches the mirror too, which then changed last.
    QVERIFY(spotify.command("set title Song 2"));
    QList<Line> lines;
    const qint64 until = helper.elapsed() + 2500;
    // Nothing has been read from this helper so far, so the list can begin with lines from before
    // the player came. That is why "{}" is skipped below.
    while (helper.elapsed() < until) {
        const auto line = helper.next(2000);
        QVERIFY(line);
        lines << *line;
    }
    for (const Line &line : lines) {
        if (line.text == "{}")
            continue;
        QCOMPARE(line.json["app"].toString(), QStringLiteral("com.spotify.client"));
        QCOMPARE(line.json["player"].toString(), QStringLiteral("org.mpris.MediaPlayer2.spotify"));
    }
    QCOMPARE(lines.last().json["title"].toString(), QStringLiteral("Song 2"));
    playerctld.terminate();
    playerctld.waitForFinished(5000);
}

void NowPlayingHelperTest::realMpv()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("track.mp3"));
    // Neither mpv nor the helper is told about this file. It has to be found because it lies
    // beside the track.
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    QVERIFY(MediaFixtures::makeTaggedMp3(file, QStringLiteral("Sine Wave Ünïcode"),
                                         QStringLiteral("Test Artist"), QStringLiteral("Tones")));
    QVERIFY(MediaFixtures::makeCover(cover, QStringLiteral("green")));

    HelperRun helper;
    const auto none = helper.next();
    QVERIFY(none);
    QCOMPARE(none->text, QByteArray("{}"));

    // mpv starts only after a "{}" line was read, so the helper is sure to watch it from its first
    // moment.
    MediaFixtures::MpvPlayer mpv(file);
    QVERIFY(mpv.isRunning());
    // mpv shows the file name for a moment before the tags: never a song.
    bool fileNameSent = false;
    const auto tagged = helper.until(
        [&](const Line &l) {
            // until() drops the lines it passes over, so the file name has to be caught in here.
            // Once set, the flag stays set.
            fileNameSent |= l.json["title"].toString() == "track.mp3";
            return l.json["title"].toString() == "Sine Wave Ünïcode";
        },
        10000);
    QVERIFY(tagged);
    QVERIFY2(!fileNameSent, "the file name went out as a song");
    QCOMPARE(tagged->json["app"].toString(), QStringLiteral("mpv"));
    QCOMPARE(tagged->json["artist"].toString(), QStringLiteral("Test Artist"));
    QCOMPARE(tagged->json["album"].toString(), QStringLiteral("Tones"));
    // An MP3 consists of whole frames, so its length is close to the wanted 30 seconds but not
    // exact.
    QVERIFY(qAbs(tagged->json["duration"].toDouble() - 30) < 0.5);
    QCOMPARE(tagged->json["rate"].toDouble(), 1.0);
    QCOMPARE(tagged->json["art"].toString(), base64Of(cover));
    // The file itself, for the lyrics kept beside it or in its tags.
    QCOMPARE(QUrl(tagged->json["url"].toString()).toLocalFile(), file);

    mpv.stop();
    QVERIFY(helper.until([](const Line &l) { return l.text == "{}"; }, 3000));
}

// mpv stopped with SIGSTOP answers nothing: its song stays where the clock
// takes it, never back at 0:00.
void NowPlayingHelperTest::frozenMpvKeepsItsPlace()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("track.mp3"));
    QVERIFY(MediaFixtures::makeTaggedMp3(file, QStringLiteral("Frozen"), QStringLiteral("Band"),
                                         QStringLiteral("Ice"), 60));
    // Starting at 20 of 60 seconds sets the true place clearly apart from 0:00 and leaves about 40
    // seconds before the song could end.
    MediaFixtures::MpvPlayer mpv(file, {QStringLiteral("--start=20")});
    QVERIFY(mpv.isRunning());
    HelperRun helper;
    const auto playing = helper.until(
        [](const Line &l) {
            return l.json["title"].toString() == "Frozen" && l.json["elapsed"].toDouble() >= 20;
        },
        10000);
    QVERIFY(playing);
    const auto place = [](const Line &l) {
        return l.json["elapsed"].toDouble() +
               (now() - l.json["ts"].toDouble()) * l.json["rate"].toDouble();
    };

    // Resumes mpv on every way out of the test, a failed check included. It is declared after mpv
    // and so destroyed before it, which means that the player is running again when its own
    // clean-up begins.
    struct Frozen {
        qint64 pid;
        ~Frozen() { ::kill(pid_t(pid), SIGCONT); }
    } frozen{mpv.processId()};
    ::kill(pid_t(frozen.pid), SIGSTOP);
    const double stoppedAt = place(*playing);
    for (int i = 0; i < 3; ++i) {
        const auto line = helper.next(3000);
        QVERIFY(line);
        QCOMPARE(line->json["title"].toString(), QStringLiteral("Frozen"));
        // If mpv froze at 20.1, each line must stand at 19.6 or later. A position reset to 0 fails
        // at once, while half a second of imprecision is allowed.
        QVERIFY2(place(*line) >= stoppedAt - 0.5, line->text.constData());
    }
}

QTEST_GUILESS_MAIN(NowPlayingHelperTest)
#include "tst_nowplayinghelper.moc"
