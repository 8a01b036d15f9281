#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcAgent)

// The agent's log on standard output: one line per event, the UTC date and
// time first, then the message, which begins with a space:
//
//     2025-03-01 08:15:00 +0000 Alt+Super+L registered, status 0
using AgentLog = std::function<void(const QString &message)>;

QByteArray formatLogLine(const QDateTime &when, const QString &message);

// Writes each message as a line on standard output, stamped with the current
// time. Standard output must be line-buffered (the agent's main does that).
AgentLog standardOutputLog();
