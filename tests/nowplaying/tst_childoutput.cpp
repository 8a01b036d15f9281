// readChildOutput, with which cantorel-nowplaying runs its cover downloads:
// real children (/bin/sh scripts) that answer, fail, overrun, write too much
// or linger, and each one gone and waited for when the call returns.
#include "childoutput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

// True when the process is gone for good: not running and not a zombie.
bool gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

class ChildOutputTest : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void cancel();
    void missingProgram();
    void noDescriptorInherited();
};

void ChildOutputTest::run_data()
{
    QTest::addColumn<QString>("script");      // $PIDFILE gets the child's pid
    QTest::addColumn<QByteArray>("expected"); // null: no result
    QTest::addColumn<int>("maxMs");           // the call returns within this

    QTest::newRow("answers") << "printf 'cover\\0bytes'" << QByteArray("cover\0bytes", 11) << 1500;
    QTest::newRow("fails after writing") << "printf partial; exit 1" << QByteArray() << 1500;
    QTest::newRow("killed by a signal") << "printf partial; kill -9 $$" << QByteArray() << 1500;
    QTest::newRow("writes nothing") << "exit 0" << QByteArray() << 1500;
    QTest::newRow("at the size cap") << "head -c 1000 /dev/zero" << QByteArray(1000, '\0') << 1500;
    QTest::newRow("over the size cap")
        << "head -c 1001 /dev/zero; sleep 30" << QByteArray() << 1500;
    QTest::newRow("never finishes") << "printf partial; sleep 30" << QByteArray() << 2500;
    QTest::newRow("lingers after closing its output")
        << "printf done; exec >&-; sleep 30" << QByteArray() << 2500;
}

void ChildOutputTest::run()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, expected);
    QFETCH(int, maxMs);

    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    const std::string wrapped =
        "echo $$ > '" + pidFile.toStdString() + "'; " + script.toStdString();
    QElapsedTimer clock;
    clock.start();
    const auto out = readChildOutput("/bin/sh", {"-c", wrapped}, 1000, 2s);
    QVERIFY2(clock.elapsed() < maxMs, qPrintable(QString::number(clock.elapsed())));

    QCOMPARE(out.has_value(), !expected.isNull());
    if (out)
        QCOMPARE(QByteArray::fromStdString(*out), expected);

    QFile f(pidFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const pid_t pid = f.readAll().trimmed().toInt();
    QVERIFY(pid > 0);
    QVERIFY2(gone(pid), "the child was left running or unreaped");
}

void ChildOutputTest::cancel()
{
    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(200ms);
        stop = true;
    });
    QElapsedTimer clock;
    clock.start();
    const auto out = readChildOutput("/bin/sh", {"-c", "sleep 30"}, 1000, 20s, &stop);
    stopper.join();
    QVERIFY(!out);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1); // no child of ours is left
    QCOMPARE(errno, ECHILD);
}

void ChildOutputTest::missingProgram()
{
    QTemporaryDir dir;
    QVERIFY(!readChildOutput(dir.filePath(QStringLiteral("absent")).toStdString(), {}, 1000, 2s));
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
}

void ChildOutputTest::noDescriptorInherited()
{
    // A descriptor opened without O_CLOEXEC, as another thread might.
    const int null = ::open("/dev/null", O_RDONLY);
    QVERIFY(null >= 0);
    const int fd = ::dup2(null, 40);
    ::close(null);
    QCOMPARE(fd, 40);
    const auto out = readChildOutput(
        "/bin/sh", {"-c", "if [ -e /proc/$$/fd/40 ]; then echo open; else echo closed; fi"}, 1000,
        2s);
    ::close(fd);
    QVERIFY(out);
    QCOMPARE(QByteArray::fromStdString(*out), QByteArray("closed\n"));
}

QTEST_GUILESS_MAIN(ChildOutputTest)
#include "tst_childoutput.moc"
