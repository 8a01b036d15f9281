#include "scriptnowplayingmonitor.h"

#include "artworkservice.h"
#include "childprocesses.h"
#include "clock.h"
#include "coverdecoding.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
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
} // namespace

// What a line holds once parsed: the JSON object (if the line is one) and the
// image its "art" member decodes to (null if none or broken).
struct ScriptNowPlayingMonitor::ParsedLine {
    bool isObject = false;
    QJsonObject object;
    QImage art;

    static ParsedLine parse(const QByteArray &line)
    {
        ParsedLine parsed;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return parsed;
        parsed.isObject = true;
        parsed.object = document.object();
        const QJsonValue art = parsed.object.value(QLatin1String("art"));
        if (art.isString() && !art.toString().isEmpty())
            parsed.art = CoverDecoding::imageFromBase64(art.toString().toLatin1());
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
                                                 QObject *parent)
    : QObject(parent)
    , m_program(program)
    , m_artwork(artwork)
{
}

ScriptNowPlayingMonitor::~ScriptNowPlayingMonitor()
{
    killChildProcesses(this);
}

void ScriptNowPlayingMonitor::start()
{
    m_stopped = false;
    launch();
}

void ScriptNowPlayingMonitor::stop()
{
    m_stopped = true;
    if (m_process)
        m_process->terminate();
}

void ScriptNowPlayingMonitor::launch()
{
    auto *process = new QProcess(this);
    process->setProgram(m_program);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setInputChannelMode(QProcess::ForwardedInputChannel);

    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, process] { feed(process->readAllStandardOutput()); });
    // Set at once, so stop() reaches a helper that is still starting.
    m_process = process;
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        const QByteArray message =
            "could not start cantorel-nowplaying: " + process->errorString().toLocal8Bit() + '\n';
        std::fwrite(message.constData(), 1, size_t(message.size()), stdout);
        std::fflush(stdout);
        if (m_process == process)
            m_process = nullptr;
        process->deleteLater();
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus) {
        qCDebug(lcNowPlaying) << "helper ended with" << code;
        if (m_process == process)
            m_process = nullptr;
        process->deleteLater();
        QTimer::singleShot(kRelaunchDelayMs, this, [this] {
            if (m_stopped || m_process)
                return;
            // An unfinished line of the ended run is dropped.
            m_buffer.clear();
            m_scanned = 0;
            launch();
        });
    });
    process->start();
}

void ScriptNowPlayingMonitor::feed(const QByteArray &chunk)
{
    m_buffer.append(chunk);
    // Only the new bytes are searched: a multi-megabyte line arriving in many
    // chunks is scanned once.
    qsizetype lineStart = 0;
    qsizetype newline;
    while ((newline = m_buffer.indexOf('\n', std::max(m_scanned, lineStart))) >= 0) {
        takeLine(m_buffer.mid(lineStart, newline - lineStart));
        lineStart = newline + 1;
    }
    // The buffer keeps the capacity a cover line gave it (a few MB): handing
    // it back made the next cover line regrow it, which cost the main thread
    // about 12 ms per cover instead of 0.3 ms.
    if (lineStart > 0)
        m_buffer.remove(0, lineStart);
    m_scanned = m_buffer.size();
}

void ScriptNowPlayingMonitor::takeLine(QByteArray line)
{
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
    watcher->setFuture(
        QtConcurrent::run([line = std::move(line)] { return ParsedLine::parse(line); }));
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
        if (onChange)
            onChange(std::nullopt);
    };
    if (!line.isObject)
        return reportNothing();
    const QJsonObject &object = line.object;
    if (spotifyOnly) {
        const QJsonValue app = object.value(QLatin1String("app"));
        if (!app.isString() || app.toString() != QLatin1String(spotifyBundleId))
            return reportNothing();
    }
    const QJsonValue titleValue = object.value(QLatin1String("title"));
    if (!titleValue.isString() || titleValue.toString().isEmpty())
        return reportNothing();

    const QString title = titleValue.toString();
    const QString artist = object.value(QLatin1String("artist")).toString();
    QImage cover;
    if (m_artwork) {
        if (!line.art.isNull())
            m_artwork->store(line.art, artist, title);
        cover = m_artwork->cached(artist, title);
        if (cover.isNull())
            m_artwork->requestCover(artist, title);
    }
    if (!onChange)
        return;

    // Members of another JSON type (a numeric string, a boolean) count as
    // missing.
    const auto number = [&object](const char *name, double fallback) {
        const QJsonValue value = object.value(QLatin1String(name));
        return value.isDouble() ? value.toDouble() : fallback;
    };
    NowPlayingInfo info;
    info.title = title;
    info.artist = artist;
    info.album = object.value(QLatin1String("album")).toString();
    info.artwork = cover;
    info.duration = number("duration", 0);
    info.elapsedTime = number("elapsed", 0);
    info.timestamp = number("ts", Clock::now());
    info.playbackRate = number("rate", 0);
    onChange(info);
}
