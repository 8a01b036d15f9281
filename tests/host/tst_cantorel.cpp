// The real cantorel without its helper. (Its wiring is tested in process by
// tst_host; a whole run with a player by tst_cantorel_e2e.)
#include "privatebus.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Starts the built programs as child processes and judges them from outside, by whether they keep
// running, their exit code and what they print. environment() gives each child a private home and
// the offscreen platform. platformChoice() takes that platform away again and goes through the
// rows of platformChoice_data(), while missingHelper() runs a lone copy of the binary. Children
// that are expected to keep running are ended through stop().
class CantorelTest : public QObject
{
    Q_OBJECT
public:
    // Test mode redirects paths in this process alone. The children are kept off the user's files
    // by the XDG variables in environment().
    CantorelTest() { QStandardPaths::setTestModeEnabled(true); }

private:
    PrivateBus m_bus;
    QTemporaryDir m_home;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        env.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    void startCantorel(QProcess &cantorel, const QString &program)
    {
        cantorel.setProcessEnvironment(environment());
        cantorel.setProgram(program);
        cantorel.start();
        QVERIFY(cantorel.waitForStarted(5000));
    }

    // Asks politely first and kills after 5 seconds, so that a child that ignores the request
    // can't hold up the run.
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

    // Without an X display, and no platform chosen, there is nothing to show
    // the widgets on: one line says so and the program ends. A platform the
    // user chose is kept.
    void platformChoice_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("qpaPlatform");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("runs");
        QTest::newRow("cantorel, Wayland only")
            << "cantorel" << QString() << QStringList() << false;
        QTest::newRow("lock scenes, Wayland only")
            << "cantorel-lockscene" << QString() << QStringList() << false;
        QTest::newRow("cantorel, QT_QPA_PLATFORM chosen") << "cantorel"
                                                          << "offscreen" << QStringList() << true;
        QTest::newRow("cantorel, -platform chosen")
            << "cantorel" << QString() << QStringList{"-platform", "offscreen"} << true;
    }

    void platformChoice()
    {
        QFETCH(QString, program);
        QFETCH(QString, qpaPlatform);
        QFETCH(QStringList, arguments);
        QFETCH(bool, runs);
        // environment() sets the offscreen platform, which would count as a choice. It is removed
        // here and put back just for a row that names one; the "-platform" row passes its choice
        // as arguments instead.
        QProcessEnvironment env = environment();
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!qpaPlatform.isEmpty())
            env.insert("QT_QPA_PLATFORM", qpaPlatform);
        env.insert("WAYLAND_DISPLAY", "wayland-none");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELLORAN_BIN_DIR "/") + program, arguments);
        QVERIFY(process.waitForStarted(5000));
        if (runs) {
            // Here a timeout is the success: the program is still up after 1.5 seconds.
            QVERIFY(!process.waitForFinished(1500));
            stop(process);
            return;
        }
        QVERIFY(process.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        const QByteArray error = process.readAllStandardError();
        // One newline means one line of error. For the second row it has to begin
        // "cantorel-lockscene: no X display".
        QCOMPARE(error.count('\n'), 1);
        QVERIFY2(error.startsWith(program.toUtf8() + ": no X display"), error.constData());
    }

    // Without its helper cantorel says so once on standard output and runs on.
    void missingHelper()
    {
        // Only the program is copied, so no helper lies beside it. The folder is declared before
        // the process and so outlives it.
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("cantorel"));
        QVERIFY(QFile::copy(QStringLiteral(VELLORAN_BIN_DIR "/cantorel"), copy));
        QProcess cantorel;
        startCantorel(cantorel, copy);
        QTRY_VERIFY_WITH_TIMEOUT(cantorel.bytesAvailable() > 0, 5000);
        // The first output has arrived; the extra wait gives a repeated message time to show up,
        // which would make the newline count 2.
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
