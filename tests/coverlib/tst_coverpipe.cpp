// Coverpipe.so loaded by the real /usr/bin/perl with the artwork service's
// four-line script, against fake players and mpv on a private bus.
#include "fakeplayerprocess.h"
#include "mediafixtures.h"
#include "privatebus.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace
{

const QString kLibrary = QStringLiteral(VELLORAN_BIN_DIR "/Coverpipe.so");

// Exactly as the artwork service passes it: four lines, no final line feed.
const QString kScript =
    QStringLiteral("use DynaLoader;\n"
                   "my $lib = DynaLoader::dl_load_file($ARGV[0], 0) or exit 1;\n"
                   "my $sym = DynaLoader::dl_find_symbol($lib, \"boot_Coverpipe\") or exit 1;\n"
                   "&{DynaLoader::dl_install_xsub(\"main::cover\", $sym)}();");

// The defaults describe a run that did not end by itself; exitCode says something only when
// finished is true.
struct PerlRun {
    QByteArray out;
    QByteArray err;
    int exitCode = -1;
    bool finished = false;
    qint64 ms = 0;
};

// The library path becomes $ARGV[0] of the script, since perl takes what follows the -e text as
// arguments. QProcess keeps draining both pipes while it waits, so a long line with an embedded
// cover cannot block perl.
PerlRun runPerl(const QString &library = kLibrary)
{
    QProcess perl;
    QElapsedTimer clock;
    clock.start();
    perl.start(QStringLiteral("/usr/bin/perl"), {QStringLiteral("-e"), kScript, library});
    PerlRun run;
    // Six tries of at most 3.5 seconds each, and some slack.
    run.finished = perl.waitForFinished(30000);
    // finished stays false after the kill, and the tests look at it to tell a hang from a normal
    // end. The second wait reaps the process, so what it printed can still be read.
    if (!run.finished) {
        perl.kill();
        perl.waitForFinished();
    }
    run.ms = clock.elapsed();
    run.out = perl.readAllStandardOutput();
    run.err = perl.readAllStandardError();
    run.exitCode = perl.exitCode();
    return run;
}

// Gives the tool's standard output as lines. A tool that cannot be started gives an empty list.
QStringList runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    // Without skipping empty parts the final line feed would add an empty line, and with it an
    // empty symbol name in the nm test.
    return QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class CoverpipeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsTheCover_data();
    void printsTheCover();
    void titlesStayValidJson_data();
    void titlesStayValidJson();
    void coverBesideMpv();
    void nothingToPrint_data();
    void nothingToPrint();
    void missingLibrary();
    void exportsOnlyTheEntryPoint();
    void needsOnlyLibcDbusCurl();

private:
    // Made together with the test object, so it is up before the first player or perl starts and
    // stays until the last test is done.
    PrivateBus m_bus;
    QTemporaryDir m_dir;
    // Set in initTestCase, which QtTest runs before the _data functions, so their rows can already
    // hold the path.
    QString m_cover;
};

// A failed check here makes QtTest skip all the test functions, so a missing library shows up once
// and not in every row.
void CoverpipeTest::initTestCase()
{
    QVERIFY(m_bus.isValid());
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(kLibrary));
    // The space is a character that a file URL has to escape, so the path and its URL differ.
    m_cover = m_dir.filePath(QStringLiteral("a cover.jpg"));
    QVERIFY(MediaFixtures::makeCover(m_cover, QStringLiteral("0x336699"), 128));
}

// The rows vary how the cover is offered and, in the last one, the player's name and status; the
// test expects the same output from each of them.
void CoverpipeTest::printsTheCover_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("file") << QStringList{"--art-file", m_cover};
    QTest::newRow("data") << QStringList{"--art-data", m_cover};
    QTest::newRow("http") << QStringList{"--art-http", m_cover};
    // Paused still gives a cover, unlike the Stopped row in nothingToPrint.
    QTest::newRow("paused spotify")
        << QStringList{"--name", "spotify", "--status", "Paused", "--art-file", m_cover};
}

void CoverpipeTest::printsTheCover()
{
    QFETCH(QStringList, arguments);
    // The artist is given twice so that the joining shows: X and Y must come out as "X, Y".
    FakePlayerProcess player(QStringList{"--title", "Blue Song", "--artist", "X", "--artist", "Y"} +
                             arguments);
    QVERIFY(player.isReady());
    const PerlRun run = runPerl();
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // One line feed, and that at the very end, means exactly one line. The message is cut to 200
    // bytes because the line carries a whole image.
    QVERIFY2(run.out.endsWith('\n') && run.out.count('\n') == 1, run.out.left(200));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // keys() returns sorted names, so the printed order does not matter, but an extra or missing
    // key fails.
    QCOMPARE(o.keys(), QStringList({"art", "artist", "title"}));
    QCOMPARE(o["title"].toString(), QStringLiteral("Blue Song"));
    QCOMPARE(o["artist"].toString(), QStringLiteral("X, Y"));
    // Compared byte for byte: the cover must pass through as it is, not decoded and compressed
    // again.
    QCOMPARE(QByteArray::fromBase64(o["art"].toString().toLatin1()),
             MediaFixtures::readAll(m_cover));
}

void CoverpipeTest::titlesStayValidJson_data()
{
    QTest::addColumn<QString>("title");
    // The title ends in a backslash, which would swallow the closing quote of the JSON string if
    // it were not doubled.
    QTest::newRow("quotes and backslashes") << QStringLiteral(R"(Say "Hi" \ C:\path\)");
    // JSON forbids raw characters below 0x20 inside strings, so the tab, the line feed, 0x01 and
    // 0x1f all need escapes.
    QTest::newRow("control characters") << QStringLiteral("tab\there\nnew\x01line\x1f");
    // The emoji lies outside the 16-bit range: two UTF-16 units, four UTF-8 bytes.
    QTest::newRow("emoji") << QStringLiteral("🎵 Nacht ✨ Ünïcödé 音楽");
    QTest::newRow("slash and braces") << QStringLiteral(R"(AC/DC {"a":1})");
}

// Sends the title through the player, the library and a JSON parser and expects the same
// characters back, in the artist as well.
void CoverpipeTest::titlesStayValidJson()
{
    QFETCH(QString, title);
    FakePlayerProcess player({"--art-file", m_cover});
    QVERIFY(player.isReady());
    // Through a command so that the title keeps every character intact.
    QVERIFY(player.command(
        QStringLiteral("meta ") +
        QString::fromUtf8(QJsonDocument(QJsonObject{{"title", title}, {"artist", title}})
                              .toJson(QJsonDocument::Compact))));
    const PerlRun run = runPerl();
    QCOMPARE(run.exitCode, 0);
    // The row with control characters has a line feed in its title; printed raw it would make a
    // second line.
    QCOMPARE(run.out.count('\n'), 1);
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(run.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(o["title"].toString(), title);
    QCOMPARE(o["artist"].toString(), title);
}

void CoverpipeTest::coverBesideMpv()
{
    // A folder of its own, so that the cover lies next to the song and nothing else does.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    QVERIFY(MediaFixtures::makeTaggedMp3(file, QStringLiteral("Mpv Song"),
                                         QStringLiteral("Mpv Artist"), QStringLiteral("Alb")));
    // Another colour than m_cover, so the two images cannot be mistaken for each other.
    QVERIFY(MediaFixtures::makeCover(cover, QStringLiteral("yellow")));
    MediaFixtures::MpvPlayer mpv(file);
    QVERIFY(mpv.isRunning());
    // Until mpv has read the tags its title is the file name.
    QJsonObject o;
    // Each poll runs perl afresh, and the assignment keeps the output that passed for the checks
    // below. Empty output parses to an empty object, which simply means another try.
    QTRY_VERIFY_WITH_TIMEOUT(
        (o = QJsonDocument::fromJson(runPerl().out).object())["title"] == "Mpv Song", 20000);
    QCOMPARE(o["artist"].toString(), QStringLiteral("Mpv Artist"));
    QCOMPARE(QByteArray::fromBase64(o["art"].toString().toLatin1()), MediaFixtures::readAll(cover));
}

void CoverpipeTest::nothingToPrint_data()
{
    QTest::addColumn<QStringList>("arguments"); // empty: no player
    QTest::newRow("no player") << QStringList();
    // The cover exists here, so the status alone must keep the output empty.
    QTest::newRow("stopped") << QStringList{"--title", "T",          "--status",
                                            "Stopped", "--art-file", m_cover};
    QTest::newRow("playing without cover") << QStringList{"--title", "T"};
    QTest::newRow("cover file missing")
        << QStringList{"--title", "T", "--art-url", "file:///nonexistent/c.jpg"};
    QTest::newRow("cover server answers 404")
        << QStringList{"--title", "T", "--art-http", m_cover, "--http-mode", "404"};
    // The slow row: every try waits for the silent server until its budget is
    // spent; the run must still end.
    QTest::newRow("cover server never answers")
        << QStringList{"--title", "T", "--art-http", m_cover, "--http-mode", "hang"};
}

void CoverpipeTest::nothingToPrint()
{
    QFETCH(QStringList, arguments);
    // Declared outside the block so that the player, if there is one, lives until the run has been
    // checked.
    std::unique_ptr<FakePlayerProcess> player;
    if (!arguments.isEmpty()) {
        player = std::make_unique<FakePlayerProcess>(arguments);
        QVERIFY(player->isReady());
    }
    const PerlRun run = runPerl();
    QVERIFY2(run.finished, "the library did not return");
    // Having nothing to print is a success; exit code 1 comes from the script when the library
    // cannot be loaded.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, QByteArray());
    qInfo("returned after %lld ms", run.ms);
}

void CoverpipeTest::missingLibrary()
{
    // The temporary folder has no such file, so dl_load_file fails and the script leaves through
    // its first "or exit 1".
    const PerlRun run = runPerl(m_dir.filePath(QStringLiteral("Coverpipe.so")));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
}

void CoverpipeTest::exportsOnlyTheEntryPoint()
{
    const QStringList symbols =
        runTool(QStringLiteral("nm"), {"-D", "--defined-only", "--format=posix", kLibrary});
    // The posix format puts the symbol name first on each line, so the part before the first space
    // is enough.
    QStringList names;
    for (const QString &line : symbols)
        names << line.section(' ', 0, 0);
    QCOMPARE(names, QStringList{QStringLiteral("boot_Coverpipe")});
}

void CoverpipeTest::needsOnlyLibcDbusCurl()
{
    // The C library comes as libc, libm and the dynamic loader; no C++ runtime.
    static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\).*\[(.+)\])"));
    // Both loader names are listed so that the test holds on x86-64 and on 64-bit ARM.
    const QStringList allowed{
        "libc.so.6",      "libm.so.6",   "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1",
        "libdbus-1.so.3", "libcurl.so.4"};
    QStringList direct;
    for (const QString &line : runTool(QStringLiteral("readelf"), {"-d", kLibrary})) {
        const auto m = needed.match(line);
        if (m.hasMatch())
            direct << m.captured(1);
    }
    // These two checks also fail if readelf gave no output, which the loop below would let
    // through.
    QVERIFY(direct.contains("libdbus-1.so.3"));
    QVERIFY(direct.contains("libcurl.so.4"));
    for (const QString &name : direct)
        QVERIFY2(allowed.contains(name), qPrintable(name));

    // readelf shows direct dependencies; ldd follows them further, so a C++ runtime pulled in by
    // another library is noticed too.
    const QString ldd = runTool(QStringLiteral("ldd"), {kLibrary}).join('\n');
    QVERIFY2(!ldd.contains("libstdc++") && !ldd.contains("libgcc_s") && !ldd.contains("Qt"),
             qPrintable(ldd));
    QVERIFY2(!ldd.contains("not found"), qPrintable(ldd));
}

QTEST_GUILESS_MAIN(CoverpipeTest)
#include "tst_coverpipe.moc"
