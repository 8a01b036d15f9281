// The commands a program starts end with it, however it ends.
#include "commandrunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

namespace
{

// Set in the environment of this test run as the program that starts a
// command and then waits to be ended.
constexpr char parentMode[] = "VELLORAN_TEST_RUNNER_PARENT";

// Running: exists and is no zombie waiting to be reaped.
bool isAlive(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 || text.mid(end + 2, 1) != "Z";
}

// The parent's part: starts a shell that prints its own process id and then
// sleeps, passes that id on, and waits to be ended.
int runAsParent()
{
    ProcessRunner runner;
    CommandRunner::Handlers handlers;
    handlers.output = [](const QByteArray &chunk) {
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
        std::fflush(stdout);
    };
    runner.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 600")},
                 std::move(handlers));
    return QCoreApplication::exec();
}

} // namespace

class TestCommandRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandsEndWithTheProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGKILL") << SIGKILL;
    }

    void commandsEndWithTheProgram()
    {
        QFETCH(int, signal);
        QProcess parent;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(parentMode), QStringLiteral("1"));
        parent.setProcessEnvironment(environment);
        parent.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(parent.waitForStarted(30000));
        QByteArray out;
        while (!out.contains('\n') && parent.waitForReadyRead(30000))
            out += parent.readAllStandardOutput();
        bool ok = false;
        const pid_t child = out.trimmed().toInt(&ok);
        QVERIFY2(ok && child > 0, out.constData());
        QVERIFY(isAlive(child));

        ::kill(pid_t(parent.processId()), signal);
        QVERIFY(parent.waitForFinished(30000));
        // The command was the parent's child: it is reaped by init once the
        // kernel has ended it.
        QDeadlineTimer deadline(30000);
        while (isAlive(child) && !deadline.hasExpired())
            QTest::qWait(20);
        QVERIFY2(!isAlive(child), "the command outlived the program that started it");
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(parentMode))
        return runAsParent();
    TestCommandRunner test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandrunner.moc"
