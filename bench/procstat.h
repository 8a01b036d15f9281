#pragma once

// What a benchmark reads of a process from /proc: its processor time and its
// proportional set size. `pid` is a process id or "self".

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

// utime + stime (fields 14 and 15 of /proc/<pid>/stat), in seconds; -1 when
// the process is gone.
inline double cpuSeconds(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Proportional set size in MB (shared pages split among their users); -1
// when unreadable.
inline double pssMB(const QString &pid = QStringLiteral("self"))
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}
