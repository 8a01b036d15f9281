// The real HTTP client against a local server, and one lookup of the lyrics
// service through it end to end.
#include "httpclient.h"
#include "localhttpserver.h"
#include "lyricsservice.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace
{

// The client from HttpClient::network() talks to a LocalHttpServer that each test makes for
// itself. Exchange sends one request, checks how the completion is delivered and keeps the
// response; the tests then compare that response, and often what the server recorded, with what
// they expect. The received flag separates a whole answer, whatever its status, from a transport
// failure. The last test goes through LyricsService instead, down to the cache file. This body is
// a valid search answer, so it serves the status tests and the lookup alike.
const QByteArray arrayBody = R"([{"duration":200.0,"syncedLyrics":"[00:12.00] words"}])";

// Sends one GET and waits for its one completion.
struct Exchange {
    // A count rather than a flag, so that a second completion is noticed.
    int calls = 0;
    HttpClient::Response response;
    bool afterGet = false;
    bool onMainThread = false;

    // Judges delivery only: a failed transfer also returns true if its completion came once, after
    // get() had returned, and on the main thread. Callers must check response.received themselves.
    bool run(const HttpClient::Request &request)
    {
        bool returned = false;
        HttpClient::network()->get(request, [this, &returned](HttpClient::Response r) {
            ++calls;
            response = std::move(r);
            // Still false while get() is running, so a completion called from inside get() is
            // caught here.
            afterGet = returned;
            onMainThread = QThread::currentThread() == qApp->thread();
        });
        returned = true;
        if (!QTest::qWaitFor([this] { return calls > 0; }, 20000))
            return false;
        // Keeps the event loop turning a little longer, so that a surplus completion can still
        // arrive and be counted.
        QTest::qWait(50);
        return calls == 1 && afterGet && onMainThread;
    }
};

HttpClient::Request requestTo(const LocalHttpServer &server, const QString &path = "/api/search")
{
    HttpClient::Request request;
    // An absolute path replaces the path of the base URL and keeps its host and port.
    request.url = server.baseUrl().resolved(QUrl(path));
    return request;
}

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void requestOnTheWire();
    void everyWholeAnswerComesWithItsBody_data();
    void everyWholeAnswerComesWithItsBody();
    void redirectsWithATargetAreFollowed();
    void redirectLoopFails();
    void transportFailures_data();
    void transportFailures();
    void lyricsLookupOverTheNetwork();
};

void TestHttpClient::requestOnTheWire()
{
    LocalHttpServer server;
    HttpClient::Request request = requestTo(server);
    // Strict mode keeps the escapes as written. Decoded, %2B would become a plus sign, which
    // servers commonly read as a space, and %3D a bare equals sign.
    request.url.setQuery("artist_name=AC%2FDC%20%2B%20Co&track_name=%C3%89%3D", QUrl::StrictMode);
    request.headers = {{"User-Agent", "Velloran/1.0"}};
    Exchange exchange;
    QVERIFY(exchange.run(request));
    QCOMPARE(server.requestCount(), 1);
    const LocalHttpServer::Request seen = server.requests().constFirst();
    QCOMPARE(seen.method, QByteArray("GET"));
    QCOMPARE(seen.target, QByteArray("/api/search?artist_name=AC%2FDC%20%2B%20Co"
                                     "&track_name=%C3%89%3D"));
    QCOMPARE(seen.header("User-Agent"), QByteArray("Velloran/1.0"));
    QVERIFY(exchange.response.received);
    // No answer was set up, so this is the server's default one.
    QCOMPARE(exchange.response.status, 200);
    QCOMPARE(exchange.response.body, QByteArray("[]"));
}

// Qt reports many statuses as errors, and drops the body of a redirect status
// without a Location: each of these still comes whole, with its body.
void TestHttpClient::everyWholeAnswerComesWithItsBody_data()
{
    QTest::addColumn<int>("status");
    for (int status : {200, 300, 301, 302, 303, 305, 307, 308, 400, 401,
                       403, 404, 407, 409, 410, 418, 429, 500, 501, 503})
        QTest::newRow(QByteArray::number(status).constData()) << status;
}

void TestHttpClient::everyWholeAnswerComesWithItsBody()
{
    QFETCH(int, status);
    LocalHttpServer server;
    server.setDefaultResponse(LocalHttpServer::json(status, arrayBody));
    Exchange exchange;
    QVERIFY(exchange.run(requestTo(server)));
    QVERIFY2(exchange.response.received, qPrintable(exchange.response.error));
    QCOMPARE(exchange.response.status, status);
    QCOMPARE(exchange.response.body, arrayBody);
    // One request means that the client neither retried, say after 401 or 503, nor went looking
    // for a redirect target.
    QCOMPARE(server.requestCount(), 1);
}

void TestHttpClient::redirectsWithATargetAreFollowed()
{
    LocalHttpServer server;
    // Queued answers are served in order. The first redirect gives a path to be resolved against
    // the current URL, the second a full URL, so both forms of Location are covered.
    server.enqueue({301, "moved", {{"Location", "/elsewhere?x=1"}}});
    server.enqueue({307, "", {{"Location", server.baseUrl().toEncoded() + "/last"}}});
    server.enqueue(LocalHttpServer::json(200, arrayBody));
    Exchange exchange;
    QVERIFY(exchange.run(requestTo(server)));
    QVERIFY(exchange.response.received);
    QCOMPARE(exchange.response.status, 200);
    QCOMPARE(exchange.response.body, arrayBody);
    QCOMPARE(server.requestCount(), 3);
    QCOMPARE(server.requests()[1].target, QByteArray("/elsewhere?x=1"));
    QCOMPARE(server.requests()[2].target, QByteArray("/last"));
}

void TestHttpClient::redirectLoopFails()
{
    LocalHttpServer server;
    server.setDefaultResponse({302, arrayBody, {{"Location", "/api/search"}}});
    Exchange exchange;
    QVERIFY(exchange.run(requestTo(server)));
    QVERIFY(!exchange.response.received);
    // Every redirect carried a body, and none of it may show up in a failed response.
    QVERIFY(exchange.response.body.isEmpty());
    QCOMPARE(server.requestCount(), 11); // the request and ten redirects
}

void TestHttpClient::transportFailures_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("never answers") << "timeout";
    QTest::newRow("body over the limit") << "small cap";
    QTest::newRow("nothing listening") << "closed port";
}

void TestHttpClient::transportFailures()
{
    QFETCH(QString, mode);
    LocalHttpServer server;
    HttpClient::Request request = requestTo(server);
    if (mode == "timeout") {
        server.setDefaultResponse(LocalHttpServer::neverAnswering());
        // Far below the 20 seconds Exchange waits, so the client's own timeout is what ends the
        // request.
        request.timeout = std::chrono::milliseconds(300);
    } else if (mode == "small cap") {
        // 5002 bytes against a limit of 1000; the status is 200, so only the size can make this
        // fail.
        server.setDefaultResponse(LocalHttpServer::json(200, "[" + QByteArray(5000, ' ') + "]"));
        request.maximumBodySize = 1000;
    } else {
        // The server keeps running, but the request goes to a port where nobody listens.
        request.url.setPort(LocalHttpServer::closedPort());
    }
    Exchange exchange;
    QVERIFY(exchange.run(request));
    QVERIFY(!exchange.response.received);
    QVERIFY(exchange.response.body.isEmpty());
    QVERIFY(!exchange.response.error.isEmpty());
}

// The service with its real default client: a 407 answer (once dropped as
// "none") is chosen from and cached.
void TestHttpClient::lyricsLookupOverTheNetwork()
{
    QTemporaryDir dir;
    LocalHttpServer server;
    server.setDefaultResponse(LocalHttpServer::json(407, arrayBody));
    LyricsService service(dir.filePath("Velloran-v3"), server.baseUrl());
    LyricsResult result;
    int calls = 0;
    service.fetchLyrics("Artist", "Title", 200, [&](const LyricsResult &r) {
        ++calls;
        result = r;
    });
    // The callback must not run inside fetchLyrics(); the answer can only come once the event loop
    // turns.
    QCOMPARE(calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    // The stamp [00:12.00] becomes 12.0 seconds, and the blank before the word is dropped.
    QCOMPARE(result, LyricsResult::synced({{12.0, "words"}}));
    // Only artist and title are sent; the length of 200 passed above is not part of the query.
    QCOMPARE(server.requests().constFirst().query,
             QByteArray("artist_name=Artist&track_name=Title"));
    // The file name is in lower case although the lookup was not. The file may appear after the
    // callback, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(service.cacheDirectory() + "/artist::title.json"),
                             10000);
}

// No window is needed, but the event loop and the qApp that Exchange compares threads with are.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
