// Covers in memory and on disk: keys, file names, first cover wins, waiting
// callers, files read on a worker at the size the views draw. No cover runs
// here.
#include "artworkservice.h"
#include "datafile.h"
#include "memorydisk.h"
#include "testimages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <sys/stat.h>

namespace
{

QImage filled(QColor colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// JPEG is lossy: compare colours loosely.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 &&
           qAbs(a.blue() - b.blue()) < 12;
}

QColor colourOfFile(const QString &path)
{
    QImage image;
    if (!image.load(path))
        return {};
    return image.pixelColor(8, 8);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts bytes where the service looks for the song's cover; returns the path.
QString writeCoverFile(const ArtworkService &service, const QString &artist, const QString &title,
                       const QByteArray &bytes)
{
    const QString path = service.file(songKey(artist, title));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

class ArtworkServiceTest : public QObject
{
    Q_OBJECT
public:
    ArtworkServiceTest() { QStandardPaths::setTestModeEnabled(true); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::unique_ptr<ArtworkService> makeService()
    {
        return std::make_unique<ArtworkService>(m_folder,
                                                m_dir->filePath(QStringLiteral("Coverpipe.so")),
                                                m_dir->filePath(QStringLiteral("no-perl")));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_folder = m_dir->filePath(QStringLiteral("Velloran/Artwork"));
    }

    void keyAndFile_data()
    {
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fileName");

        QTest::newRow("plain") << "A"
                               << "B"
                               << "A::B"
                               << "QTo6Qg==.jpg";
        QTest::newRow("no case folding or trimming") << " a"
                                                     << "B "
                                                     << " a::B "
                                                     << "IGE6OkIg.jpg";
        // "???::" encodes to "Pz8/Ojo=": the slash would make a subfolder.
        QTest::newRow("slash becomes underscore") << "???"
                                                  << ""
                                                  << "???::"
                                                  << "Pz8_Ojo=.jpg";
        QTest::newRow("UTF-8 bytes") << "Ä"
                                     << "é"
                                     << "Ä::é"
                                     << "w4Q6OsOp.jpg";
        const QString longArtist(300, QLatin1Char('x'));
        QTest::newRow("long key cut to 200")
            << longArtist << "T" << longArtist + "::T"
            << QString::fromLatin1((longArtist + "::T").toUtf8().toBase64().left(200)) + ".jpg";
    }
    void keyAndFile()
    {
        QFETCH(QString, artist);
        QFETCH(QString, title);
        QFETCH(QString, key);
        QFETCH(QString, fileName);
        const auto service = makeService();
        QCOMPARE(songKey(artist, title), key);
        QCOMPARE(service->file(key), m_folder + "/" + fileName);
    }

    // Keys whose encodings agree in the first 200 characters share a file.
    void longKeysShareAFile()
    {
        const QString artist(300, QLatin1Char('x'));
        const auto service = makeService();
        QCOMPARE(service->file(songKey<QString>(artist, "One")),
                 service->file(songKey<QString>(artist, "Two")));
    }

    void storedCoverIsCachedAndWritten()
    {
        const auto service = makeService();
        QVERIFY(service->cached("A", "B").isNull());
        const QImage red = filled(Qt::red);
        service->store(red, "A", "B");
        QCOMPARE(service->cached("A", "B").cacheKey(), red.cacheKey());
        const QString path = service->file(songKey<QString>("A", "B"));
        QTRY_VERIFY(QFile::exists(path));
        QVERIFY(near(colourOfFile(path), Qt::red));
        // Written through a temporary file: nothing else is left in the folder.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{"QTo6Qg==.jpg"});
    }

    void firstCoverWins()
    {
        const auto service = makeService();
        const QImage red = filled(Qt::red);
        service->store(red, "A", "B");
        service->store(filled(Qt::blue), "A", "B");
        QCOMPARE(service->cached("A", "B").cacheKey(), red.cacheKey());
        const QString path = service->file(songKey<QString>("A", "B"));
        QTRY_VERIFY(QFile::exists(path));
        QTest::qWait(200);
        QVERIFY(near(colourOfFile(path), Qt::red));
    }

    // A cover file from an earlier run makes the song known and final. It is
    // read on a worker: the first lookup starts the load and finds nothing.
    void fileFromEarlierRun()
    {
        {
            const auto earlier = makeService();
            earlier->store(filled(Qt::green), "A", "B");
            QTRY_VERIFY(QFile::exists(earlier->file(songKey<QString>("A", "B"))));
        }
        const auto service = makeService();
        QSignalSpy loads(service.get(), &ArtworkService::fileLoadFinished);
        QImage fetched;
        service->fetch("A", "B", [&](const QImage &image) { fetched = image; });
        QVERIFY(service->cached("A", "B").isNull());
        QTRY_VERIFY(!fetched.isNull());
        const QImage loaded = service->cached("A", "B");
        QCOMPARE(loaded.cacheKey(), fetched.cacheKey());
        QVERIFY(near(loaded.pixelColor(8, 8), Qt::green));
        QCOMPARE(loads.count(), 1);

        service->store(filled(Qt::blue), "A", "B");
        QCOMPARE(service->cached("A", "B").cacheKey(), loaded.cacheKey());
        QTest::qWait(200);
        QVERIFY(near(colourOfFile(service->file(songKey<QString>("A", "B"))), Qt::green));
        QCOMPARE(loads.count(), 1);
    }

    // Large cover files are held at the largest size a view draws; the file
    // stays as it is.
    void largeFileHeldAtViewSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("held");
        QTest::newRow("JPEG 3000x2000")
            << encoded(patternImage(3000, 2000), "JPG") << QSize(1100, 733);
        QTest::newRow("PNG 2400x2400")
            << encoded(patternImage(2400, 2400), "PNG") << QSize(1100, 1100);
    }
    void largeFileHeldAtViewSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, held);
        const auto service = makeService();
        const QString path = writeCoverFile(*service, "A", "B", bytes);
        QVERIFY(service->cached("A", "B").isNull());
        QTRY_VERIFY(!service->cached("A", "B").isNull());
        QCOMPARE(service->cached("A", "B").size(), held);
        QCOMPARE(readFile(path), bytes);
    }

    // Unreadable files are a miss, and are tried once: not again at every
    // lookup (twice a second) until a cover is stored for the song.
    void failedFileTriedOnce_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut short") << QByteArray("\xff\xd8\xff\xe0 cut short");
        QTest::newRow("PNG bomb 5700x5700") << blackPngBomb(5700);
    }
    void failedFileTriedOnce()
    {
        QFETCH(QByteArray, bytes);
        const auto service = makeService();
        QSignalSpy loads(service.get(), &ArtworkService::fileLoadFinished);
        const QString path = writeCoverFile(*service, "A", "B", bytes);
        QVERIFY(service->cached("A", "B").isNull());
        QTRY_COMPARE(loads.count(), 1);
        QCOMPARE(loads.at(0).at(1).toBool(), false);

        // Mended on disk behind the service's back: still a miss, not read.
        writeCoverFile(*service, "A", "B", encoded(filled(Qt::green), "JPG"));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(service->cached("A", "B").isNull());
            QTest::qWait(20);
        }
        QCOMPARE(loads.count(), 1);

        // Not final: a stored cover replaces the damaged file.
        service->store(filled(Qt::blue), "A", "B");
        QVERIFY(near(service->cached("A", "B").pixelColor(8, 8), Qt::blue));
        QTRY_VERIFY(near(colourOfFile(path), Qt::blue));
        QCOMPARE(loads.count(), 1);
    }

    // No cover run while the song's file is being read; one when it failed.
    // (perl is missing here: a run fails at once.)
    void runOnlyWhenFileFails()
    {
        const auto service = makeService();
        QSignalSpy loads(service.get(), &ArtworkService::fileLoadFinished);
        QSignalSpy runs(service.get(), &ArtworkService::coverRunFinished);
        writeCoverFile(*service, "A", "Good", encoded(filled(Qt::green), "JPG"));
        writeCoverFile(*service, "A", "Bad", "not an image");
        service->requestCover("A", "Good");
        service->requestCover("A", "Bad");
        QTRY_COMPARE(loads.count(), 2);
        QTest::qWait(100);
        QCOMPARE(runs.count(), 0);

        service->requestCover("A", "Good");
        service->requestCover("A", "Bad");
        QTRY_COMPARE(runs.count(), 1);
        QCOMPARE(runs.at(0).at(0).toString(), "A::Bad");
        QVERIFY(!service->cached("A", "Good").isNull());
    }

    // A cover stored while the file is being read wins over the file.
    void storeWhileLoading()
    {
        const auto service = makeService();
        QSignalSpy loads(service.get(), &ArtworkService::fileLoadFinished);
        writeCoverFile(*service, "A", "B", encoded(patternImage(2000, 2000), "PNG"));
        QStringList calls;
        service->fetch("A", "B", [&](const QImage &image) {
            calls << (near(image.pixelColor(8, 8), Qt::red) ? "red" : "other");
        });
        const QImage red = filled(Qt::red);
        service->store(red, "A", "B");
        QTRY_COMPARE(loads.count(), 1);
        QCOMPARE(service->cached("A", "B").cacheKey(), red.cacheKey());
        QCOMPARE(calls, QStringList{"red"});
    }

    // A failed write leaves the cover in memory only.
    void unwritableFolder()
    {
        QFile blocker(m_dir->filePath(QStringLiteral("Velloran")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto service = makeService();
        QSignalSpy written(service.get(), &ArtworkService::coverWritten);
        service->store(filled(Qt::red), "A", "B");
        QTRY_COMPARE(written.count(), 1);
        QCOMPARE(written.at(0), (QVariantList{"A::B", false}));
        QVERIFY(near(service->cached("A", "B").pixelColor(8, 8), Qt::red));
        QVERIFY(!QFile::exists(service->file(songKey<QString>("A", "B"))));
    }

    // On a full disk a cover write fails and says so: no empty cover file
    // appears, and a damaged file from before is not replaced by one.
    void fullDiskWritesNoEmptyCover()
    {
        MemoryDisk disk;
        DataFile::UseDisk inMemory(disk);
        const auto service = makeService();
        const QString damaged = service->file(songKey<QString>("Old", "Song"));
        disk.put(damaged, "\xff\xd8 cut short");
        disk.failWrites();

        QSignalSpy written(service.get(), &ArtworkService::coverWritten);
        service->store(filled(Qt::red), "A", "B");
        service->store(filled(Qt::blue), "Old", "Song");
        QTRY_COMPARE(written.count(), 2);
        QCOMPARE(written.at(0), (QVariantList{"A::B", false}));
        QCOMPARE(written.at(1), (QVariantList{"Old::Song", false}));
        QCOMPARE(disk.paths(), QStringList{damaged});
        QCOMPARE(disk.contents(damaged), QByteArray("\xff\xd8 cut short"));

        disk.acceptWrites();
        service->store(filled(Qt::green), "C", "D");
        QTRY_COMPARE(written.count(), 3);
        QCOMPARE(written.at(2), (QVariantList{"C::D", true}));
        QVERIFY(disk.contents(service->file(songKey<QString>("C", "D"))).has_value());
        QVERIFY(DataFile::waitForWriter(std::chrono::seconds(10)));
    }

    // A FIFO in place of a cover file is a miss, and the loader does not hang
    // on it.
    void fifoInPlaceOfACoverFile()
    {
        QVERIFY(QDir().mkpath(m_folder));
        const auto service = makeService();
        const QString path = service->file(songKey<QString>("A", "B"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QSignalSpy loaded(service.get(), &ArtworkService::fileLoadFinished);
        QVERIFY(service->cached("A", "B").isNull());
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 10000);
        QCOMPARE(loaded.at(0), (QVariantList{"A::B", false}));
    }

    // Only the covers used last stay in memory; the others are read back
    // from their files when asked for, and are still final for the run.
    void oldCoversLeaveMemory()
    {
        const auto service = makeService();
        QSignalSpy written(service.get(), &ArtworkService::coverWritten);
        const QList<QColor> colours = {Qt::red,  Qt::green,   Qt::blue, Qt::yellow,
                                       Qt::cyan, Qt::magenta, Qt::gray, Qt::white};
        for (int i = 0; i < colours.size(); ++i) {
            service->store(filled(colours[i]), "A", QString::number(i));
            QVERIFY(!service->cached("A", QString::number(i)).isNull());
        }
        QTRY_COMPARE(written.count(), colours.size());
        QCOMPARE(service->coversInMemory(), (QStringList{"A::7", "A::6", "A::5"}));

        // The first song: read back from its file, for lookups and for fetch().
        QSignalSpy loads(service.get(), &ArtworkService::fileLoadFinished);
        QImage fetched;
        service->fetch("A", "0", [&](const QImage &image) { fetched = image; });
        QVERIFY(service->cached("A", "0").isNull());
        QTRY_VERIFY(!fetched.isNull());
        QVERIFY(near(fetched.pixelColor(8, 8), Qt::red));
        QCOMPARE(loads.count(), 1);
        QCOMPARE(service->coversInMemory().first(), "A::0");
        QCOMPARE(service->coversInMemory().size(), ArtworkService::memoryCovers);
        // Still the first cover: a later one is ignored, in memory and on disk.
        service->store(filled(Qt::black), "A", "1");
        QTest::qWait(100);
        QVERIFY(near(colourOfFile(service->file("A::1")), Qt::green));
        // The song played now stays in memory, however often it is looked up.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(service->cached("A", "0").cacheKey(), fetched.cacheKey());
        QCOMPARE(loads.count(), 1);
    }

    // A cover that left memory and whose file is gone (a write that failed,
    // a file deleted) counts as never had: a new cover for the song is taken.
    void coverWithoutFileIsForgotten()
    {
        QFile blocker(m_dir->filePath(QStringLiteral("Velloran")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto service = makeService();
        QSignalSpy written(service.get(), &ArtworkService::coverWritten);
        for (int i = 0; i <= ArtworkService::memoryCovers; ++i)
            service->store(filled(Qt::red), "A", QString::number(i));
        QTRY_COMPARE(written.count(), ArtworkService::memoryCovers + 1);
        QVERIFY(!service->coversInMemory().contains("A::0"));
        QVERIFY(service->cached("A", "0").isNull());
        const QImage blue = filled(Qt::blue);
        service->store(blue, "A", "0");
        QCOMPARE(service->cached("A", "0").cacheKey(), blue.cacheKey());
    }

    void fetchWaitsForStore()
    {
        const auto service = makeService();
        QStringList calls;
        service->fetch("A", "B", [&](const QImage &) { calls << "first"; });
        service->fetch("A", "B"); // the default completion does nothing
        service->fetch("A", "B", [&](const QImage &) { calls << "second"; });
        service->fetch("X", "Y", [&](const QImage &) { calls << "never"; });
        QTest::qWait(50);
        QVERIFY(calls.isEmpty());

        const QImage red = filled(Qt::red);
        QImage received;
        service->fetch("A", "B", [&](const QImage &image) { received = image; });
        service->store(red, "A", "B");
        QCOMPARE(calls, (QStringList{"first", "second"}));
        QCOMPARE(received.cacheKey(), red.cacheKey());

        // Known now: called at once, and only once per fetch.
        service->fetch("A", "B", [&](const QImage &) { calls << "at once"; });
        QCOMPARE(calls, (QStringList{"first", "second", "at once"}));
        service->store(filled(Qt::blue), "A", "B");
        QCOMPARE(calls.size(), 3);
    }

    void defaultPlaces()
    {
        QCOMPARE(ArtworkService::defaultFolder(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     "/Velloran/Artwork");
        QCOMPARE(ArtworkService::defaultLibraryPath(),
                 QCoreApplication::applicationDirPath() + "/Coverpipe.so");
    }
};

QTEST_MAIN(ArtworkServiceTest)
#include "tst_artworkservice.moc"
