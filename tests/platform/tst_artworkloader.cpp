// The bytes behind mpris:artUrl: local files, data: URLs and downloads.
#include "artworkloader.h"
#include "localhttpserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <curl/curl.h>

#include <future>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace
{

// The length is given by hand: 4 bytes, 20 of text and 2 more make 26. No decodable picture is
// needed, because these tests compare bytes only.
const QByteArray kCover("\xFF\xD8\xFF\xE0 not much of a JPEG \xFF\xD9", 26);

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Brings the loader's std types over to Qt ones. A refusal stays an empty optional, distinct from
// an empty byte array, and fromStdString() keeps zero bytes.
std::optional<QByteArray> load(const QByteArray &url, mpris::ArtworkLimits limits = {})
{
    const auto bytes = mpris::loadArtwork(url.toStdString(), limits);
    if (!bytes)
        return std::nullopt;
    return QByteArray::fromStdString(*bytes);
}

// Downloads on another thread while this one runs the local server.
std::optional<QByteArray> download(const QByteArray &url, mpris::ArtworkLimits limits = {})
{
    // load() blocks until the answer is there, and the server answers from this thread's event
    // loop, so calling it directly would wait for itself. The lambda only borrows url and limits,
    // which works because get() below waits for the thread before they go away.
    auto future = std::async(std::launch::async, [&] { return load(url, limits); });
    (void)QTest::qWaitFor([&] { return future.wait_for(0s) == std::future_status::ready; }, 30000);
    // If the 30 seconds run out, this still waits for the loader to end, now without the event
    // loop running.
    return future.get();
}

} // namespace

// Each _data slot fills the table for the slot of the same name. Files and data: URLs go through
// load(), anything that needs the server through download(). Every refusal looks the same to the
// caller: an empty optional, with no reason given.
class ArtworkLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileUrls_data();
    void fileUrls();
    void refusedFiles_data();
    void refusedFiles();
    void dataUrls_data();
    void dataUrls();
    void otherSchemes_data();
    void otherSchemes();
    void downloads_data();
    void downloads();
    void silentServerGivesUp();
    void spotifyAddress_data();
    void spotifyAddress();

private:
    // One folder for the whole run. initTestCase() fills it, refusedFiles_data() adds to it, and
    // it is deleted with the test object.
    QTemporaryDir m_dir;
};

void ArtworkLoaderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Done here on the main thread, before download() uses curl on a second one, because global
    // setup is not thread-safe in every build of curl.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Ein Ordner/Ü")));
    // The space, the umlaut and the # all need percent-encoding in a URL. A bare # would start the
    // fragment and cut the path off after "cover ".
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("Ein Ordner/Ü/cover #1.jpg")), kCover));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("plain.jpg")), kCover));
    QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("plain.jpg")),
                        m_dir.filePath(QStringLiteral("link.jpg"))));
}

void ArtworkLoaderTest::fileUrls_data()
{
    QTest::addColumn<QByteArray>("url");
    const QString nested = m_dir.filePath(QStringLiteral("Ein Ordner/Ü/cover #1.jpg"));
    QTest::newRow("percent-encoded path")
        << QUrl::fromLocalFile(nested).toEncoded(QUrl::FullyEncoded);
    // Slashes are left out of the encoding so that the path keeps its parts. The host localhost
    // means this machine, just like the empty host in the next row.
    QTest::newRow("localhost host") << "file://localhost" + QUrl::toPercentEncoding(nested, "/");
    QTest::newRow("symbolic link to a file")
        << "file://" + QUrl::toPercentEncoding(m_dir.filePath(QStringLiteral("link.jpg")), "/");
}

void ArtworkLoaderTest::fileUrls()
{
    QFETCH(QByteArray, url);
    QCOMPARE(load(url), std::optional<QByteArray>(kCover));
}

void ArtworkLoaderTest::refusedFiles_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<std::size_t>("maxBytes");
    // The folder's path is absolute and starts with a slash, so the result has three slashes in a
    // row and an empty host.
    const auto url = [&](const QString &name) {
        return "file://" + QUrl::toPercentEncoding(m_dir.filePath(name), "/");
    };
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("empty.jpg")), {}));
    QVERIFY(mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo.jpg"))).constData(),
                   0600) == 0);
    // 20 MiB, or 20,971,520 bytes: far above the files used here, so these rows must be refused
    // for a reason other than size.
    const std::size_t big = 20u << 20;
    QTest::newRow("missing") << url(QStringLiteral("nothing.jpg")) << big;
    QTest::newRow("empty file") << url(QStringLiteral("empty.jpg")) << big;
    QTest::newRow("folder") << url(QStringLiteral("Ein Ordner")) << big;
    // A pipe would block a plain read forever.
    QTest::newRow("fifo") << url(QStringLiteral("fifo.jpg")) << big;
    // plain.jpg has 26 bytes and the cap is 10. The file is refused whole, not cut to its first 10
    // bytes.
    QTest::newRow("over the size cap") << url(QStringLiteral("plain.jpg")) << std::size_t(10);
    // A file URL naming another host must not be read as a local path, even where that path exists
    // here.
    QTest::newRow("other host") << QByteArray("file://example.org/etc/hostname") << big;
    // %00 decodes to a zero byte, which ends a string for the system calls: they would open /tmp/a
    // instead of the path that was given.
    QTest::newRow("NUL in path") << QByteArray("file:///tmp/a%00b") << big;
}

void ArtworkLoaderTest::refusedFiles()
{
    QFETCH(QByteArray, url);
    QFETCH(std::size_t, maxBytes);
    mpris::ArtworkLimits limits;
    // Only the size changes; the other limits keep their defaults.
    limits.maxBytes = maxBytes;
    QCOMPARE(load(url, limits), std::nullopt);
}

void ArtworkLoaderTest::dataUrls_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<std::optional<QByteArray>>("expected");
    QTest::newRow("base64") << "data:image/jpeg;base64," + kCover.toBase64()
                            << std::optional<QByteArray>(kCover);
    // The break sits behind the eighth character. Line breaks in the base64 text are skipped, not
    // taken as an error.
    QTest::newRow("base64 with line breaks")
        << "data:image/jpeg;base64," + kCover.toBase64().insert(8, "\r\n")
        << std::optional<QByteArray>(kCover);
    // The 26 bytes end in base64 with one =, which becomes %3D here. The percent signs must be
    // decoded before the base64, or the payload would be refused.
    QTest::newRow("base64 percent-encoded")
        << "data:image/jpeg;base64," + QUrl::toPercentEncoding(kCover.toBase64())
        << std::optional<QByteArray>(kCover);
    // Without ;base64 the payload is percent-encoded text, and the media type may be missing.
    QTest::newRow("percent payload")
        << QByteArray("data:,A%20B") << std::optional<QByteArray>("A B");
    QTest::newRow("bad base64") << QByteArray("data:image/png;base64,@@@@")
                                << std::optional<QByteArray>();
    // No bytes count as no cover, as with the empty file and the empty 200 answer.
    QTest::newRow("empty payload")
        << QByteArray("data:image/png;base64,") << std::optional<QByteArray>();
    QTest::newRow("no comma") << QByteArray("data:image/png;base64") << std::optional<QByteArray>();
}

void ArtworkLoaderTest::dataUrls()
{
    QFETCH(QByteArray, url);
    QFETCH(std::optional<QByteArray>, expected);
    QCOMPARE(load(url), expected);
}

void ArtworkLoaderTest::otherSchemes_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("empty") << QByteArray();
    // A path without a scheme is not taken as a file.
    QTest::newRow("bare path") << QByteArray("/etc/hostname");
    // curl itself can speak more protocols than HTTP, so the loader has to turn schemes down by
    // itself and not leave that to curl.
    QTest::newRow("ftp") << QByteArray("ftp://127.0.0.1/cover.jpg");
    QTest::newRow("smb") << QByteArray("smb://server/share/cover.jpg");
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)");
}

void ArtworkLoaderTest::otherSchemes()
{
    QFETCH(QByteArray, url);
    QCOMPARE(load(url), std::nullopt);
}

void ArtworkLoaderTest::downloads_data()
{
    using Response = LocalHttpServer::Response;
    QTest::addColumn<QList<Response>>("responses");
    QTest::addColumn<std::size_t>("maxBytes");
    QTest::addColumn<std::optional<QByteArray>>("expected");
    const Response ok{200, kCover, {{"Content-Type", "image/jpeg"}}};
    const std::size_t big = 20u << 20;
    QTest::newRow("200") << QList<Response>{ok} << big << std::optional<QByteArray>(kCover);
    QTest::newRow("404") << QList<Response>{{404, "gone", {}}} << big
                         << std::optional<QByteArray>();
    QTest::newRow("500") << QList<Response>{{500, "oops", {}}} << big
                         << std::optional<QByteArray>();
    QTest::newRow("empty 200") << QList<Response>{{200, {}, {}}} << big
                               << std::optional<QByteArray>();
    QTest::newRow("over the size cap")
        << QList<Response>{ok} << std::size_t(10) << std::optional<QByteArray>();
    // The Location is relative and leads back to the same server, whose second queued answer is
    // the cover.
    QTest::newRow("redirect on http")
        << QList<Response>{{302, {}, {{"Location", "/moved.jpg"}}}, ok} << big
        << std::optional<QByteArray>(kCover);
    // A cover URL must not become a way to read local files.
    QTest::newRow("redirect to file")
        << QList<Response>{{302, {}, {{"Location", "file:///etc/hostname"}}}} << big
        << std::optional<QByteArray>();
}

void ArtworkLoaderTest::downloads()
{
    QFETCH(QList<LocalHttpServer::Response>, responses);
    QFETCH(std::size_t, maxBytes);
    QFETCH(std::optional<QByteArray>, expected);
    LocalHttpServer server;
    QVERIFY(server.isListening());
    for (const auto &r : responses)
        server.enqueue(r);
    // Answers every request beyond the queued ones, so an unexpected extra request gets a 404
    // instead of a cover.
    server.setDefaultResponse({404, {}, {}});
    mpris::ArtworkLimits limits;
    limits.maxBytes = maxBytes;
    QCOMPARE(download(server.baseUrl().toEncoded() + "/cover.jpg", limits), expected);
}

void ArtworkLoaderTest::silentServerGivesUp()
{
    LocalHttpServer server;
    server.setDefaultResponse(LocalHttpServer::neverAnswering());
    mpris::ArtworkLimits limits;
    // Short, so that the slot ends soon; the server takes the request but never answers it.
    limits.timeout = 300ms;
    QCOMPARE(download(server.baseUrl().toEncoded() + "/cover.jpg", limits), std::nullopt);
    // The request did arrive, and the timeout did not lead to a second try.
    QCOMPARE(server.requestCount(), 1);

    // The flag is already set when the download begins. The timeout is raised to 60 seconds so
    // that it cannot be what ends the call early. The loader gets only a pointer, so the flag has
    // to outlive the download.
    std::atomic<bool> cancel{true};
    limits.timeout = 60s;
    limits.cancel = &cancel;
    QCOMPARE(download(server.baseUrl().toEncoded() + "/cover.jpg", limits), std::nullopt);
}

void ArtworkLoaderTest::spotifyAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // Only the host is swapped; the path with the image id stays as it is.
    QTest::newRow("spotify page") << "https://open.spotify.com/image/ab67616d0000b273"
                                  << "https://i.scdn.co/image/ab67616d0000b273";
    QTest::newRow("already the image host") << "https://i.scdn.co/image/ab67"
                                            << "https://i.scdn.co/image/ab67";
    // The Spotify host name stands in the path here. Only the real host counts, so a plain search
    // and replace would break this row.
    QTest::newRow("other site") << "https://example.org/open.spotify.com/image/x"
                                << "https://example.org/open.spotify.com/image/x";
    // The scheme is part of the match: an http address is handed back unchanged.
    QTest::newRow("plain http spotify") << "http://open.spotify.com/image/x"
                                        << "http://open.spotify.com/image/x";
}

void ArtworkLoaderTest::spotifyAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(mpris::artworkDownloadUrl(url.toStdString())), expected);
}

QTEST_GUILESS_MAIN(ArtworkLoaderTest)
#include "tst_artworkloader.moc"
