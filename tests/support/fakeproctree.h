#pragma once

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A fake /proc tree in a temporary folder, for the system figures: stat,
// meminfo and net/dev written from numbers; each write replaces one file.
class FakeProcTree
{
public:
    FakeProcTree() { QDir(m_dir.path()).mkpath(QStringLiteral("proc/net")); }

    // What the sampler takes as its root ("<root>/proc/stat").
    QString root() const { return m_dir.path(); }

    void write(const QString &relative, const QByteArray &content)
    {
        QFile file(m_dir.filePath(relative));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(content) != content.size())
            qWarning() << "cannot write" << file.fileName();
    }
    void remove(const QString &relative) { QFile::remove(m_dir.filePath(relative)); }

    // The first line, "cpu", with these jiffies; a per-core line and other
    // counters follow, as the kernel writes them.
    void stat(quint64 user, quint64 nice, quint64 system, quint64 idle, quint64 iowait = 0)
    {
        write(QStringLiteral("proc/stat"),
              QStringLiteral("cpu  %1 %2 %3 %4 %5 0 0 0 0 0\n"
                             "cpu0 1 1 1 1 1 0 0 0 0 0\nintr 12345\nctxt 99\n")
                  .arg(user)
                  .arg(nice)
                  .arg(system)
                  .arg(idle)
                  .arg(iowait)
                  .toLatin1());
    }
    void stat(quint64 busy, quint64 idle) { stat(busy, 0, 0, idle); }

    void meminfo(quint64 totalKiB, quint64 availableKiB)
    {
        write(QStringLiteral("proc/meminfo"), "MemTotal: " + QByteArray::number(totalKiB) +
                                                  " kB\nMemFree: 1 kB\nMemAvailable: " +
                                                  QByteArray::number(availableKiB) + " kB\n");
    }

    // The loopback, which the figures leave out, and one interface.
    void netDev(quint64 received, quint64 sent, const QByteArray &name = "enp3s0")
    {
        write(QStringLiteral("proc/net/dev"),
              header() + "    lo: 999999 1 0 0 0 0 0 0 999999 1 0 0 0 0 0 0\n  " + name + ": " +
                  QByteArray::number(received) + " 10 0 0 0 0 0 0 " + QByteArray::number(sent) +
                  " 10 0 0 0 0 0 0\n");
    }

    // net/dev's two heading lines.
    static QByteArray header()
    {
        return "Inter-|   Receive                                                |  Transmit\n"
               " face |bytes    packets errs drop fifo frame compressed multicast|bytes    "
               "packets errs drop fifo colls carrier compressed\n";
    }

private:
    QTemporaryDir m_dir;
};
