#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

// One run of the command-line tool from the build, on the session bus at
// `busAddress`. It waits with this thread's event loop running, so objects
// of the test that the tool calls over the bus answer meanwhile.
struct VelloranRun {
    int exitCode = -1; // -1: did not finish in time, or crashed
    QByteArray out;    // trimmed
    QByteArray err;

    static VelloranRun run(const QStringList &args, const QString &busAddress,
                           int timeoutMs = 30000)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELLORAN_BIN_DIR "/velloran"), args);
        VelloranRun r;
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput().trimmed();
        r.err = p.readAllStandardError();
        return r;
    }
};
