#pragma once

#include "nowplayinginfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ArtworkService;
class QProcess;

// The now-playing source of the widget program.
//
// Runs the helper program cantorel-nowplaying, which prints one JSON object a
// line (0x0A-terminated, UTF-8) about once a second and exits after ten
// minutes; the monitor starts it again 1.0 s after every exit. A line reads
//   {"app":"com.spotify.client","title":"...","artist":"...","album":"...",
//    "duration":215.3,"elapsed":12.5,"rate":1,"ts":1718000000.25,"art":"<Base64>"}
// with "{}" for nothing playing; "art" carries the cover once per song. Every
// line yields exactly one onChange call, in order: a record, or nothing.
class ScriptNowPlayingMonitor : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const std::optional<NowPlayingInfo> &)>;

    // Spotify's player, the only one that counts while `spotifyOnly` is set.
    static constexpr const char *spotifyBundleId = "com.spotify.client";

    // `program`: the helper to run; covers go to `artwork` (none if null).
    ScriptNowPlayingMonitor(const QString &program, ArtworkService *artwork,
                            QObject *parent = nullptr);
    ~ScriptNowPlayingMonitor() override;

    // Called on the main thread, once per line.
    Handler onChange;
    // Read anew for every line.
    bool spotifyOnly = true;

    // Launches the helper; call once. A helper that cannot be started is
    // reported on standard output and not retried.
    void start();
    // Terminates the running helper and stops relaunching.
    void stop();

    // Takes output bytes as the helper's pipe delivers them: any split, any
    // number of lines per chunk.
    void feed(const QByteArray &chunk);

    QString program() const { return m_program; }
    // cantorel-nowplaying beside the running executable.
    static QString defaultProgram();

private:
    struct Pending;
    struct ParsedLine;

    void launch();
    void takeLine(QByteArray line);
    void drainPending();
    void handle(const ParsedLine &line);

    QString m_program;
    ArtworkService *m_artwork = nullptr;
    QProcess *m_process = nullptr;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer known to hold no 0x0A
    bool m_stopped = true;
    // Complete lines in arrival order; long ones are decoded on a worker and
    // hold back the lines behind them until they are ready.
    std::deque<std::shared_ptr<Pending>> m_pending;
};
