#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A real, small file system (a tmpfs with a size limit) mounted on a private
// folder, that fill() makes full: every write into it then fails with ENOSPC
// while creating, renaming and removing files still work. Needs the right to
// mount (root); tests skip when isMounted() is false, with reason().
class FullFileSystem
{
public:
    explicit FullFileSystem(qint64 size = 256 * 1024)
    {
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
        if (::mount("velloran-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_reason = QStringLiteral("cannot mount a small tmpfs here (%1); run as root to test "
                                      "writes on a full disk")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }

    ~FullFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }

    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Fills every free block with one file; returns false if it did not fill.
    bool fill()
    {
        const QByteArray name = QFile::encodeName(m_dir.filePath(QStringLiteral("filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        bool full = false;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
            if (n < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        // Single bytes too, for any part-filled last page.
        while (::write(fd, "f", 1) == 1) {
        }
        ::close(fd);
        return full;
    }

    // Frees the space again.
    bool drain() { return QFile::remove(m_dir.filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_reason;
};
