// Cover runs: the real /usr/bin/perl with the cover script, loading a
// stand-in library (fakecoverpipe.c) that prints what a test prepares, so
// every way a run can go wrong can be provoked.
#include "artworkservice.h"
#include "fakecommandrunner.h"
#include "testimages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Turns single quotes into double ones, then puts the Base64 of a red PNG in place of ART, so that
// rows stay readable. Lower-case 'art' is left alone.
QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"').replace("ART", solidPngBase64(Qt::red));
}

} // namespace

class CoverRunTest : public QObject
{
    Q_OBJECT
public:
    CoverRunTest() { QStandardPaths::setTestModeEnabled(true); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ArtworkService> m_service;

    QString library() const { return QStringLiteral(FAKE_COVERPIPE); }
    void prepare(const char *name, const QByteArray &content)
    {
        QFile file(m_dir->filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    int runs() const
    {
        QFile file(m_dir->filePath(QStringLiteral("runs")));
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    void makeService(const QString &libraryPath,
                     const QString &perl = QStringLiteral("/usr/bin/perl"))
    {
        m_service = std::make_unique<ArtworkService>(m_dir->filePath(QStringLiteral("Artwork")),
                                                     libraryPath, perl);
        // A failed song is tried again at once here; the waits between tries
        // have a test of their own.
        m_service->setRetryDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Child processes inherit the environment, so this must be set before a test starts perl.
        // A new directory per test makes runs() start at 0.
        qputenv("FAKE_COVERPIPE_DIR", QFile::encodeName(m_dir->path()));
        qputenv("STANDIN_DIR", QFile::encodeName(m_dir->path()));
    }
    // Runs after failed tests too, so that the service is gone before init() replaces the
    // directory it writes to.
    void cleanup() { m_service.reset(); }

    // The script is part of the contract with the library: four lines, no
    // line feed after the last, the library path as perl's first argument.
    void scriptAndArguments()
    {
        // The space in the path shows that it arrives as one argument, not split by a shell.
        makeService(QStringLiteral("/some where/Coverpipe.so"),
                    QStringLiteral(VELLORAN_SOURCE_DIR "/tests/artwork/standins/perl.sh"));
        QSignalSpy finished(m_service.get(), &ArtworkService::coverRunFinished);
        m_service->requestCover("A", "T");
        QVERIFY(finished.wait(5000));
        QFile args(m_dir->filePath(QStringLiteral("args")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QByteArray script =
            "use DynaLoader;\n"
            "my $lib = DynaLoader::dl_load_file($ARGV[0], 0) or exit 1;\n"
            "my $sym = DynaLoader::dl_find_symbol($lib, \"boot_Coverpipe\") or exit 1;\n"
            "&{DynaLoader::dl_install_xsub(\"main::cover\", $sym)}();";
        // The expected file has a NUL after every argument, which marks the ends clearly although
        // the script holds line feeds. QByteArray(1, '\0') is needed because a "\0" literal would
        // be appended as an empty string.
        QCOMPARE(args.readAll(), "-e" + QByteArray(1, '\0') + script + QByteArray(1, '\0') +
                                     "/some where/Coverpipe.so" + QByteArray(1, '\0'));
        QCOMPARE(finished.first().at(1).toBool(), false);
    }

    void outcome_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("success");
        QTest::newRow("cover") << json("{'title':'T','artist':'A','art':'ART'}\n") << true;
        QTest::newRow("player moved on")
            << json("{'title':'U','artist':'A','art':'ART'}\n") << false;
        QTest::newRow("nothing printed") << QByteArray() << false;
        // The closing brace is missing.
        QTest::newRow("bad JSON") << json("{'title':'T','art':'ART'\n") << false;
        QTest::newRow("bad Base64") << json("{'title':'T','art':'QT*6Qg=='}\n") << false;
        // This decodes to the four bytes A::B, so Base64 passes and the image decoding has to
        // refuse it.
        QTest::newRow("not an image") << json("{'title':'T','art':'QTo6Qg=='}\n") << false;
    }
    // A success stores the cover and keeps the song from further runs; a
    // failure frees the song for the next request.
    void outcome()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, success);
        prepare("output", output);
        makeService(library());
        QSignalSpy finished(m_service.get(), &ArtworkService::coverRunFinished);
        m_service->requestCover("A", "T");
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toString(), QStringLiteral("A::T"));
        QCOMPARE(finished.first().at(1).toBool(), success);
        QCOMPARE(!m_service->cached("A", "T").isNull(), success);
        if (success) {
            QCOMPARE(m_service->cached("A", "T").pixelColor(0, 0), QColor(Qt::red));
            // The file may be written after the signal, so it is polled for.
            QTRY_VERIFY(QFile::exists(m_service->file(songKey<QString>("A", "T"))));
        }

        // The same song again: a success must cause no new run, a failure exactly one. After a
        // failure the spy waits for the next signal; after a success there is none to wait for, so
        // 300 ms are allowed for a wrong run to show in the count.
        m_service->requestCover("A", "T");
        if (!success)
            QVERIFY(finished.wait(10000));
        else
            QTest::qWait(300);
        QCOMPARE(runs(), success ? 1 : 2);
    }

    void twoRequestsOneRun()
    {
        prepare("output", json("{'title':'T','artist':'A','art':'ART'}\n"));
        // The delay keeps the first run busy while the second request comes in.
        prepare("delay", "400");
        makeService(library());
        QSignalSpy finished(m_service.get(), &ArtworkService::coverRunFinished);
        m_service->requestCover("A", "T");
        m_service->requestCover("A", "T");
        QVERIFY(finished.wait(10000));
        // Time for a wrong second run to finish and be counted.
        QTest::qWait(200);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(runs(), 1);
    }

    void waitingCallerGetsRunResult()
    {
        prepare("output", json("{'title':'T','artist':'A','art':'ART'}\n"));
        makeService(library());
        QImage received;
        // The callback is registered before the request, while the song is still unknown; the
        // run's cover then reaches it through the service.
        m_service->fetch("A", "T", [&](const QImage &image) { received = image; });
        m_service->requestCover("A", "T");
        QTRY_VERIFY_WITH_TIMEOUT(!received.isNull(), 10000);
        QCOMPARE(received.pixelColor(0, 0), QColor(Qt::red));
    }

    void noLibraryFails()
    {
        // The test directory is new and holds no such file, so perl starts but dl_load_file fails
        // and the script exits with 1.
        makeService(m_dir->filePath(QStringLiteral("Coverpipe.so")));
        QSignalSpy finished(m_service.get(), &ArtworkService::coverRunFinished);
        m_service->requestCover("A", "T");
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(1).toBool(), false);
    }

    void noPerlFails()
    {
        makeService(library(), m_dir->filePath(QStringLiteral("perl")));
        QSignalSpy finished(m_service.get(), &ArtworkService::coverRunFinished);
        m_service->requestCover("A", "T");
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().at(1).toBool(), false);
        // A run that could not start must not leave the song marked as busy: the second request
        // has to end with a signal of its own.
        m_service->requestCover("A", "T");
        QVERIFY(finished.wait(5000));
    }

    // Output beyond the bound is a failure, however well-formed.
    void hugeOutputFails()
    {
        // 2,097,152 bytes of padding against a bound of 1,048,576. The title matches and all
        // members are texts, so size is the one reason to refuse it.
        const QByteArray padding(2 * 1024 * 1024, 'x');
        prepare("output", json("{'title':'T','art':'ART','pad':'") + padding + "\"}\n");
        makeService(library());
        // The deadline of 30 s is longer than the 10 s wait below, so a failure seen in time comes
        // from the output bound.
        m_service->setRunLimits(30000, 1024 * 1024);
        QSignalSpy finished(m_service.get(), &ArtworkService::coverRunFinished);
        m_service->requestCover("A", "T");
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(1).toBool(), false);
    }

    void slowRunIsKilled()
    {
        prepare("output", json("{'title':'T','artist':'A','art':'ART'}\n"));
        // 20 s of sleep against a deadline of 500 ms. The library sleeps before it prints, so the
        // good cover is not yet out when the run is stopped.
        prepare("delay", "20000");
        makeService(library());
        m_service->setRunLimits(500, 1024 * 1024);
        QSignalSpy finished(m_service.get(), &ArtworkService::coverRunFinished);
        QElapsedTimer clock;
        clock.start();
        m_service->requestCover("A", "T");
        QVERIFY(finished.wait(10000));
        // Well below the 20 s sleep: the end was forced, not waited for.
        QVERIFY(clock.elapsed() < 5000);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(m_service->cached("A", "T").isNull());
    }

    // Through the runner seam: a run stopped for its output is killed once and
    // judged failed when the runner reports its end; a run that ended is
    // never killed by its deadline afterwards (its command is gone by then).
    void stoppedRunsThroughTheRunner()
    {
        FakeCommandRunner runner;
        ArtworkService service(m_dir->filePath(QStringLiteral("Artwork")), library(),
                               QStringLiteral("/usr/bin/perl"), nullptr, &runner);
        service.setRunLimits(300, 16);
        service.setRetryDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        QSignalSpy finished(&service, &ArtworkService::coverRunFinished);

        service.requestCover("A", "T");
        QCOMPARE(runner.started.size(), 1);
        QCOMPARE(runner.started[0]->program, QStringLiteral("/usr/bin/perl"));
        QCOMPARE(runner.started[0]->arguments,
                 (QStringList{"-e", ArtworkService::coverScript(), library()}));
        runner.started[0]->emitOutput("0123456789");
        QCOMPARE(runner.started[0]->killRequests, 0);
        runner.started[0]->emitOutput("0123456789");
        QCOMPARE(runner.started[0]->killRequests, 1);
        runner.started[0]->emitOutput("more after the kill");
        runner.started[0]->finish(-1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);

        // Ends in time with nothing useful; the deadline passes afterwards.
        service.requestCover("A", "T");
        QCOMPARE(runner.started.size(), 2);
        runner.started[1]->finish(0);
        QTRY_COMPARE(finished.size(), 2);
        QTest::qWait(500);
        QCOMPARE(runner.started[1]->killRequests, 0);
        QCOMPARE(runner.started[0]->killRequests, 1);

        // Never started: the song is free for the next request.
        service.requestCover("A", "T");
        runner.started[2]->failToStart("no perl");
        QCOMPARE(finished.size(), 3);
        service.requestCover("A", "T");
        QCOMPARE(runner.started.size(), 4);
        QTRY_COMPARE(runner.started[3]->killRequests, 1); // its deadline
    }

    // A song whose cover keeps failing is tried after 5 s, then after twice
    // as long each time, at most once a minute; other songs are not held up,
    // and a cover that arrives ends the waiting.
    void failedSongWaitsLonger()
    {
        using namespace std::chrono_literals;
        FakeCommandRunner runner;
        ArtworkService service(m_dir->filePath(QStringLiteral("Artwork")), library(),
                               QStringLiteral("/usr/bin/perl"), nullptr, &runner);
        std::chrono::milliseconds clock = 1000s;
        service.setClockForTesting([&] { return clock; });
        QSignalSpy finished(&service, &ArtworkService::coverRunFinished);

        // The last run fails, each of the ways a run can: nothing printed,
        // perl not started.
        const auto failLast = [&](bool start) {
            const qsizetype done = finished.size();
            if (start)
                runner.started.last()->failToStart("no perl");
            else
                runner.started.last()->finish(0);
            QTRY_COMPARE(finished.size(), done + 1);
            QCOMPARE(finished.last().at(1).toBool(), false);
        };
        const QList<int> waits = {5, 10, 20, 40, 60, 60, 60}; // seconds
        service.requestCover("A", "T");
        QCOMPARE(runner.started.size(), 1);
        for (int i = 0; i < waits.size(); ++i) {
            failLast(i % 2);
            // Asked every second meanwhile: nothing starts before the wait is over.
            const qsizetype before = runner.started.size();
            for (int second = 1; second < waits[i]; ++second) {
                clock += 1s;
                service.requestCover("A", "T");
            }
            clock += 999ms;
            service.requestCover("A", "T");
            QCOMPARE(runner.started.size(), before);
            // Another song is not held up.
            if (i == 0) {
                service.requestCover("B", "U");
                QCOMPARE(runner.started.size(), before + 1);
                runner.started.last()->emitOutput(
                    json("{'title':'U','artist':'B','art':'ART'}\n"));
                runner.started.last()->finish(0);
                QTRY_VERIFY(!service.cached("B", "U").isNull());
            }
            const qsizetype waited = runner.started.size();
            clock += 1ms;
            service.requestCover("A", "T");
            QCOMPARE(runner.started.size(), waited + 1);
        }

        // A cover given for the song (by the player) ends it all.
        failLast(false);
        QImage cover(4, 4, QImage::Format_RGB32);
        cover.fill(Qt::green);
        service.store(cover, "A", "T");
        const qsizetype before = runner.started.size();
        service.requestCover("A", "T");
        QCOMPARE(runner.started.size(), before);
        QVERIFY(!service.cached("A", "T").isNull());
    }

    // The main thread never waits for perl.
    void requestReturnsAtOnce()
    {
        prepare("delay", "2000");
        makeService(library());
        QElapsedTimer clock;
        clock.start();
        m_service->requestCover("A", "T");
        // The library sleeps for 2 s, so a request that waited for perl would go far past this
        // bound. The run is still going when cleanup() destroys the service.
        QVERIFY(clock.elapsed() < 500);
    }
};

QTEST_MAIN(CoverRunTest)
#include "tst_coverrun.moc"
