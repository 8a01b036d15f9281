// The feed from a now-playing source into a scene model: both sources, the
// helper-driven one and the polling one, take a change of the Spotify
// filter through the feed in place, and the model follows.
#include "fakeplayerprocess.h"
#include "lyricsscenemodel.h"
#include "nowplayingfeed.h"
#include "nowplayingmonitor.h"
#include "privatebus.h"
#include "scriptnowplayingmonitor.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

class TestNowPlayingFeed : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_bus.isValid()); }

    void filterChangesInPlace_data()
    {
        QTest::addColumn<bool>("polling");
        QTest::newRow("helper-driven source") << false;
        QTest::newRow("polling source") << true;
    }

    void filterChangesInPlace()
    {
        QFETCH(bool, polling);
        // Another player than Spotify's plays: the filter decides.
        std::unique_ptr<FakePlayerProcess> player;
        std::unique_ptr<NowPlayingSource> source;
        std::function<void()> prompt; // makes the source report once
        QTemporaryDir dir;
        if (polling) {
            player = std::make_unique<FakePlayerProcess>(
                QStringList{"--name", "vlc", "--title", "Vlc song", "--desktop-entry", "vlc"});
            QVERIFY(player->isReady());
            source = std::make_unique<NowPlayingMonitor>(true, 0.1);
        } else {
            auto helper = std::make_unique<ScriptNowPlayingMonitor>(
                dir.filePath(QStringLiteral("no-helper")), nullptr);
            prompt = [monitor = helper.get()] {
                monitor->feed(R"({"app":"vlc","title":"Vlc song"})"
                              "\n");
            };
            source = std::move(helper);
        }

        LyricsSceneModel model({});
        int reports = 0;
        NowPlayingFeed feed(*source, {&model},
                            [&reports](const std::optional<NowPlayingInfo> &) { ++reports; });
        feed.start();
        QVERIFY(model.isTicking());
        // Two reports made after now, the second surely under the filter
        // as it stands.
        const auto twoMore = [&] {
            const int from = reports;
            if (prompt) {
                prompt();
                prompt();
            }
            return QTest::qWaitFor([&] { return reports >= from + 2; }, 20000);
        };

        QVERIFY(feed.spotifyOnly());
        QVERIFY(twoMore());
        QVERIFY(!model.hasSong());

        feed.setSpotifyOnly(false);
        QCOMPARE(source->spotifyOnly(), false);
        QVERIFY(twoMore());
        QCOMPARE(model.shownSong().title, "Vlc song");

        feed.setSpotifyOnly(true);
        QVERIFY(twoMore());
        QVERIFY(!model.hasSong());

        feed.stop();
        QVERIFY(!model.isTicking());
    }

private:
    PrivateBus m_bus;
};

QTEST_GUILESS_MAIN(TestNowPlayingFeed)
#include "tst_nowplayingfeed.moc"
