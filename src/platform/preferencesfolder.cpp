#include "preferencesfolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPreferences, "velloran.platform.preferences", QtWarningMsg)

namespace
{

// Closes a file descriptor on every return path.
class Fd
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes now, so that a late write error (NFS, quota) is seen.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString errorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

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

Preferences::Value PreferencesFolder::read(const QString &key) const
{
    if (!isValidKey(key)) {
        qCDebug(lcPreferences) << "refusing to read key" << key;
        return {Status::Unreadable, {}};
    }
    const QByteArray path = QFile::encodeName(filePath(key));
    // O_NONBLOCK: a FIFO put in place of the file must not hang the reader;
    // fstat below turns it away.
    Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.isValid()) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {Status::Absent, {}};
        qCDebug(lcPreferences) << "cannot open" << path << errorText();
        return {Status::Unreadable, {}};
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxValueSize) {
        qCDebug(lcPreferences) << "not a readable value:" << path;
        return {Status::Unreadable, {}};
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qCDebug(lcPreferences) << "cannot read" << path << errorText();
            return {Status::Unreadable, {}};
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // The file may have grown since fstat.
        if (bytes.size() > maxValueSize) {
            qCDebug(lcPreferences) << "value too large:" << path;
            return {Status::Unreadable, {}};
        }
    }
    return {Status::Present, bytes};
}

bool PreferencesFolder::write(const QString &key, const QByteArray &bytes)
{
    if (!isValidKey(key)) {
        qCDebug(lcPreferences) << "refusing to write key" << key;
        return false;
    }
    if (!QDir().mkpath(m_path)) {
        qCDebug(lcPreferences) << "cannot create" << m_path;
        return false;
    }
    const QByteArray target = QFile::encodeName(filePath(key));

    // The temporary file is created 0666 minus the umask, like any new
    // configuration file; it takes over the mode of a file it replaces.
    QByteArray temporary;
    int rawFd = -1;
    for (int attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
        temporary = QFile::encodeName(m_path + QLatin1String("/.") + key + QLatin1Char('.')) +
                    QByteArray::number(QRandomGenerator::global()->generate(), 36) +
                    QByteArrayLiteral(".tmp");
        rawFd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                       0666);
        if (rawFd < 0 && errno != EEXIST)
            break;
    }
    Fd fd(rawFd);
    if (!fd.isValid()) {
        qCDebug(lcPreferences) << "cannot create a temporary file in" << m_path << errorText();
        return false;
    }

    struct stat old;
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.get(), old.st_mode & 07777);

    if (!writeAll(fd.get(), bytes.constData(), bytes.size()) || ::fsync(fd.get()) != 0 ||
        !fd.close() || ::rename(temporary.constData(), target.constData()) != 0) {
        qCDebug(lcPreferences) << "cannot write" << target << errorText();
        ::unlink(temporary.constData());
        return false;
    }

    // Make the rename itself durable.
    Fd folder(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid() || ::fsync(folder.get()) != 0)
        qCDebug(lcPreferences) << "cannot sync" << m_path << errorText();
    return true;
}
