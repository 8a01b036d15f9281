// cantorel-coverfetch as cantorel-nowplaying runs it: one http(s) URL in, the
// served bytes on standard output and the exit status telling success.
#include "localhttpserver.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

// Runs cantorel-coverfetch once for each data row against a local HTTP server with one fixed
// answer, and checks its exit code, standard output and standard error together. fetch_data() sets
// the arguments, the served status and body, and the result to expect. fetch() starts a new
// server, puts its address in for each "@" in the arguments and only then starts the program.
class CoverFetchTest : public QObject
{
    Q_OBJECT

private slots:
    void fetch_data();
    void fetch();
};

void CoverFetchTest::fetch_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@" stands for the server's base URL
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // served, and expected on standard output
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("output");

    // The length is given because the bytes hold NULs: without it the array would end after the
    // eighth byte.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("served") << QStringList{"@/cover.png"} << 200 << png << 0 << true;
    // The 404 carries the same body, so an empty standard output shows that the body of an error
    // answer is held back.
    QTest::newRow("not found") << QStringList{"@/cover.png"} << 404 << png << 1 << false;
    QTest::newRow("empty answer") << QStringList{"@/cover.png"} << 200 << QByteArray() << 1
                                  << false;
    QTest::newRow("local file refused")
        << QStringList{"file:///etc/hostname"} << 200 << png << 2 << false;
    QTest::newRow("no URL") << QStringList{} << 200 << png << 2 << false;
    QTest::newRow("two URLs") << QStringList{"@/a.png", "@/b.png"} << 200 << png << 2 << false;
}

void CoverFetchTest::fetch()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, exitCode);
    QFETCH(bool, output);

    LocalHttpServer server;
    QVERIFY(server.isListening());
    server.setDefaultResponse({status, body, {{"Content-Type", "image/png"}}});
    for (QString &a : arguments)
        a.replace(QLatin1Char('@'), server.baseUrl().toString());

    QProcess fetch;
    fetch.setProgram(QStringLiteral(VELLORAN_BIN_DIR "/cantorel-coverfetch"));
    fetch.setArguments(arguments);
    QSignalSpy finished(&fetch, &QProcess::finished);
    fetch.start();
    // QProcess emits no finished() for a program that can't be started, so a missing binary fails
    // here after 15 seconds.
    QVERIFY(finished.wait(15000));
    QCOMPARE(fetch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(fetch.exitCode(), exitCode);
    QCOMPARE(fetch.readAllStandardOutput(), output ? body : QByteArray());
    QCOMPARE(fetch.readAllStandardError(), QByteArray());
}

QTEST_GUILESS_MAIN(CoverFetchTest)
#include "tst_coverfetch.moc"
