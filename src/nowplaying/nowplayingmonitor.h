#pragma once

#include "nowplayinginfo.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

struct MprisNowPlaying;
class QThread;

namespace NowPlayingPolling
{
class Worker;
struct PollResult;
} // namespace NowPlayingPolling

// A now-playing source that asks the MPRIS players itself, in-process, every
// `pollInterval` seconds, and reports a record or nothing on every poll.
//
// The bus work (reading the players, the process of the playing one) and the
// cover (the bytes behind the player's mpris:artUrl, decoded bounded and
// scaled) are done off the main thread: a worker thread talks to the bus and
// hands each poll's answer back by a queued call; an http cover downloads on
// the thread pool meanwhile, so the song is reported without its cover until
// the cover is there. A cover is loaded once per artUrl and then shared, so
// every report of the song carries the same image (same cacheKey()).
//
// A poll that does not finish before the next tick makes that tick skip its
// poll; a poll without a session bus reports nothing at all (no call).
class NowPlayingMonitor : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const std::optional<NowPlayingInfo> &)>;

    // Starts nothing; the worker thread is started by start().
    explicit NowPlayingMonitor(bool spotifyOnly, double pollInterval = 0.5,
                               QObject *parent = nullptr);
    // Does not wait for a poll in progress: the worker finishes it, drops the
    // answer, and ends with its thread.
    ~NowPlayingMonitor() override;

    // Called on the main thread, once per answered poll.
    Handler onChange;

    double pollInterval() const { return m_pollInterval; }
    bool spotifyOnly() const { return m_spotifyOnly; }
    bool isRunning() const { return m_timer.isActive(); }

    // Polls at once, then on every tick. Calling it while running restarts
    // the ticks.
    void start();
    void stop();

    // The record for what the layer read: nothing without a title; `now`
    // (seconds since 1970) stands in for a missing timestamp.
    static std::optional<NowPlayingInfo> parse(const MprisNowPlaying &nowPlaying,
                                               const QImage &artwork, double now);

    // Whether a poll passes the Spotify filter, given the application
    // identifier of the now-playing player's process: empty when no such
    // process, or no player of it, is known.
    static bool passesSpotifyFilter(const std::optional<std::string> &applicationId);

private:
    void poll();
    void takeResult(const NowPlayingPolling::PollResult &result);

    const double m_pollInterval;
    const bool m_spotifyOnly;
    QTimer m_timer;
    QThread *m_thread = nullptr;
    NowPlayingPolling::Worker *m_worker = nullptr;
    bool m_pollInFlight = false;
};
