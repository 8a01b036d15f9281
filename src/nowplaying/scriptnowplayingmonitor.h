#pragma once

#include "clock.h"
#include "commandrunner.h"
#include "nowplayinginfo.h"
#include "nowplayingsource.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ArtworkService;

// The now-playing source of the widget program.
//
// Runs the helper program cantorel-nowplaying, which prints one JSON object a
// line (0x0A-terminated, UTF-8; see NowPlayingLine) about once a second and
// exits after ten minutes; the monitor starts it again 1.0 s after every
// exit, with "--player" and the bus name of the player the last line was
// about, so a restart keeps that player. Every line yields exactly one
// onChange call, in order: a record, or nothing.
//
// The helper's output is bounded: a line longer than `maximumLineBytes` (no
// valid line is: the largest cover in Base64 and its texts) is dropped
// without a call, its bytes discarded as they come. A helper that prints no
// line for `silenceLimitMs` (stopped, hung) is killed and started again like
// one that ended.
class ScriptNowPlayingMonitor : public QObject, public NowPlayingSource
{
    Q_OBJECT
public:

    // `program`: the helper to run; covers go to `artwork` (none if null).
    // Started through `runner` when given (it must outlive the monitor),
    // else through a ProcessRunner of its own. A line without a time is
    // stamped by `clock` (the system's when empty).
    ScriptNowPlayingMonitor(const QString &program, ArtworkService *artwork,
                            QObject *parent = nullptr, CommandRunner *runner = nullptr,
                            WallClock clock = {});
    ~ScriptNowPlayingMonitor() override;

    // onChange is called on the main thread, once per line; the filter is
    // read anew for every line.
    bool spotifyOnly() const override { return m_spotifyOnly; }
    void setSpotifyOnly(bool on) override { m_spotifyOnly = on; }
    // The helper prints a line about every second; after this long without
    // one it counts as hung (leaving room for a slow start on a busy
    // machine). Read at every launch.
    int silenceLimitMs = 8000;
    // A song asks for its cover (a perl run) only once it has been playing
    // this long, so a title that shows for a blink starts nothing.
    int coverSettleMs = 600;

    // Larger than any line the helper writes.
    static constexpr qsizetype maximumLineBytes = 36 * 1024 * 1024;

    // Launches the helper; call once. A helper that cannot be started is
    // reported on standard output and not retried.
    void start() override;
    // Terminates the running helper and stops relaunching.
    void stop() override;

    // Takes output bytes as the helper's pipe delivers them: any split, any
    // number of lines per chunk.
    void feed(const QByteArray &chunk);

    QString program() const { return m_program; }
    // The bus name of the player the last line that named one was about.
    QString lastPlayer() const { return m_lastPlayer; }
    // cantorel-nowplaying beside the running executable.
    static QString defaultProgram();

private:
    struct Pending;
    struct ParsedLine;

    void launch();
    void takeLine(QByteArray line);
    void drainPending();
    void handle(const ParsedLine &line);
    void helperSilent();
    void requestSettledCover();

    QString m_program;
    ArtworkService *m_artwork = nullptr;
    std::unique_ptr<ProcessRunner> m_ownRunner;
    CommandRunner *m_runner = nullptr;
    WallClock m_clock;
    CommandRunner::Command *m_command = nullptr;
    QString m_lastPlayer;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;   // bytes of m_buffer known to hold no 0x0A
    bool m_discarding = false; // inside a line over the bound: dropped up to its 0x0A
    QTimer *m_silence = nullptr;
    // The song the cover settle waits for; its timer asks for the cover.
    QString m_settleArtist;
    QString m_settleTitle;
    bool m_settled = false;
    QTimer *m_coverSettle = nullptr;
    bool m_stopped = true;
    bool m_spotifyOnly = true;
    // Complete lines in arrival order; long ones are decoded on a worker and
    // hold back the lines behind them until they are ready.
    std::deque<std::shared_ptr<Pending>> m_pending;
};
