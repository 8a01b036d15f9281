#pragma once

#include "lyricsscenemodel.h"
#include "songlyricsstore.h"

#include <QObject>

#include <memory>

class NowPlayingFeed;
class NowPlayingMonitor;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class SettingsStore;

// The lock-scene program's long-lived objects: the scene model fed by the
// polling now-playing source, and the scene view that shows it. Built on the
// main thread and kept until the process ends.
//
// The view reads the look and the scene from the settings itself; the host
// follows the settings for what the source needs (the Spotify filter).
class LockSceneHost : public QObject
{
    Q_OBJECT
public:
    struct Parts {
        SettingsStore &settings; // a following store: read, never written
        LyricsSceneModel::LyricsFetcher lyrics;
        double pollInterval = 0.5; // seconds between polls of the players
        // The QML type shown, from the views module.
        QString viewType = QStringLiteral("LyricsSceneView");
    };

    // Creates the model and starts the source and the model's clock.
    explicit LockSceneHost(Parts parts, QObject *parent = nullptr);
    ~LockSceneHost() override;

    LyricsSceneModel &model() const { return *m_model; }
    NowPlayingMonitor &monitor() const { return *m_monitor; }

    // Puts the scene view into `window`, filling it whatever its size. When
    // the view cannot be built (the reason is logged) the window stays black
    // and false is returned.
    bool showIn(QQuickWindow &window);

private:
    SettingsStore &m_settings;
    const double m_pollInterval;
    const QString m_viewType;
    std::unique_ptr<SongLyricsStore> m_songLyrics;
    std::unique_ptr<LyricsSceneModel> m_model;
    std::unique_ptr<NowPlayingMonitor> m_monitor;
    std::unique_ptr<NowPlayingFeed> m_feed; // the monitor into the model
    std::unique_ptr<QQmlEngine> m_engine;
    QQuickItem *m_view = nullptr;
};
