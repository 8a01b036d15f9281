#pragma once

#include "lyricsscenemodel.h"
#include "songlyricsstore.h"

#include <QHash>
#include <QObject>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>
#include <optional>
#include <vector>

class LyricsService;
class NowPlayingFeed;
class NowPlayingMonitor;
struct NowPlayingInfo;

// The song playing now, for the previews: one scene model per preview, both
// fed by one in-process MPRIS poll (no helper process, no cover files
// written) and the lyrics cache and service the widgets use. Each view
// writes the heights of its own lines into its model, so two views of
// different sizes cannot share one.
//
// Runs only while `active`: the window sets it while it is shown, not
// minimised and focused. Resting, it polls nothing and ticks no clock, and a
// song that was playing is shown paused where it stood, so no view animates.
class Preview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the preview")
    // Drawn by the lyrics widget's preview.
    Q_PROPERTY(LyricsSceneModel *model READ model CONSTANT)
    // Drawn by the lock scene's preview.
    Q_PROPERTY(LyricsSceneModel *lockSceneModel READ lockSceneModel CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool spotifyOnly READ spotifyOnly WRITE setSpotifyOnly NOTIFY spotifyOnlyChanged)
    // The lock-scene view of the views module; empty when this build has none.
    Q_PROPERTY(QUrl lockSceneView READ lockSceneView CONSTANT)

public:
    // Seconds between two polls of the players; the model's clock moves the
    // lyrics in between.
    static constexpr double pollInterval = 1.0;

    explicit Preview(QObject *parent = nullptr);
    ~Preview() override;

    LyricsSceneModel *model() const { return m_model.get(); }
    LyricsSceneModel *lockSceneModel() const { return m_lockSceneModel.get(); }
    bool active() const { return m_active; }
    void setActive(bool active);
    bool spotifyOnly() const { return m_spotifyOnly; }
    void setSpotifyOnly(bool on);
    bool polling() const;
    static QUrl lockSceneView();
    // What the previews show while they rest: `last` paused at where it
    // stood at `now` (seconds since 1970), the same song; nothing stays nothing.
    static std::optional<NowPlayingInfo> resting(const std::optional<NowPlayingInfo> &last,
                                                 double now);

signals:
    void activeChanged();
    void spotifyOnlyChanged();

private:
    void restart();
    // Both models ask for a new song's lyrics at once: one lookup answers both.
    void fetchLyrics(const QString &artist, const QString &title, double duration,
                     LyricsSceneModel::LyricsCompletion done);

    std::unique_ptr<LyricsService> m_lyrics;
    QHash<QString, std::vector<LyricsSceneModel::LyricsCompletion>> m_lookups;
    std::unique_ptr<LyricsSceneModel> m_model;
    std::unique_ptr<LyricsSceneModel> m_lockSceneModel;
    std::unique_ptr<SongLyricsStore> m_songLyrics;
    std::unique_ptr<NowPlayingMonitor> m_monitor;
    std::unique_ptr<NowPlayingFeed> m_feed; // the monitor into both models
    // The monitor's last report.
    std::unique_ptr<NowPlayingInfo> m_last;
    bool m_active = false;
    bool m_spotifyOnly = true;
};
