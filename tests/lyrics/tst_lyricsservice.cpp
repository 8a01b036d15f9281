#include "localhttpserver.h"
#include "lyricsservice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace
{

// Counts completions, remembering the last result and whether it came before
// fetchLyrics() returned.
struct Answers {
    int calls = 0;
    LyricsResult last;
    bool onMainThread = true;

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
    void noValidAddress_data();
    void noValidAddress();
    void serviceGoneBeforeAnswer();
    void basePathPrefix();
    void environmentChoosesServer();

private:
    // Waits for one completion and a little longer, to catch a second call.
    bool waitForAnswer(Answers &answers);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalHttpServer> m_server;
    std::unique_ptr<LyricsService> m_service;
};

void TestLyricsService::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestLyricsService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    m_service =
        std::make_unique<LyricsService>(m_dir->filePath("Velloran-v3"), m_server->baseUrl());
}

void TestLyricsService::cleanup()
{
    m_service.reset();
    m_server.reset();
    m_dir.reset();
}

bool TestLyricsService::waitForAnswer(Answers &answers)
{
    if (!QTest::qWaitFor([&] { return answers.calls > 0; }, 10000))
        return false;
    QTest::qWait(50);
    return answers.calls == 1 && answers.onMainThread;
}

void TestLyricsService::requestCarriesNamesAsGiven()
{
    Answers answers;
    m_service->fetchLyrics("AC/DC + Friends & Co",
                           QString::fromUtf8(" Back=In #Black? 100% \u00C9 "), 200,
                           answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(m_server->requestCount(), 1);
    const LocalHttpServer::Request request = m_server->requests().constFirst();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QByteArray("/api/search"));
    QCOMPARE(request.query,
             QByteArray("artist_name=AC%2FDC%20%2B%20Friends%20%26%20Co"
                        "&track_name=%20Back%3DIn%20%23Black%3F%20100%25%20%C3%89%20"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Velloran/1.0"));
}

void TestLyricsService::answerIsChosenCachedAndServedFromMemory()
{
    m_server->setDefaultResponse(LocalHttpServer::json(200, lrclibAnswer()));
    Answers first;
    m_service->fetchLyrics("AC/DC", "Back In Black", 233.4, first.completion());
    QCOMPARE(first.calls, 0); // the network answers later, never inside the call
    QVERIFY(waitForAnswer(first));
    QCOMPARE(first.last, expectedFromAnswer);

    const QString file = m_service->cacheDirectory() + "/ac_dc::back in black.json";
    QVERIFY(QFile::exists(file));
    QVERIFY(QFile::remove(file)); // from here on only memory can answer

    Answers second;
    m_service->fetchLyrics("AC/DC", "Back In Black", 233.4, second.completion());
    QCOMPARE(second.calls, 1);
    QCOMPARE(second.last, expectedFromAnswer);
    QCOMPARE(m_server->requestCount(), 1);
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
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(m_server->requests().constFirst().query,
             QByteArray("artist_name=Mot%C3%B6rhead&track_name=Ace%20Of%20Spades"));
}

void TestLyricsService::diskCacheAnswersWithoutRequest()
{
    m_service->writeDiskCache("artist::title", LyricsResult::plain("stored"));
    LyricsService fresh(m_service->cacheDirectory(), m_server->baseUrl());
    Answers answers;
    fresh.fetchLyrics("Artist", "Title", 100, answers.completion());
    QCOMPARE(answers.calls, 1);
    QCOMPARE(answers.last, LyricsResult::plain("stored"));

    // Served from memory after the first read, even when the file goes away.
    QVERIFY(QFile::remove(fresh.cacheDirectory() + "/artist::title.json"));
    fresh.fetchLyrics("Artist", "Title", 100, answers.completion());
    QCOMPARE(answers.calls, 2);
    QCOMPARE(answers.last, LyricsResult::plain("stored"));
    QCOMPARE(m_server->requestCount(), 0);
}

void TestLyricsService::emptyAnswerIsCachedAsNone()
{
    m_server->setDefaultResponse(LocalHttpServer::json(200, "[]"));
    Answers answers;
    m_service->fetchLyrics("Nobody", "Nothing", 100, answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(answers.last, LyricsResult::none());

    QFile file(m_service->cacheDirectory() + "/nobody::nothing.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray(R"({"type":"none"})"));

    LyricsService nextRun(m_service->cacheDirectory(), m_server->baseUrl());
    Answers later;
    nextRun.fetchLyrics("Nobody", "Nothing", 100, later.completion());
    QCOMPARE(later.calls, 1);
    QCOMPARE(later.last, LyricsResult::none());
    QCOMPARE(m_server->requestCount(), 1);
}

void TestLyricsService::statusIsNotLookedAt_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("400") << 400;
    QTest::newRow("404") << 404;
    QTest::newRow("418") << 418;
    QTest::newRow("503") << 503;
}

void TestLyricsService::statusIsNotLookedAt()
{
    QFETCH(int, status);
    m_server->setDefaultResponse(LocalHttpServer::json(status, lrclibAnswer()));
    Answers answers;
    m_service->fetchLyrics("AC/DC", "Back In Black", 233, answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(answers.last, expectedFromAnswer);
    QVERIFY(QFile::exists(m_service->cacheDirectory() + "/ac_dc::back in black.json"));
}

void TestLyricsService::failuresAreNotCached_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<LocalHttpServer::Response>("response");

    using S = LocalHttpServer;
    QTest::newRow("404 with a JSON object")
        << "" << S::json(404, R"({"code":404,"name":"TrackNotFound","message":"Failed"})");
    QTest::newRow("429 rate limit") << "" << S::json(429, R"({"message":"slow down"})");
    QTest::newRow("503 HTML page")
        << "" << S::Response{503, "<html>down</html>", {{"Content-Type", "text/html"}}};
    QTest::newRow("200, not JSON") << "" << S::json(200, "Back in black");
    QTest::newRow("200, empty body") << "" << S::json(200, "");
    QTest::newRow("array of non-objects") << "" << S::json(200, R"([{"id":1},2])");
    QTest::newRow("never answers") << "timeout" << S::neverAnswering();
    QTest::newRow("answer too large")
        << "small cap" << S::json(200, "[" + QByteArray(5000, ' ') + "]");
    QTest::newRow("nothing listening") << "closed port" << S::Response{};
}

// A failure leaves both caches alone, so the next lookup asks again.
void TestLyricsService::failuresAreNotCached()
{
    QFETCH(QString, mode);
    QFETCH(LocalHttpServer::Response, response);

    if (mode == "closed port")
        m_service = std::make_unique<LyricsService>(
            m_service->cacheDirectory(),
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LocalHttpServer::closedPort())));
    if (mode == "timeout")
        m_service->setTransferTimeout(std::chrono::milliseconds(300));
    if (mode == "small cap")
        m_service->setMaximumBodySize(1000);
    m_server->setDefaultResponse(response);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        Answers answers;
        m_service->fetchLyrics("Artist", "Title", 100, answers.completion());
        QCOMPARE(answers.calls, 0);
        QVERIFY(waitForAnswer(answers));
        QCOMPARE(answers.last, LyricsResult::none());
        if (mode != "closed port")
            QCOMPARE(m_server->requestCount(), attempt);
    }
    QVERIFY(!QFile::exists(m_service->cacheDirectory() + "/artist::title.json"));
}

void TestLyricsService::noValidAddress_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::newRow("empty") << QUrl();
    QTest::newRow("not HTTP") << QUrl("ftp://127.0.0.1/");
    QTest::newRow("no host") << QUrl("http:///api");
    QTest::newRow("damaged") << QUrl("http://exa mple.org", QUrl::StrictMode);
}

void TestLyricsService::noValidAddress()
{
    QFETCH(QUrl, base);
    LyricsService service(m_service->cacheDirectory(), base);
    Answers answers;
    service.fetchLyrics("Artist", "Title", 100, answers.completion());
    QCOMPARE(answers.calls, 1);
    QCOMPARE(answers.last, LyricsResult::none());
    QVERIFY(!QFile::exists(service.cacheDirectory() + "/artist::title.json"));
    QTest::qWait(50);
    QCOMPARE(answers.calls, 1);
}

// The request only holds the service weakly: the caller still hears the answer,
// nothing is stored.
void TestLyricsService::serviceGoneBeforeAnswer()
{
    m_server->setDefaultResponse(LocalHttpServer::json(200, lrclibAnswer()));
    const QString folder = m_service->cacheDirectory();
    Answers answers;
    m_service->fetchLyrics("AC/DC", "Back In Black", 233, answers.completion());
    m_service.reset();
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(answers.last, expectedFromAnswer);
    QVERIFY(QDir(folder).isEmpty());
}

void TestLyricsService::basePathPrefix()
{
    QUrl base = m_server->baseUrl();
    base.setPath("/lrclib/");
    LyricsService service(m_service->cacheDirectory(), base);
    Answers answers;
    service.fetchLyrics("a", "b", 0, answers.completion());
    QVERIFY(waitForAnswer(answers));
    QCOMPARE(m_server->requests().constFirst().path, QByteArray("/lrclib/api/search"));
}

void TestLyricsService::environmentChoosesServer()
{
    qunsetenv("VELLORAN_LRCLIB_URL");
    QCOMPARE(LyricsService::defaultBaseUrl(), QUrl("https://lrclib.net"));
    qputenv("VELLORAN_LRCLIB_URL", m_server->baseUrl().toEncoded());
    QCOMPARE(LyricsService::defaultBaseUrl(), m_server->baseUrl());

    // The program's service keeps its cache in the user's cache folder (a
    // test folder here).
    LyricsService service(LyricsService::defaultCacheDirectory(), LyricsService::defaultBaseUrl());
    QCOMPARE(service.baseUrl(), m_server->baseUrl());
    QCOMPARE(service.cacheDirectory(),
             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                 "/Velloran-v3");
    QVERIFY(QFileInfo(service.cacheDirectory()).isDir());
    qunsetenv("VELLORAN_LRCLIB_URL");
}

QTEST_GUILESS_MAIN(TestLyricsService)
#include "tst_lyricsservice.moc"
