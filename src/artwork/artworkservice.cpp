#include "artworkservice.h"

#include "backgroundwork.h"
#include "commandrunner.h"
#include "coverdecoding.h"
#include "datafile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

Q_LOGGING_CATEGORY(lcArtwork, "velloran.artwork", QtWarningMsg)

namespace
{

// Counted before ".jpg" is added: names reach at most 204 characters, below the 255 bytes that
// common Linux file systems allow.
constexpr int kFileNameLength = 200;
constexpr int kJpegQuality = 85;

// Encodes and writes a cover on the writer thread; a failure leaves any
// earlier file as it was.
bool writeCover(const QImage &image, const QString &path)
{
    // Encoding goes to memory first, so a failure here returns before the file on disk is touched.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG", kJpegQuality)) {
        qCDebug(lcArtwork) << "cannot encode cover" << path;
        return false;
    }
    QString error;
    if (!DataFile::write(path, jpeg, &error)) {
        qCDebug(lcArtwork) << "cannot write" << path << error;
        return false;
    }
    return true;
}

} // namespace

QString ArtworkService::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Velloran/Artwork");
}

QString ArtworkService::defaultLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/Coverpipe.so");
}

ArtworkService::ArtworkService(const QString &folder, const QString &libraryPath,
                               const QString &perlPath, QObject *parent, CommandRunner *runner)
    : QObject(parent)
    , m_folder(folder)
    , m_libraryPath(libraryPath)
    , m_perlPath(perlPath)
    , m_runner(runner)
{
    // m_runner is the pointer used everywhere; m_ownRunner stays null for a runner passed in, so
    // the destructor leaves that one alone.
    if (!m_runner) {
        m_ownRunner = std::make_unique<ProcessRunner>();
        m_runner = m_ownRunner.get();
    }
}

// The own runner, a member, kills a run still going and calls none of its
// handlers once the service is going.
ArtworkService::~ArtworkService() = default;

QString ArtworkService::file(const QString &key) const
{
    QString name = QString::fromLatin1(key.toUtf8().toBase64());
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.truncate(kFileNameLength);
    return m_folder + QLatin1Char('/') + name + QLatin1String(".jpg");
}

// $ARGV[0] is the library path that requestCover() passes after the script.
QString ArtworkService::coverScript()
{
    return QStringLiteral(
        "use DynaLoader;\n"
        "my $lib = DynaLoader::dl_load_file($ARGV[0], 0) or exit 1;\n"
        "my $sym = DynaLoader::dl_find_symbol($lib, \"boot_Coverpipe\") or exit 1;\n"
        "&{DynaLoader::dl_install_xsub(\"main::cover\", $sym)}();");
}

// The time limit is read when a run starts, so a change applies to later runs; the output limit is
// read at each chunk, so it also applies to a run under way.
void ArtworkService::setRunLimits(int timeoutMs, qint64 maxOutputBytes)
{
    m_runTimeoutMs = timeoutMs;
    m_maxOutputBytes = maxOutputBytes;
}

void ArtworkService::setRetryDelays(std::chrono::milliseconds first,
                                    std::chrono::milliseconds longest)
{
    m_firstRetryDelay = first;
    m_longestRetryDelay = longest;
}

void ArtworkService::setClockForTesting(MonotonicClock clock)
{
    m_clock = std::move(clock);
}

std::chrono::milliseconds ArtworkService::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

QStringList ArtworkService::coversInMemory() const
{
    QStringList keys = m_recent;
    for (const QString &key : m_writing) {
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}

void ArtworkService::touch(const QString &key)
{
    if (!m_recent.isEmpty() && m_recent.first() == key)
        return;
    m_recent.removeOne(key);
    m_recent.prepend(key);
    // Covers beyond the last few leave memory; one still being written stays
    // until its file is there to read it back from.
    while (m_recent.size() > memoryCovers) {
        const QString old = m_recent.takeLast();
        if (!m_writing.contains(old))
            m_cache.remove(old);
    }
}

void ArtworkService::keep(const QString &key, const QImage &image)
{
    m_cache.insert(key, image);
    touch(key);
}

void ArtworkService::forget(const QString &key)
{
    // Known no more: the next cover given or found for the song counts.
    m_real.remove(key);
    m_requested.remove(key);
}

QImage ArtworkService::cached(const QString &artist, const QString &title)
{
    const QString k = songKey(artist, title);
    if (const auto it = m_cache.constFind(k); it != m_cache.constEnd()) {
        touch(k);
        return *it;
    }
    loadFile(k);
    return {};
}

void ArtworkService::loadFile(const QString &key)
{
    // Asked every second while a song has no cover: a missing file, or one
    // that failed before, must be cheap to find out.
    if (m_loading.contains(key) || m_failedFile.contains(key))
        return;
    const QString path = file(key);
    if (!QFileInfo::exists(path)) {
        if (m_real.contains(key)) {
            qCDebug(lcArtwork) << "the cover of" << key << "left memory and has no file";
            forget(key);
        }
        return;
    }
    m_loading.insert(key);
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        fileLoaded(key, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(BackgroundWork::pool(), [path] { return CoverDecoding::loadCoverFile(path); }));
}

void ArtworkService::fileLoaded(const QString &key, const QImage &image)
{
    m_loading.remove(key);
    // A cover stored while the file was loading came first and stays.
    const bool superseded = m_storedWhileLoading.remove(key);
    if (image.isNull()) {
        qCDebug(lcArtwork) << "cannot load the cover file of" << key;
        if (!superseded) {
            m_failedFile.insert(key);
            // Had once and gone from its file: the song is free for a new cover.
            if (m_real.contains(key))
                forget(key);
        }
    } else if (!superseded) {
        m_real.insert(key);
        keep(key, image);
        deliver(key, image);
    }
    emit fileLoadFinished(key, !image.isNull());
}

void ArtworkService::deliver(const QString &key, const QImage &image)
{
    // take() empties the entry before anything is called, so each completion runs once and may
    // itself call fetch() without changing the list being walked.
    const std::vector<Completion> waiting = m_waiting.take(key);
    for (const Completion &completion : waiting) {
        // fetch() queues an empty completion when the caller gave none.
        if (completion)
            completion(image);
    }
}

void ArtworkService::store(const QImage &image, const QString &artist, const QString &title)
{
    const QString k = songKey(artist, title);
    if (image.isNull() || m_real.contains(k))
        return;
    m_real.insert(k);
    m_failedFile.remove(k);
    m_backoff.remove(k);
    if (m_loading.contains(k))
        m_storedWhileLoading.insert(k);
    m_writing.insert(k);
    keep(k, image);
    deliver(k, image);
    // Encoding a large cover takes long enough to stall the widgets' clock,
    // and the write syncs: both run on the writer thread.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, k] {
        watcher->deleteLater();
        m_writing.remove(k);
        if (!m_recent.contains(k))
            m_cache.remove(k);
        emit coverWritten(k, watcher->result());
    });
    watcher->setFuture(DataFile::run([image, path = file(k)] { return writeCover(image, path); }));
}

void ArtworkService::fetch(const QString &artist, const QString &title, Completion completion)
{
    // This may also start loading the file. Its result comes through the event loop, so it cannot
    // arrive before the completion is queued below.
    const QImage image = cached(artist, title);
    if (!image.isNull()) {
        if (completion)
            completion(image);
        return;
    }
    m_waiting[songKey(artist, title)].push_back(std::move(completion));
}

void ArtworkService::requestCover(const QString &artist, const QString &title)
{
    if (!cached(artist, title).isNull())
        return;
    const QString k = songKey(artist, title);
    // The file being loaded decides: a run only if it fails.
    if (m_requested.contains(k) || m_loading.contains(k) || m_real.contains(k))
        return;
    if (const auto it = m_backoff.constFind(k); it != m_backoff.constEnd() && now() < it->nextTry)
        return;
    m_requested.insert(k);

    // The output is only collected here, as the runner hands it over; judging
    // it happens on a worker thread once the run has ended. Nothing here
    // waits for perl.
    struct Run {
        QByteArray output;
        bool failed = false;
        bool ended = false;
        CommandRunner::Command *command = nullptr;
    };
    auto run = std::make_shared<Run>();
    const auto stop = [run] {
        run->failed = true;
        run->output.clear();
        if (!run->ended)
            run->command->kill();
    };

    CommandRunner::Handlers handlers;
    handlers.output = [this, run, stop](const QByteArray &chunk) {
        if (run->failed)
            return;
        run->output += chunk;
        if (run->output.size() > m_maxOutputBytes) {
            qCDebug(lcArtwork) << "cover run printed too much";
            stop();
        }
    };
    handlers.failedToStart = [this, run, k](const QString &reason) {
        run->ended = true;
        qCDebug(lcArtwork) << "cannot start perl:" << reason;
        runFailed(k);
        emit coverRunFinished(k, false);
    };
    handlers.finished = [this, run, k, artist, title](int) {
        run->ended = true;
        if (run->failed) {
            finishRun(k, artist, title, {});
            return;
        }
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this,
                [this, watcher, k, artist, title] {
                    watcher->deleteLater();
                    finishRun(k, artist, title, watcher->result());
                });
        watcher->setFuture(QtConcurrent::run(BackgroundWork::pool(), [output = std::move(run->output), title] {
            return CoverDecoding::coverFromRunOutput(output, title);
        }));
    };
    run->command = m_runner->start(m_perlPath, {QStringLiteral("-e"), coverScript(), m_libraryPath},
                                   std::move(handlers));
    QTimer::singleShot(m_runTimeoutMs, this, [run, stop] {
        if (run->ended)
            return;
        qCDebug(lcArtwork) << "cover run took too long";
        stop();
    });
}

void ArtworkService::finishRun(const QString &key, const QString &artist, const QString &title,
                               const QImage &image)
{
    if (image.isNull()) {
        qCDebug(lcArtwork) << "cover run failed for" << key;
        runFailed(key);
        emit coverRunFinished(key, false);
        return;
    }
    qCDebug(lcArtwork) << "cover run found" << key;
    store(image, artist, title);
    emit coverRunFinished(key, true);
}

void ArtworkService::runFailed(const QString &key)
{
    m_requested.remove(key);
    const auto at = now();
    // Songs whose wait ended long ago start afresh: the table stays small.
    const auto stale = at - 10 * m_longestRetryDelay;
    m_backoff.removeIf([&](const auto &entry) { return entry.value().nextTry < stale; });
    Backoff &backoff = m_backoff[key];
    auto delay = m_firstRetryDelay;
    for (int i = 0; i < backoff.failures && delay < m_longestRetryDelay; ++i)
        delay *= 2;
    delay = std::min(delay, m_longestRetryDelay);
    ++backoff.failures;
    backoff.nextTry = at + delay;
    qCDebug(lcArtwork) << "next cover run for" << key << "in" << delay.count() << "ms";
}
