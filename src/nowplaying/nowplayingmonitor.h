#pragma once

#include "nowplayinginfo.h"
#include "nowplayingsource.h"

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
class NowPlayingMonitor : public QObject, public NowPlayingSource
{
    Q_OBJECT
public:
    // Starts nothing; the worker thread is started by start().
    explicit NowPlayingMonitor(bool spotifyOnly, double pollInterval = 0.5,
                               QObject *parent = nullptr);
    // Does not wait for a poll in progress: the worker finishes it, drops the
    // answer, and ends with its thread.
    ~NowPlayingMonitor() override;

    // onChange is called on the main thread, once per answered poll.

    double pollInterval() const { return m_pollInterval; }
    bool isRunning() const { return m_timer.isActive(); }

    bool spotifyOnly() const override { return m_spotifyOnly; }
    // A running monitor polls again at once under the new filter; the answer
    // of a poll made under the old one is dropped.
    void setSpotifyOnly(bool on) override;

    // Polls at once, then on every tick. Calling it while running restarts
    // the ticks.
    void start() override;
    void stop() override;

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
    bool m_spotifyOnly;
    QTimer m_timer;
    QThread *m_thread = nullptr;
    NowPlayingPolling::Worker *m_worker = nullptr;
    bool m_pollInFlight = false;
    // The poll in flight was asked under a filter since changed: its answer
    // is dropped and another poll made.
    bool m_pollStale = false;
};
