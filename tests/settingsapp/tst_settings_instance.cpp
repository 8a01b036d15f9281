// velloran-settings started twice, as the tray's "Velloran Settings…" chosen
// twice does: the second start ends at once and the first window comes
// forward (shown again if minimized, and active), with one process and one
// window in all.
#include "privatebus.h"
#include "privatehome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace
{

// Runs a tool to its end, waiting at most ten seconds, and gives its trimmed standard output. A
// tool that cannot start, fails or prints nothing gives an empty string, which the two helpers
// below read as "no window".
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Minimized windows are left out, and the test relies on that to tell a window put away from one
// that is back. Empty output gives an empty list.
QList<quint64> visibleWindows(qint64 pid)
{
    QList<quint64> windows;
    for (const QString &id :
         run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)})
             .split('\n', Qt::SkipEmptyParts))
        windows << id.toULongLong();
    return windows;
}

quint64 activeWindow()
{
    // xprop prints the window id in hex while xdotool prints decimal, so both become numbers
    // before they are compared: "0x1400007" is 20971527.
    const QString value = run("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).match(value);
    return match.hasMatch() ? match.captured().toULongLong(nullptr, 16) : 0;
}

} // namespace

// The first process is started by the test itself and kept in m_first, so that cleanup() can print
// its log after a failure and cleanupTestCase() can end it wherever the test stopped.
class TestSettingsInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void secondStartRaisesTheFirst();

private:
    QProcessEnvironment environment() const;

    PrivateBus m_bus;
    QTemporaryDir m_home;
    QProcess m_first;
};

void TestSettingsInstance::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (tools/test.sh starts one)");
    if (!QFile::exists(VELLORAN_BIN_DIR "/velloran-settings"))
        QSKIP("velloran-settings is not built");
    QVERIFY(m_bus.isValid());
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir(m_home.path()).mkpath(sub);
    // Mode 0700, which the XDG base directory standard asks of a runtime folder.
    QFile::setPermissions(m_home.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSettingsInstance::cleanup()
{
    if (!QTest::currentTestFailed())
        return;
    QFile log(m_home.filePath("first.log"));
    if (log.open(QIODevice::ReadOnly))
        qWarning().noquote() << "the first velloran-settings:" << m_first.state()
                             << m_first.exitCode() << "\n"
                             << log.readAll().right(3000);
}

void TestSettingsInstance::cleanupTestCase()
{
    // This return also guards the signals below: without a running process processId() is 0, and
    // kill(0) would reach the test's own process group.
    if (m_first.state() == QProcess::NotRunning)
        return;
    ::kill(-pid_t(m_first.processId()), SIGTERM);
    if (!m_first.waitForFinished(5000)) {
        ::kill(-pid_t(m_first.processId()), SIGKILL);
        m_first.waitForFinished(2000);
    }
}

QProcessEnvironment TestSettingsInstance::environment() const
{
    return privateHomeEnvironment(m_home);
}

void TestSettingsInstance::secondStartRaisesTheFirst()
{
    m_first.setProcessEnvironment(environment());
    m_first.setProgram(VELLORAN_BIN_DIR "/velloran-settings");
    // Runs in the child before the program starts. The child leads a new group whose id is its
    // pid, so cleanupTestCase() can signal the negative pid and reach its children too, but not
    // the test.
    m_first.setChildProcessModifier([] { ::setsid(); });
    m_first.setStandardOutputFile(m_home.filePath("first.log"));
    m_first.setStandardErrorFile(m_home.filePath("first.log"));
    m_first.start();
    QVERIFY(m_first.waitForStarted(10000));
    QList<quint64> windows;
    // The assignment sits inside the condition so that each retry asks again and the list that
    // passed is kept for the next line.
    QTRY_VERIFY_WITH_TIMEOUT(!(windows = visibleWindows(m_first.processId())).isEmpty(), 60000);
    const quint64 window = windows.first();

    // Put away: minimized, so nothing else makes it come back.
    run("xdotool", {"windowminimize", "--sync", QString::number(window)});
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(m_first.processId()).isEmpty(), 10000);
    QVERIFY(activeWindow() != window);

    // Twice, as a user clicking again would.
    for (int round = 0; round < 2; ++round) {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(VELLORAN_BIN_DIR "/velloran-settings", {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Compares the whole list: a second window of the first process, or a new one replacing
        // the old, fails just as no window does.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(m_first.processId()), QList<quint64>{window},
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 10000);
    }
    QCOMPARE(m_first.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSettingsInstance)
#include "tst_settings_instance.moc"
