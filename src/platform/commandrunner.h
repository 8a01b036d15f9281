#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Starting child processes, behind one narrow interface: ProcessRunner runs
// real programs, a fake in the tests records what was started and plays
// their output back.
//
// A command gets an argument list, never a shell string. Its standard output
// comes back in chunks as the pipe delivers them; standard error goes to the
// null device and standard input is inherited. Every handler is called on the
// runner's thread from its event loop, never from within start().
class CommandRunner
{
public:
    struct Handlers {
        std::function<void(const QByteArray &chunk)> output;
        // The command ended, by itself or killed (exitCode -1 after a crash).
        std::function<void(int exitCode)> finished;
        // The program could not be started; nothing else follows.
        std::function<void(const QString &reason)> failedToStart;
    };

    // One started command. Valid until its `finished` or `failedToStart`
    // handler has returned; the runner deletes it then.
    class Command
    {
    public:
        virtual ~Command() = default;
        // Asks the command to end (SIGTERM); `finished` follows.
        virtual void terminate() = 0;
        // Ends it at once (SIGKILL), as for a run over its time or output
        // bound; `finished` follows.
        virtual void kill() = 0;
    };

    virtual ~CommandRunner() = default;
    virtual Command *start(const QString &program, const QStringList &arguments,
                           Handlers handlers) = 0;
};

// Runs real programs as QProcess children. Commands still running when the
// runner goes away are killed, and their handlers are not called any more;
// when the program ends in any other way (a signal, a crash) the kernel ends
// them with SIGTERM.
class ProcessRunner : public QObject, public CommandRunner
{
    Q_OBJECT
public:
    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    Command *start(const QString &program, const QStringList &arguments,
                   Handlers handlers) override;
};
