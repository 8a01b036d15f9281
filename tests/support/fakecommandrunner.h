#pragma once

#include "commandrunner.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A CommandRunner that starts nothing: it records every command it was asked
// to start, and the test plays the command's part (output, end, failure).
//
//   FakeCommandRunner runner;
//   ... code under test calls runner.start("prog", {"-x"}, handlers) ...
//   QCOMPARE(runner.started.size(), 1);
//   runner.started[0]->emitOutput("line\n");
//   runner.started[0]->finish(0);
class FakeCommandRunner : public CommandRunner
{
public:
    class FakeCommand : public Command
    {
    public:
        QString program;
        QStringList arguments;
        Handlers handlers;
        bool running = true;
        int terminateRequests = 0;
        int killRequests = 0;

        void terminate() override { ++terminateRequests; }
        void kill() override { ++killRequests; }

        void emitOutput(const QByteArray &chunk)
        {
            if (running && handlers.output)
                handlers.output(chunk);
        }
        void finish(int exitCode)
        {
            if (!running)
                return;
            running = false;
            if (handlers.finished)
                handlers.finished(exitCode);
        }
        void failToStart(const QString &reason)
        {
            if (!running)
                return;
            running = false;
            if (handlers.failedToStart)
                handlers.failedToStart(reason);
        }
    };

    // Every command asked for, in order; kept after it ended.
    QList<std::shared_ptr<FakeCommand>> started;

    Command *start(const QString &program, const QStringList &arguments, Handlers handlers) override
    {
        auto command = std::make_shared<FakeCommand>();
        command->program = program;
        command->arguments = arguments;
        command->handlers = std::move(handlers);
        started.append(command);
        return command.get();
    }

    // How many of the recorded commands still run.
    int running() const
    {
        int count = 0;
        for (const auto &command : started)
            count += command->running ? 1 : 0;
        return count;
    }
};
