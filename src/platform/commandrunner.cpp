/*
 * Runs each command as a QProcess child of the runner and turns its signals into handler calls.
 * start() connects output, failure and end before launching, so no early signal is missed. Failure
 * to start and normal end each disconnect the process first, then schedule its deletion and call
 * their handler last.
 */
#include "commandrunner.h"

#include "childprocesses.h"

#include <QProcess>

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
            // A crash also emits finished, which reports it there.
            if (e != QProcess::FailedToStart)
                return;
            // deleteLater() keeps the process alive until the handler has returned, so
            // errorString() can still be read below.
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
                // A command ended by a signal, as after kill(), counts as a crash and gives -1.
                if (shared->finished)
                    shared->finished(status == QProcess::CrashExit ? -1 : code);
            });
    process->start();
    return process;
}
