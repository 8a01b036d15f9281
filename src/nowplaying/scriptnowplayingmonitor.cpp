#include "scriptnowplayingmonitor.h"

#include "artworkservice.h"
#include "backgroundwork.h"
#include "clock.h"
#include "coverdecoding.h"
#include "nowplayingline.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

Q_LOGGING_CATEGORY(lcNowPlaying, "velloran.nowplaying", QtWarningMsg)

namespace
{
constexpr int kRelaunchDelayMs = 1000;
// Lines longer than this (those carrying a cover) are parsed and their cover
// decoded on a worker thread, so a large cover never stalls the main thread.
constexpr qsizetype kWorkerLineBytes = 64 * 1024;

// The text as it is: QString::fromUtf8 drops a U+FEFF at the start, which
// would make a title that begins with one another song.
QString fromUtf8(const std::string &text)
{
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(QByteArrayView(text));
}
} // namespace

// What a line holds once parsed: its members (if the line is a JSON object)
// and the image its "art" member decodes to (null if none or broken).
struct ScriptNowPlayingMonitor::ParsedLine {
    std::optional<NowPlayingLine> line;
    QImage art;

    static ParsedLine parse(const QByteArray &text)
    {
        ParsedLine parsed;
        parsed.line = NowPlayingLine::parse(std::string_view(text.constData(), text.size()));
        if (parsed.line && !parsed.line->art.empty()) {
            parsed.art = CoverDecoding::imageFromBase64(QByteArrayView(parsed.line->art));
            // Megabytes that nobody reads again.
            std::string().swap(parsed.line->art);
        }
        return parsed;
    }
};

struct ScriptNowPlayingMonitor::Pending {
    bool ready = false;
    ParsedLine line;
};

QString ScriptNowPlayingMonitor::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/cantorel-nowplaying");
}

ScriptNowPlayingMonitor::ScriptNowPlayingMonitor(const QString &program, ArtworkService *artwork,
                                                 QObject *parent, CommandRunner *runner,
                                                 WallClock clock)
    : QObject(parent)
    , m_program(program)
    , m_artwork(artwork)
    , m_runner(runner)
    , m_clock(Clock::orSystem(std::move(clock)))
{
    if (!m_runner) {
        m_ownRunner = std::make_unique<ProcessRunner>();
        m_runner = m_ownRunner.get();
    }
    m_silence = new QTimer(this);
    m_silence->setSingleShot(true);
    connect(m_silence, &QTimer::timeout, this, &ScriptNowPlayingMonitor::helperSilent);
    m_coverSettle = new QTimer(this);
    m_coverSettle->setSingleShot(true);
    connect(m_coverSettle, &QTimer::timeout, this, &ScriptNowPlayingMonitor::requestSettledCover);
}

// The own runner, a member, kills a helper still running before the
// monitor's other members go.
ScriptNowPlayingMonitor::~ScriptNowPlayingMonitor() = default;

void ScriptNowPlayingMonitor::start()
{
    m_stopped = false;
    launch();
}

void ScriptNowPlayingMonitor::stop()
{
    m_stopped = true;
    m_silence->stop();
    if (m_command)
        m_command->terminate();
}

void ScriptNowPlayingMonitor::helperSilent()
{
    if (!m_command)
        return;
    // SIGKILL: a stopped process keeps a SIGTERM pending for good. Its end
    // starts it again.
    qCWarning(lcNowPlaying) << "no line from the helper for" << silenceLimitMs
                            << "ms; starting it again";
    m_command->kill();
}

void ScriptNowPlayingMonitor::launch()
{
    QStringList arguments;
    if (!m_lastPlayer.isEmpty())
        arguments << QStringLiteral("--player") << m_lastPlayer;
    qCDebug(lcNowPlaying) << "starting" << m_program << arguments;

    // The runner calls no handler after the monitor is gone: the own runner
    // goes with it, and a runner passed in outlives it by contract.
    CommandRunner::Handlers handlers;
    handlers.output = [this](const QByteArray &chunk) { feed(chunk); };
    handlers.failedToStart = [this](const QString &reason) {
        const QByteArray message =
            "could not start cantorel-nowplaying: " + reason.toLocal8Bit() + '\n';
        std::fwrite(message.constData(), 1, size_t(message.size()), stdout);
        std::fflush(stdout);
        m_command = nullptr;
    };
    handlers.finished = [this](int code) {
        qCDebug(lcNowPlaying) << "helper ended with" << code;
        m_command = nullptr;
        m_silence->stop();
        QTimer::singleShot(kRelaunchDelayMs, this, [this] {
            if (m_stopped || m_command)
                return;
            // An unfinished line of the ended run is dropped.
            m_buffer.clear();
            m_scanned = 0;
            m_discarding = false;
            launch();
        });
    };
    // Set at once, so stop() reaches a helper that is still starting.
    m_command = m_runner->start(m_program, arguments, std::move(handlers));
    m_silence->start(silenceLimitMs);
}

void ScriptNowPlayingMonitor::feed(const QByteArray &chunk)
{
    qsizetype from = 0;
    if (m_discarding) {
        // The rest of an overlong line goes without being kept.
        const qsizetype newline = chunk.indexOf('\n');
        if (newline < 0)
            return;
        m_discarding = false;
        from = newline + 1;
    }
    m_buffer.append(QByteArrayView(chunk).sliced(from));
    // Only the new bytes are searched: a multi-megabyte line arriving in many
    // chunks is scanned once.
    qsizetype lineStart = 0;
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n', std::max(m_scanned, lineStart))) >= 0) {
        if (newline - lineStart > maximumLineBytes)
            qCWarning(lcNowPlaying)
                << "dropping a helper line of" << newline - lineStart << "bytes";
        else
            takeLine(m_buffer.mid(lineStart, newline - lineStart));
        lineStart = newline + 1;
    }
    // The buffer keeps the capacity a cover line gave it (a few MB): handing
    // it back made the next cover line regrow it, which cost the main thread
    // about 12 ms per cover instead of 0.3 ms.
    if (lineStart > 0)
        m_buffer.remove(0, lineStart);
    if (m_buffer.size() > maximumLineBytes) {
        qCWarning(lcNowPlaying) << "dropping a helper line longer than" << maximumLineBytes
                                << "bytes";
        m_buffer.clear();
        m_buffer.squeeze();
        m_discarding = true;
    }
    m_scanned = m_buffer.size();
}

void ScriptNowPlayingMonitor::takeLine(QByteArray line)
{
    // A whole line, whatever it holds, says the helper is alive.
    if (m_command)
        m_silence->start(silenceLimitMs);
    auto pending = std::make_shared<Pending>();
    if (line.size() <= kWorkerLineBytes) {
        pending->line = ParsedLine::parse(line);
        pending->ready = true;
        if (m_pending.empty()) {
            handle(pending->line);
            return;
        }
        m_pending.push_back(std::move(pending));
        return;
    }
    m_pending.push_back(pending);
    auto *watcher = new QFutureWatcher<ParsedLine>(this);
    connect(watcher, &QFutureWatcher<ParsedLine>::finished, this, [this, watcher, pending] {
        watcher->deleteLater();
        pending->line = watcher->result();
        pending->ready = true;
        drainPending();
    });
    watcher->setFuture(QtConcurrent::run(
        BackgroundWork::pool(), [line = std::move(line)] { return ParsedLine::parse(line); }));
}

void ScriptNowPlayingMonitor::drainPending()
{
    while (!m_pending.empty() && m_pending.front()->ready) {
        const std::shared_ptr<Pending> front = std::move(m_pending.front());
        m_pending.pop_front();
        handle(front->line);
    }
}

void ScriptNowPlayingMonitor::handle(const ParsedLine &line)
{
    const auto reportNothing = [this] {
        // Nothing in between makes the next song a new one.
        m_coverSettle->stop();
        m_settleArtist.clear();
        m_settleTitle.clear();
        if (onChange)
            onChange(std::nullopt);
    };
    if (!line.line)
        return reportNothing();
    const NowPlayingLine &members = *line.line;
    if (!members.player.empty())
        m_lastPlayer = fromUtf8(members.player);
    if (m_spotifyOnly && members.app != spotifyAppId)
        return reportNothing();
    if (members.title.empty())
        return reportNothing();

    const QString title = fromUtf8(members.title);
    const QString artist = fromUtf8(members.artist);
    QImage cover;
    if (m_artwork) {
        if (!line.art.isNull())
            m_artwork->store(line.art, artist, title);
        cover = m_artwork->cached(artist, title);
        if (artist != m_settleArtist || title != m_settleTitle) {
            // A new song: its cover is asked for once it has stayed a while.
            m_settleArtist = artist;
            m_settleTitle = title;
            m_settled = coverSettleMs <= 0;
            if (!m_settled)
                m_coverSettle->start(coverSettleMs);
        }
        if (cover.isNull() && m_settled)
            m_artwork->requestCover(artist, title);
    }
    if (!onChange)
        return;

    NowPlayingInfo info;
    info.title = title;
    info.artist = artist;
    info.album = fromUtf8(members.album);
    info.url = fromUtf8(members.url);
    info.artwork = cover;
    info.duration = members.duration;
    info.elapsedTime = members.elapsed;
    info.timestamp = members.timestamp.value_or(m_clock());
    info.playbackRate = members.rate;
    onChange(info);
}

void ScriptNowPlayingMonitor::requestSettledCover()
{
    m_settled = true;
    if (m_artwork && m_artwork->cached(m_settleArtist, m_settleTitle).isNull())
        m_artwork->requestCover(m_settleArtist, m_settleTitle);
}
