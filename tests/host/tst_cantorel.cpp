// The real cantorel, end to end: its own helper against a fake player on a
// private bus, settings changed by the velloran tool from another process.
// Reports are observed through the velloran.host debug log.
#include "fakeplayerprocess.h"
#include "privatebus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class CantorelTest : public QObject
{
    Q_OBJECT
public:
    CantorelTest() { QStandardPaths::setTestModeEnabled(true); }

private:
    PrivateBus m_bus;
    QTemporaryDir m_home;
    QByteArray m_log;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        env.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "velloran.host.debug=true");
        return env;
    }

    void startCantorel(QProcess &cantorel, const QString &program)
    {
        cantorel.setProcessEnvironment(environment());
        cantorel.setProgram(program);
        connect(&cantorel, &QProcess::readyReadStandardError, this,
                [this, &cantorel] { m_log += cantorel.readAllStandardError(); });
        cantorel.start();
        QVERIFY(cantorel.waitForStarted(5000));
    }

    bool velloran(const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(QStringLiteral(VELLORAN_BIN_DIR "/velloran"), arguments);
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    }

    static void stop(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(2000);
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_bus.isValid()); }
    void init() { m_log.clear(); }

    // The Spotify filter follows the shared settings within a second.
    void filterFollowsSettings()
    {
        QVERIFY(velloran({"set", "spotifyOnly", "true"}));
        FakePlayerProcess player({"--name", "vlc", "--title", "Elsewhere", "--artist", "Band"});
        QVERIFY(player.isReady());

        QProcess cantorel;
        startCantorel(cantorel, QStringLiteral(VELLORAN_BIN_DIR "/cantorel"));
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("apply: spotifyOnly true"), 5000);
        // Lines from the helper arrive, but the player is not Spotify.
        QTRY_VERIFY_WITH_TIMEOUT(m_log.count("now playing: nothing") >= 2, 10000);
        QVERIFY(!m_log.contains("now playing: Elsewhere"));

        QVERIFY(velloran({"set", "spotifyOnly", "false"}));
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("apply: spotifyOnly false"), 2000);
        qInfo("settings applied after %lld ms", clock.elapsed());
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains("now playing: Elsewhere / Band"), 3000);
        qInfo("first report of the other player after %lld ms", clock.elapsed());

        QCOMPARE(cantorel.state(), QProcess::Running);
        QCOMPARE(cantorel.readAllStandardOutput(), QByteArray());
        stop(cantorel);
    }

    // Without its helper cantorel says so once on standard output and runs on.
    void missingHelper()
    {
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("cantorel"));
        QVERIFY(QFile::copy(QStringLiteral(VELLORAN_BIN_DIR "/cantorel"), copy));
        QProcess cantorel;
        startCantorel(cantorel, copy);
        QTRY_VERIFY_WITH_TIMEOUT(cantorel.bytesAvailable() > 0, 5000);
        QTest::qWait(1500);
        const QByteArray printed = cantorel.readAllStandardOutput();
        QVERIFY2(printed.startsWith("could not start cantorel-nowplaying: ") &&
                     printed.count('\n') == 1 && printed.endsWith('\n'),
                 printed.constData());
        QCOMPARE(cantorel.state(), QProcess::Running);
        stop(cantorel);
    }
};

QTEST_GUILESS_MAIN(CantorelTest)
#include "tst_cantorel.moc"
