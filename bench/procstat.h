#pragma once

// What a benchmark reads of a process from /proc: its processor time, its
// memory, its process group. `pid` is a process id or "self".

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <unistd.h>

// The fields of /proc/<pid>/stat after the command name: the state is [0],
// the parent [1], the process group [2], utime [11] and stime [12]. Empty
// when the process is gone.
inline QList<QByteArray> statFields(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

// The command name of /proc/<pid>/stat (at most 15 characters); empty when
// the process is gone.
inline QByteArray commandName(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('(');
    return open < 0 ? QByteArray() : line.mid(open + 1, line.lastIndexOf(')') - open - 1);
}

// utime + stime (fields 14 and 15 of /proc/<pid>/stat), in seconds; -1 when
// the process is gone.
inline double cpuSeconds(const QString &pid)
{
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// A "Name:   1234 kB" line of /proc/<pid>/<file>, in MB; -1 when unreadable.
inline double kBLineMB(const QString &pid, const QString &file, const QByteArray &name)
{
    QFile in(QStringLiteral("/proc/%1/%2").arg(pid, file));
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : in.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Proportional set size in MB (shared pages split among their users); -1
// when unreadable.
inline double pssMB(const QString &pid = QStringLiteral("self"))
{
    return kBLineMB(pid, QStringLiteral("smaps_rollup"), "Pss");
}

// Resident set size in MB, now and at its peak; -1 when unreadable.
inline double rssMB(const QString &pid = QStringLiteral("self"))
{
    return kBLineMB(pid, QStringLiteral("status"), "VmRSS");
}
inline double peakRssMB(const QString &pid = QStringLiteral("self"))
{
    return kBLineMB(pid, QStringLiteral("status"), "VmHWM");
}

// The ids of the processes running now.
inline QStringList processIds()
{
    QStringList ids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (numeric)
            ids << entry;
    }
    return ids;
}

// The processes of process group `group` (a program and the children it
// started).
inline QStringList processGroupMembers(qint64 group)
{
    QStringList members;
    for (const QString &pid : processIds()) {
        const QList<QByteArray> fields = statFields(pid);
        if (fields.size() > 2 && fields[2].toLongLong() == group)
            members << pid;
    }
    return members;
}

// The machine's load averages over 1, 5 and 15 minutes and the running and
// total tasks, as /proc/loadavg has them.
inline QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}
