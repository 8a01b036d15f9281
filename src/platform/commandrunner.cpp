#include "commandrunner.h"

#include "childprocesses.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

class ProcessCommand : public QProcess, public CommandRunner::Command
{
public:
    using QProcess::QProcess;
    void terminate() override { QProcess::terminate(); }
    void kill() override { QProcess::kill(); }
};

} // namespace

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent)
{
}

ProcessRunner::~ProcessRunner()
{
    // The connections made in start() have the runner as receiver, so cutting each child off from
    // it silences the handlers.
    killChildProcesses(this);
}

CommandRunner::Command *ProcessRunner::start(const QString &program, const QStringList &arguments,
                                             Handlers handlers)
{
    auto *process = new ProcessCommand(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // A command never outlives this program, however it ends (SIGTERM,
    // a crash, kill -9): the kernel sends it SIGTERM when the thread that
    // started it is gone. Runs in the child between fork and exec.
    const pid_t parent = getpid();
    process->setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have gone before the request took hold.
        if (getppid() != parent)
            _exit(1);
    });

    auto shared = std::make_shared<Handlers>(std::move(handlers));
    connect(process, &QProcess::readyReadStandardOutput, this, [process, shared] {
        const QByteArray chunk = process->readAllStandardOutput();
        if (shared->output && !chunk.isEmpty())
            shared->output(chunk);
    });
    // Queued: QProcess may report a failed start from within start().
    connect(
        process, &QProcess::errorOccurred, this,
        [process, shared](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart)
                return;
            process->disconnect();
            process->deleteLater();
            if (shared->failedToStart)
                shared->failedToStart(process->errorString());
        },
        Qt::QueuedConnection);
    connect(process, &QProcess::finished, this,
            [process, shared](int code, QProcess::ExitStatus status) {
                // Output still in the pipe goes out before the end.
                const QByteArray rest = process->readAllStandardOutput();
                if (shared->output && !rest.isEmpty())
                    shared->output(rest);
                process->disconnect();
                process->deleteLater();
                if (shared->finished)
                    shared->finished(status == QProcess::CrashExit ? -1 : code);
            });
    process->start();
    return process;
}
