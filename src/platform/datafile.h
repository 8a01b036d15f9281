#pragma once

#include <QByteArray>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

Q_DECLARE_LOGGING_CATEGORY(lcDataFile)

// Reading and writing the files the programs keep: settings, history, covers,
// lyrics. Every file is written here and nowhere else.
//
// A write goes to a temporary file in the target's folder, named
// ".velloran-<16 hex digits>.tmp" and locked (flock) while it is written.
// Every write, the fsync and the close are checked before the temporary file
// is renamed over the target, and the folder is synced after the rename, so
// the target holds the old bytes or the new ones, never a mix or nothing. A
// write that fails at any step removes its temporary file and leaves the
// target as it was. (QSaveFile is not used: Qt 6.4's commit() reports success
// when flushing its buffer failed, and renames an empty file into place.)
//
// Temporary files of a write that never finished (the process was killed) are
// removed from a folder when it is next written: only names of our own
// pattern, no lock held on them and untouched for a minute.
namespace DataFile
{

enum class Status {
    Absent,     // nothing under that name
    Unreadable, // something is there, but not a regular file we can read
    Present,
};

struct Contents {
    Status status = Status::Absent;
    QByteArray bytes; // set only when Present
};

// Where read(), write() and keepAside() go: the real disk, unless a test has
// put another in its place (UseDisk), such as the one in memory that can fail
// writes (memorydisk.h). The functions are called on the main thread and on
// the writer alike, so a disk must be safe to use from both.
class Disk
{
public:
    virtual ~Disk() = default;
    virtual Contents read(const QString &path, qint64 maxSize) = 0;
    virtual bool write(const QString &path, const QByteArray &bytes, QString *error) = 0;
    virtual std::optional<QString> keepAside(const QString &path, const QString &suffix) = 0;
};

// The files on the disk, as described above.
Disk &realDisk();
// The disk in use now.
Disk &disk();

// Puts `disk` in place of the one in use for its lifetime. Set up before the
// stores that use it are made, and wait for the writer before it ends.
class UseDisk
{
public:
    explicit UseDisk(Disk &disk);
    ~UseDisk();
    UseDisk(const UseDisk &) = delete;
    UseDisk &operator=(const UseDisk &) = delete;

private:
    Disk *m_previous;
};

// Reads a whole regular file of at most `maxSize` bytes. Never blocks on a
// FIFO or device put in the file's place (they read as Unreadable), and
// follows no terminal.
Contents read(const QString &path, qint64 maxSize);

// Replaces `path` with `bytes` as described above, creating the folder (and
// any missing parents) first. The new file takes the mode of the file it
// replaces, or 0666 minus the umask. Returns false, with the reason in
// `error` when given, if anything failed; `path` is then unchanged.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Renames `path` to the first free name of `path + suffix`, then
// `path + suffix + ".2"`, ".3", ... without ever replacing a file. Returns
// the name used, or nothing when the file could not be moved.
std::optional<QString> keepAside(const QString &path, const QString &suffix);

// Whether `name` (a file name without folder) is one of our temporary files,
// of this writer or of the writers before it.
bool isTemporaryFileName(const QString &name);

// Removes from `folder` our temporary files that no write is using: names of
// our pattern, not locked, and last changed at least `minimumAge` ago.
// Returns how many were removed. write() calls it for a folder at its first
// write in a run and then at most every ten minutes.
int removeStaleTemporaryFiles(const QString &folder,
                              std::chrono::seconds minimumAge = std::chrono::seconds(60));

// The writer: one background thread for file writes, so that writes never run
// on the main thread and run one at a time, in the order they were queued.
// (A single-thread QThreadPool does not promise that order: Qt 6.4 can start a
// later task on a restarted thread before the ones already waiting.) Queued
// jobs still run while the process lives; nothing waits for them at exit.

// Queues `job` to run on the writer after every job queued before it.
void post(std::function<void()> job);

// Like post(), and hands back what `fn` returns.
template <typename Fn> auto run(Fn fn) -> QFuture<std::invoke_result_t<Fn>>
{
    using Result = std::invoke_result_t<Fn>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    post([promise, fn = std::move(fn)]() mutable {
        if constexpr (std::is_void_v<Result>)
            fn();
        else
            promise->addResult(fn());
        promise->finish();
    });
    return future;
}

// Waits until every job queued so far has run, at most `timeout`. Returns
// whether the writer is idle.
bool waitForWriter(std::chrono::milliseconds timeout);

} // namespace DataFile
