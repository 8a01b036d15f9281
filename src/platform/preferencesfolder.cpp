/*
 * Stores each preference as a file named after its key in one folder, leaving the file work to
 * DataFile. read(), write() and lock() refuse an invalid key before building a path from it.
 * read() and write() take no lock themselves, so a caller that loads, changes and saves must hold
 * the handle from lock() across both. That lock is an flock on a separate hidden file.
 */
#include "preferencesfolder.h"

#include "datafile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPreferences, "velloran.platform.preferences", QtWarningMsg)

namespace
{

// Holds the flock of a key's lock file until destroyed.
class FolderLock final : public Preferences::Lock
{
public:
    explicit FolderLock(int fd)
        : m_fd(fd)
    {
    }
    // Closing the descriptor releases the flock; the lock file stays on disk for the next holder.
    ~FolderLock() override { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

PreferencesFolder::PreferencesFolder(QString path)
    : m_path(std::move(path))
{
}

QString PreferencesFolder::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1String("/brannoway/GlobalPreferences");
}

QString PreferencesFolder::filePath(const QString &key) const
{
    return m_path + QLatin1Char('/') + key;
}

QString PreferencesFolder::lockFilePath(const QString &key) const
{
    // Key Sound gives .Sound.lock beside the value file Sound.
    return m_path + QLatin1String("/.") + key + QLatin1String(".lock");
}

Preferences::Value PreferencesFolder::read(const QString &key) const
{
    if (!isValidKey(key)) {
        qCDebug(lcPreferences) << "refusing to read key" << key;
        return {Status::Unreadable, {}};
    }
    DataFile::Contents contents = DataFile::read(filePath(key), maxValueSize);
    switch (contents.status) {
    case DataFile::Status::Absent:
        return {Status::Absent, {}};
    case DataFile::Status::Unreadable:
        return {Status::Unreadable, {}};
    case DataFile::Status::Present:
        break;
    }
    return {Status::Present, std::move(contents.bytes)};
}

bool PreferencesFolder::write(const QString &key, const QByteArray &bytes)
{
    if (!isValidKey(key)) {
        qCDebug(lcPreferences) << "refusing to write key" << key;
        return false;
    }
    return DataFile::write(filePath(key), bytes);
}

std::unique_ptr<Preferences::Lock> PreferencesFolder::lock(const QString &key)
{
    if (!isValidKey(key) || !QDir().mkpath(m_path)) {
        qCDebug(lcPreferences) << "cannot lock key" << key << "in" << m_path;
        return nullptr;
    }
    const QByteArray path = QFile::encodeName(lockFilePath(key));
    // O_NOFOLLOW makes a symbolic link at this name fail, and O_NONBLOCK keeps the open from
    // hanging on a special file such as a FIFO.
    const int fd = ::open(path.constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        qCDebug(lcPreferences) << "cannot open" << path << std::strerror(errno);
        return nullptr;
    }
    // Owns the descriptor from here on, so each failing return below closes it.
    auto held = std::make_unique<FolderLock>(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        qCDebug(lcPreferences) << "not a lock file:" << path;
        return nullptr;
    }
    // Holders keep it for one load, change and save: milliseconds. Poll rather
    // than block, so a stopped holder costs a bounded wait.
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return held;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            qCDebug(lcPreferences) << "cannot lock" << path << std::strerror(errno);
            return nullptr;
        }
        // Tested after the attempt, so even a limit of 0 tries once; a limit of 30 would give four
        // tries with three sleeps between them.
        if (waited >= lockTimeoutMs) {
            qCDebug(lcPreferences) << "gave up waiting for" << path;
            return nullptr;
        }
        QThread::msleep(10);
    }
}
