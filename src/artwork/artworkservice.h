#pragma once

#include "songkey.h"

class CommandRunner;

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// Cover art of songs, keyed by their song key (songkey.h): kept in memory and as JPEG
// files, handed over by the now-playing source, and obtained when missing by
// running /usr/bin/perl with Coverpipe.so. Main thread only.
//
// Covers are held in memory at most CoverDecoding::maxCoverSide pixels on
// their longer side, and only the few used last (the song playing, the one
// before): the others are read from their files again when asked for. Cover
// files are read and decoded on a worker thread.
//
// A song whose cover run fails is not tried again at once: the next run waits
// 5 s, then twice as long after each further failure, at most a minute.
//
// A cover run is perl with a four-line script that loads the library through
// DynaLoader and calls its entry point boot_Coverpipe, which prints at most one
// JSON line {"title": ..., "artist": ..., "art": <Base64 of the image file>}
// on standard output. Its output is judged on a worker thread.
class ArtworkService : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage &)>;

    // $XDG_DATA_HOME/Velloran/Artwork, and Coverpipe.so beside the running
    // executable: what the widget program uses.
    static QString defaultFolder();
    static QString defaultLibraryPath();

    // `runner` starts perl (a real process runner of its own when null; one
    // passed in must outlive the service).
    ArtworkService(const QString &folder, const QString &libraryPath,
                   const QString &perlPath = QStringLiteral("/usr/bin/perl"),
                   QObject *parent = nullptr, CommandRunner *runner = nullptr);
    ~ArtworkService() override;

    // The cover file of a key inside `folder`: Base64 of the key's UTF-8 with
    // "/" turned into "_", cut to 200 characters, then ".jpg".
    QString file(const QString &key) const;

    // The cover in memory; a null image if none. When the song's cover file
    // exists and has not been tried yet (or its cover has since left memory),
    // starts loading it on a worker: the cover is then in memory a moment
    // later, and every fetch() waiting for it is called. A file that fails to
    // load (unreadable, damaged, too large) is not tried again until the next
    // store() for the song; a cover that left memory and whose file is gone
    // (a write that failed, a file deleted) counts as never had.
    QImage cached(const QString &artist, const QString &title);
    // Keeps the first cover given for a song, in memory and on disk, and calls
    // everyone waiting for it in the order they asked. Later covers for the
    // song, and covers for a song whose file was loaded, are ignored.
    void store(const QImage &image, const QString &artist, const QString &title);
    // Starts one cover run for the song unless its cover is known, its file
    // is being loaded, a run is under way, a run already succeeded, or the
    // song's runs failed lately and its wait is not over. Returns at once.
    void requestCover(const QString &artist, const QString &title);
    // Calls `completion` with the cover now if it is in memory, else when its
    // file has loaded or some caller stores it (never, if neither happens).
    // Starts no run.
    void fetch(const QString &artist, const QString &title, Completion completion = {});

    QString folder() const { return m_folder; }
    QString libraryPath() const { return m_libraryPath; }

    // The perl script, exactly as it is given after "-e".
    static QString coverScript();

    // Bounds of one cover run: a run printing more, or running longer, is
    // killed and counts as failed.
    void setRunLimits(int timeoutMs, qint64 maxOutputBytes);

    // Covers kept in memory: the ones used last.
    static constexpr int memoryCovers = 3;
    // The wait before a song's next run after its first failed one, doubled
    // after each further failure up to `longest`.
    static constexpr std::chrono::milliseconds firstRetryDelay{5000};
    static constexpr std::chrono::milliseconds longestRetryDelay{60000};
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    using MonotonicClock = std::function<std::chrono::milliseconds()>;
    // The clock the waits are measured on (steady_clock unless set).
    void setClockForTesting(MonotonicClock clock);

    // Keys of the covers in memory, the one used last first. For tests and
    // diagnostics.
    QStringList coversInMemory() const;

signals:
    // A cover run ended: with success or not. For tests and diagnostics.
    void coverRunFinished(const QString &key, bool success);
    // A stored cover's file write finished; on false any earlier file is
    // unchanged.
    void coverWritten(const QString &key, bool success);
    // Loading a cover file ended: with a cover or not. For tests and
    // diagnostics.
    void fileLoadFinished(const QString &key, bool success);

private:
    void finishRun(const QString &key, const QString &artist, const QString &title,
                   const QImage &image);
    void loadFile(const QString &key);
    void fileLoaded(const QString &key, const QImage &image);
    void deliver(const QString &key, const QImage &image);
    void keep(const QString &key, const QImage &image);
    void touch(const QString &key);
    void forget(const QString &key);
    void runFailed(const QString &key);
    std::chrono::milliseconds now() const;

    QString m_folder;
    QString m_libraryPath;
    QString m_perlPath;
    CommandRunner *m_runner = nullptr;
    std::unique_ptr<CommandRunner> m_ownRunner;
    int m_runTimeoutMs = 30000;
    qint64 m_maxOutputBytes = 64 * 1024 * 1024;
    QHash<QString, QImage> m_cache; // the covers used last, and those being written
    QStringList m_recent;           // keys of m_cache by use, the latest first
    QSet<QString> m_writing;        // a stored cover's file is being written
    QHash<QString, std::vector<Completion>> m_waiting;
    QSet<QString> m_real;
    QSet<QString> m_requested;
    QSet<QString> m_loading;    // a cover file is being read on a worker
    QSet<QString> m_failedFile; // the cover file failed to load; until the next store
    QSet<QString> m_storedWhileLoading; // the file being loaded lost to a stored cover
    struct Backoff {
        int failures = 0;
        std::chrono::milliseconds nextTry{0};
    };
    QHash<QString, Backoff> m_backoff; // songs whose runs failed
    std::chrono::milliseconds m_firstRetryDelay = firstRetryDelay;
    std::chrono::milliseconds m_longestRetryDelay = longestRetryDelay;
    MonotonicClock m_clock;
};
