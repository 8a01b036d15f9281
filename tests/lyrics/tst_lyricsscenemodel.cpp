#include "clock.h"
#include "datafile.h"
#include "lyricsscenemodel.h"
#include "lyricstext.h"
#include "songlyricsstore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>
#include <memory>

namespace
{

// Both the test clock and the reports use this moment, so no time has passed since a report and
// the position equals its elapsed time.
constexpr double t0 = 1'700'000'000;

// Stands in for the lyrics service: answers at once for songs it "has cached",
// keeps the others' completions until the test delivers them.
struct FakeLyrics {
    QHash<QString, LyricsResult> cache; // "artist::title"
    QHash<QString, LyricsSceneModel::LyricsCompletion> pending;
    QStringList asked;

    // The returned function holds a pointer to this object, so the tests declare the FakeLyrics
    // before the model that calls it.
    LyricsSceneModel::LyricsFetcher fetcher()
    {
        return [this](const QString &artist, const QString &title, double,
                      LyricsSceneModel::LyricsCompletion done) {
            const QString key = artist + "::" + title;
            asked << key;
            // A cached answer calls done before the fetcher has returned, so the model has to cope
            // with a completion in the middle of its own update.
            if (cache.contains(key))
                done(cache.value(key));
            else
                pending.insert(key, std::move(done));
        };
    }
    void deliver(const QString &key, const LyricsResult &result)
    {
        // Taking the completion out means each lookup can be answered once. For a key nobody asked
        // for, the result is empty and the check fails.
        auto done = pending.take(key);
        QVERIFY(done);
        done(result);
    }
};

// By default the song is paused (rate 0), so its position stands still at elapsed. The length of
// 200 s caps the position.
NowPlayingInfo song(const QString &title, double elapsed = 0, const QImage &cover = {},
                    double rate = 0)
{
    NowPlayingInfo info;
    info.title = title;
    info.artist = QStringLiteral("Artist");
    info.album = QStringLiteral("Album");
    info.artwork = cover;
    info.duration = 200;
    info.elapsedTime = elapsed;
    info.timestamp = t0;
    info.playbackRate = rate;
    return info;
}

// Each call makes a new image with its own cache key, even for equal pixels. The default 2:1 shape
// shows whether scaling keeps the proportions.
QImage cover(QColor colour = Qt::darkCyan, QSize size = {600, 300})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The 11 s gap after 9 gets the marker, the 6 s gap after 3 doesn't, so the model shows lines at
// 3, 9, 15 and 20 and "c" moves to index 3.
const LyricLines threeLines = {{3, "a"}, {9, "b"}, {20, "c"}}; // gets a marker at 15

// Every published signal of the model, counted.
struct Spies {
    // Counting starts here, so tests create this after the updates whose signals shouldn't count.
    explicit Spies(LyricsSceneModel *m)
        : nowPlaying(m, &LyricsSceneModel::nowPlayingChanged)
        , glow(m, &LyricsSceneModel::glowChanged)
        , backdrop(m, &LyricsSceneModel::backdropChanged)
        , lyrics(m, &LyricsSceneModel::lyricsResultChanged)
        , index(m, &LyricsSceneModel::currentLineIndexChanged)
        , seconds(m, &LyricsSceneModel::elapsedSecondsChanged)
        , heights(m, &LyricsSceneModel::lineHeightsChanged)
    {
    }
    int total() const
    {
        return nowPlaying.count() + glow.count() + backdrop.count() + lyrics.count() +
               index.count() + seconds.count() + heights.count();
    }
    QSignalSpy nowPlaying, glow, backdrop, lyrics, index, seconds, heights;
};

} // namespace

class TestLyricsSceneModel : public QObject
{
    Q_OBJECT

    // The models' clock: reads m_now, which each test starts at t0.
    double m_now = t0;
    WallClock clock()
    {
        return [this] { return m_now; };
    }

private slots:
    void init() { m_now = t0; }

    void sameSongOtherElapsed();
    void coverArrivesLater();
    void coverImagesMadeOnWorker();
    void songsABA();
    void nothingWhileNothingShown();
    void playbackStops();
    void lateLyricsDropped();
    void completionAfterModelIsGone();
    void searchingWhileALookupRuns();
    void syncedLyricsGetMarkers();
    void lineIndex_data();
    void lineIndex();
    void offsetsMoveTheLines_data();
    void offsetsMoveTheLines();
    void songOffsetIsKeptPerSong();
    void wordStampsLeaveTheShownText();
    void noLyricsChosenWinsOverTheLookup();
    void chosenUploadWinsOverTheLookup();
    void elapsedSeconds_data();
    void elapsedSeconds();
    void ticksPublishOnlyChanges();
    void plainLyricsHaveNoLine();
    void absurdPositionsMoveNothing_data();
    void absurdPositionsMoveNothing();
    void clockRuns();
    void lineSearchOverALongSong();
    void lineHeightsAreWritable();
};

void TestLyricsSceneModel::sameSongOtherElapsed()
{
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A", 10));
    Spies spies(&model);
    model.update(song("A", 50));
    QCOMPARE(model.playback()->elapsedTime, 50.0);
    QCOMPARE(model.nowPlaying()->elapsedTime, 10.0);
    QCOMPARE(spies.total(), 0);
    QCOMPARE(lyrics.asked, QStringList{"Artist::A"});
    QCOMPARE(model.position(), 50.0);
}

void TestLyricsSceneModel::coverArrivesLater()
{
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A"));
    QVERIFY(model.glow().isNull());
    QVERIFY(model.backdrop().isNull());

    Spies spies(&model);
    const QImage art = cover();
    model.update(song("A", 1, art));
    QCOMPARE(spies.nowPlaying.count(), 1);
    QTRY_COMPARE(spies.backdrop.count(), 1);
    QTRY_COMPARE(spies.glow.count(), 1);
    QCOMPARE(model.backdrop().size(), QSize(240, 120));
    QCOMPARE(model.glow().size(), QSize(320, 160));
    QCOMPARE(model.artwork().cacheKey(), art.cacheKey());

    // The same image object again (a copy shares it): nothing.
    const QImage copy = art;
    model.update(song("A", 2, copy));
    QTest::qWait(50);
    QCOMPARE(spies.total(), 3);

    // No cover in a later report of the same song: the cover stays.
    model.update(song("A", 3));
    QTest::qWait(50);
    QCOMPARE(spies.total(), 3);
    QVERIFY(!model.artwork().isNull());

    // A new image object with the same pixels counts as a new cover.
    const qint64 oldGlow = model.glow().cacheKey();
    model.update(song("A", 4, cover()));
    QCOMPARE(spies.nowPlaying.count(), 2);
    QTRY_COMPARE(spies.glow.count(), 2);
    QVERIFY(model.glow().cacheKey() != oldGlow);
    QCOMPARE(lyrics.asked.size(), 1);
}

// The backdrop and glow of a large cover are made off the main thread: the
// report returns at once, the images follow. A result for a cover that has
// been replaced in the meantime is dropped.
void TestLyricsSceneModel::coverImagesMadeOnWorker()
{
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher(), clock());
    Spies spies(&model);
    QThread *madeOn = nullptr;
    connect(&model, &LyricsSceneModel::glowChanged, &model,
            [&madeOn] { madeOn = QThread::currentThread(); });

    model.update(song("A", 0, cover(Qt::red, {3000, 3000})));
    QCOMPARE(spies.nowPlaying.count(), 1);
    QCOMPARE(spies.glow.count(), 0);
    QCOMPARE(spies.backdrop.count(), 0);
    model.update(song("B", 0, cover(Qt::blue, {2000, 1000})));
    QTRY_COMPARE(spies.glow.count(), 1);
    QTRY_COMPARE(spies.backdrop.count(), 1);
    QCOMPARE(madeOn, model.thread()); // published on the main thread
    QCOMPARE(model.backdrop().size(), QSize(240, 120));
    const QColor centre = model.backdrop().pixelColor(120, 60);
    QVERIFY2(centre.blue() > 200 && centre.red() < 50, qPrintable(centre.name()));
    QTest::qWait(200); // the red cover's images never come
    QCOMPARE(spies.glow.count(), 1);
    QCOMPARE(spies.backdrop.count(), 1);

    // Nothing playing: the images go at once, and a late result for the
    // cover before does not bring them back.
    model.update(song("C", 0, cover(Qt::green, {2000, 2000})));
    model.update(std::nullopt);
    QVERIFY(model.glow().isNull());
    QVERIFY(model.backdrop().isNull());
    QTest::qWait(200);
    QVERIFY(model.glow().isNull());
}

void TestLyricsSceneModel::songsABA()
{
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::plain("words of A"));
    lyrics.cache.insert("Artist::B", LyricsResult::synced({{1, "b"}}));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    Spies spies(&model);

    model.update(song("A"));
    QCOMPARE(model.lyricsResult(), LyricsResult::plain("words of A")); // before update returned
    model.setLineHeight(0, 40);
    model.update(song("B"));
    QVERIFY(model.lyricsResult().isSynced());
    QVERIFY(model.lineHeights().isEmpty());
    model.setLineHeight(0, 30);
    model.update(song("A"));
    QCOMPARE(model.lyricsResult(), LyricsResult::plain("words of A"));
    QVERIFY(model.lineHeights().isEmpty());

    QCOMPARE(lyrics.asked, (QStringList{"Artist::A", "Artist::B", "Artist::A"}));
    QCOMPARE(spies.nowPlaying.count(), 3);
    QCOMPARE(spies.heights.count(), 4); // two writes, two clears
    QCOMPARE(model.lastTrackKey(), QString("Artist::A"));
}

void TestLyricsSceneModel::nothingWhileNothingShown()
{
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher(), clock());
    Spies spies(&model);
    model.update(std::nullopt);
    model.tick();
    QCOMPARE(spies.total(), 0);
    QVERIFY(!model.playback());
    QCOMPARE(model.position(), 0.0);
    QVERIFY(lyrics.asked.isEmpty());
}

void TestLyricsSceneModel::playbackStops()
{
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::synced(threeLines));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A", 10, cover()));
    QTRY_VERIFY(!model.glow().isNull() && !model.backdrop().isNull());
    model.tick();
    model.setLineHeight(1, 22.5);
    QCOMPARE(model.currentLineIndex(), 1);
    QCOMPARE(model.currentLineText(), "b");

    Spies spies(&model);
    model.update(std::nullopt);
    QVERIFY(!model.nowPlaying());
    QCOMPARE(model.currentLineText(), "");
    QCOMPARE(model.shownSong().title, "");
    QVERIFY(!model.lastTrackKey());
    QVERIFY(model.glow().isNull());
    QVERIFY(model.backdrop().isNull());
    QVERIFY(model.lyricsResult().isNone());
    QCOMPARE(model.currentLineIndexOrNone(), -1);
    QVERIFY(model.lineHeights().isEmpty());
    QCOMPARE(model.elapsedSeconds(), 10); // left for the next song's first tick
    for (QSignalSpy *spy : {&spies.nowPlaying, &spies.glow, &spies.backdrop, &spies.lyrics,
                            &spies.index, &spies.heights})
        QCOMPARE(spy->count(), 1);

    // The same song starting again is a new song: looked up again.
    model.update(song("A", 0, cover()));
    QCOMPARE(lyrics.asked.size(), 2);
}

void TestLyricsSceneModel::lateLyricsDropped()
{
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A"));
    model.update(song("B"));
    Spies spies(&model);
    lyrics.deliver("Artist::A", LyricsResult::plain("late words of A"));
    QVERIFY(model.lyricsResult().isNone());
    QCOMPARE(spies.lyrics.count(), 0);
    lyrics.deliver("Artist::B", LyricsResult::plain("words of B"));
    QCOMPARE(model.lyricsResult().text, "words of B");

    // Stopped before the answer came: dropped as well.
    model.update(song("C"));
    model.update(std::nullopt);
    lyrics.deliver("Artist::C", LyricsResult::plain("words of C"));
    QVERIFY(model.lyricsResult().isNone());

    // Back to a song whose earlier answer was dropped: asked again, and taken.
    model.update(song("A"));
    lyrics.deliver("Artist::A", LyricsResult::plain("words of A"));
    QCOMPARE(model.lyricsResult().text, "words of A");
}

// "No lyrics found" must wait for the answer: the model says when one is
// still to come, and a cache hit never flickers through searching.
void TestLyricsSceneModel::searchingWhileALookupRuns()
{
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::Cached", LyricsResult::plain("words"));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    QSignalSpy searching(&model, &LyricsSceneModel::searchingChanged);

    model.update(song("Cached"));
    QVERIFY(!model.isSearching());
    QCOMPARE(searching.count(), 0);

    model.update(song("A"));
    QVERIFY(model.isSearching());
    model.update(song("A", 5)); // the same song again: still the one lookup
    QVERIFY(model.isSearching());
    model.update(song("B")); // moved on before A answered
    QVERIFY(model.isSearching());
    lyrics.deliver("Artist::A", LyricsResult::plain("late words of A"));
    QVERIFY(model.isSearching()); // A's answer says nothing about B
    lyrics.deliver("Artist::B", LyricsResult::none());
    QVERIFY(!model.isSearching());
    QVERIFY(model.lyricsResult().isNone());

    model.update(song("C"));
    QVERIFY(model.isSearching());
    model.update(std::nullopt);
    QVERIFY(!model.isSearching());
    searching.clear();
    lyrics.deliver("Artist::C", LyricsResult::plain("words of C"));
    QCOMPARE(searching.count(), 0);

    // A cache hit right after a lookup that was still running.
    model.update(song("D"));
    QVERIFY(model.isSearching());
    model.update(song("Cached"));
    QVERIFY(!model.isSearching());
}

void TestLyricsSceneModel::completionAfterModelIsGone()
{
    FakeLyrics lyrics;
    auto model = std::make_unique<LyricsSceneModel>(lyrics.fetcher(), clock());
    model->update(song("A"));
    model.reset();
    lyrics.deliver("Artist::A", LyricsResult::plain("words"));
}

void TestLyricsSceneModel::syncedLyricsGetMarkers()
{
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A"));
    lyrics.deliver("Artist::A", LyricsResult::synced(threeLines));
    QCOMPARE(model.lyricsResult().lines, LyricsText::addingInstrumentalMarkers(threeLines));
    QCOMPARE(model.lyricsResult().lines.size(), 4);
    QCOMPARE(model.lyricsResult().lines[2], (LyricLine{15, LyricsText::instrumentalMarker}));
}

void TestLyricsSceneModel::lineIndex_data()
{
    // Lines at 3, 9, 15 (marker), 20.
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("before the first line") << 2.999 << -1 << "";
    QTest::newRow("at 0") << 0.0 << -1 << "";
    QTest::newRow("exactly the first stamp") << 3.0 << 0 << "a";
    QTest::newRow("just before the second") << 8.999 << 0 << "a";
    QTest::newRow("the marker line is current") << 15.0 << 2
                                                << QString(LyricsText::instrumentalMarker);
    QTest::newRow("just before the last") << 19.99 << 2 << QString(LyricsText::instrumentalMarker);
    QTest::newRow("the last line") << 20.0 << 3 << "c";
    QTest::newRow("long after") << 199.0 << 3 << "c";
}

void TestLyricsSceneModel::lineIndex()
{
    QFETCH(double, position);
    QFETCH(int, index);
    QFETCH(QString, text);
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::synced(threeLines));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A", position));
    model.tick();
    QCOMPARE(model.currentLineIndexOrNone(), index);
    QCOMPARE(model.currentLineIndex().has_value(), index >= 0);
    QCOMPARE(model.currentLineText(), text);
}

void TestLyricsSceneModel::offsetsMoveTheLines_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("global");
    QTest::addColumn<double>("songOffset");
    QTest::addColumn<double>("tag");
    QTest::addColumn<int>("index");

    // Lines at 3, 9, 15 (marker), 20; positive offsets bring them earlier.
    QTest::newRow("no offsets") << 8.9 << 0.0 << 0.0 << 0.0 << 0;
    QTest::newRow("global earlier") << 8.9 << 0.1 << 0.0 << 0.0 << 1;
    QTest::newRow("song earlier") << 8.9 << 0.0 << 0.2 << 0.0 << 1;
    QTest::newRow("song later") << 9.05 << 0.0 << -0.1 << 0.0 << 0;
    QTest::newRow("tag earlier") << 8.5 << 0.0 << 0.0 << 0.5 << 1;
    QTest::newRow("tag later") << 9.4 << 0.0 << 0.0 << -0.5 << 0;
    QTest::newRow("all three add up") << 9.3 << 0.2 << -0.3 << -0.3 << 0;
    QTest::newRow("they cancel out") << 9.0 << 0.5 << -0.7 << 0.2 << 1;
    QTest::newRow("later than the first line") << 3.0 << -0.1 << 0.0 << 0.0 << -1;
    QTest::newRow("past the last line") << 19.6 << 0.0 << 0.4 << 0.0 << 3;
}

void TestLyricsSceneModel::offsetsMoveTheLines()
{
    QFETCH(double, position);
    QFETCH(double, global);
    QFETCH(double, songOffset);
    QFETCH(double, tag);
    QFETCH(int, index);
    QTemporaryDir dir;
    SongLyricsStore store(dir.path());
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::synced(threeLines, tag));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.setSongStore(&store);
    model.setGlobalOffset(global);
    model.update(song("A", position));
    model.setSongOffset(songOffset);
    model.tick();
    QCOMPARE(model.currentLineIndexOrNone(), index);
    QCOMPARE(model.lyricsOffset(), global + songOffset + tag);
    QCOMPARE(model.lyricsPosition(), position + global + songOffset + tag);
    QCOMPARE(model.position(), position); // the song's clock itself stays
}

// The listener's offset belongs to one song, moves the lines at once, and
// is there again after a restart.
void TestLyricsSceneModel::songOffsetIsKeptPerSong()
{
    QTemporaryDir dir;
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::synced(threeLines));
    lyrics.cache.insert("Artist::B", LyricsResult::synced(threeLines));
    {
        SongLyricsStore store(dir.path());
        LyricsSceneModel model(lyrics.fetcher(), clock());
        model.setSongStore(&store);
        model.setSongOffset(0.5); // nothing on display: nothing to move
        QCOMPARE(model.songOffset(), 0.0);

        model.update(song("A", 8.8));
        model.tick();
        QCOMPARE(model.currentLineIndexOrNone(), 0);
        QSignalSpy index(&model, &LyricsSceneModel::currentLineIndexChanged);
        QSignalSpy offset(&model, &LyricsSceneModel::lyricsOffsetChanged);
        model.shiftSongOffset(0.1);
        model.shiftSongOffset(0.1); // steps of a tenth add up exactly
        QCOMPARE(model.songOffset(), 0.2);
        QCOMPARE(offset.count(), 2);
        QCOMPARE(index.count(), 1); // before any tick
        QCOMPARE(model.currentLineIndexOrNone(), 1);

        model.update(song("B", 8.8));
        QCOMPARE(model.songOffset(), 0.0);
        model.update(song("A", 8.8));
        QCOMPARE(model.songOffset(), 0.2);
        model.setSongOffset(1e9); // held within bounds
        QCOMPARE(model.songOffset(), SongLyricsStore::maximumOffset);
        model.setSongOffset(0.2);
    }
    QVERIFY(DataFile::waitForWriter(std::chrono::seconds(10)));
    SongLyricsStore store(dir.path());
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.setSongStore(&store);
    model.update(song("a", 0)); // the lyrics key folds case
    model.update(song("A", 0));
    QCOMPARE(model.songOffset(), 0.2);
}

// The views, the lock scenes and the line search all read the text without
// word stamps; the stamps' times stay with their lines after the markers.
void TestLyricsSceneModel::wordStampsLeaveTheShownText()
{
    FakeLyrics lyrics;
    const LyricLines stamped = {{3, "<00:03.00>one <00:03.50>two"}, {20, "plain <b>"}};
    lyrics.cache.insert("Artist::A", LyricsResult::synced(stamped));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A"));
    const LyricLines &lines = model.lyricsResult().lines;
    QCOMPARE(lines.size(), 3); // a marker between them
    QCOMPARE(lines[0].text, "one two");
    QCOMPARE(lines[1].text, LyricsText::instrumentalMarker);
    QCOMPARE(lines[2].text, "plain <b>");
    QCOMPARE(model.wordSpans(0), (QList<LyricsText::WordSpan>{{0, 4, 3.0, 3.5}, {4, 3, 3.5, -1}}));
    QVERIFY(model.wordSpans(1).isEmpty());
    QVERIFY(model.wordSpans(2).isEmpty());
    QVERIFY(model.wordSpans(7).isEmpty());

    lyrics.cache.insert("Artist::B", LyricsResult::synced({{1, "no stamps"}}));
    model.update(song("B"));
    QVERIFY(model.wordSpans(0).isEmpty());
}

// "No Lyrics for This Song" is kept for the song and stops its lookups;
// "Automatic" looks it up again.
void TestLyricsSceneModel::noLyricsChosenWinsOverTheLookup()
{
    QTemporaryDir dir;
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::synced(threeLines));
    {
        SongLyricsStore store(dir.path());
        LyricsSceneModel model(lyrics.fetcher(), clock());
        model.setSongStore(&store);
        model.setNoLyricsChosen(true); // nothing on display
        QVERIFY(!model.noLyricsChosen());

        model.update(song("A", 10));
        model.tick();
        QVERIFY(model.lyricsResult().isSynced());
        model.setNoLyricsChosen(true);
        QVERIFY(model.noLyricsChosen());
        QVERIFY(model.lyricsResult().isNone());
        QCOMPARE(model.currentLineIndexOrNone(), -1);

        model.update(song("B")); // another song keeps its own choice
        QVERIFY(!model.noLyricsChosen());
        QVERIFY(model.isSearching());
        model.update(song("A"));
        QVERIFY(model.noLyricsChosen());
        QVERIFY(!model.isSearching());
        QVERIFY(model.lyricsResult().isNone());

        // A late answer for a song chosen to have none is dropped.
        model.update(song("C"));
        model.setNoLyricsChosen(true);
        lyrics.deliver("Artist::C", LyricsResult::plain("words"));
        QVERIFY(model.lyricsResult().isNone());
    }
    QVERIFY(DataFile::waitForWriter(std::chrono::seconds(10)));
    SongLyricsStore store(dir.path());
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.setSongStore(&store);
    lyrics.asked.clear();
    model.update(song("A"));
    QVERIFY(model.noLyricsChosen());
    QVERIFY(lyrics.asked.isEmpty());
    model.setNoLyricsChosen(false);
    QCOMPARE(lyrics.asked, QStringList{"Artist::A"});
    QVERIFY(model.lyricsResult().isSynced());
}

// A chosen upload replaces the lyrics at once, an automatic answer still on
// its way is dropped, and a choice made for a song gone from display is not
// taken; "No Lyrics" and "Automatic" each replace a chosen upload.
void TestLyricsSceneModel::chosenUploadWinsOverTheLookup()
{
    QTemporaryDir dir;
    FakeLyrics lyrics;
    SongLyricsStore store(dir.path());
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.setSongStore(&store);
    const LyricsResult chosen = LyricsResult::plain("chosen words");

    model.update(song("A"));
    QVERIFY(model.isSearching());
    QVERIFY(model.chooseUpload("Artist::A", 5, chosen));
    QCOMPARE(model.lyricsResult(), chosen);
    QVERIFY(!model.isSearching());
    lyrics.deliver("Artist::A", LyricsResult::synced(threeLines));
    QCOMPARE(model.lyricsResult(), chosen);
    QVERIFY(!model.chooseUpload("Artist::B", 6, LyricsResult::plain("other")));
    QCOMPARE(store.chosenUpload("artist::a"), std::optional<qint64>(5));

    model.setNoLyricsChosen(true);
    QVERIFY(model.lyricsResult().isNone());
    QCOMPARE(store.chosenUpload("artist::a"), std::nullopt);
    QVERIFY(model.chooseUpload("Artist::A", 5, chosen));
    QVERIFY(!model.noLyricsChosen());
    model.setNoLyricsChosen(false);
    QCOMPARE(model.chosenUpload(), std::nullopt);
    QCOMPARE(lyrics.asked.count("Artist::A"), 2);
    lyrics.deliver("Artist::A", LyricsResult::synced(threeLines));
    QVERIFY(model.lyricsResult().isSynced());
}

void TestLyricsSceneModel::elapsedSeconds_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("seconds");
    // Seconds are cut, not rounded: 59.97 is still second 59.
    QTest::newRow("59.97") << 59.97 << 59;
    QTest::newRow("60.0") << 60.0 << 60;
    QTest::newRow("0.99") << 0.99 << 0;
    QTest::newRow("negative reads as 0") << -3.5 << 0;
    QTest::newRow("past the duration stops at it") << 250.0 << 200;
}

void TestLyricsSceneModel::elapsedSeconds()
{
    QFETCH(double, position);
    QFETCH(int, seconds);
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A", 7));
    model.tick();
    model.update(song("A", position));
    model.tick();
    QCOMPARE(model.elapsedSeconds(), seconds);
}

// Twenty ticks a second, but a publication only when the second or the line
// changes.
void TestLyricsSceneModel::ticksPublishOnlyChanges()
{
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::synced(threeLines));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A", 0.5, {}, 1.0)); // playing from 0.5 s at t0
    Spies spies(&model);
    for (int i = 0; i < 200; ++i) { // ten seconds
        model.tick();
        m_now += 0.05;
    }
    QCOMPARE(model.elapsedSeconds(), 10);
    QCOMPARE(spies.seconds.count(), 10); // 1, 2, ..., 10
    QCOMPARE(spies.index.count(), 2);    // lines at 3 and 9
    QCOMPARE(spies.nowPlaying.count(), 0);
    QCOMPARE(model.currentLineIndex(), 1);
}

void TestLyricsSceneModel::plainLyricsHaveNoLine()
{
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::plain("just words"));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A", 120));
    QSignalSpy index(&model, &LyricsSceneModel::currentLineIndexChanged);
    model.tick();
    QVERIFY(!model.currentLineIndex());
    QCOMPARE(index.count(), 0);
    QCOMPARE(model.currentLineText(), "");
    QCOMPARE(model.elapsedSeconds(), 120);
}

void TestLyricsSceneModel::absurdPositionsMoveNothing_data()
{
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("duration");
    QTest::newRow("infinite elapsed, no duration") << inf << 0.0;
    // An int ends at 2147483647, so 3e9 seconds can't be converted. The duration of 0 means
    // unknown and keeps the position from being capped.
    QTest::newRow("beyond an int of seconds") << 3e9 << 0.0;
    QTest::newRow("infinite duration") << inf << inf;
}

void TestLyricsSceneModel::absurdPositionsMoveNothing()
{
    QFETCH(double, elapsed);
    QFETCH(double, duration);
    FakeLyrics lyrics;
    lyrics.cache.insert("Artist::A", LyricsResult::synced(threeLines));
    LyricsSceneModel model(lyrics.fetcher(), clock());
    model.update(song("A", 10));
    model.tick();
    NowPlayingInfo odd = song("A", elapsed);
    odd.duration = duration;
    model.update(odd);
    Spies spies(&model);
    model.tick();
    QCOMPARE(spies.total(), 0);
    QCOMPARE(model.elapsedSeconds(), 10);
    QCOMPARE(model.currentLineIndex(), 1);
}

void TestLyricsSceneModel::clockRuns()
{
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher()); // the system's clock
    QVERIFY(!model.isTicking());
    NowPlayingInfo playing = song("A", 5, {}, 1.0);
    playing.timestamp = Clock::now();
    model.update(playing);
    model.startTicking();
    QVERIFY(model.isTicking());
    // A coarse timer may slip by 5 %, a line late by more than a tick.
    QCOMPARE(model.tickTimerType(), Qt::PreciseTimer);
    QTRY_COMPARE_WITH_TIMEOUT(model.elapsedSeconds(), 5, 1000);
    model.stopTicking();
    QVERIFY(!model.isTicking());
}

// Thousands of lines, with runs of equal times (one LRC line with several
// stamps): the current line is the last one whose time has come. Lines out
// of time order (a cache file edited by hand) are searched from the end.
void TestLyricsSceneModel::lineSearchOverALongSong()
{
    LyricLines longSong;
    for (int i = 0; i < 6000; ++i)
        longSong.append(LyricLine{3.0 + (i / 3) * 0.25, QStringLiteral("line %1").arg(i)});
    const LyricLines outOfOrder{{10, "a"}, {5, "b"}, {20, "c"}, {7, "d"}};
    for (const LyricLines &lines : {longSong, outOfOrder}) {
        FakeLyrics lyrics;
        lyrics.cache.insert("Artist::A", LyricsResult::synced(lines));
        LyricsSceneModel model(lyrics.fetcher(), clock());
        model.update(song("A", 0));
        const LyricLines shown = model.lyricsResult().lines; // with the markers
        for (double elapsed : {0.0, 2.99, 3.0, 3.1, 4.5, 6.0, 7.5, 100.0, 100.75, 199.5, 200.0}) {
            NowPlayingInfo playing = song("A", elapsed);
            playing.duration = 0; // unknown: the position is not capped
            model.update(playing);
            model.tick();
            const double p = model.position();
            QCOMPARE(p, elapsed);
            int expected = -1;
            for (qsizetype i = shown.size() - 1; i >= 0; --i) {
                if (shown[i].time <= p) {
                    expected = int(i);
                    break;
                }
            }
            QCOMPARE(model.currentLineIndexOrNone(), expected);
        }
    }
}

void TestLyricsSceneModel::lineHeightsAreWritable()
{
    FakeLyrics lyrics;
    LyricsSceneModel model(lyrics.fetcher(), clock());
    QSignalSpy heights(&model, &LyricsSceneModel::lineHeightsChanged);
    model.setLineHeights({{0, 31.5}, {2, 64.0}});
    QCOMPARE(model.lineHeights(), (QMap<int, double>{{0, 31.5}, {2, 64.0}}));
    model.setLineHeights({{0, 31.5}, {2, 64.0}}); // the same map: no publication
    QCOMPARE(heights.count(), 1);
    QCOMPARE(heights.count(), 1);
    model.setLineHeight(2, 64.0); // the same value: no publication
    QCOMPARE(heights.count(), 1);
    model.setLineHeight(1, 20.0);
    QCOMPARE(heights.count(), 2);
    QCOMPARE(model.lineHeights().value(1), 20.0);
}

// An application without a GUI is enough: QImage needs no window system, and the event loop for
// timers and late images is there. The moc file is included because the class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(TestLyricsSceneModel)
#include "tst_lyricsscenemodel.moc"
