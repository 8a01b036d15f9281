/*
 * Drives a LyricsService through a scripted HTTP client and checks what reaches the caller, the
 * network and the cache folder. Each test function, and each data row, gets a new temporary
 * folder, client and service from init(). A typical test sets the client's answer, calls
 * fetchLyrics() with a completion taken from an Answers recorder, and runs the event loop until
 * the result arrives. A completion count that has already risen when fetchLyrics() returns shows
 * that no network wait was involved, and the client's request count confirms it. Cache files are
 * written on another thread, so several tests wait for a signal or poll for the file.
 */
#include "fakehttpclient.h"
#include "lyricsservice.h"
#include "lyricstext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace
{

// Counts completions, remembering the last result and whether it came before
// fetchLyrics() returned.
struct Answers {
    // Read right after fetchLyrics() returns, this is 0 while a request is under way and 1 when a
    // cache has answered.
    int calls = 0;
    LyricsResult last;
    // Starts true and is ANDed with each call's check, so a single completion on another thread
    // leaves it false for good.
    bool onMainThread = true;

    // The closure keeps the address of this object, so an Answers must stay in place and outlive
    // the request it is handed to.
    LyricsService::Completion completion()
    {
        return [this](const LyricsResult &r) {
            ++calls;
            last = r;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        };
    }
};

// An answer shaped like LRCLIB's search: durations as floats, null lyrics,
// synced text with empty stamps and no final newline.
QByteArray lrclibAnswer()
{
    // The entries differ in what the choice depends on: 101 has plain text only and lasts 255 s,
    // 102 has synced text and lasts 233 s. The tests ask for about 233 s and expect 102.
    const QJsonArray results{
        QJsonObject{{"id", 101},
                    {"trackName", "Back In Black"},
                    {"artistName", "AC/DC"},
                    {"albumName", "Back In Black"},
                    {"duration", 255.0},
                    {"instrumental", false},
                    {"plainLyrics", "Back in black\nI hit the sack"},
                    {"syncedLyrics", QJsonValue::Null}},
        QJsonObject{{"id", 102},
                    {"trackName", "Back In Black"},
                    {"artistName", "AC/DC"},
                    {"albumName", "Live"},
                    {"duration", 233.0},
                    {"instrumental", false},
                    {"plainLyrics", "Back in black"},
                    {"syncedLyrics", "[00:00.00] \n[00:15.20] Back in black\n[00:18.91] I hit "
                                     "the sack\n[03:50.00] "}},
    };
    return QJsonDocument(results).toJson(QJsonDocument::Compact);
}

// Entry 102 after parsing: [03:50.00] becomes 3 * 60 + 50 = 230 s, the space after each stamp is
// trimmed, and the two stamps without words stay as lines with empty text.
const LyricsResult expectedFromAnswer = LyricsResult::synced(
    {{0.0, ""}, {15.2, "Back in black"}, {18.91, "I hit the sack"}, {230.0, ""}});

} // namespace

class TestLyricsService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestCarriesNamesAsGiven();
    void answerIsChosenCachedAndServedFromMemory();
    void letterCaseSharesOneKey();
    void diskCacheAnswersWithoutRequest();
    void emptyAnswerIsCachedAsNone();
    void statusIsNotLookedAt_data();
    void statusIsNotLookedAt();
    void failuresAreNotCached_data();
    void failuresAreNotCached();
    void requestLimits();
    void costlyAnswerIsBounded_data();
    void costlyAnswerIsBounded();
    void noValidAddress_data();
    void noValidAddress();
    void serviceGoneBeforeAnswer();
    void failedCacheWriteKeepsTheAnswer();
    void basePathPrefix();
    void environmentChoosesServer();

private:
    // Waits for one completion and a little longer, to catch a second call.
    bool waitForAnswer(Answers &answers);

    // Declared before the client and the service, so even without cleanup() the members would be
    // destroyed in the order service, client, folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the service under test, and with any second service a test builds, so
    // requestCount() covers them all.
    std::shared_ptr<FakeHttpClient> m_http;
    std::unique_ptr<LyricsService> m_service;
};

void TestLyricsService::initTestCase()
{
    // Must come before any standard path is looked up: environmentChoosesServer() uses the default
    // cache folder, which would otherwise be the user's real one.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLyricsService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_http = std::make_shared<FakeHttpClient>();
    // The cache folder is a subfolder that does not exist yet; making it is left to the service.
    m_service = std::make_unique<LyricsService>(m_dir->filePath("Velloran-v3"),
                                                QUrl("https://lrclib.test"), m_http);
}

void TestLyricsService::cleanup()
{
    // Reverse order of init(): the service uses both the client and the folder, so it goes first,
    // and the folder is deleted last.
    m_service.reset();
    m_http.reset();
    m_dir.reset();
}

bool TestLyricsService::waitForAnswer(Answers &answers)
{
    // Runs the event loop, which delivers the answer. The 10 s are only a ceiling, since the wait
    // ends with the first completion. Use a fresh Answers: one that has already counted a call
    // would end the wait at once.
    if (!QTest::qWaitFor([&] { return answers.calls > 0; }, 10000))
        return false;
    QTest::qWait(50);
    return answers.calls == 1 && answers.onMainThread;
}

void TestLyricsService::requestCarriesNamesAsGiven()
{
    Answers answers;
    // The names hold characters with a meaning of their own in a query (& = + # ? %), a slash, a
    // non-ASCII letter and outer spaces, none of which may be lost or trimmed.
    m_service->fetchLyrics("AC/DC + Friends & Co",
                           QString::fromUtf8(" Back=In #Black? 100% \u00C9 "), 200,
                           answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(m_http->requestCount(), 1);
    const HttpClient::Request request = m_http->requests().constFirst();
    QCOMPARE(request.url.toEncoded(),
             QByteArray("https://lrclib.test/api/search"
                        "?artist_name=AC%2FDC%20%2B%20Friends%20%26%20Co"
                        "&track_name=%20Back%3DIn%20%23Black%3F%20100%25%20%C3%89%20"));
    // The whole list is compared, so an additional header would fail the test too.
    QCOMPARE(request.headers,
             (QList<std::pair<QByteArray, QByteArray>>{{"User-Agent", "Velloran/1.0"}}));
    QCOMPARE(request.timeout, std::chrono::milliseconds(60000));
}

void TestLyricsService::answerIsChosenCachedAndServedFromMemory()
{
    m_http->fallback = FakeHttpClient::answer(200, lrclibAnswer());
    // Attached before the fetch, so that the signal cannot be emitted unseen.
    QSignalSpy written(m_service.get(), &LyricsService::diskCacheWritten);
    Answers first;
    // Entry 102 is 0.4 s away from 233.4 and entry 101 is 21.6 s away; 102 is also the only one
    // with synced lyrics.
    m_service->fetchLyrics("AC/DC", "Back In Black", 233.4, first.completion());
    QCOMPARE(first.calls, 0); // the network answers later, never inside the call
    QVERIFY(waitForAnswer(first));
    QCOMPARE(first.last, expectedFromAnswer);

    // The file is written on the writer thread, then announced.
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    // The key is artist and title in lower case, joined by "::"; the flag tells whether the write
    // succeeded.
    QCOMPARE(written.first(), (QVariantList{"ac/dc::back in black", true}));
    // The slash of the key becomes an underscore in the file name, where it would otherwise name a
    // subfolder. The signal and readDiskCache() take the key itself, slash included.
    const QString file = m_service->cacheDirectory() + "/ac_dc::back in black.json";
    const std::optional<LyricsResult> stored = m_service->readDiskCache("ac/dc::back in black");
    QVERIFY(stored);
    QCOMPARE(*stored, expectedFromAnswer);
    QVERIFY(QFile::remove(file)); // from here on only memory can answer

    Answers second;
    m_service->fetchLyrics("AC/DC", "Back In Black", 233.4, second.completion());
    // Checked without running the event loop: memory answers inside the call.
    QCOMPARE(second.calls, 1);
    QCOMPARE(second.last, expectedFromAnswer);
    QCOMPARE(m_http->requestCount(), 1);
}

void TestLyricsService::letterCaseSharesOneKey()
{
    Answers first;
    m_service->fetchLyrics(QString::fromUtf8("Mot\u00F6rhead"), "Ace Of Spades", 0,
                           first.completion());
    QVERIFY(waitForAnswer(first));
    Answers second;
    m_service->fetchLyrics(QString::fromUtf8("MOT\u00D6RHEAD"), "ACE of spades", 0,
                           second.completion());
    QCOMPARE(second.calls, 1);
    QCOMPARE(m_http->requestCount(), 1);
    // Folding applies to the cache key alone; the server is sent the spelling of the first caller.
    QCOMPARE(m_http->requests().constFirst().url.query(QUrl::FullyEncoded),
             QString("artist_name=Mot%C3%B6rhead&track_name=Ace%20Of%20Spades"));
}

void TestLyricsService::diskCacheAnswersWithoutRequest()
{
    m_service->writeDiskCache("artist::title", LyricsResult::plain("stored"));
    // A second service on the same folder starts with an empty memory, so the file is the only
    // place the stored text can come from.
    LyricsService fresh(m_service->cacheDirectory(), m_service->baseUrl(), m_http);
    Answers answers;
    fresh.fetchLyrics("Artist", "Title", 100, answers.completion());
    QCOMPARE(answers.calls, 1);
    QCOMPARE(answers.last, LyricsResult::plain("stored"));

    // Served from memory after the first read, even when the file goes away.
    QVERIFY(QFile::remove(fresh.cacheDirectory() + "/artist::title.json"));
    // The same recorder is used again, so this lookup raises the count from 1 to 2.
    fresh.fetchLyrics("Artist", "Title", 100, answers.completion());
    QCOMPARE(answers.calls, 2);
    QCOMPARE(answers.last, LyricsResult::plain("stored"));
    QCOMPARE(m_http->requestCount(), 0);
}

void TestLyricsService::emptyAnswerIsCachedAsNone()
{
    m_http->fallback = FakeHttpClient::answer(200, "[]");
    Answers answers;
    m_service->fetchLyrics("Nobody", "Nothing", 100, answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(answers.last, LyricsResult::none());

    QFile file(m_service->cacheDirectory() + "/nobody::nothing.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // "No lyrics" is stored as a result of its own, which lets a later run tell a song already
    // looked up from one not yet asked for.
    QCOMPARE(file.readAll(), QByteArray(R"({"type":"none"})"));

    LyricsService nextRun(m_service->cacheDirectory(), m_service->baseUrl(), m_http);
    Answers later;
    nextRun.fetchLyrics("Nobody", "Nothing", 100, later.completion());
    QCOMPARE(later.calls, 1);
    QCOMPARE(later.last, LyricsResult::none());
    // Still the one request of the first service; the second was answered by the file.
    QCOMPARE(m_http->requestCount(), 1);
}

// Whatever the status of an answer that came whole, its body is judged. (The
// network client's own test shows which answers come whole.)
void TestLyricsService::statusIsNotLookedAt_data()
{
    QTest::addColumn<int>("status");
    for (int status : {200, 301, 304, 400, 404, 407, 418, 503})
        QTest::newRow(QByteArray::number(status).constData()) << status;
}

void TestLyricsService::statusIsNotLookedAt()
{
    QFETCH(int, status);
    m_http->fallback = FakeHttpClient::answer(status, lrclibAnswer());
    Answers answers;
    m_service->fetchLyrics("AC/DC", "Back In Black", 233, answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(answers.last, expectedFromAnswer);
    // Polled, because the answer may reach the caller before the writer thread has finished the
    // file.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(m_service->cacheDirectory() + "/ac_dc::back in black.json"), 10000);
}

void TestLyricsService::failuresAreNotCached_data()
{
    QTest::addColumn<HttpClient::Response>("response");

    using F = FakeHttpClient;
    // What fails in the rows with a status is the body, not the number: it is not JSON, not an
    // array, or an array with a wrong entry.
    QTest::newRow("404 with a JSON object")
        << F::answer(404, R"({"code":404,"name":"TrackNotFound","message":"Failed"})");
    QTest::newRow("429 rate limit") << F::answer(429, R"({"message":"slow down"})");
    QTest::newRow("503 HTML page") << F::answer(503, "<html>down</html>");
    QTest::newRow("200, not JSON") << F::answer(200, "Back in black");
    QTest::newRow("200, empty body") << F::answer(200, "");
    // The first entry is an object and the second a number; one wrong entry spoils the whole
    // answer.
    QTest::newRow("array of non-objects") << F::answer(200, R"([{"id":1},2])");
    QTest::newRow("transport failure") << F::failure();
    // The body "[]" by itself would be a valid empty answer and be cached as none. The transport
    // failure has to win over it.
    QTest::newRow("transport failure with a body")
        << HttpClient::Response{false, 200, "[]", "cut short"};
}

// A failure leaves both caches alone, so the next lookup asks again.
void TestLyricsService::failuresAreNotCached()
{
    QFETCH(HttpClient::Response, response);
    m_http->fallback = response;
    // The second round is the real check: a cached failure would answer inside the call and leave
    // the request count at 1.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Answers answers;
        m_service->fetchLyrics("Artist", "Title", 100, answers.completion());
        QCOMPARE(answers.calls, 0);
        QVERIFY(waitForAnswer(answers));
        QCOMPARE(answers.last, LyricsResult::none());
        QCOMPARE(m_http->requestCount(), attempt);
    }
    QVERIFY(!QFile::exists(m_service->cacheDirectory() + "/artist::title.json"));
}

void TestLyricsService::requestLimits()
{
    m_service->setTransferTimeout(std::chrono::milliseconds(300));
    m_service->setMaximumBodySize(1000);
    Answers answers;
    m_service->fetchLyrics("Artist", "Title", 100, answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(m_http->requests().constFirst().timeout, std::chrono::milliseconds(300));
    QCOMPARE(m_http->requests().constFirst().maximumBodySize, qint64(1000));
}

// Many stamps in front of one long line: the answer once cost seconds and
// gigabytes (the script test joined every line's text) and a cache file of
// tens of megabytes. Such an upload is over one song's bounds and not used;
// a sound upload beside it still is.
void TestLyricsService::costlyAnswerIsBounded_data()
{
    QTest::addColumn<int>("stamps");
    // Each stamp below takes 10 characters, so the first row is 2500 * 10 + 26000 = 51000
    // characters long. Copied once per stamp, its words would come to about 65 million.
    QTest::addColumn<int>("lineLength");
    // About the 51 KB and 170 KB answers met in the wild.
    QTest::newRow("51 KB") << 2500 << 26000;
    // 8000 * 10 + 90000 = 170000 characters.
    QTest::newRow("170 KB") << 8000 << 90000;
    QTest::newRow("just over the lines bound") << LyricsText::maximumLines + 1 << 1;
}

void TestLyricsService::costlyAnswerIsBounded()
{
    QFETCH(int, stamps);
    QFETCH(int, lineLength);
    QString costly;
    // Minutes have two digits, so they wrap at 100: i = 6000 gives [00:00.00] again. Only the
    // number of stamps matters here.
    for (int i = 0; i < stamps; ++i)
        costly += QStringLiteral("[%1:%2.00]")
                      .arg(i / 60 % 100, 2, 10, QChar('0'))
                      .arg(i % 60, 2, 10, QChar('0'));
    // A full-width letter: the clean-up changes the text, so each line got its own copy.
    costly += QChar(0xFF21) + QString(lineLength, u'a');
    // Both start at 0: the costly one, first in the answer, would win.
    const QJsonArray results{
        QJsonObject{{"duration", 200.0}, {"syncedLyrics", costly}},
        QJsonObject{{"duration", 200.0}, {"syncedLyrics", "[00:00.00] sound words"}},
    };
    m_http->fallback =
        FakeHttpClient::answer(200, QJsonDocument(results).toJson(QJsonDocument::Compact));
    Answers answers;
    m_service->fetchLyrics("Artist", "Title", 200, answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(answers.last, LyricsResult::synced({{0.0, "sound words"}}));
    QVERIFY(QFileInfo(m_service->cacheDirectory() + "/artist::title.json").size() < 1000);
}

void TestLyricsService::noValidAddress_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("not HTTP") << QUrl("ftp://127.0.0.1/");
    QTest::newRow("no host") << QUrl("http:///api");
    // Strict parsing refuses the space in the host, which leaves a QUrl that is not valid.
    QTest::newRow("damaged") << QUrl("http://exa mple.org", QUrl::StrictMode);
}

void TestLyricsService::noValidAddress()
{
    QFETCH(QUrl, base);
    LyricsService service(m_service->cacheDirectory(), base, m_http);
    Answers answers;
    service.fetchLyrics("Artist", "Title", 100, answers.completion());
    // With no request to wait for, the completion runs inside fetchLyrics().
    QCOMPARE(answers.calls, 1);
    QCOMPARE(m_http->requestCount(), 0);
    QCOMPARE(answers.last, LyricsResult::none());
    // A missing address is treated as a failure, not as "no lyrics", so nothing is stored that
    // would hide the song later.
    QVERIFY(!QFile::exists(service.cacheDirectory() + "/artist::title.json"));
    // Gives a second, queued completion the time to show up.
    QTest::qWait(50);
    QCOMPARE(answers.calls, 1);
}

// The request only holds the service weakly: the caller still hears the answer,
// nothing is stored.
void TestLyricsService::serviceGoneBeforeAnswer()
{
    m_http->fallback = FakeHttpClient::answer(200, lrclibAnswer());
    m_http->holdAnswers = true;
    // Copied now, since the service is gone when the folder is checked.
    const QString folder = m_service->cacheDirectory();
    Answers answers;
    m_service->fetchLyrics("AC/DC", "Back In Black", 233, answers.completion());
    // Must come before release(), so that the answer finds no service.
    m_service.reset();
    m_http->release();
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(answers.last, expectedFromAnswer);
    QVERIFY(QDir(folder).isEmpty());
}

void TestLyricsService::basePathPrefix()
{
    // The base already ends in a slash; the joined path must keep "lrclib" and have no doubled
    // slash.
    LyricsService service(m_service->cacheDirectory(), QUrl("http://127.0.0.1:8080/lrclib/"),
                          m_http);
    Answers answers;
    service.fetchLyrics("a", "b", 0, answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(m_http->requests().constFirst().url,
             QUrl("http://127.0.0.1:8080/lrclib/api/search?artist_name=a&track_name=b"));
}

void TestLyricsService::environmentChoosesServer()
{
    // Cleared first, so that a value set in the tester's own environment cannot change the
    // default.
    qunsetenv("VELLORAN_LRCLIB_URL");
    QCOMPARE(LyricsService::defaultBaseUrl(), QUrl("https://lrclib.net"));
    const QUrl server("http://127.0.0.1:8080");
    qputenv("VELLORAN_LRCLIB_URL", server.toEncoded());
    // The variable is read on each call: the value set after the first call already counts.
    QCOMPARE(LyricsService::defaultBaseUrl(), server);

    // The program's service keeps its cache in the user's cache folder (a
    // test folder here).
    LyricsService service(LyricsService::defaultCacheDirectory(), LyricsService::defaultBaseUrl());
    QCOMPARE(service.baseUrl(), server);
    QCOMPARE(service.cacheDirectory(),
             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                 "/Velloran-v3");
    QVERIFY(QFileInfo(service.cacheDirectory()).isDir());
    qunsetenv("VELLORAN_LRCLIB_URL");
}

// A cache folder that cannot be made (a file holds its name): the write on
// the writer thread fails and says so, and the answer is still given and kept
// in memory.
void TestLyricsService::failedCacheWriteKeepsTheAnswer()
{
    // A plain file cannot hold a folder, so this fails whatever rights the test runs with.
    QFile blocker(m_dir->filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LyricsService service(m_dir->filePath("blocked/Velloran-v3"), QUrl("https://lrclib.test"),
                          m_http);
    m_http->fallback = FakeHttpClient::answer(200, lrclibAnswer());
    QSignalSpy written(&service, &LyricsService::diskCacheWritten);
    Answers first;
    service.fetchLyrics("AC/DC", "Back In Black", 233.4, first.completion());
    QVERIFY(waitForAnswer(first));
    QCOMPARE(first.last, expectedFromAnswer);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 10000);
    QCOMPARE(written.first(), (QVariantList{"ac/dc::back in black", false}));

    // A second request would now yield no lyrics, so getting the first result again proves that it
    // came from memory.
    m_http->fallback = FakeHttpClient::answer(500, {});
    Answers second;
    service.fetchLyrics("AC/DC", "Back In Black", 233.4, second.completion());
    QCOMPARE(second.calls, 1);
    QCOMPARE(second.last, expectedFromAnswer);
}

// Creates a QCoreApplication without a GUI; its event loop drives the waits and its thread is the
// one Answers compares with.
QTEST_GUILESS_MAIN(TestLyricsService)
#include "tst_lyricsservice.moc"
