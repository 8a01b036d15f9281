#include "clock.h"
#include "datafile.h"
#include "memorydisk.h"
#include "recentlyplayed.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace
{

// The file holds times less referenceDateOffset, so t0 is stored as 700000000, the number from
// which entries() counts down.
constexpr double t0 = RecentlyPlayed::referenceDateOffset + 700'000'000; // 2023-03-07

// The arguments of one trackStarted call, so that a table row can spell out a whole sequence of
// songs.
struct Report {
    QString title;
    QString artist;
    // Long enough to be recorded; rows that need a short or odd duration name their own.
    double duration = 200;
};

// Records the cover requests; delivers covers on demand.
struct FakeArtwork {
    QList<QString> requested; // "artist::title"
    // Completions not yet called, by key. Each key has a list so that a test can count repeated
    // requests for the same song.
    QHash<QString, QList<RecentlyPlayed::ArtworkCompletion>> waiting;

    RecentlyPlayed::ArtworkFetcher fetcher()
    {
        // The function holds a pointer to this object, so the fake must outlive the history that
        // uses it; the tests declare it first.
        return [this](const QString &artist, const QString &title,
                      RecentlyPlayed::ArtworkCompletion done) {
            const QString key = artist + "::" + title;
            requested.append(key);
            waiting[key].append(std::move(done));
        };
    }
    void deliver(const QString &key, const QImage &image)
    {
        // take() empties the key before the callbacks run, so a request made from inside one
        // starts a new list. An unknown key calls nothing.
        for (const auto &done : waiting.take(key))
            done(image);
    }
};

// Keeps the order of the list, so a comparison checks the sorting as well as the content.
QStringList ids(const QList<PlayedTrack> &tracks)
{
    QStringList list;
    for (const auto &t : tracks)
        list << t.id();
    return list;
}

// Waits until the writes asked for so far are on disk and reported.
void settle()
{
    QVERIFY(DataFile::waitForWriter(std::chrono::seconds(20)));
    // Results are handed to the main thread as events. Waiting for the writer alone would leave
    // them undelivered and the signals unseen.
    QCoreApplication::processEvents();
}

// Settles first, so the bytes include every write asked for before the call. A missing file reads
// as empty.
QByteArray readAll(const QString &path)
{
    settle();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    // The Velloran folder does not exist in a fresh temporary folder, so it is made here.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds a history file of count songs, newest first: "Song 0" at 700000000, "Song 1" one second
// earlier and so on. The artist is a capital X, so these songs never equal those the tests play by
// "x".
QByteArray entries(int count, const char *prefix = "Song")
{
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ',';
        json += "{\"title\":\"" + QByteArray(prefix) + " " + QByteArray::number(i) +
                "\",\"artist\":\"X\",\"playedAt\":" + QByteArray::number(700000000 - i) + "}";
    }
    return json + "]";
}

} // namespace

class TestRecentlyPlayed : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rules_data();
    void rules();
    void sameSongChangesNothing();
    void keepsThirty();
    void fileFormat();
    void roundTrip();
    void loadsFile_data();
    void loadsFile();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void coversArriveByKey();
    void oneWaitingCoverPerSong();
    void coversAreKeptAtRowSize();
    void longTextsAreCut();
    void writeFailureKeepsMemory();
    void fullDiskKeepsTheFile();
    void everyUnreadableFileIsKept();
    void fifoInPlaceOfTheFile();
    void writesOffTheMainThread();
    void defaultFileIsInDataFolder();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    double m_now = t0;
    // The history's clock: reads m_now.
    WallClock clock()
    {
        return [this] { return m_now; };
    }
    QString path() const { return m_dir->filePath("Velloran/recently_played.json"); }
};

void TestRecentlyPlayed::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_now = t0;
}

void TestRecentlyPlayed::rules_data()
{
    // The expected previous list is tracks without the current song. If the current song was too
    // short to be recorded, the two lists are equal.
    QTest::addColumn<QList<Report>>("reports");
    QTest::addColumn<QStringList>("tracks");   // ids, newest first
    QTest::addColumn<QStringList>("previous"); // ids
    QTest::addColumn<QString>("current");

    QTest::newRow("A, B, then A again: A moves to the front, listed once")
        << QList<Report>{{"A", "x"}, {"B", "x"}, {"A", "x"}} << QStringList{"x::A", "x::B"}
        << QStringList{"x::B"} << "x::A";
    // 25 s is below the limit of 40 s. Jingle becomes current without entering the list, so
    // nothing is left out and A stays in previous.
    QTest::newRow("short song after A: current, not added, A is previous")
        << QList<Report>{{"A", "x"}, {"Jingle", "x", 25}} << QStringList{"x::A"}
        << QStringList{"x::A"} << "x::Jingle";
    QTest::newRow("duration 0 (unknown) is recorded")
        << QList<Report>{{"Stream", "", 0}} << QStringList{"::Stream"} << QStringList{}
        << "::Stream";
    QTest::newRow("exactly 40 s is recorded, 39.9 s is not")
        << QList<Report>{{"Forty", "x", 40}, {"Almost", "x", 39.9}} << QStringList{"x::Forty"}
        << QStringList{"x::Forty"} << "x::Almost";
    // The song that starts last is current even when it is not recorded, so currentID follows
    // every row's final report.
    QTest::newRow("negative and NaN durations are not recorded")
        << QList<Report>{{"Neg", "x", -5}, {"NaN", "x", std::nan("")}} << QStringList{}
        << QStringList{} << "x::NaN";
    QTest::newRow("infinite duration is long enough")
        << QList<Report>{{"Inf", "x", std::numeric_limits<double>::infinity()}}
        << QStringList{"x::Inf"} << QStringList{} << "x::Inf";
    // An id is the artist, "::" and the title, so "A" with "B::C" and "A::B" with "C" both give
    // "A::B::C". The third report therefore moves the first entry to the front instead of adding
    // one.
    QTest::newRow("artist A + title B::C is artist A::B + title C")
        << QList<Report>{{"B::C", "A"}, {"Other", "x"}, {"C", "A::B"}}
        << QStringList{"A::B::C", "x::Other"} << QStringList{"x::Other"} << "A::B::C";
    QTest::newRow("case and spaces make different songs")
        << QList<Report>{{"Song", "x"}, {"song", "x"}, {"Song ", "x"}}
        << QStringList{"x::Song ", "x::song", "x::Song"} << QStringList{"x::song", "x::Song"}
        << "x::Song ";
    // Being played again does not make up for the length: each start is judged by its own
    // duration.
    QTest::newRow("a short song played again after others stays out")
        << QList<Report>{{"Short", "x", 10}, {"A", "x"}, {"Short", "x", 10}} << QStringList{"x::A"}
        << QStringList{"x::A"} << "x::Short";
}

void TestRecentlyPlayed::rules()
{
    QFETCH(QList<Report>, reports);
    QFETCH(QStringList, tracks);
    QFETCH(QStringList, previous);
    QFETCH(QString, current);
    FakeArtwork artwork;
    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    for (const Report &r : reports) {
        m_now += 60;
        history.trackStarted(r.title, r.artist, r.duration);
    }
    QCOMPARE(ids(history.tracks()), tracks);
    QCOMPARE(ids(history.previous()), previous);
    QCOMPARE(history.currentID(), current);
    // The file holds what memory holds, and every recorded song asked for its cover.
    const auto stored = RecentlyPlayed::decode(readAll(path()));
    if (tracks.isEmpty()) {
        QVERIFY(!QFile::exists(path()));
    } else {
        QVERIFY(stored);
        QCOMPARE(*stored, history.tracks());
    }
    for (const QString &id : tracks)
        QVERIFY(artwork.requested.contains(id));
    // The front entry carries the time it was recorded.
    if (!tracks.isEmpty())
        QCOMPARE(history.tracks().first().id(), tracks.first());
}

void TestRecentlyPlayed::sameSongChangesNothing()
{
    FakeArtwork artwork;
    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    history.trackStarted("A", "x", 200);
    const QByteArray written = readAll(path());
    QFile::remove(path());
    QSignalSpy tracks(&history, &RecentlyPlayed::tracksChanged);
    QSignalSpy current(&history, &RecentlyPlayed::currentIDChanged);
    QSignalSpy previous(&history, &RecentlyPlayed::previousChanged);
    for (const double duration : {200.0, 0.0, 10.0}) { // any duration
        m_now += 1;
        history.trackStarted("A", "x", duration);
    }
    QCOMPARE(tracks.count(), 0);
    QCOMPARE(current.count(), 0);
    QCOMPARE(previous.count(), 0);
    settle();
    QVERIFY(!QFile::exists(path())); // nothing written
    QCOMPARE(history.tracks().first().playedAt, t0);
    QCOMPARE(artwork.requested.size(), 1);
    QVERIFY(!written.isEmpty());
}

void TestRecentlyPlayed::keepsThirty()
{
    writeAll(path(), entries(35));
    FakeArtwork artwork;
    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    QCOMPARE(history.tracks().size(), 35); // loaded as is, not trimmed
    QCOMPARE(artwork.requested.size(), 35);
    QVERIFY(history.currentID().isNull());
    QCOMPARE(history.previous().size(), 35);

    history.trackStarted("New", "x", 100);
    QCOMPARE(history.tracks().size(), 30);
    QCOMPARE(history.tracks().first().id(), "x::New");
    QCOMPARE(history.tracks().last().id(), "X::Song 28");
    QCOMPARE(RecentlyPlayed::decode(readAll(path()))->size(), 30);
}

void TestRecentlyPlayed::fileFormat()
{
    FakeArtwork artwork;
    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    m_now = RecentlyPlayed::referenceDateOffset + 100.5;
    history.trackStarted("Quote \" and \\ slash / tab\t", "Ärtist \u266A", 0);
    m_now += 60.25;
    history.trackStarted("B", "y", 300);
    QCOMPARE(readAll(path()),
             QByteArray("[{\"title\":\"B\",\"artist\":\"y\",\"playedAt\":160.75},"
                        "{\"title\":\"Quote \\\" and \\\\ slash / tab\\t\",\"artist\":\"") +
                 QString("Ärtist \u266A").toUtf8() + "\",\"playedAt\":100.5}]");
}

void TestRecentlyPlayed::roundTrip()
{
    FakeArtwork artwork;
    QList<PlayedTrack> before;
    {
        RecentlyPlayed history(path(), artwork.fetcher(), clock());
        m_now = t0 + 0.123456789;
        history.trackStarted("One\n\u0001", "\u65e5\u672c", 100);
        m_now += 1000.5;
        history.trackStarted("Two", "", 0);
        // Qt's JSON reader drops a raw U+FEFF at the start of a string.
        m_now += 1000.5;
        history.trackStarted(QString(QChar(0xFEFF)) + "Three", QString(QChar(0xFEFF)), 0);
        before = history.tracks();
    }
    settle();
    RecentlyPlayed again(path(), artwork.fetcher(), clock());
    QCOMPARE(again.tracks().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(again.tracks()[i].title, before[i].title);
        QCOMPARE(again.tracks()[i].artist, before[i].artist);
        QVERIFY(std::abs(again.tracks()[i].playedAt - before[i].playedAt) < 1e-6);
    }
    // Loading and writing again leaves the bytes as they were.
    const QByteArray bytes = readAll(path());
    QCOMPARE(RecentlyPlayed::encode(*RecentlyPlayed::decode(bytes)), bytes);
}

void TestRecentlyPlayed::loadsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("loaded");
    QTest::newRow("keys in any order, extra keys ignored")
        << QByteArray("[{\"playedAt\":5,\"extra\":[1],\"artist\":\"a\",\"title\":\"t\"}]") << 1;
    QTest::newRow("duplicates are kept")
        << QByteArray("[{\"title\":\"t\",\"artist\":\"a\",\"playedAt\":5},"
                      "{\"title\":\"t\",\"artist\":\"a\",\"playedAt\":4}]")
        << 2;
    QTest::newRow("empty list") << QByteArray("[]") << 0;
    QTest::newRow("several MB") << entries(40000) << 40000;
    // The first entry is fine, but one bad entry rejects the whole file: 0 songs are loaded, not
    // 1.
    QTest::newRow("missing playedAt")
        << QByteArray("[{\"title\":\"t\",\"artist\":\"a\",\"playedAt\":5},"
                      "{\"title\":\"t\",\"artist\":\"a\"}]")
        << 0;
    QTest::newRow("playedAt as text")
        << QByteArray("[{\"title\":\"t\",\"artist\":\"a\",\"playedAt\":\"5\"}]") << 0;
    QTest::newRow("title as number")
        << QByteArray("[{\"title\":1,\"artist\":\"a\",\"playedAt\":5}]") << 0;
    QTest::newRow("null artist") << QByteArray("[{\"title\":\"t\",\"artist\":null,\"playedAt\":5}]")
                                 << 0;
    QTest::newRow("not an object inside") << QByteArray("[1]") << 0;
    QTest::newRow("an object, not a list")
        << QByteArray("{\"title\":\"t\",\"artist\":\"a\",\"playedAt\":5}") << 0;
    // Chopping ten bytes cuts into the third entry and takes the closing bracket; the two complete
    // entries are not salvaged.
    QTest::newRow("cut off") << entries(3).chopped(10) << 0;
    // The length is given because the data begins with a zero byte, at which a plain literal would
    // end.
    QTest::newRow("binary") << QByteArray("\x00\xff\x01[", 4) << 0;
    QTest::newRow("empty file") << QByteArray() << 0;
}

void TestRecentlyPlayed::loadsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, loaded);
    writeAll(path(), content);
    FakeArtwork artwork;
    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    QCOMPARE(history.tracks().size(), loaded);
    // One cover request per song: duplicates share theirs.
    const QStringList songs = ids(history.tracks());
    QCOMPARE(artwork.requested.size(), QSet<QString>(songs.begin(), songs.end()).size());
}

void TestRecentlyPlayed::unreadableFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("wrong types") << QByteArray("[{\"title\":1,\"artist\":\"a\",\"playedAt\":5}]");
    QTest::newRow("garbage") << QByteArray("not json at all");
    // Leading spaces are allowed in JSON, so this would parse as an empty list. Its size alone, 17
    // MiB, makes it unreadable.
    QTest::newRow("too large to read") << QByteArray(17 * 1024 * 1024, ' ') + "[]";
}

// A history that cannot be read is not silently replaced: the first write
// keeps it beside the new file.
void TestRecentlyPlayed::unreadableFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    writeAll(path(), content);
    FakeArtwork artwork;
    {
        RecentlyPlayed history(path(), artwork.fetcher(), clock());
        QVERIFY(history.tracks().isEmpty());
        QCOMPARE(readAll(path()), content); // reading alone changes nothing
        history.trackStarted("A", "x", 100);
        history.trackStarted("B", "x", 100);
    }
    settle();
    QCOMPARE(readAll(path() + ".unreadable"), content);
    QCOMPARE(RecentlyPlayed::decode(readAll(path()))->size(), 2);
    // A later run reads the new file and leaves the copy alone.
    RecentlyPlayed next(path(), artwork.fetcher(), clock());
    next.trackStarted("C", "x", 100);
    QCOMPARE(readAll(path() + ".unreadable"), content);
    QVERIFY(!QFile::exists(path() + ".unreadable.2"));
    QCOMPARE(next.tracks().size(), 3);
}

void TestRecentlyPlayed::coversArriveByKey()
{
    writeAll(path(), "[{\"title\":\"Old\",\"artist\":\"x\",\"playedAt\":1}]");
    FakeArtwork artwork;
    auto history = std::make_unique<RecentlyPlayed>(path(), artwork.fetcher(), clock());
    QSignalSpy changed(history.get(), &RecentlyPlayed::artworkChanged);
    history->trackStarted("New", "x", 100);
    QImage cover(4, 4, QImage::Format_RGB32);
    cover.fill(Qt::red);
    artwork.deliver("x::New", cover);
    QCOMPARE(history->artworkFor("x::New").cacheKey(), cover.cacheKey());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), "x::New");
    QVERIFY(history->artworkFor("x::Old").isNull());

    // A cover goes with its song when the song leaves the history, and one
    // that arrives after its song has left is not kept.
    for (int i = 0; i < 30; ++i)
        history->trackStarted(QString::number(i), "y", 100);
    QVERIFY(!history->artwork().contains("x::New"));
    artwork.deliver("x::Old", cover);
    QVERIFY(!history->artwork().contains("x::Old"));
    QCOMPARE(changed.count(), 1);
    artwork.deliver("y::29", cover);
    QCOMPARE(history->artwork().size(), 1);

    // A cover arriving after the store is gone is ignored.
    history.reset();
    artwork.deliver("y::0", cover);
}

// Covers are kept at the size a row draws, whatever size they come in.
void TestRecentlyPlayed::coversAreKeptAtRowSize()
{
    FakeArtwork artwork;
    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    history.trackStarted("Wide", "x", 100);
    history.trackStarted("Small", "x", 100);
    QImage wide(1100, 550, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QImage small(40, 40, QImage::Format_RGB32);
    small.fill(Qt::red);
    artwork.deliver("x::Wide", wide);
    artwork.deliver("x::Small", small);
    QCOMPARE(history.artworkFor("x::Wide").size(),
             QSize(2 * RecentlyPlayed::coverSide, RecentlyPlayed::coverSide));
    QCOMPARE(history.artworkFor("x::Small").cacheKey(), small.cacheKey());
}

// Whatever the songs are called, the file the history writes is one it reads
// back at the next start: titles and artists are cut when they are recorded.
void TestRecentlyPlayed::longTextsAreCut()
{
    const int max = RecentlyPlayed::maxTextLength;
    // Control characters are written as six-byte escapes (\\u0001): the largest
    // file a title can make.
    const QString huge(200'000, QChar(0x01));
    FakeArtwork artwork;
    {
        RecentlyPlayed history(path(), artwork.fetcher(), clock());
        history.trackStarted("Ordinary", "x", 100);
        for (int i = 0; i < 29; ++i) {
            m_now += 1;
            history.trackStarted(QString::number(i) + huge, huge, 100);
        }
        QCOMPARE(history.tracks().size(), 30);
        QCOMPARE(history.tracks().first().title.size(), max);
        QCOMPARE(history.tracks().first().artist, huge.left(max));
        // The song playing is the entry: it is not listed among the others.
        QCOMPARE(history.currentID(), history.tracks().first().id());
        QCOMPARE(history.previous().size(), 29);
        // The same song reported again (in full) is still the same song.
        QSignalSpy tracks(&history, &RecentlyPlayed::tracksChanged);
        history.trackStarted("28" + huge, huge, 100);
        QCOMPARE(tracks.count(), 0);
    }
    const QByteArray written = readAll(path());
    QVERIFY(written.size() < 1024 * 1024);
    RecentlyPlayed again(path(), artwork.fetcher(), clock());
    QCOMPARE(again.tracks().size(), 30);
    QCOMPARE(again.tracks().last().id(), "x::Ordinary");

    // A pair of surrogates across the cut is cut whole; a file holding longer
    // texts (an earlier version wrote them) is cut when read.
    const QString pairs =
        QString(max - 1, QChar('a')) + QString::fromUtf8("\xF0\x9F\x8E\xB5") + "tail";
    QCOMPARE(RecentlyPlayed::bounded(pairs).size(), max - 1);
    QCOMPARE(RecentlyPlayed::bounded("short"), "short");
    writeAll(path(), "[{\"title\":\"" + QByteArray(5000, 't') + "\",\"artist\":\"" +
                         QByteArray(3000, 'a') + "\",\"playedAt\":5}]");
    RecentlyPlayed cut(path(), artwork.fetcher(), clock());
    QCOMPARE(cut.tracks().size(), 1);
    QCOMPARE(cut.tracks().first().title, QString(max, 't'));
    QCOMPARE(cut.tracks().first().artist, QString(max, 'a'));
}

// A song without a cover, played again and again (and the history loaded at
// every start), leaves one waiting request, not one per play.
void TestRecentlyPlayed::oneWaitingCoverPerSong()
{
    writeAll(path(), "[{\"title\":\"A\",\"artist\":\"x\",\"playedAt\":2},"
                     "{\"title\":\"B\",\"artist\":\"x\",\"playedAt\":1}]");
    FakeArtwork artwork;
    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    for (int i = 0; i < 10; ++i) {
        m_now += 300;
        history.trackStarted(i % 2 ? "A" : "B", "x", 100);
        history.trackStarted("C", "x", 100);
    }
    QCOMPARE(artwork.waiting.value("x::A").size(), 1);
    QCOMPARE(artwork.waiting.value("x::B").size(), 1);
    QCOMPARE(artwork.waiting.value("x::C").size(), 1);

    // Once the cover has come, a later play asks again (it may be replaced).
    QImage cover(4, 4, QImage::Format_RGB32);
    cover.fill(Qt::red);
    artwork.deliver("x::A", cover);
    history.trackStarted("A", "x", 100);
    QCOMPARE(artwork.waiting.value("x::A").size(), 1);
    QCOMPARE(artwork.requested.count("x::A"), 2);
}

void TestRecentlyPlayed::writeFailureKeepsMemory()
{
    // The folder for the file is a plain file: nothing can be written.
    writeAll(m_dir->filePath("blocked"), "x");
    const QString file = m_dir->filePath("blocked/recently_played.json");
    FakeArtwork artwork;
    RecentlyPlayed history(file, artwork.fetcher(), clock());
    QSignalSpy written(&history, &RecentlyPlayed::fileWritten);
    history.trackStarted("A", "x", 100);
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).toBool(), false);
    QCOMPARE(ids(history.tracks()), QStringList{"x::A"});
    QCOMPARE(readAll(m_dir->filePath("blocked")), QByteArray("x"));
}

// On a full disk the history file must keep its songs: the write fails, is
// reported, and the file is as it was (not an empty file moved aside as
// unreadable at the next start).
void TestRecentlyPlayed::fullDiskKeepsTheFile()
{
    MemoryDisk disk;
    DataFile::UseDisk inMemory(disk);
    const QString file = m_dir->filePath("Velloran/recently_played.json");
    const QByteArray before = entries(3);
    disk.put(file, before);
    disk.failWrites();
    FakeArtwork artwork;
    {
        RecentlyPlayed history(file, artwork.fetcher(), clock());
        QSignalSpy written(&history, &RecentlyPlayed::fileWritten);
        history.trackStarted("New", "x", 100);
        QTRY_COMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(0).toBool(), false);
        QCOMPARE(history.tracks().size(), 4); // memory keeps the new song
    }
    QCOMPARE(disk.contents(file), before);
    QCOMPARE(disk.paths(), QStringList{file});

    // The next run reads all of it, and writes again once there is room.
    disk.acceptWrites();
    RecentlyPlayed next(file, artwork.fetcher(), clock());
    QCOMPARE(next.tracks().size(), 3);
    QSignalSpy written(&next, &RecentlyPlayed::fileWritten);
    next.trackStarted("Later", "x", 100);
    QTRY_COMPARE(written.count(), 1);
    QCOMPARE(written.at(0).at(0).toBool(), true);
    QCOMPARE(RecentlyPlayed::decode(disk.contents(file).value_or(""))->size(), 4);
    QVERIFY(DataFile::waitForWriter(std::chrono::seconds(10)));
}

// Each unreadable file gets its own copy; none replaces an earlier one.
void TestRecentlyPlayed::everyUnreadableFileIsKept()
{
    FakeArtwork artwork;
    const QList<QByteArray> damaged{"first damaged", "second damaged", "third damaged"};
    for (const QByteArray &content : damaged) {
        writeAll(path(), content);
        RecentlyPlayed history(path(), artwork.fetcher(), clock());
        history.trackStarted("A", "x", 100);
        settle();
    }
    QCOMPARE(readAll(path() + ".unreadable"), damaged[0]);
    QCOMPARE(readAll(path() + ".unreadable.2"), damaged[1]);
    QCOMPARE(readAll(path() + ".unreadable.3"), damaged[2]);
    QCOMPARE(RecentlyPlayed::decode(readAll(path()))->size(), 1);
}

// A FIFO where the history file should be must not hang start-up; it counts
// as unreadable and is moved aside, not written into.
void TestRecentlyPlayed::fifoInPlaceOfTheFile()
{
    QVERIFY(QDir().mkpath(QFileInfo(path()).absolutePath()));
    QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    FakeArtwork artwork;
    auto created = QtConcurrent::run([&] {
        RecentlyPlayed history(path(), artwork.fetcher(), clock());
        return history.tracks().size();
    });
    QTRY_VERIFY_WITH_TIMEOUT(created.isFinished(), 10000);
    QCOMPARE(created.result(), 0);

    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    history.trackStarted("A", "x", 100);
    settle();
    QVERIFY(QFileInfo(path() + ".unreadable").exists());
    QCOMPARE(RecentlyPlayed::decode(readAll(path()))->size(), 1);
}

// The write (with its fsync) runs on the writer thread: a stalled disk does
// not stall the song change, and the result comes back on the main thread.
void TestRecentlyPlayed::writesOffTheMainThread()
{
    FakeArtwork artwork;
    RecentlyPlayed history(path(), artwork.fetcher(), clock());
    QSignalSpy written(&history, &RecentlyPlayed::fileWritten);
    QSemaphore stalled;
    QSemaphore release;
    DataFile::post([&] {
        stalled.release();
        release.acquire();
    });
    QVERIFY(stalled.tryAcquire(1, 10000));
    history.trackStarted("A", "x", 100);
    history.trackStarted("B", "x", 100);
    QCOMPARE(ids(history.tracks()), (QStringList{"x::B", "x::A"}));
    QVERIFY(!QFile::exists(path()));
    QCOMPARE(written.count(), 0);
    release.release();
    QTRY_COMPARE(written.count(), 2);
    QCOMPARE(written.at(1).at(0).toBool(), true);
    QCOMPARE(RecentlyPlayed::decode(readAll(path()))->size(), 2);
}

void TestRecentlyPlayed::defaultFileIsInDataFolder()
{
    // Test mode points the standard folders to a separate place, away from the user's own data. It
    // stays on for the rest of the process.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(RecentlyPlayed::defaultFile().endsWith("/Velloran/recently_played.json"));
    QVERIFY(RecentlyPlayed::defaultFile().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
}

// The application object is needed for the events that carry write results back; no display is
// required.
QTEST_GUILESS_MAIN(TestRecentlyPlayed)
#include "tst_recentlyplayed.moc"
