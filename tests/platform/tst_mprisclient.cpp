// The MPRIS layer against fake players on a private bus: what it reads from
// a player, and which player it takes for "now playing".
#include "fakeplayerprocess.h"
#include "mprisclient.h"
#include "privatebus.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <memory>

using namespace std::chrono_literals;

namespace
{

// Lets signals in flight reach the client, and a new song stand long enough
// to count, before it is asked.
std::optional<MprisNowPlaying> settledNowPlaying(MprisClient &client)
{
    // The client learns of arrivals and changes only while it dispatches, so without this wait the
    // first read could miss a signal already sent.
    client.dispatch(150ms);
    client.nowPlaying(); // a player that has just appeared is read first here
    // The extra 100 ms puts the last read clearly past the grace time, which counts from the read
    // above for a player first seen there.
    client.dispatch(MprisClient::noSongGrace + 100ms);
    return client.nowPlaying();
}

// Nothing playing gives a null QString, which compares equal to "", so the expected lists can
// write "" for it.
QString titleOf(const std::optional<MprisNowPlaying> &info)
{
    return info ? QString::fromStdString(info->title) : QString();
}

// The titles the client answers, asked every 20 ms for `duration`, each
// different one once and in order ("" for nothing); with `withArtist`, as
// "title / artist".
QStringList titlesSeen(MprisClient &client, std::chrono::milliseconds duration,
                       bool withArtist = false)
{
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count()) {
        const auto info = client.nowPlaying();
        QString title = titleOf(info);
        if (withArtist && info)
            title += " / " + QString::fromStdString(info->artist);
        // Only neighbours are compared, so a song that drops out for a moment shows as "Song", "",
        // "Song" and fails a test that expects "Song" alone. The isEmpty() check comes first
        // because last() needs an entry.
        if (seen.isEmpty() || seen.last() != title)
            seen << title;
        // This is both the pause between two questions and the time in which signals are taken in.
        // A state shorter than 20 ms can fall between two samples.
        client.dispatch(20ms);
    }
    return seen;
}

// Each call lets the full settling time pass, so calls in a row also show that an answer lasts.
// Nothing playing gives an empty name.
QString nowPlayingName(MprisClient &client)
{
    const auto info = settledNowPlaying(client);
    return info ? QString::fromStdString(info->busName) : QString();
}

// Seconds since the epoch with a resolution of one millisecond, the same scale as the time stamps
// the client gives, so the two can be subtracted.
double wallClock()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// Stops a process with SIGSTOP for as long as it lives, as a hung or
// debugged player is.
class Frozen
{
public:
    // SIGSTOP cannot be caught or ignored. The process keeps its bus connection and its name while
    // stopped, so the client still sees a player there but gets no reply from it.
    explicit Frozen(qint64 pid)
        : m_pid(pid)
    {
        ::kill(pid_t(m_pid), SIGSTOP);
    }
    // Continuing in the destructor also covers the early return that a failed QVERIFY makes, so no
    // player is left stopped behind a failed test.
    ~Frozen() { ::kill(pid_t(m_pid), SIGCONT); }

private:
    qint64 m_pid;
};

} // namespace

class MprisClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void information_data();
    void information();
    void positionAndTimestamp();
    void nothingPlays_data();
    void nothingPlays();
    void playingBeatsPaused_data();
    void playingBeatsPaused();
    void mostRecentlyChangedWins();
    void firstReadIsNoChange();
    void preferredPlayer();
    void unansweredPosition_data();
    void unansweredPosition();
    void events();
    void mirrorIsNoPlayer();
    void desktopEntryFollowed();
    void passingStates_data();
    void passingStates();
    void titleAndArtistToldApart();
    void seekedPositionStands();
    void unannouncedSeek();
    void processId();
    void applicationId_data();
    void applicationId();

private:
    // One bus serves the whole class and is up before the first slot runs. Players are therefore
    // locals of each test: one that stayed on would count as a rival in the next.
    PrivateBus m_bus;
};

// When initTestCase() fails, Qt Test runs none of the tests, so no player or client is started
// without the private bus.
void MprisClientTest::initTestCase()
{
    QVERIFY(m_bus.isValid());
}

void MprisClientTest::information_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<double>("duration"); // NaN: none
    QTest::addColumn<bool>("hasElapsed");
    QTest::addColumn<double>("rate");

    const QStringList song{"--title", "Song", "--album", "Record"};
    // MPRIS gives lengths in microseconds, so 215300000 becomes 215.3 seconds. The two artists are
    // joined with a comma, and the fixed id for spotify wins over the desktop entry
    // spotify-launcher.
    QTest::newRow("spotify, artist list, int64 length")
        << song + QStringList{"--name",          "spotify",
                              "--artist",        "A",
                              "--artist",        "B",
                              "--length",        "215300000",
                              "--desktop-entry", "spotify-launcher"}
        << "com.spotify.client"
        << "A, B" << 215.3 << true << 1.0;
    QTest::newRow("spotify with instance suffix")
        << song + QStringList{"--name", "spotify.instance4242", "--artist", "A"}
        << "com.spotify.client"
        << "A" << qQNaN() << true << 1.0;
    QTest::newRow("desktop entry")
        << song + QStringList{"--name", "vlc.instance77", "--desktop-entry", "vlc"} << "vlc"
        << "" << qQNaN() << true << 1.0;
    // With no desktop entry the id comes from the bus name, and the instance part is cut off:
    // chromium.instance9 gives chromium.
    QTest::newRow("bus name without desktop entry")
        << song + QStringList{"--name", "chromium.instance9", "--artist", "C"} << "chromium"
        << "C" << qQNaN() << true << 1.0;
    // Artist is a list of strings in the standard, but a single string is taken too, as is an
    // unsigned length. Without --name the player is called "fake", which is then the app id.
    QTest::newRow("plain artist string, uint64 length")
        << song + QStringList{"--artist-string", "Solo Artist",   "--length",
                              "2000000",         "--length-type", "uint64"}
        << "fake"
        << "Solo Artist" << 2.0 << true << 1.0;
    // A player without Position still has a song to report. Elapsed time and time stamp are then
    // both absent, rather than 0.
    QTest::newRow("no position, like a browser") << song + QStringList{"--no-position"} << "fake"
                                                 << "" << qQNaN() << false << 1.0;
    // A paused song reports rate 0 whatever Rate says: the player still announces 1.5 here.
    QTest::newRow("paused") << song + QStringList{"--status", "Paused", "--rate", "1.5"} << "fake"
                            << "" << qQNaN() << true << 0.0;
    QTest::newRow("faster rate") << song + QStringList{"--rate", "1.5"} << "fake"
                                 << "" << qQNaN() << true << 1.5;
    // A missing Rate counts as normal speed, not as standing still.
    QTest::newRow("no Rate property") << song + QStringList{"--no-rate"} << "fake"
                                      << "" << qQNaN() << true << 1.0;
    // A live stream's -1 goes on, so the history's rule for it applies.
    QTest::newRow("negative length") << song + QStringList{"--length", "-1000000"} << "fake"
                                     << "" << -1.0 << true << 1.0;
    // When the one call for all properties fails, the client must fall back to reading them
    // singly, and the result may not differ from the usual way.
    QTest::newRow("GetAll fails, properties one by one")
        << song + QStringList{"--broken-getall", "--artist", "D", "--length", "1000000"} << "fake"
        << "D" << 1.0 << true << 1.0;
}

void MprisClientTest::information()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, app);
    QFETCH(QString, artist);
    QFETCH(double, duration);
    QFETCH(bool, hasElapsed);
    QFETCH(double, rate);

    // The cover address is added to every row, so the check below for it is the same for all of
    // them.
    FakePlayerProcess player(arguments + QStringList{"--art-url", "file:///covers/a.jpg"});
    QVERIFY(player.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    // The player was on the bus before the client connected, so its song is answered at the first
    // read, with no waiting time.
    const auto info = client.nowPlaying();
    QVERIFY(info);
    QCOMPARE(QString::fromStdString(info->appId), app);
    QCOMPARE(QString::fromStdString(info->title), QStringLiteral("Song"));
    QCOMPARE(QString::fromStdString(info->artist), artist);
    QCOMPARE(QString::fromStdString(info->album), QStringLiteral("Record"));
    QCOMPARE(QString::fromStdString(info->artUrl), QStringLiteral("file:///covers/a.jpg"));
    // Whether there is a value is compared before the value itself, since reading an empty
    // optional is undefined.
    QCOMPARE(info->duration.has_value(), !qIsNaN(duration));
    if (!qIsNaN(duration))
        QCOMPARE(*info->duration, duration);
    QCOMPARE(info->elapsed.has_value(), hasElapsed);
    // Elapsed time and time stamp come as a pair: a position means nothing without the moment it
    // was true.
    QCOMPARE(info->timestamp.has_value(), hasElapsed);
    QCOMPARE(info->playbackRate, rate);
    // Rate 0 is expected only in the paused row, so the rate column also tells whether the song
    // plays.
    QCOMPARE(info->playing, rate != 0);
}

void MprisClientTest::positionAndTimestamp()
{
    // Paused, so that the position is exactly 42.5 however long the read takes.
    FakePlayerProcess player({"--title", "Song", "--status", "Paused", "--position", "42.5"});
    QVERIFY(player.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const auto info = client.nowPlaying();
    const double after = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    QVERIFY(info && info->elapsed && info->timestamp);
    QCOMPARE(*info->elapsed, 42.5);
    // The clock drops fractions of a millisecond, so a time stamp with a finer resolution could
    // lie just above "after". The 0.01 seconds on both sides absorb that.
    QVERIFY2(*info->timestamp >= before - 0.01 && *info->timestamp <= after + 0.01,
             "the time stamp is the moment Position was read");
}

void MprisClientTest::nothingPlays_data()
{
    QTest::addColumn<QStringList>("arguments"); // empty: no player at all
    QTest::newRow("no player") << QStringList();
    QTest::newRow("stopped") << QStringList{"--title", "Song", "--status", "Stopped"};
    // An artist alone is no song: without a title the player is passed over, and an empty title
    // counts as a missing one.
    QTest::newRow("no title") << QStringList{"--artist", "A"};
    QTest::newRow("empty title") << QStringList{"--title", "", "--artist", "A"};
}

void MprisClientTest::nothingPlays()
{
    QFETCH(QStringList, arguments);
    // The pointer stays null in the row without a player, so both cases share the checks below.
    std::unique_ptr<FakePlayerProcess> player;
    if (!arguments.isEmpty()) {
        player = std::make_unique<FakePlayerProcess>(arguments);
        QVERIFY(player->isReady());
    }
    MprisClient client;
    QVERIFY(client.connect());
    // A player with nothing to show is still listed. players() tells who is on the bus, and only
    // nowPlaying() looks at status and title.
    QCOMPARE(client.players().size(), arguments.isEmpty() ? 0u : 1u);
    QVERIFY(!client.nowPlaying());
}

void MprisClientTest::playingBeatsPaused_data()
{
    QTest::addColumn<bool>("playingFirst");
    QTest::newRow("playing started first") << true;
    QTest::newRow("paused started last") << false;
}

void MprisClientTest::playingBeatsPaused()
{
    QFETCH(bool, playingFirst);
    // The names go with the state, not with the order of starting: "one" plays and "two" is paused
    // in both rows. The expected names below are therefore the same for both, and the conditional
    // expressions only pick the process that holds the role.
    const QStringList playing{"--name", "one", "--title", "Playing"};
    const QStringList paused{"--name", "two", "--title", "Paused", "--status", "Paused"};
    MprisClient client;
    // Connected before either player starts, so the client sees both arrive and knows their order.
    QVERIFY(client.connect());
    FakePlayerProcess first(playingFirst ? playing : paused);
    FakePlayerProcess second(playingFirst ? paused : playing);
    QVERIFY(first.isReady() && second.isReady());
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.one"));

    // The paused one changes: still not above a playing player.
    QVERIFY((playingFirst ? second : first).command("set title Changed"));
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.one"));
    // The playing one pauses: both paused, and it changed last.
    QVERIFY((playingFirst ? first : second).command("status Paused"));
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.one"));
    // The other starts playing.
    QVERIFY((playingFirst ? second : first).command("status Playing"));
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.two"));
}

void MprisClientTest::mostRecentlyChangedWins()
{
    MprisClient client;
    QVERIFY(client.connect());
    // Players play unless told otherwise, so in this test they are equal in status and only the
    // latest change decides.
    FakePlayerProcess a({"--name", "a", "--title", "A"});
    QVERIFY(a.isReady());
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.a"));
    // A player appearing is a change.
    FakePlayerProcess b({"--name", "b", "--title", "B"});
    QVERIFY(b.isReady());
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.b"));
    // A new song on a.
    QVERIFY(a.command("set title A2"));
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.a"));
    // A seek on b.
    QVERIFY(b.command("seek 30"));
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.b"));
    // A PropertiesChanged that repeats the value it already had is no change.
    QVERIFY(a.command("set title A2"));
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.b"));
    // b leaves: a is what plays.
    b.quit();
    // The change order outlives the player that led it: a is chosen again without having changed
    // anew.
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.a"));
}

// Two players already on the bus change a few milliseconds apart, before the
// client has read either: the one whose change came last plays, whatever
// order their first full reads happen in.
void MprisClientTest::firstReadIsNoChange()
{
    FakePlayerProcess a({"--name", "a", "--title", "A"});
    FakePlayerProcess b({"--name", "b", "--title", "B"});
    QVERIFY(a.isReady() && b.isReady());
    // Both orders are tried, so a client that simply favours the player it reads first or last
    // fails one of the rounds.
    for (const bool aLast : {true, false}) {
        // A fresh client each round has read neither player when the changes come in. Its first
        // reads must not count as changes, or the order of reading would replace the order of the
        // signals.
        MprisClient client;
        QVERIFY(client.connect());
        FakePlayerProcess &first = aLast ? b : a;
        FakePlayerProcess &last = aLast ? a : b;
        // The titles differ in each round, so that each command is a real change: a goes from A to
        // A3 and then A2, b from B to B2 and then B3. Repeating a title would be no change and
        // would leave the order undecided.
        QVERIFY(first.command(aLast ? "set title B2" : "set title A2"));
        QVERIFY(last.command(aLast ? "set title A3" : "set title B3"));
        QCOMPARE(nowPlayingName(client), aLast ? QStringLiteral("org.mpris.MediaPlayer2.a")
                                               : QStringLiteral("org.mpris.MediaPlayer2.b"));
    }
}

// A new run that is told the player the last run chose keeps it among
// players that play alike, until another one changes.
void MprisClientTest::preferredPlayer()
{
    FakePlayerProcess a({"--name", "a", "--title", "A"});
    FakePlayerProcess b({"--name", "b", "--title", "B"});
    QVERIFY(a.isReady() && b.isReady());
    {
        // This client has no preference and settles on a. That makes b in the second part an
        // effect of preferPlayer(), not of the players' order on the bus.
        MprisClient client;
        QVERIFY(client.connect());
        QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.a"));
    }
    MprisClient client;
    QVERIFY(client.connect());
    client.preferPlayer("org.mpris.MediaPlayer2.b");
    client.preferPlayer("org.mpris.MediaPlayer2.gone"); // not on the bus: no effect
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.b"));
    // Asked again, since the preference has to last beyond the first answer.
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.b"));
    // A real change outranks the preference, so a takes over although b was preferred.
    QVERIFY(a.command("set title A2"));
    QCOMPARE(nowPlayingName(client), QStringLiteral("org.mpris.MediaPlayer2.a"));
}

void MprisClientTest::unansweredPosition_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("beforeFreezing"); // a command, or empty
    QTest::addColumn<QString>("expected");       // "moves", "stays", "none", "nothing"

    // With 300 seconds of length and a start at 10, the song cannot reach its end while the test
    // waits.
    const QStringList song{"--title", "Song", "--position", "10", "--length", "300000000"};
    QTest::newRow("playing: carried on by the clock") << song << ""
                                                      << "moves";
    QTest::newRow("paused: where it stopped") << song + QStringList{"--status", "Paused"} << ""
                                              << "stays";
    // The pause is known from the signal although Position can no longer be read. The client has
    // to work out from its earlier read where the song stopped.
    QTest::newRow("paused by a signal after the read") << song << "status Paused"
                                                       << "stays";
    // The old position belongs to the old song and the new one cannot be asked for, so no song at
    // all is answered rather than a wrong place.
    QTest::newRow("a new song since the read") << song << "set title Other"
                                               << "nothing";
    // The client knows from its first read that this player has no Position, so silence later
    // changes nothing: the song stays, without a time.
    QTest::newRow("a player without Position")
        << QStringList{"--title", "Song", "--no-position"} << ""
        << "none";
}

// A player that does not answer in time (stopped, busy) is no player without
// a Position: its song is not reported at 0:00.
void MprisClientTest::unansweredPosition()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, beforeFreezing);
    QFETCH(QString, expected);
    FakePlayerProcess player(arguments);
    QVERIFY(player.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    // This read gives the client the position it must later carry on from. Freezing the player
    // before it would leave nothing to calculate with.
    const auto read = client.nowPlaying(2000ms);
    QVERIFY(read);
    if (!beforeFreezing.isEmpty()) {
        // The command has to be carried out before the freeze, because a stopped process sends no
        // signals. The dispatch then lets the client hear of the change.
        QVERIFY(player.command(beforeFreezing));
        client.dispatch(150ms);
    }
    const double stoppedAt = wallClock();
    // Declared after the player and so destroyed before it: the process is running again by the
    // time the player object is taken down.
    Frozen frozen(player.processId());
    // The wait has to be longer than the 1.1 seconds demanded below, so that a position which
    // stood still can be told from one that moved.
    QTest::qWait(1200);
    const auto info = client.nowPlaying(300ms);
    const double now = wallClock();
    if (expected == QLatin1String("nothing")) {
        QVERIFY(!info);
        return;
    }
    QVERIFY(info);
    QCOMPARE(QString::fromStdString(info->title), QStringLiteral("Song"));
    if (expected == QLatin1String("none")) {
        QVERIFY(!info->elapsed && !info->timestamp);
        return;
    }
    QVERIFY(info->elapsed && info->timestamp);
    QVERIFY(*info->timestamp <= now + 0.01);
    // Both places are worked out from position, time stamp and rate, so the moment the client
    // chose for its stamp does not matter. Example: read at 10.0, frozen 0.2 seconds later, gives
    // readAt 10.2. After the 1.2 seconds of waiting a playing song is at 11.4 or more, above the
    // limit of 11.3.
    const double at = *info->elapsed + (now - *info->timestamp) * info->playbackRate;
    const double readAt = *read->elapsed + (stoppedAt - *read->timestamp) * read->playbackRate;
    if (expected == QLatin1String("moves")) {
        QCOMPARE(info->playbackRate, 1.0);
        QVERIFY2(at >= readAt + 1.1 && at < readAt + 10, qPrintable(QString::number(at)));
    } else {
        QCOMPARE(info->playbackRate, 0.0);
        // For the pause by signal, readAt still counts the 150 ms of dispatching that came after
        // the pause, so the two differ by a little more than that. Half a second allows for it and
        // is still far below the 1.2 seconds waited.
        QVERIFY2(qAbs(at - readAt) < 0.5, qPrintable(QString::number(at)));
    }
}

void MprisClientTest::events()
{
    MprisClient client;
    QVERIFY(client.connect());
    // takeEvents() hands over the flags gathered since the last call and clears them. Each
    // comparison below is for the full value, so a flag too many fails as well as a missing one.
    QCOMPARE(client.takeEvents(), 0u);
    auto player = std::make_unique<FakePlayerProcess>(QStringList{"--title", "T"});
    QVERIFY(player->isReady());
    client.dispatch(150ms);
    QCOMPARE(client.takeEvents(), unsigned(MprisClient::PlayerAppeared));
    QCOMPARE(client.players(), std::vector<std::string>{"org.mpris.MediaPlayer2.fake"});

    QVERIFY(player->command("status Paused"));
    client.dispatch(150ms);
    QCOMPARE(client.takeEvents(), unsigned(MprisClient::PropertiesChanged));
    QVERIFY(player->command("status Paused")); // the same value again
    client.dispatch(150ms);
    // A repeated value is kept apart from a change: it raises Touched alone, which tells that the
    // player spoke without saying anything new.
    QCOMPARE(client.takeEvents(), unsigned(MprisClient::Touched));
    QVERIFY(player->command("seek 12"));
    client.dispatch(150ms);
    QCOMPARE(client.takeEvents(), unsigned(MprisClient::Seeked));

    // Destroying the object ends the process, and with it goes the name on the bus.
    player.reset();
    client.dispatch(150ms);
    QCOMPARE(client.takeEvents(), unsigned(MprisClient::PlayerVanished));
    QVERIFY(client.players().empty());
}

// playerctld shows the active player again as org.mpris.MediaPlayer2.playerctld,
// newer than the player itself and under the player's DesktopEntry.
void MprisClientTest::mirrorIsNoPlayer()
{
    FakePlayerProcess spotify(
        {"--name", "spotify", "--title", "Song", "--desktop-entry", "spotify"});
    QVERIFY(spotify.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    // Started after the client has connected, so by the rule of the latest change the mirror would
    // win if it were counted.
    FakePlayerProcess mirror(
        {"--name", "playerctld", "--title", "Song", "--desktop-entry", "spotify"});
    QVERIFY(mirror.isReady());
    const auto info = settledNowPlaying(client);
    QVERIFY(info);
    QCOMPARE(info->busName, std::string("org.mpris.MediaPlayer2.spotify"));
    QCOMPARE(info->appId, std::string("com.spotify.client"));
    // The mirror is left out of the list itself, not merely passed over when choosing.
    QCOMPARE(client.players(), std::vector<std::string>{"org.mpris.MediaPlayer2.spotify"});
    // Alone it is not a player either.
    spotify.quit();
    QVERIFY(!settledNowPlaying(client));
}

void MprisClientTest::desktopEntryFollowed()
{
    // The bus name "proxy" matches neither entry, so the ids expected below can only come from
    // DesktopEntry.
    FakePlayerProcess player({"--name", "proxy", "--title", "Song", "--desktop-entry", "vlc"});
    QVERIFY(player.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    QCOMPARE(client.nowPlaying()->appId, std::string("vlc"));
    QVERIFY(player.command("desktop-entry mpv"));
    client.dispatch(150ms);
    // Only this one flag is tested, so others raised at the same time do not matter.
    QVERIFY(client.takeEvents() & MprisClient::PropertiesChanged);
    QCOMPARE(client.nowPlaying()->appId, std::string("mpv"));
}

void MprisClientTest::passingStates_data()
{
    QTest::addColumn<QStringList>("arguments"); // empty: the player is there from the start
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("expected"); // the titles answered, in order

    const QStringList next{"after 60 meta {\"title\": \"Next\", \"artist\": [\"X\"]}"};
    // The player shows the file name for its first 80 ms. The client may answer nothing in that
    // time, but not the file name.
    QTest::newRow("file name first when the player appears")
        << QStringList{"--title",       "Dune Letters",        "--artist",    "X",
                       "--first-title", "04 Dune Letters.m4a", "--first-for", "80"}
        << QStringList{} << QStringList{"", "Dune Letters"};
    QTest::newRow("file name first on a track change")
        << QStringList{}
        << QStringList{"meta {\"title\": \"05 Next.m4a\", \"artist\": null}",
                       "after 80 meta {\"title\": \"Next\", \"artist\": [\"X\"]}"}
        << QStringList{"Song", "Next"};
    // Unknown is not one of the three statuses MPRIS defines. For 100 ms the client has to keep
    // answering the song it had.
    QTest::newRow("Unknown during a seek")
        << QStringList{} << QStringList{"status Unknown", "after 100 status Playing"}
        << QStringList{"Song"};
    // Status and title both vanish, and the new title arrives while the player is still stopped.
    // Neither step may show as an empty answer between the songs.
    QTest::newRow("stopped and empty between tracks")
        << QStringList{}
        << QStringList{"status Stopped", "meta {\"title\": null, \"artist\": null}", next.first(),
                       "after 120 status Playing"}
        << QStringList{"Song", "Next"};
    QTest::newRow("metadata cleared for 40 ms")
        << QStringList{}
        << QStringList{"meta {\"title\": null, \"artist\": null}",
                       "after 40 meta {\"title\": \"Next\", \"artist\": [\"X\"]}"}
        << QStringList{"Song", "Next"};
    // The counterpart to the rows above: a stop that lasts has to come through in the end, so the
    // client may delay it but not swallow it.
    QTest::newRow("a real stop") << QStringList{} << QStringList{"status Stopped"}
                                 << QStringList{"Song", ""};
    // A file name that no tags ever replace is the real title, so holding back such names has to
    // end too.
    QTest::newRow("a file without tags")
        << QStringList{} << QStringList{"meta {\"title\": \"06 Untagged.ogg\"}"}
        << QStringList{"Song", "06 Untagged.ogg"};
}

// States that a player replaces within a moment are never answered: a file
// name before the tags, "nothing" between two tracks or during a seek.
void MprisClientTest::passingStates()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, expected);
    std::unique_ptr<FakePlayerProcess> player;
    // Rows without arguments start from a player already known to the client. The others connect
    // to an empty bus first, so that the player's arrival is part of what is tested.
    if (arguments.isEmpty()) {
        player = std::make_unique<FakePlayerProcess>(
            QStringList{"--title", "Song", "--artist", "A", "--position", "10"});
        QVERIFY(player->isReady());
    }
    MprisClient client;
    QVERIFY(client.connect());
    if (player) {
        // This read makes "Song" the state the client knows, and the passing states are judged
        // against it.
        QCOMPARE(titleOf(client.nowPlaying()), QStringLiteral("Song"));
    } else {
        QVERIFY(!client.nowPlaying());
        player = std::make_unique<FakePlayerProcess>(arguments);
        QVERIFY(player->isReady());
    }
    // All steps go out as one command, so the player keeps the delays itself and they do not
    // depend on how fast this process sends.
    QVERIFY(player->command("seq " + commands.join(" ;; ")));
    // The time has to be longer than any grace the client allows, or the lasting stop would not
    // yet show as its final empty title.
    QStringList seen = titlesSeen(client, 1200ms);
    if (!expected.isEmpty() && expected.first() == "" && seen.first() != "")
        seen.prepend(QString()); // the first read may already see it
    QCOMPARE(seen, expected);
}

// A player that tells a new title and its artist in two signals, a moment
// apart: the new title never shows with the old artist.
void MprisClientTest::titleAndArtistToldApart()
{
    FakePlayerProcess player({"--title", "Song", "--artist", "A", "--position", "10"});
    QVERIFY(player.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    QCOMPARE(titleOf(client.nowPlaying()), QStringLiteral("Song"));
    // The second signal follows 10 ms after the first, and only the first read in between could
    // pair "Next" with "A". The list must go straight from one pair to the other.
    QVERIFY(player.command(
        "seq meta {\"title\": \"Next\"} ;; after 10 meta {\"artist\": [\"X\"]}"));
    // The parentheses around the list keep the macro from taking its comma as the end of an
    // argument.
    QCOMPARE(titlesSeen(client, 600ms, true), (QStringList{"Song / A", "Next / X"}));
}

// Some players answer Position with the place from before a seek for a
// while after their Seeked: the signal's position is the one that counts.
void MprisClientTest::seekedPositionStands()
{
    // For 500 ms after the seek, Position still answers with a place near 10. A client that
    // believed it would jump back by 90 seconds.
    FakePlayerProcess player({"--title", "Song", "--position", "10", "--length", "300000000",
                              "--stale-after-seek", "500"});
    QVERIFY(player.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    QVERIFY(client.nowPlaying());
    QVERIFY(player.command("seek 100"));
    // Seeked has to arrive before the first check, as nothing else tells the client of the jump.
    client.dispatch(50ms);
    QElapsedTimer clock;
    clock.start();
    // One second covers the 500 ms of wrong answers and as much again after them, so the change
    // back to reading Position is checked too.
    while (clock.elapsed() < 1000) {
        const auto info = client.nowPlaying();
        QVERIFY(info && info->elapsed && info->timestamp);
        const double at = *info->elapsed + (wallClock() - *info->timestamp) * info->playbackRate;
        // The song starts at 100 and plays for about a second, so it ends near 101. The limits
        // leave some slack but are far from the old place near 10.
        QVERIFY2(at >= 99.5 && at < 103, qPrintable(QString::number(at)));
        client.dispatch(50ms);
    }
}

// A player that tells of a seek only by repeating a property: the jump of
// Position read then counts as a seek.
void MprisClientTest::unannouncedSeek()
{
    FakePlayerProcess player({"--title", "Song", "--position", "10", "--length", "300000000"});
    QVERIFY(player.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    QVERIFY(client.nowPlaying());
    // Clears the flags raised so far, so that the exact comparisons below see only what the seek
    // causes.
    client.takeEvents();
    QVERIFY(player.command("seek-quiet 100"));
    client.dispatch(150ms);
    // Until Position is read the client knows only that the player spoke, so there is no Seeked
    // yet.
    QCOMPARE(client.takeEvents(), unsigned(MprisClient::Touched));
    // The read itself finds the jump: the clock puts the song a little past 10, Position says 100.
    // Seeked is raised by this call, not by a signal.
    const auto info = client.nowPlaying();
    QVERIFY(info && info->elapsed);
    QVERIFY(qAbs(*info->elapsed - 100) < 1);
    QCOMPARE(client.takeEvents(), unsigned(MprisClient::Seeked));
    // Playing on as the clock says is no jump.
    client.dispatch(500ms);
    // The song has moved on by about half a second, and so has the client's own reckoning; the two
    // agree and no flag may appear.
    client.nowPlaying();
    QCOMPARE(client.takeEvents(), 0u);
}

void MprisClientTest::processId()
{
    FakePlayerProcess player({"--name", "spotify", "--title", "T"});
    QVERIFY(player.isReady());
    MprisClient client;
    QVERIFY(client.connect());
    const auto info = client.nowPlaying();
    QVERIFY(info);
    const auto pid = client.processId(info->busName);
    QVERIFY(pid);
    // The fake player owns its bus name from its own process, so the id given by the bus must be
    // that of the process started here.
    QCOMPARE(qint64(*pid), player.processId());
    // A name that nobody owns gives an empty result, not a process id of 0.
    QVERIFY(!client.processId("org.mpris.MediaPlayer2.nobody"));
}

void MprisClientTest::applicationId_data()
{
    QTest::addColumn<QString>("busName");
    QTest::addColumn<QString>("desktopEntry");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spotify") << "org.mpris.MediaPlayer2.spotify"
                             << ""
                             << "com.spotify.client";
    QTest::newRow("spotify beats its desktop entry") << "org.mpris.MediaPlayer2.spotify"
                                                     << "spotify"
                                                     << "com.spotify.client";
    QTest::newRow("spotify instance") << "org.mpris.MediaPlayer2.spotify.instance123"
                                      << ""
                                      << "com.spotify.client";
    // The fixed id is for the name spotify itself, with or without an instance part. A longer name
    // that merely begins with it is a different player.
    QTest::newRow("not quite spotify") << "org.mpris.MediaPlayer2.spotifyd"
                                       << ""
                                       << "spotifyd";
    QTest::newRow("desktop entry") << "org.mpris.MediaPlayer2.mpv"
                                   << "mpv"
                                   << "mpv";
    // The desktop entry is passed on unchanged, including its capitals and dots.
    QTest::newRow("reverse-DNS desktop entry") << "org.mpris.MediaPlayer2.Lollypop"
                                               << "org.gnome.Lollypop"
                                               << "org.gnome.Lollypop";
    // The whole last part goes, whatever follows "instance": firefox.instance_1_84 gives firefox.
    QTest::newRow("instance without entry") << "org.mpris.MediaPlayer2.firefox.instance_1_84"
                                            << ""
                                            << "firefox";
}

void MprisClientTest::applicationId()
{
    QFETCH(QString, busName);
    QFETCH(QString, desktopEntry);
    QFETCH(QString, expected);
    // Called without a client object, so these rows need neither a player nor a connection.
    QCOMPARE(QString::fromStdString(
                 MprisClient::applicationId(busName.toStdString(), desktopEntry.toStdString())),
             expected);
}

QTEST_GUILESS_MAIN(MprisClientTest)
#include "tst_mprisclient.moc"
