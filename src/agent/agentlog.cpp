/*
 * Formats each agent message as one UTC-stamped UTF-8 line and writes it to standard output; debug
 * details go to a separate Qt logging category.
 */
#include "agentlog.h"

#include <QLocale>

#include <cstdio>

Q_LOGGING_CATEGORY(lcAgent, "velloran.agent", QtWarningMsg)

QByteArray formatLogLine(const QDateTime &when, const QString &message)
{
    // The C locale keeps the stamp the same whatever the user's language.
    const QString stamp =
        QLocale::c().toString(when.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
        QStringLiteral(" +0000");
    return (stamp + message).toUtf8() + '\n';
}

AgentLog standardOutputLog()
{
    return [](const QString &message) {
        const QByteArray line = formatLogLine(QDateTime::currentDateTimeUtc(), message);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    };
}
