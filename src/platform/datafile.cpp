#include "datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDataFile, "velloran.platform.datafile", QtWarningMsg)

namespace
{

using namespace std::chrono_literals;

// A folder is swept at its first write in a run, then at most this often.
constexpr auto sweepInterval = 10min;
// Where a file system cannot lock files, a temporary file counts as abandoned
// only after this long.
constexpr auto unlockableAge = 1h;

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

QString errorText(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(QString *error, const QString &step, const QByteArray &path)
{
    const QString text = step + QLatin1String(" failed: ") + errorText();
    qCDebug(lcDataFile) << "cannot write" << path << text;
    if (error)
        *error = text;
    return false;
}

const QRegularExpression &temporaryNamePattern()
{
    // Ours: ".velloran-<16 hex>.tmp". Earlier writers left ".lyrics-XXXXXX"
    // (lyrics cache) and ".<settings key>.<base 36>.tmp" (preferences).
    static const QRegularExpression pattern(
        QStringLiteral("^(?:\\.velloran-[0-9a-f]{16}\\.tmp"
                       "|\\.lyrics-[A-Za-z0-9]{6}"
                       "|\\.com\\.brannoway\\.Velloran\\.settings\\.[0-9a-z]{1,13}\\.tmp)$"));
    return pattern;
}

void sweepIfDue(const QString &folder)
{
    static QMutex mutex;
    static QHash<QString, std::chrono::steady_clock::time_point> lastSweep;
    const auto now = std::chrono::steady_clock::now();
    {
        QMutexLocker locker(&mutex);
        const auto it = lastSweep.constFind(folder);
        if (it != lastSweep.constEnd() && now - *it < sweepInterval)
            return;
        lastSweep.insert(folder, now);
    }
    DataFile::removeStaleTemporaryFiles(folder);
}

} // namespace

namespace DataFile
{

namespace
{

class RealDisk final : public Disk
{
public:
    Contents read(const QString &path, qint64 maxSize) override;
    bool write(const QString &path, const QByteArray &bytes, QString *error) override;
    std::optional<QString> keepAside(const QString &path, const QString &suffix) override;
};

std::atomic<Disk *> &current()
{
    static std::atomic<Disk *> disk{&realDisk()};
    return disk;
}

} // namespace

Disk &realDisk()
{
    static RealDisk disk;
    return disk;
}

Disk &disk()
{
    return *current().load();
}

UseDisk::UseDisk(Disk &disk)
    : m_previous(current().exchange(&disk))
{
}

UseDisk::~UseDisk()
{
    current().store(m_previous);
}

Contents read(const QString &path, qint64 maxSize)
{
    return disk().read(path, maxSize);
}

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    return disk().write(path, bytes, error);
}

std::optional<QString> keepAside(const QString &path, const QString &suffix)
{
    return disk().keepAside(path, suffix);
}

Contents RealDisk::read(const QString &path, qint64 maxSize)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO in place of the file must not hang the reader; fstat
    // below turns it away.
    Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.isValid()) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {Status::Absent, {}};
        qCDebug(lcDataFile) << "cannot open" << name << errorText();
        return {Status::Unreadable, {}};
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxSize) {
        qCDebug(lcDataFile) << "not a regular file of at most" << maxSize << "bytes:" << name;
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
            qCDebug(lcDataFile) << "cannot read" << name << errorText();
            return {Status::Unreadable, {}};
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
        // The file may have grown since fstat.
        if (bytes.size() > maxSize) {
            qCDebug(lcDataFile) << "file too large:" << name;
            return {Status::Unreadable, {}};
        }
    }
    return {Status::Present, bytes};
}

bool RealDisk::write(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray target = QFile::encodeName(path);
    if (!QDir().mkpath(folder)) {
        errno = ENOTDIR;
        return fail(error, QStringLiteral("creating the folder"), target);
    }
    sweepIfDue(folder);

    // A short name, whatever the target's length (cover and lyrics names
    // reach the file system's limit).
    QByteArray temporary;
    int rawFd = -1;
    for (int attempt = 0; attempt < 100 && rawFd < 0; ++attempt) {
        temporary = QFile::encodeName(folder) + "/.velloran-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                        .rightJustified(16, '0') +
                    ".tmp";
        rawFd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                       0666);
        if (rawFd < 0 && errno != EEXIST)
            break;
    }
    Fd fd(rawFd);
    if (!fd.isValid())
        return fail(error, QStringLiteral("creating a temporary file"), target);
    // Tells a sweeper in another process that this file is in use; held until
    // the descriptor is closed after the rename.
    ::flock(fd.get(), LOCK_EX | LOCK_NB);

    struct stat old;
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd.get(), old.st_mode & 07777);

    const auto abandon = [&](const QString &step) {
        const int saved = errno;
        ::unlink(temporary.constData());
        errno = saved;
        return fail(error, step, target);
    };
    if (!writeAll(fd.get(), bytes.constData(), bytes.size()))
        return abandon(QStringLiteral("write"));
    if (::fsync(fd.get()) != 0)
        return abandon(QStringLiteral("fsync"));
    if (::rename(temporary.constData(), target.constData()) != 0)
        return abandon(QStringLiteral("rename"));
    if (!fd.close()) {
        // Written and synced already; a close error after fsync loses nothing.
        qCDebug(lcDataFile) << "close after rename failed" << target << errorText();
    }

    // Make the rename itself durable. The new file is in place whatever this
    // reports, so a failure here is not a failed write.
    Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid() || ::fsync(dir.get()) != 0)
        qCDebug(lcDataFile) << "cannot sync the folder" << folder << errorText();
    return true;
}

std::optional<QString> RealDisk::keepAside(const QString &path, const QString &suffix)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= 1000; ++n) {
        const QString aside = path + suffix + (n == 1 ? QString() : u'.' + QString::number(n));
        const QByteArray to = QFile::encodeName(aside);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
            0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS) {
            qCDebug(lcDataFile) << "cannot move" << from << "aside:" << errorText();
            return std::nullopt;
        }
        // No RENAME_NOREPLACE here (NFS, some FUSE): a hard link fails on an
        // existing name just as well.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return aside;
        }
        if (errno == EEXIST)
            continue;
        struct stat st;
        if (::lstat(to.constData(), &st) == 0)
            continue;
        if (::rename(from.constData(), to.constData()) == 0)
            return aside;
        qCDebug(lcDataFile) << "cannot move" << from << "aside:" << errorText();
        return std::nullopt;
    }
    qCDebug(lcDataFile) << "no free name to move" << from << "aside";
    return std::nullopt;
}

bool isTemporaryFileName(const QString &name)
{
    return temporaryNamePattern().match(name).hasMatch();
}

int removeStaleTemporaryFiles(const QString &folder, std::chrono::seconds minimumAge)
{
    Fd dirFd(::open(QFile::encodeName(folder).constData(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!dirFd.isValid())
        return 0;
    DIR *dir = ::fdopendir(::dup(dirFd.get()));
    if (!dir)
        return 0;
    QList<QByteArray> candidates;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' &&
            isTemporaryFileName(QFile::decodeName(QByteArray(entry->d_name))))
            candidates.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);

    const auto now = std::chrono::system_clock::now();
    int removed = 0;
    for (const QByteArray &name : std::as_const(candidates)) {
        struct stat st;
        if (::fstatat(dirFd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        const auto changed = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        const auto age = now - changed;
        if (age < minimumAge)
            continue;
        Fd fd(::openat(dirFd.get(), name.constData(),
                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!fd.isValid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            // Locked: a write is under way. Not lockable here: go by age only.
            if (errno == EWOULDBLOCK || age < unlockableAge)
                continue;
        }
        // Still the same file under that name (not renamed away meanwhile)?
        struct stat opened, current;
        if (::fstat(fd.get(), &opened) != 0 ||
            ::fstatat(dirFd.get(), name.constData(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
            opened.st_ino != current.st_ino || opened.st_dev != current.st_dev)
            continue;
        if (::unlinkat(dirFd.get(), name.constData(), 0) == 0) {
            ++removed;
            qCDebug(lcDataFile) << "removed an abandoned temporary file" << folder << name;
        }
    }
    return removed;
}

namespace
{

struct Writer {
    QMutex mutex;
    QWaitCondition idle;
    std::deque<std::function<void()>> jobs;
    bool draining = false; // a drain() is queued or running
    QThreadPool thread;

    // Runs the queued jobs in order; only one drain() runs at a time.
    void drain()
    {
        for (;;) {
            std::function<void()> job;
            {
                QMutexLocker locker(&mutex);
                if (jobs.empty()) {
                    draining = false;
                    idle.wakeAll();
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
};

Writer &writer()
{
    // Never destroyed: jobs queued at the end of the run still complete.
    static Writer *const w = [] {
        auto *p = new Writer;
        p->thread.setMaxThreadCount(1);
        p->thread.setObjectName(QStringLiteral("velloran file writer"));
        return p;
    }();
    return *w;
}

} // namespace

void post(std::function<void()> job)
{
    Writer &w = writer();
    {
        QMutexLocker locker(&w.mutex);
        w.jobs.push_back(std::move(job));
        if (w.draining)
            return;
        w.draining = true;
    }
    w.thread.start([&w] { w.drain(); });
}

bool waitForWriter(std::chrono::milliseconds timeout)
{
    Writer &w = writer();
    QDeadlineTimer deadline(timeout);
    QMutexLocker locker(&w.mutex);
    while (w.draining || !w.jobs.empty()) {
        if (!w.idle.wait(&w.mutex, deadline))
            return false;
    }
    return true;
}

} // namespace DataFile
