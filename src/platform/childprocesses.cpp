/*
 * Ends the owner's direct QProcess children one after another, blocking up to a second for each
 * one it kills.
 */
#include "childprocesses.h"

#include <QProcess>

void killChildProcesses(QObject *owner)
{
    for (QProcess *process : owner->findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        process->disconnect(owner);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
        delete process;
    }
}
