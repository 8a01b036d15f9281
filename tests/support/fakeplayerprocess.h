#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// A running tests/support/fakeplayer.py: a scriptable MPRIS player on the
// session bus (see the usage text at the top of the script for its options
// and commands). Needs the private bus to exist first.
//
//   FakePlayerProcess player({"--name", "spotify", "--title", "Song"});
//   QVERIFY(player.isReady());
//   QVERIFY(player.command("status Paused")); // returns once the signal is out
class FakePlayerProcess
{
public:
    explicit FakePlayerProcess(const QStringList &arguments, int readyTimeoutMs = 15000)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{script()} + arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
        const QByteArray line = readLine(readyTimeoutMs);
        if (line.startsWith("READY ")) {
            m_ready = true;
            const QByteArray base = line.mid(6).trimmed();
            if (base != "-")
                m_serverBase = QString::fromUtf8(base);
        }
    }

    ~FakePlayerProcess() { quit(); }

    FakePlayerProcess(const FakePlayerProcess &) = delete;
    FakePlayerProcess &operator=(const FakePlayerProcess &) = delete;

    static QString script()
    {
        return QStringLiteral(VELLORAN_SOURCE_DIR "/tests/support/fakeplayer.py");
    }

    bool isReady() const { return m_ready; }
    // http://127.0.0.1:<port>/ of its cover server, when it runs one.
    QString serverBase() const { return m_serverBase; }
    qint64 processId() const { return m_process.processId(); }

    // Sends one command line and waits for its "ok" answer.
    bool command(const QString &line, int timeoutMs = 5000)
    {
        if (m_process.state() != QProcess::Running)
            return false;
        m_process.write(line.toUtf8() + '\n');
        return readLine(timeoutMs).startsWith("ok");
    }

    // Releases the name and ends the process (killed if it does not end).
    void quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

private:
    QByteArray readLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    bool m_ready = false;
    QString m_serverBase;
};
