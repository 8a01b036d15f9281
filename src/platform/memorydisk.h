#pragma once

#include "datafile.h"

#include <QMap>
#include <QMutex>
#include <QStringList>

// Files kept in memory instead of on the disk, for tests: put it in place
// with DataFile::UseDisk and every store's reads and writes land here. It can
// be told to fail every write, as a full disk does, so a store's failure path
// is tested without a real full file system. A failed write changes nothing,
// like the real one. Paths are compared after QDir::cleanPath.
class MemoryDisk final : public DataFile::Disk
{
public:
    DataFile::Contents read(const QString &path, qint64 maxSize) override;
    bool write(const QString &path, const QByteArray &bytes, QString *error) override;
    std::optional<QString> keepAside(const QString &path, const QString &suffix) override;

    // Writes fail from now on, until acceptWrites(): with `reason`, or as
    // the real disk says a full disk.
    void failWrites(const QString &reason);
    void failWrites();
    void acceptWrites();

    void put(const QString &path, const QByteArray &bytes);
    std::optional<QByteArray> contents(const QString &path) const;
    // The paths held, sorted.
    QStringList paths() const;
    // Writes asked for, failed ones too.
    int writes() const;

private:
    mutable QMutex m_mutex;
    QMap<QString, QByteArray> m_files;
    QString m_failure;
    int m_writes = 0;
};
