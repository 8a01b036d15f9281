/*
 * Serves the DataFile::Disk calls from a map of cleaned paths to bytes, so that a/./b and a/b
 * reach the same entry; a mutex guards the map, the failure text and the write count.
 */
#include "memorydisk.h"

#include <QDir>

DataFile::Contents MemoryDisk::read(const QString &path, qint64 maxSize)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_files.constFind(QDir::cleanPath(path));
    if (it == m_files.cend())
        return {DataFile::Status::Absent, {}};
    // The limit is inclusive: a file of exactly maxSize bytes is still read.
    if (it->size() > maxSize)
        return {DataFile::Status::Unreadable, {}};
    return {DataFile::Status::Present, *it};
}

bool MemoryDisk::write(const QString &path, const QByteArray &bytes, QString *error)
{
    QMutexLocker lock(&m_mutex);
    ++m_writes;
    // An empty m_failure means that writes succeed, so failWrites with an empty reason is the same
    // as acceptWrites().
    if (!m_failure.isEmpty()) {
        if (error)
            *error = m_failure;
        return false;
    }
    m_files.insert(QDir::cleanPath(path), bytes);
    return true;
}

std::optional<QString> MemoryDisk::keepAside(const QString &path, const QString &suffix)
{
    QMutexLocker lock(&m_mutex);
    const QString from = QDir::cleanPath(path);
    const auto it = m_files.find(from);
    if (it == m_files.end())
        return std::nullopt;
    QString to = from + suffix;
    // An earlier copy is not overwritten: with suffix .bad, a taken x.bad leads to x.bad.2, then
    // x.bad.3.
    for (int n = 2; m_files.contains(to); ++n)
        to = from + suffix + u'.' + QString::number(n);
    // Copied out first, since the erase below invalidates the iterator.
    const QByteArray bytes = *it;
    m_files.erase(it);
    m_files.insert(to, bytes);
    return to;
}

void MemoryDisk::failWrites(const QString &reason)
{
    QMutexLocker lock(&m_mutex);
    m_failure = reason;
}

void MemoryDisk::failWrites()
{
    // Takes no lock itself: the call below does, and m_mutex is not recursive.
    failWrites(QStringLiteral("write failed: No space left on device"));
}

void MemoryDisk::acceptWrites()
{
    failWrites(QString());
}

void MemoryDisk::put(const QString &path, const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    m_files.insert(QDir::cleanPath(path), bytes);
}

std::optional<QByteArray> MemoryDisk::contents(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_files.constFind(QDir::cleanPath(path));
    if (it == m_files.cend())
        return std::nullopt;
    return *it;
}

QStringList MemoryDisk::paths() const
{
    QMutexLocker lock(&m_mutex);
    return m_files.keys();
}

int MemoryDisk::writes() const
{
    QMutexLocker lock(&m_mutex);
    return m_writes;
}
