#pragma once

class QObject;

// Kills and deletes the QProcess children of `owner` before it goes away.
// Their last signals (finished, readyRead) are disconnected first, so they
// can never reach an owner that is half destroyed.
void killChildProcesses(QObject *owner);
