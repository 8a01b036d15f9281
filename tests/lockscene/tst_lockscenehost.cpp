// The lock-scene host's wiring in process: players on a private bus reach
// the scene model through the polling source, the Spotify filter follows the
// settings, and the view fills whatever window it is put in.
#include "appsettings.h"
#include "fakeplayerprocess.h"
#include "fakepreferences.h"
#include "lockscenehost.h"
#include "notificationcenter.h"
#include "nowplayingmonitor.h"
#include "privatebus.h"
#include "settingsstore.h"

#include <QDBusConnection>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The view is looked up by type name at run time, so no C++ code refers to these statically linked
// QML modules; the macros pull their plugins into the test and register their types.
Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

class TestLockSceneHost : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    // Members are destroyed in reverse order, so the settings store goes first, then the
    // preferences, the centre, and last the bus they all talk over.
    std::unique_ptr<NotificationCenter> m_center;
    std::shared_ptr<FakePreferences> m_prefs;
    std::unique_ptr<SettingsStore> m_settings;
    QStringList m_lookups; // "artist / title" of every lyrics lookup

    // Another program saving the settings: stored value, then the notice.
    void saveElsewhere(bool spotifyOnly)
    {
        // Only spotifyOnly is chosen here; every other setting goes out with its default.
        AppSettings settings;
        settings.spotifyOnly = spotifyOnly;
        // The value goes straight into the preferences, past m_settings, so the store can learn of
        // it only through the notice. It is stored before the notice is posted, so whoever reads
        // in response finds the new value.
        m_prefs->set(AppSettings::key, settings.storedForm().value());
        QVERIFY(m_center->post(AppSettings::changedNotification));
    }

    std::unique_ptr<LockSceneHost>
    makeHost(const QString &viewType = QStringLiteral("CantorelView"))
    {
        // The lookup answers at once with an empty result, so no test waits for lyrics. The host
        // works on the store itself, not a copy, and must therefore be gone before cleanup()
        // resets it; each test keeps its host in a local variable for that.
        return std::make_unique<LockSceneHost>(LockSceneHost::Parts{
            .settings = *m_settings,
            .lyrics =
                [this](const QString &artist, const QString &title, double,
                       LyricsSceneModel::LyricsCompletion done) {
                    m_lookups << artist + QStringLiteral(" / ") + title;
                    done(LyricsResult{});
                },
            .pollInterval = 0.1,
            .viewType = viewType,
        });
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
        // Fresh preferences for each test keep a spotifyOnly saved by one test from reaching the
        // next. The notification centre is shared by them all.
        m_prefs = std::make_shared<FakePreferences>();
        m_settings = std::make_unique<SettingsStore>(false, m_prefs, *m_center);
        m_lookups.clear();
    }

    void cleanup() { m_settings.reset(); }

    void playingSongReachesTheScene()
    {
        FakePlayerProcess player({"--name", "spotify", "--title", "Night Drive", "--artist",
                                  "Test Band", "--length", "240000000"});
        QVERIFY(player.isReady());
        const auto host = makeHost();
        QVERIFY(host->monitor().isRunning());
        QVERIFY(host->model().isTicking());
        QTRY_VERIFY_WITH_TIMEOUT(host->model().hasSong(), 20000);
        QCOMPARE(host->model().nowPlaying()->title, QStringLiteral("Night Drive"));
        // Comparing with a one-entry list also rejects a second lookup for the same song.
        QCOMPARE(m_lookups, QStringList{"Test Band / Night Drive"});
        QTRY_VERIFY_WITH_TIMEOUT(host->model().isPlaying(), 10000);
        QVERIFY(player.command(QStringLiteral("status Paused")));
        QTRY_VERIFY_WITH_TIMEOUT(!host->model().isPlaying(), 10000);
    }

    // The filter is the source's, fixed when it is made: a settings change
    // must reach a new source, in both directions.
    void spotifyFilterFollowsTheSettings()
    {
        FakePlayerProcess player({"--name", "vlc", "--desktop-entry", "vlc", "--title", "Elsewhere",
                                  "--artist", "Other Band"});
        QVERIFY(player.isReady());
        // The premise of the first half: with the default settings the filter is on, so a player
        // named vlc must stay unseen.
        QVERIFY(m_settings->settings().spotifyOnly);
        const auto host = makeHost();
        // A fixed wait is needed because the model has no song before the first poll either, so a
        // retrying check would pass at once. At 0.1 s a poll, this leaves room for about fifteen.
        QTest::qWait(1500); // many polls
        QVERIFY(!host->model().hasSong());

        saveElsewhere(false);
        // The macro calls monitor() again on each try, so a replaced source is seen; a reference
        // kept from before the change would not do.
        QTRY_VERIFY_WITH_TIMEOUT(!host->monitor().spotifyOnly(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(host->model().hasSong(), 20000);
        QCOMPARE(host->model().nowPlaying()->title, QStringLiteral("Elsewhere"));

        saveElsewhere(true);
        QTRY_VERIFY_WITH_TIMEOUT(host->monitor().spotifyOnly(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!host->model().hasSong(), 20000);
        QVERIFY(host->monitor().isRunning());
    }

    void viewFillsItsWindow()
    {
        const auto host = makeHost();
        QQuickWindow window;
        window.resize(800, 500);
        QVERIFY(host->showIn(window));
        // Exactly one child also makes first() below valid.
        QCOMPARE(window.contentItem()->childItems().size(), 1);
        QQuickItem *view = window.contentItem()->childItems().first();
        QCOMPARE(view->size(), QSizeF(800, 500));
        // The locker resizes its window when the screens change.
        window.resize(640, 400);
        QTRY_COMPARE(view->size(), QSizeF(640, 400));
        // Pointers are compared, because the view must show the host's own model and the one
        // store, not equal copies.
        QCOMPARE(view->property("model").value<QObject *>(), &host->model());
        QCOMPARE(view->property("settings").value<QObject *>(), m_settings.get());
    }

    void missingViewLeavesTheWindowBlack()
    {
        const auto host = makeHost(QStringLiteral("NoSuchView"));
        QQuickWindow window;
        // This has to be set up before showIn(), and the test also fails if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot build the scene view"));
        QVERIFY(!host->showIn(window));
        QCOMPARE(window.color(), QColor(Qt::black));
        QVERIFY(window.contentItem()->childItems().isEmpty());
    }
};

// QQuickWindow needs a GUI application, so the GUI-less main of other tests would not do.
QTEST_MAIN(TestLockSceneHost)
#include "tst_lockscenehost.moc"
