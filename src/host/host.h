#pragma once

#include "nowplayinginfo.h"

#include <QObject>

#include <memory>
#include <optional>

struct AppSettings;
class LyricsSceneModel;
class RecentlyPlayed;
class ScriptNowPlayingMonitor;
class SettingsStore;
class SystemMonitor;

// The widget program's long-lived objects and their wiring, created in a
// fixed order on the main thread and kept until the process ends.
class Host : public QObject
{
    Q_OBJECT
public:
    // Runs the start-up sequence: everything is created, connected and
    // started when the constructor returns.
    explicit Host(QObject *parent = nullptr);
    ~Host() override;

    // The monitor's handler: every now-playing report, nothing included.
    void handleNowPlaying(const std::optional<NowPlayingInfo> &info);
    // Brings the program in line with a settings value; reads only `settings`.
    void apply(const AppSettings &settings);

    SettingsStore &settings() const { return *m_settings; }
    LyricsSceneModel &model() const { return *m_model; }
    RecentlyPlayed &history() const { return *m_history; }
    SystemMonitor &system() const { return *m_system; }
    ScriptNowPlayingMonitor &monitor() const { return *m_monitor; }

private:
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<LyricsSceneModel> m_model;
    std::unique_ptr<RecentlyPlayed> m_history;
    std::unique_ptr<SystemMonitor> m_system;
    std::unique_ptr<ScriptNowPlayingMonitor> m_monitor;
};
