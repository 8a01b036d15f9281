// The widget program with a real mpv playing a file that has an .lrc beside
// it: those lyrics are shown without a lookup, and the song's timing set
// with `velloran lyrics offset` is kept for it.
#include "appsettings.h"
#include "cantorelsandbox.h"
#include "localhttpserver.h"
#include "lyricsservice.h"
#include "mediafixtures.h"
#include "privatebus.h"
#include "songlyricsstore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestCantorelLocalLyrics : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus

    struct Run {
        int exitCode = -1;
        QByteArray out;
    };

    Run velloran(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(VELLORAN_BIN_DIR "/velloran"), args);
        Run r;
        if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput().trimmed();
        return r;
    }

private Q_SLOTS:
    void lrcBesideTheFileWins()
    {
        if (!QFile::exists(CantorelSandbox::program()))
            QSKIP("cantorel is not built");
        QVERIFY(m_bus.isValid());
        QTemporaryDir media;
        const QString file = media.filePath(QStringLiteral("track.mp3"));
        QVERIFY(MediaFixtures::makeTaggedMp3(file, QStringLiteral("Local Song"),
                                             QStringLiteral("Own Band"), QStringLiteral("Album")));
        QFile lrc(media.filePath(QStringLiteral("track.lrc")));
        QVERIFY(lrc.open(QIODevice::WriteOnly));
        lrc.write("[00:00.50]first line\n[00:04.00]second line\n");
        lrc.close();

        LocalHttpServer lrclib;
        QVERIFY(lrclib.isListening());
        lrclib.setDefaultResponse(LocalHttpServer::json(200, "[]"));

        CantorelSandbox cantorel;
        // Players other than Spotify count.
        AppSettings settings;
        settings.spotifyOnly = false;
        const QString preferences = cantorel.configDir() + "/brannoway/GlobalPreferences";
        QVERIFY(QDir().mkpath(preferences));
        QFile stored(preferences + u'/' + AppSettings::key);
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write(*settings.storedForm());
        stored.close();

        MediaFixtures::MpvPlayer mpv(file);
        QVERIFY(mpv.isRunning());
        QVERIFY(cantorel.start(lrclib.baseUrl()));

        // mpv names the file first and its tags a moment later: the timing is
        // set (idempotently) until it is kept for the tagged song.
        const QString key =
            LyricsService::lyricsKey(QStringLiteral("Own Band"), QStringLiteral("Local Song"));
        const QString kept =
            cantorel.dataDir() + "/Velloran/Lyrics/" + LyricsService::cacheFileName(key);
        QTRY_VERIFY_WITH_TIMEOUT(
            velloran({"lyrics", "offset", "0.3"}).out == "0.3" && QFile::exists(kept), 20000);
        QTest::qWait(1500); // time enough for a lookup, were one made
        for (const auto &request : lrclib.requests())
            QVERIFY2(!QUrl::fromPercentEncoding(request.query).contains("Local Song"),
                     request.query.constData());
        QVERIFY(!QFile::exists(cantorel.cacheDir() + "/Velloran-v3/" +
                               LyricsService::cacheFileName(key)));
        QFile keptFile(kept);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(keptFile.readAll()).object().value("offset").toDouble(),
                 0.3);
        QVERIFY2(cantorel.isRunning(), cantorel.standardError().constData());
        mpv.stop();
    }
};

QTEST_GUILESS_MAIN(TestCantorelLocalLyrics)
#include "tst_cantorel_locallyrics.moc"
