// Cover runs against the real thing: /usr/bin/perl loads the built
// Coverpipe.so, which asks a fake MPRIS player on a private session bus.
#include "artworkservice.h"
#include "fakeplayerprocess.h"
#include "privatebus.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Both tests share one player, started in initTestCase(), which plays "Song" by "Band" throughout.
// Each test builds its own service with its own folder, so no cover passes from one to the other.
class CoverpipeArtworkTest : public QObject
{
    Q_OBJECT
public:
    CoverpipeArtworkTest() { QStandardPaths::setTestModeEnabled(true); }

private:
    // Members are destroyed in reverse order, so the bus outlasts the player.
    PrivateBus m_bus;
    QTemporaryDir m_dir;
    std::unique_ptr<FakePlayerProcess> m_player;

private slots:
    // When a check fails here, Qt Test skips the test functions.
    void initTestCase()
    {
        QVERIFY(m_bus.isValid());
        QVERIFY(QFile::exists(QStringLiteral(VELLORAN_BIN_DIR "/Coverpipe.so")));
        QImage cover(32, 32, QImage::Format_RGB32);
        cover.fill(Qt::green);
        // PNG keeps the green exact, which the plain colour comparison in coverOfThePlayingSong()
        // needs.
        const QString coverPath = m_dir.filePath(QStringLiteral("cover.png"));
        QVERIFY(cover.save(coverPath));
        m_player = std::make_unique<FakePlayerProcess>(QStringList{
            "--name", "spotify", "--title", "Song", "--artist", "Band", "--art-file", coverPath});
        QVERIFY(m_player->isReady());
    }
    void cleanupTestCase() { m_player.reset(); }

    void coverOfThePlayingSong()
    {
        ArtworkService service(m_dir.filePath(QStringLiteral("Artwork")),
                               QStringLiteral(VELLORAN_BIN_DIR "/Coverpipe.so"));
        // The spy has to exist before the request, or an early signal would be missed.
        QSignalSpy finished(&service, &ArtworkService::coverRunFinished);
        service.requestCover("Band", "Song");
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(1).toBool(), true);
        QCOMPARE(service.cached("Band", "Song").pixelColor(4, 4), QColor(Qt::green));
        // The cover is in memory when the run ends, but its file may follow later, hence the
        // polling.
        QTRY_VERIFY(QFile::exists(service.file(songKey<QString>("Band", "Song"))));
    }

    // The library prints the cover of what plays now; asked for another song
    // the run fails and leaves nothing behind.
    void anotherSongIsNotStored()
    {
        // A folder of its own: the first test's file for "Song" would otherwise make the last
        // check fail.
        ArtworkService service(m_dir.filePath(QStringLiteral("Artwork2")),
                               QStringLiteral(VELLORAN_BIN_DIR "/Coverpipe.so"));
        QSignalSpy finished(&service, &ArtworkService::coverRunFinished);
        service.requestCover("Band", "Earlier Song");
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(service.cached("Band", "Earlier Song").isNull());
        // The playing song's cover must not be kept under its own name either.
        QVERIFY(service.cached("Band", "Song").isNull());
    }
};

QTEST_MAIN(CoverpipeArtworkTest)
#include "tst_coverpipeartwork.moc"
