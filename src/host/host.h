#pragma once

#include "lyricsscenemodel.h"
#include "nowplayinginfo.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ArtworkService;
struct AppSettings;
class RecentlyPlayed;
class ScriptNowPlayingMonitor;
class SettingsStore;
class SystemMonitor;

// The widget program's long-lived objects and their wiring, created in a
// fixed order on the main thread and kept until the process ends.
//
// What outlives one host and may be shared is made by the caller and passed
// in (`Parts`): main() builds the real ones, tests build fakes. The host
// builds the scene model, the system sampler and the now-playing monitor.
class Host : public QObject
{
    Q_OBJECT
public:
    struct Parts {
        SettingsStore &settings; // a following store: read, never written
        RecentlyPlayed &history;
        ArtworkService &artwork; // covers of the now-playing source
        LyricsSceneModel::LyricsFetcher lyrics;
        QString nowPlayingProgram; // the helper the monitor runs
    };

    // Runs the start-up sequence: everything is created, connected and
    // started when the constructor returns. The parts must outlive the host.
    explicit Host(Parts parts, QObject *parent = nullptr);
    ~Host() override;

    // The monitor's handler: every now-playing report, nothing included.
    void handleNowPlaying(const std::optional<NowPlayingInfo> &info);
    // Brings the program in line with a settings value; reads only `settings`.
    void apply(const AppSettings &settings);

    SettingsStore &settings() const { return m_settings; }
    LyricsSceneModel &model() const { return *m_model; }
    RecentlyPlayed &history() const { return m_history; }
    SystemMonitor &system() const { return *m_system; }
    ScriptNowPlayingMonitor &monitor() const { return *m_monitor; }

private:
    SettingsStore &m_settings;
    RecentlyPlayed &m_history;
    std::unique_ptr<LyricsSceneModel> m_model;
    std::unique_ptr<SystemMonitor> m_system;
    std::unique_ptr<ScriptNowPlayingMonitor> m_monitor;
};
