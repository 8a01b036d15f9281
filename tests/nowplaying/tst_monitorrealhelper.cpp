// The monitor running the real cantorel-nowplaying against fake MPRIS players
// on a private session bus.
#include "artworkservice.h"
#include "fakeplayerprocess.h"
#include "privatebus.h"
#include "scriptnowplayingmonitor.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Follows a song from a player on the bus through the helper program to the reports the monitor
// hands out. Before each test, init() builds a fresh temporary directory, artwork service and
// monitor, and onChange appends what the monitor reports to m_reports. A test brings up its fake
// player first, then calls start() and polls the list until the awaited song shows up. The list
// only grows during a test, so a report seen once can be looked up again later.
class MonitorRealHelperTest : public QObject
{
    Q_OBJECT
public:
    MonitorRealHelperTest() { QStandardPaths::setTestModeEnabled(true); }

private:
    PrivateBus m_bus;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ArtworkService> m_artwork;
    std::unique_ptr<ScriptNowPlayingMonitor> m_monitor;
    QList<std::optional<NowPlayingInfo>> m_reports;

    // Searches the whole history, so a song that was reported and then replaced still counts.
    // Reports without a value are skipped.
    bool sawSong(const QString &title) const
    {
        for (const auto &report : m_reports) {
            if (report && report->title == title)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(m_bus.isValid()); }
    void init()
    {
        m_reports.clear();
        m_dir = std::make_unique<QTemporaryDir>();
        m_artwork =
            std::make_unique<ArtworkService>(m_dir->filePath(QStringLiteral("Artwork")),
                                             QStringLiteral(VELLORAN_BIN_DIR "/Coverpipe.so"));
        m_monitor = std::make_unique<ScriptNowPlayingMonitor>(
            QStringLiteral(VELLORAN_BIN_DIR "/cantorel-nowplaying"), m_artwork.get());
        m_monitor->onChange = [this](const std::optional<NowPlayingInfo> &info) {
            m_reports << info;
        };
    }
    void cleanup()
    {
        // The monitor was given a bare pointer to the artwork service, so it has to go first.
        m_monitor.reset();
        m_artwork.reset();
    }

    void spotifySongWithCover()
    {
        QImage cover(32, 32, QImage::Format_RGB32);
        cover.fill(Qt::blue);
        const QString coverPath = m_dir->filePath(QStringLiteral("cover.png"));
        QVERIFY(cover.save(coverPath));
        FakePlayerProcess player({"--name", "spotify", "--title", "Song", "--artist", "Band",
                                  "--album", "Record", "--length", "200000000", "--position", "12",
                                  "--art-file", coverPath});
        QVERIFY(player.isReady());
        m_monitor->start();
        QTRY_VERIFY_WITH_TIMEOUT(sawSong("Song"), 10000);
        // The search cannot come up empty: sawSong() has just found this title, and nothing is
        // removed from the list meanwhile.
        const auto song = std::find_if(m_reports.cbegin(), m_reports.cend(), [](const auto &r) {
            return r && r->title == QLatin1String("Song");
        });
        QCOMPARE((*song)->artist, QStringLiteral("Band"));
        QCOMPARE((*song)->album, QStringLiteral("Record"));
        // The player was given its length in microseconds: 200000000 become 200.0 seconds here.
        QCOMPARE((*song)->duration, 200.0);
        QCOMPARE((*song)->playbackRate, 1.0);
        QVERIFY((*song)->elapsedTime >= 12.0 && (*song)->elapsedTime < 20.0);
        QVERIFY(qAbs((*song)->timestamp - QDateTime::currentMSecsSinceEpoch() / 1000.0) < 10);
        // The cover rides on the song's first line, or arrives shortly after.
        QTRY_VERIFY_WITH_TIMEOUT(m_reports.last() && !m_reports.last()->artwork.isNull(), 10000);
        QCOMPARE(m_reports.last()->artwork.pixelColor(4, 4), QColor(Qt::blue));

        QVERIFY(player.command("set title Next"));
        QTRY_VERIFY_WITH_TIMEOUT(sawSong("Next"), 5000);
    }

    // Another player is filtered out until the filter is switched off.
    void otherPlayerFollowsFilter()
    {
        FakePlayerProcess player({"--name", "vlc", "--title", "Elsewhere", "--artist", "X"});
        QVERIFY(player.isReady());
        m_monitor->start();
        // Two reports prove that the monitor is at work. Without them the next check would pass on
        // an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(m_reports.size() >= 2, 5000);
        QVERIFY(!sawSong("Elsewhere"));
        m_monitor->setSpotifyOnly(false);
        QTRY_VERIFY_WITH_TIMEOUT(sawSong("Elsewhere"), 5000);
    }
};

QTEST_MAIN(MonitorRealHelperTest)
#include "tst_monitorrealhelper.moc"
