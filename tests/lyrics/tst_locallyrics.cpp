// Lyrics from the listener's own files: an LRC file beside the song, then
// the tags of real files made with ffmpeg (and, for the ID3 frames ffmpeg
// cannot write, with TagLib), and the scene model taking them before any
// lookup.
#include "datafile.h"
#include "locallyrics.h"
#include "lyricsdescription.h"
#include "lyricsscenemodel.h"
#include "mediafixtures.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

namespace
{

// Flattens a result into one string that a table can hold: "synced:" with time|text pairs joined
// by slashes, "plain:" with the text, or "nothing" when there is no result.
QString describe(const std::optional<LyricsResult> &r)
{
    return describeLyrics(r);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening for writing empties an existing file, so a second call with the same path replaces
    // the content. The file is closed on return, before the tests read it.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

const QString twoLines = QStringLiteral("[00:01.00]one\n[00:02.00]two");

} // namespace

// The temporary directory is shared by all tests and table rows, so each one uses file names of
// its own; a leftover file, above all an LRC beside a song of the same name, would otherwise
// change another result.
class TestLocalLyrics : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // One second of silence in the container the name ends in, with tags.
    bool makeFile(const QString &name, const QStringList &metadata)
    {
        // The silence comes from ffmpeg's own generator, so no sound file has to be shipped with
        // the tests.
        QStringList args{"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t", "1"};
        for (const QString &m : metadata)
            args << "-metadata" << m;
        // The path goes last because ffmpeg applies the options before it to that output file, and
        // picks the container by its extension.
        return MediaFixtures::runFfmpeg(args << path(name));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void localPath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        // The percent escape is decoded, since the result is used as a file name.
        QTest::newRow("file") << "file:///music/a%20b.flac"
                              << "/music/a b.flac";
        QTest::newRow("stream") << "https://example.org/a.mp3"
                                << "";
        QTest::newRow("no address") << ""
                                    << "";
        // Without a file scheme there is no telling what the path is relative to, so it counts as
        // no local file.
        QTest::newRow("relative") << "a.mp3"
                                  << "";
    }

    void localPath()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QCOMPARE(LocalLyrics::localPath(url), path);
    }

    void tags_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("metadata");
        QTest::addColumn<QString>("expected");

        const QString synced = QStringLiteral("synced:1|one/2|two");
        QTest::newRow("flac LYRICS") << "a.flac" << QStringList{"LYRICS=" + twoLines} << synced;
        QTest::newRow("ogg LYRICS") << "a.ogg" << QStringList{"LYRICS=" + twoLines} << synced;
        QTest::newRow("m4a lyrics") << "a.m4a" << QStringList{"lyrics=" + twoLines} << synced;
        QTest::newRow("mp3 lyrics as ffmpeg writes them")
            << "a.mp3" << QStringList{"lyrics=" + twoLines} << synced;
        QTest::newRow("mp3 lyrics with a language")
            << "b.mp3" << QStringList{"lyrics-eng=plain words"} << "plain:plain words";
        QTest::newRow("flac UNSYNCEDLYRICS")
            << "b.flac" << QStringList{"UNSYNCEDLYRICS=first\nsecond"} << "plain:first\nsecond";
        QTest::newRow("no lyrics") << "c.ogg" << QStringList{"title=T"} << "nothing";
        // A stamp with no words after it is no lyrics at all, not an empty synced line.
        QTest::newRow("only stamps") << "d.flac" << QStringList{"LYRICS=[00:01.00]"} << "nothing";
    }

    void tags()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, metadata);
        QFETCH(QString, expected);
        // If ffmpeg fails, the row ends here and does not go on to blame the reader.
        QVERIFY(makeFile(file, metadata));
        QCOMPARE(describe(LocalLyrics::read(path(file))), expected);
    }

    // Real ID3 lyrics frames, as taggers write them.
    void id3Frames()
    {
        QVERIFY(makeFile("frames.mp3", {"title=T"}));
        {
            // The block closes the file before LocalLyrics opens it again.
            TagLib::MPEG::File file(QFile::encodeName(path("frames.mp3")).constData());
            auto *uslt = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
            uslt->setText(TagLib::String("plain from USLT", TagLib::String::UTF8));
            // Passing true creates the ID3v2 tag if the file has none. The tag takes ownership of
            // the frame, so it must not be deleted here.
            file.ID3v2Tag(true)->addFrame(uslt);
            QVERIFY(file.save());
        }
        QCOMPARE(describe(LocalLyrics::read(path("frames.mp3"))),
                 QStringLiteral("plain:plain from USLT"));
        {
            TagLib::MPEG::File file(QFile::encodeName(path("frames.mp3")).constData());
            auto *sylt = new TagLib::ID3v2::SynchronizedLyricsFrame(TagLib::String::UTF8);
            sylt->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
            TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList lines;
            // The later line is added first and begins with a line break. The expected
            // "synced:1|first/2.5|later" thus shows that lines are sorted by time, that 2500 ms
            // becomes 2.5 s, and that the break is dropped.
            lines.append({2500, TagLib::String("\nlater")});
            lines.append({1000, TagLib::String("first")});
            sylt->setSynchedText(lines);
            // The frame joins the untimed one saved above, so the file now holds both kinds and
            // the reader has to choose.
            file.ID3v2Tag(true)->addFrame(sylt);
            QVERIFY(file.save());
        }
        // Timed lines win over untimed ones.
        QCOMPARE(describe(LocalLyrics::read(path("frames.mp3"))),
                 QStringLiteral("synced:1|first/2.5|later"));
    }

    void lrcBesideTheFile()
    {
        QVERIFY(makeFile("Song.flac", {"LYRICS=from the tag"}));
        // Read once before the LRC file exists, to show that the tag is readable and that the next
        // result comes from the file beside it.
        QCOMPARE(describe(LocalLyrics::read(path("Song.flac"))), "plain:from the tag");
        // A byte order mark, CRLF line ends and an offset in milliseconds, all of which the reader
        // must cope with.
        QVERIFY(writeFile(path("Song.lrc"), "\xEF\xBB\xBF[offset:+200]\r\n[00:03.00]beside\r\n"));
        const auto result = LocalLyrics::read(path("Song.flac"));
        QCOMPARE(describe(result), QStringLiteral("synced:3|beside"));
        // The offset of +200 ms is handed on as 0.2 s by itself; the line keeps its stamped time
        // of 3.
        QCOMPARE(result->offset, 0.2);
        // An LRC file without words gives way to the tags.
        QVERIFY(writeFile(path("Song.lrc"), "[ar:Someone]\n"));
        QCOMPARE(describe(LocalLyrics::read(path("Song.flac"))), "plain:from the tag");
        // One song's bounds hold for files too.
        QVERIFY(writeFile(path("Song.lrc"), QByteArray(4 * 1024 * 1024, 'x')));
        // The 4 MiB file is nothing but text, so it is its size that makes the reader pass over it
        // and return to the tag.
        QCOMPARE(describe(LocalLyrics::read(path("Song.flac"))), "plain:from the tag");
        // With neither a song nor an LRC file, the answer is no result.
        QCOMPARE(describe(LocalLyrics::read(path("Missing.flac"))), "nothing");
    }

    // The model takes the file's lyrics first, off the main thread, and asks
    // the lookup only for a song whose file has none.
    void modelPrefersLocalLyrics()
    {
        QVERIFY(makeFile("Local.ogg", {"LYRICS=" + twoLines}));
        QVERIFY(makeFile("Bare.ogg", {"title=Bare"}));
        // Declared before the model, so that it outlives the callback that refers to it.
        QStringList asked;
        LyricsSceneModel model([&](const QString &, const QString &title, double,
                                   LyricsSceneModel::LyricsCompletion done) {
            asked << title;
            done(LyricsResult::plain("from the server"));
        });
        NowPlayingInfo info;
        info.artist = QStringLiteral("A");
        info.title = QStringLiteral("Local");
        info.url = QUrl::fromLocalFile(path("Local.ogg")).toString();
        model.update(info);
        // The file is read on another thread and its result arrives through the event loop, which
        // has not run since update(), so the model must still be searching.
        QVERIFY(model.isSearching());
        QTRY_VERIFY(model.lyricsResult().isSynced());
        QVERIFY(!model.isSearching());
        QCOMPARE(model.lyricsResult().lines.first().text, QStringLiteral("one"));
        // Checked only once the lyrics have arrived, when a lookup made along the way would
        // already have been recorded.
        QVERIFY(asked.isEmpty());

        info.title = QStringLiteral("Bare");
        info.url = QUrl::fromLocalFile(path("Bare.ogg")).toString();
        model.update(info);
        QTRY_COMPARE(model.lyricsResult().text, QStringLiteral("from the server"));
        // Only the song without lyrics in its file was asked for, and only once.
        QCOMPARE(asked, QStringList{"Bare"});
    }
};

QTEST_GUILESS_MAIN(TestLocalLyrics)
#include "tst_locallyrics.moc"
