// Covers in memory and on disk: keys, file names, first cover wins, waiting
// callers. No cover runs here.
#include "artworkservice.h"
#include "fullfilesystem.h"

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
        QCOMPARE(ArtworkService::key(artist, title), key);
        QCOMPARE(service->file(key), m_folder + "/" + fileName);
    }

    // Keys whose encodings agree in the first 200 characters share a file.
    void longKeysShareAFile()
    {
        const QString artist(300, QLatin1Char('x'));
        const auto service = makeService();
        QCOMPARE(service->file(ArtworkService::key(artist, "One")),
                 service->file(ArtworkService::key(artist, "Two")));
    }

    void storedCoverIsCachedAndWritten()
    {
        const auto service = makeService();
        QVERIFY(service->cached("A", "B").isNull());
        const QImage red = filled(Qt::red);
        service->store(red, "A", "B");
        QCOMPARE(service->cached("A", "B").cacheKey(), red.cacheKey());
        const QString path = service->file(ArtworkService::key("A", "B"));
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
        const QString path = service->file(ArtworkService::key("A", "B"));
        QTRY_VERIFY(QFile::exists(path));
        QTest::qWait(200);
        QVERIFY(near(colourOfFile(path), Qt::red));
    }

    // A cover file from an earlier run makes the song known and final.
    void fileFromEarlierRun()
    {
        {
            const auto earlier = makeService();
            earlier->store(filled(Qt::green), "A", "B");
            QTRY_VERIFY(QFile::exists(earlier->file(ArtworkService::key("A", "B"))));
        }
        const auto service = makeService();
        const QImage loaded = service->cached("A", "B");
        QVERIFY(near(loaded.pixelColor(8, 8), Qt::green));
        service->store(filled(Qt::blue), "A", "B");
        QCOMPARE(service->cached("A", "B").cacheKey(), loaded.cacheKey());
        QTest::qWait(200);
        QVERIFY(near(colourOfFile(service->file(ArtworkService::key("A", "B"))), Qt::green));
    }

    void damagedFileIsAMiss()
    {
        const auto service = makeService();
        const QString path = service->file(ArtworkService::key("A", "B"));
        QVERIFY(QDir().mkpath(m_folder));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xff\xd8\xff\xe0 cut short");
        file.close();
        QVERIFY(service->cached("A", "B").isNull());
        // Not final: a stored cover replaces the damaged file.
        service->store(filled(Qt::blue), "A", "B");
        QVERIFY(!service->cached("A", "B").isNull());
        QTRY_VERIFY(near(colourOfFile(path), Qt::blue));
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
        QVERIFY(!QFile::exists(service->file(ArtworkService::key("A", "B"))));
    }

    // On a full disk a cover write fails and says so: no empty cover file
    // appears, and a damaged file from before is not replaced by one.
    void fullDiskWritesNoEmptyCover()
    {
        FullFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        m_folder = disk.filePath("Artwork");
        const auto service = makeService();
        const QString damaged = service->file(ArtworkService::key("Old", "Song"));
        QVERIFY(QDir().mkpath(m_folder));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xff\xd8 cut short");
        file.close();
        QVERIFY(disk.fill());

        QSignalSpy written(service.get(), &ArtworkService::coverWritten);
        service->store(filled(Qt::red), "A", "B");
        QVERIFY(service->cached("Old", "Song").isNull());
        service->store(filled(Qt::blue), "Old", "Song");
        QTRY_COMPARE(written.count(), 2);
        QCOMPARE(written.at(0), (QVariantList{"A::B", false}));
        QCOMPARE(written.at(1), (QVariantList{"Old::Song", false}));
        QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(damaged).fileName()});
        QCOMPARE(QFileInfo(damaged).size(), qint64(strlen("\xff\xd8 cut short")));

        QVERIFY(disk.drain());
        service->store(filled(Qt::green), "C", "D");
        QTRY_COMPARE(written.count(), 3);
        QCOMPARE(written.at(2), (QVariantList{"C::D", true}));
    }

    // A FIFO in place of a cover file is a miss, at once.
    void fifoInPlaceOfACoverFile()
    {
        QVERIFY(QDir().mkpath(m_folder));
        const QString path = makeService()->file(ArtworkService::key("A", "B"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        auto lookup = QtConcurrent::run([this] { return makeService()->cached("A", "B"); });
        QTRY_VERIFY_WITH_TIMEOUT(lookup.isFinished(), 10000);
        QVERIFY(lookup.result().isNull());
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

    void sharedInstance()
    {
        ArtworkService &shared = ArtworkService::shared();
        QCOMPARE(&shared, &ArtworkService::shared());
        QCOMPARE(shared.folder(),
                 QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     "/Velloran/Artwork");
        QCOMPARE(shared.libraryPath(), QCoreApplication::applicationDirPath() + "/Coverpipe.so");
    }
};

QTEST_MAIN(ArtworkServiceTest)
#include "tst_artworkservice.moc"
