// The widget program as a whole: a player on a private bus plays songs, and
// the lyrics cache, the cover files and the play history on disk show it.
#include "artworkservice.h"
#include "cantorelsandbox.h"
#include "fakeplayerprocess.h"
#include "localhttpserver.h"
#include "lyricsservice.h"
#include "privatebus.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The server gives this one answer to any lookup, whatever title was asked for. Its trackName
// "Song" is none of the titles played below, and only First Song's cache file is later checked for
// content.
const QByteArray lrclibAnswer = R"([{"id":1,"trackName":"Song","artistName":"E2E Band",
  "albumName":"Album","duration":180,"instrumental":false,"plainLyrics":"one\ntwo",
  "syncedLyrics":"[00:01.00]one\n[00:05.00]two"}])";

// A file that can't be opened reads as empty bytes, so the polling checks can call this before the
// program has written anything.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Titles in the history file, newest first; empty when it is missing or broken.
QStringList historyTitles(const QString &file)
{
    QStringList titles;
    // Empty or invalid JSON parses to a null document, whose array is empty, so the loop adds
    // nothing and a polling caller simply tries again.
    for (const QJsonValue &entry : QJsonDocument::fromJson(readAll(file)).array())
        titles << entry.toObject().value("title").toString();
    return titles;
}

// Builds one command for the fake player: "meta ", then JSON in compact form, which has no line
// breaks. The length goes out in microseconds, so 200 seconds becomes 200000000, the unit also
// used by the player's --length argument. Without a cover file an empty "art" is sent in place of
// "art-file".
QString metaCommand(const QString &title, double lengthSeconds, const QString &coverFile)
{
    QJsonObject meta{{"title", title},
                     {"artist", QJsonArray{"E2E Band"}},
                     {"album", "Album"},
                     {"length", qint64(lengthSeconds * 1e6)}};
    if (coverFile.isEmpty())
        meta.insert("art", "");
    else
        meta.insert("art-file", coverFile);
    return "meta " + QString::fromUtf8(QJsonDocument(meta).toJson(QJsonDocument::Compact));
}

// Looks for the title anywhere in a recorded query after percent-decoding. A "+" is not turned
// into a space, so a title with spaces matches only if they were sent as %20; the caller's
// "Jingle" has none.
bool lyricsAsked(const LocalHttpServer &server, const QString &title)
{
    for (const auto &request : server.requests())
        if (QUrl::fromPercentEncoding(request.query).contains(title))
            return true;
    return false;
}

} // namespace

class TestCantorelEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void playingSongsFillsCachesAndHistory();

private:
    PrivateBus m_bus; // before anything touches the session bus
};

void TestCantorelEndToEnd::playingSongsFillsCachesAndHistory()
{
    if (!QFile::exists(CantorelSandbox::program()))
        QSKIP("cantorel is not built");
    QVERIFY(m_bus.isValid());

    // Locals are destroyed in reverse order, also when a check returns early: the widget program
    // goes first, while the player, the server and these cover files still exist.
    QTemporaryDir media;
    const QString coverA = media.filePath("a.png");
    const QString coverB = media.filePath("b.png");
    for (const auto &[path, colour] : {std::pair{coverA, Qt::red}, std::pair{coverB, Qt::blue}}) {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(path));
    }

    LocalHttpServer lrclib;
    QVERIFY(lrclib.isListening());
    lrclib.setDefaultResponse(LocalHttpServer::json(200, lrclibAnswer));

    // Spotify's bus name: the default settings follow only Spotify.
    FakePlayerProcess player({"--name", "spotify", "--title", "First Song", "--artist", "E2E Band",
                              "--album", "Album", "--length", "180000000", "--art-file", coverA,
                              "--position", "3"});
    QVERIFY(player.isReady());

    CantorelSandbox cantorel;
    QVERIFY(cantorel.start(lrclib.baseUrl()));
    const QString historyFile = cantorel.dataDir() + "/Velloran/recently_played.json";
    const QString lyricsFolder = cantorel.cacheDir() + "/Velloran-v3/";
    // Points at the program's own artwork folder and serves only to work out file paths; the test
    // fetches nothing through it.
    ArtworkService covers(cantorel.dataDir() + "/Velloran/Artwork", QString());
    const auto lyricsFile = [&](const QString &title) {
        return lyricsFolder +
               LyricsService::cacheFileName(LyricsService::lyricsKey("E2E Band", title));
    };
    const auto coverFile = [&](const QString &title) {
        return covers.file(songKey<QString>("E2E Band", title));
    };

    // First song: recorded, its lyrics cached, its cover kept.
    QTRY_COMPARE_WITH_TIMEOUT(historyTitles(historyFile), QStringList{"First Song"}, 20000);
    // History, lyrics and cover are polled separately because each may reach the disk at its own
    // moment. The history wait before these is longer since it also covers the program's start.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lyricsFile("First Song")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(coverFile("First Song")), 10000);
    QVERIFY(readAll(lyricsFile("First Song")).contains("synced"));
    const QImage keptCover(coverFile("First Song"));
    QCOMPARE(keptCover.size(), QSize(300, 300));
    // A threshold leaves room for small colour shifts in the stored image; the blue cover would
    // give a red value near 0.
    QVERIFY(qRed(keptCover.pixel(150, 150)) > 200);
    const double firstPlayedAt =
        QJsonDocument::fromJson(readAll(historyFile)).array().at(0)["playedAt"].toDouble();
    // Seconds since 2001-01-01 UTC.
    const double expected = QDateTime::currentSecsSinceEpoch() - 978307200.0;
    // The entry was written before the lyrics and cover waits, which may take up to 10 seconds
    // each, and the expected time is taken after them; the 60 seconds absorb that gap.
    QVERIFY2(std::abs(firstPlayedAt - expected) < 60, qPrintable(QString::number(firstPlayedAt)));

    // Second song.
    QVERIFY(player.command(metaCommand("Second Song", 200, coverB)));
    QTRY_COMPARE_WITH_TIMEOUT(historyTitles(historyFile),
                              (QStringList{"Second Song", "First Song"}), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(coverFile("Second Song")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lyricsFile("Second Song")), 10000);

    // A 20-second jingle is shown (its lyrics are looked up) but not recorded.
    QVERIFY(player.command(metaCommand("Jingle", 20, QString())));
    QTRY_VERIFY_WITH_TIMEOUT(lyricsAsked(lrclib, "Jingle"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lyricsFile("Jingle")), 10000);
    // That something is missing can't be polled for. Waiting first for the jingle's lyrics shows
    // the program has taken the song in, so the history isn't merely read too soon.
    QCOMPARE(historyTitles(historyFile), (QStringList{"Second Song", "First Song"}));

    // The first song again: to the front, once, with its lyrics from the cache.
    const qsizetype requestsBefore = lrclib.requestCount();
    QVERIFY(player.command(metaCommand("First Song", 180, coverA)));
    QTRY_COMPARE_WITH_TIMEOUT(historyTitles(historyFile),
                              (QStringList{"First Song", "Second Song"}), 10000);
    const double againPlayedAt =
        QJsonDocument::fromJson(readAll(historyFile)).array().at(0)["playedAt"].toDouble();
    // The title order alone would also fit an old entry moved to the front; a later time shows
    // that the play was recorded anew.
    QVERIFY(againPlayedAt > firstPlayedAt);
    QTest::qWait(1500); // a few more reports of the same song
    // The count was taken before the song was replayed, so a lookup made during the wait would
    // raise it.
    QCOMPARE(lrclib.requestCount(), requestsBefore);
    QCOMPARE(historyTitles(historyFile), (QStringList{"First Song", "Second Song"}));

    QVERIFY2(cantorel.isRunning(), cantorel.standardError().constData());
}

// A core application gives the event loop that the server and the polling need; QImage works
// without a GUI application.
QTEST_GUILESS_MAIN(TestCantorelEndToEnd)
#include "tst_cantorel_e2e.moc"
