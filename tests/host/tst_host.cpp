// The widget program's wiring, in process: the monitor's reports (fed to it as
// helper lines) reach the scene model, the play history and the artwork
// service; the lyrics lookup is a fake; settings changes announced on a
// private bus reach the monitor's filter.
#include "appsettings.h"
#include "artworkservice.h"
#include "clock.h"
#include "desktopwidgetwindow.h"
#include "fakepreferences.h"
#include "host.h"
#include "menubarcontroller.h"
#include "notificationcenter.h"
#include "privatebus.h"
#include "recentlyplayed.h"
#include "scriptnowplayingmonitor.h"
#include "settingsstore.h"
#include "testimages.h"

#include <QDBusConnection>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace
{

// Stands in for the lyrics service: records the lookups, answers when told.
struct FakeLyrics {
    struct Ask {
        QString key;
        double duration;
    };
    QList<Ask> asked;
    QHash<QString, LyricsSceneModel::LyricsCompletion> pending;
    // What the caches hold, answered without asking.
    QHash<QString, LyricsResult> cached;

    std::function<std::optional<LyricsResult>(const QString &, const QString &)> cache()
    {
        return [this](const QString &artist, const QString &title) -> std::optional<LyricsResult> {
            if (const auto it = cached.constFind(artist + "::" + title); it != cached.cend())
                return *it;
            return std::nullopt;
        };
    }

    LyricsSceneModel::LyricsFetcher fetcher()
    {
        return [this](const QString &artist, const QString &title, double duration,
                      LyricsSceneModel::LyricsCompletion done) {
            asked.append({artist + "::" + title, duration});
            pending.insert(artist + "::" + title, std::move(done));
        };
    }
};

QByteArray line(const char *app, const char *title, const char *artist, const QByteArray &art = {})
{
    // Single quotes stand for double ones.
    QByteArray text = QByteArray("{'app':'") + app + "','title':'" + title + "','artist':'" +
                      artist + "','album':'Album','duration':200,'elapsed':12,'rate':1,'ts':" +
                      QByteArray::number(Clock::now(), 'f', 3);
    text.replace('\'', '"');
    if (!art.isEmpty())
        text += ",\"art\":\"" + art + '"';
    return text + "}\n";
}

constexpr const char *spotify = "com.spotify.client";

} // namespace

class TestHost : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    std::unique_ptr<NotificationCenter> m_center;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakePreferences> m_prefs;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ArtworkService> m_artwork;
    std::unique_ptr<RecentlyPlayed> m_history;
    FakeLyrics m_lyrics;
    std::unique_ptr<QSettings> m_ownSettings;
    std::unique_ptr<Host> m_host;

    QString m_helper;

    void makeHost()
    {
        m_host.reset();
        m_host = std::make_unique<Host>(Host::Parts{
            .settings = *m_settings,
            .history = *m_history,
            .artwork = *m_artwork,
            .lyrics = m_lyrics.fetcher(),
            .cachedLyrics = m_lyrics.cache(),
            .nowPlayingProgram = m_helper,
            .ownSettings = m_ownSettings.get(),
            .songSettleMs = m_songSettleMs,
        });
    }
    int m_songSettleMs = 0; // at once, unless a test says otherwise

    // Which windows are shown and which have their content, in order.
    QString windowStates() const
    {
        QString states;
        for (const Host::Widget &widget : m_host->widgetWindows()) {
            const auto *window = qobject_cast<DesktopWidgetWindow *>(widget.window);
            states += widget.window->isShown() ? u'S' : u'-';
            states += window && window->content() ? u'C' : u'-';
            states += u' ';
        }
        return states.trimmed();
    }

    static AppSettings shown(bool lyrics, bool history, bool system)
    {
        AppSettings settings;
        settings.showCantorel = lyrics;
        settings.showRecentlyPlayed = history;
        settings.showSystemWidget = system;
        return settings;
    }

    // Another program saving the settings: stored value, then the notice.
    void saveElsewhere(bool spotifyOnly)
    {
        AppSettings settings;
        settings.spotifyOnly = spotifyOnly;
        m_prefs->set(AppSettings::key, settings.storedForm().value());
        QVERIFY(m_center->post(AppSettings::changedNotification));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_bus.isValid());
        m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_ownSettings =
            std::make_unique<QSettings>(m_dir->filePath("Cantorel.conf"), QSettings::IniFormat);
        // A helper that prints nothing: the test feeds the monitor its lines.
        const QString helper = m_dir->filePath("helper");
        QFile script(helper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 600\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);

        m_prefs = std::make_shared<FakePreferences>();
        m_settings = std::make_unique<SettingsStore>(false, m_prefs, *m_center);
        m_artwork = std::make_unique<ArtworkService>(m_dir->filePath("Artwork"),
                                                     m_dir->filePath("Coverpipe.so"),
                                                     m_dir->filePath("no-perl"));
        m_history =
            std::make_unique<RecentlyPlayed>(m_dir->filePath("recently_played.json"),
                                             [this](const QString &artist, const QString &title,
                                                    RecentlyPlayed::ArtworkCompletion done) {
                                                 m_artwork->fetch(artist, title, std::move(done));
                                             });
        m_lyrics = {};
        m_helper = helper;
        makeHost();
    }

    void cleanup()
    {
        m_host.reset();
        m_history.reset();
        m_artwork.reset();
        m_settings.reset();
    }

    void startsWithEverythingRunning()
    {
        QVERIFY(m_host->model().isTicking());
        QCOMPARE(&m_host->history(), m_history.get());
        QCOMPARE(&m_host->settings(), m_settings.get());
        QCOMPARE(m_host->monitor().spotifyOnly(), true);
        QVERIFY(!m_host->model().hasSong());
    }

    // A song reaches the model (with its lyrics lookup), the history and the
    // artwork service; the same song again changes nothing; nothing playing
    // reaches the model only.
    void reportsReachModelHistoryAndCovers()
    {
        LyricsSceneModel &model = m_host->model();
        m_host->monitor().feed(line(spotify, "Song", "Band", solidPngBase64(Qt::red, 16)));

        QVERIFY(model.hasSong());
        QCOMPARE(model.nowPlaying()->title, "Song");
        QCOMPARE(model.playback()->elapsedTime, 12.0);
        QVERIFY(!model.artwork().isNull());
        QCOMPARE(m_lyrics.asked.size(), 1);
        QCOMPARE(m_lyrics.asked[0].key, "Band::Song");
        QCOMPARE(m_lyrics.asked[0].duration, 200.0);
        m_lyrics.pending.take("Band::Song")(LyricsResult::plain("words"));
        QCOMPARE(model.lyricsResult(), LyricsResult::plain("words"));

        QCOMPARE(m_history->tracks().size(), 1);
        QCOMPARE(m_history->currentID(), "Band::Song");
        QCOMPARE(m_history->artworkFor("Band::Song").pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(m_artwork->cached("Band", "Song").pixelColor(0, 0), QColor(Qt::red));
        QTRY_VERIFY(!model.glow().isNull());

        m_host->monitor().feed(line(spotify, "Song", "Band"));
        QCOMPARE(m_lyrics.asked.size(), 1);
        QCOMPARE(m_history->tracks().size(), 1);
        QVERIFY(!model.artwork().isNull());

        m_host->monitor().feed("{}\n");
        QVERIFY(!model.hasSong());
        QVERIFY(model.glow().isNull());
        QCOMPARE(m_history->tracks().size(), 1);
        QCOMPARE(m_history->currentID(), "Band::Song"); // trackStarted not called

        m_host->monitor().feed(line(spotify, "Other", "Band"));
        QCOMPARE(model.nowPlaying()->title, "Other");
        QCOMPARE(m_history->tracks().size(), 2);
        QCOMPARE(m_lyrics.asked.size(), 2);
    }

    // A title that shows for a blink starts nothing: no lyrics lookup, no
    // history entry, no cover run. The song that stays gets all three once.
    void blinkingTitlesStartNothing()
    {
        m_songSettleMs = 300;
        makeHost();
        LyricsSceneModel &model = m_host->model();
        QSignalSpy coverRuns(m_artwork.get(), &ArtworkService::coverRunFinished);
        for (int i = 0; i < 20; ++i)
            m_host->monitor().feed(
                line(spotify, ("Blink " + QByteArray::number(i)).constData(), "Band"));
        m_host->monitor().feed(line(spotify, "Stays", "Band"));
        QCOMPARE(model.nowPlaying()->title, "Stays"); // shown at once
        QTRY_COMPARE(m_history->tracks().size(), 1);
        QCOMPARE(m_history->tracks().first().title, "Stays");
        QTRY_COMPARE(m_lyrics.asked.size(), 1);
        QCOMPARE(m_lyrics.asked[0].key, "Band::Stays");
        QTRY_VERIFY(!coverRuns.isEmpty());
        for (const QList<QVariant> &run : coverRuns)
            QVERIFY2(!run.first().toString().contains("Blink"), qPrintable(run.first().toString()));
        m_songSettleMs = 0;
    }

    // Lyrics the caches hold show with the title: only a lookup that would
    // ask the server waits for the song to settle.
    void cachedLyricsDoNotWait()
    {
        m_songSettleMs = 60000;
        makeHost();
        m_lyrics.cached.insert("Band::Known", LyricsResult::plain("la la"));
        LyricsSceneModel &model = m_host->model();
        m_host->monitor().feed(line(spotify, "Known", "Band"));
        QCOMPARE(model.lyricsResult().text, "la la");
        QVERIFY(!model.isSearching());
        m_host->monitor().feed(line(spotify, "Unknown", "Band"));
        QVERIFY(model.isSearching());
        QVERIFY(m_lyrics.asked.isEmpty()); // not before the song settles
        m_lyrics.cached.clear();
        m_songSettleMs = 0;
    }

    // The Spotify filter follows settings saved by another program.
    void filterFollowsSettings()
    {
        const QByteArray other = line("org.mpris.MediaPlayer2.vlc", "Elsewhere", "Band");
        m_host->monitor().feed(other);
        QVERIFY(!m_host->model().hasSong());
        QVERIFY(m_history->tracks().isEmpty());

        saveElsewhere(false);
        QTRY_COMPARE(m_host->monitor().spotifyOnly(), false);
        m_host->monitor().feed(other);
        QCOMPARE(m_host->model().nowPlaying()->title, "Elsewhere");
        QCOMPARE(m_history->tracks().size(), 1);

        saveElsewhere(true);
        QTRY_COMPARE(m_host->monitor().spotifyOnly(), true);
        m_host->monitor().feed(other);
        QVERIFY(!m_host->model().hasSong());
    }

    // The first enabled widget goes on screen alone; the other contents, the
    // other windows and the tray item follow once start-up finishes, from
    // the last settings applied meanwhile (a value held and then lost would
    // leave a window the user switched off on screen).
    void startUpShowsOneWidgetFirst_data()
    {
        QTest::addColumn<AppSettings>("atStart");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("change");
        QTest::addColumn<AppSettings>("meanwhile");
        QTest::addColumn<QString>("finished");
        const AppSettings none;
        QTest::newRow("all three")
            << shown(true, true, true) << "SC -- --" << false << none << "SC SC SC";
        QTest::newRow("lyrics off")
            << shown(false, true, true) << "-- SC --" << false << none << "-C SC SC";
        QTest::newRow("changed while starting") << shown(true, true, true) << "SC -- --" << true
                                                << shown(false, true, false) << "-C SC -C";
        // Nothing to wait for: start-up finishes at once, every window built.
        QTest::newRow("none") << shown(false, false, false) << "-- -- --" << false << none
                              << "-C -C -C";
    }
    void startUpShowsOneWidgetFirst()
    {
        QFETCH(AppSettings, atStart);
        QFETCH(QString, first);
        QFETCH(bool, change);
        QFETCH(AppSettings, meanwhile);
        QFETCH(QString, finished);
        m_host.reset();
        m_prefs->set(AppSettings::key, atStart.storedForm().value());
        m_settings = std::make_unique<SettingsStore>(false, m_prefs, *m_center);
        makeHost();

        QVERIFY(m_host->startingUp());
        QCOMPARE(windowStates(), first);
        QVERIFY(!m_host->menuBar().isVisible());
        if (change)
            m_host->apply(meanwhile);
        QCOMPARE(windowStates(), first);

        QSignalSpy done(m_host.get(), &Host::startUpFinished);
        QVERIFY(done.wait(15000));
        QVERIFY(!m_host->startingUp());
        QCOMPARE(windowStates(), finished);
        QVERIFY(m_host->menuBar().isVisible());

        // After start-up, settings apply at once.
        m_host->apply(shown(true, true, true));
        QCOMPARE(windowStates(), "SC SC SC");
    }
};

QTEST_MAIN(TestHost)
#include "tst_host.moc"
