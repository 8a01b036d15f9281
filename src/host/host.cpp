#include "host.h"

#include "appsettings.h"
#include "lyricsscenemodel.h"
#include "recentlyplayed.h"
#include "scriptnowplayingmonitor.h"
#include "settingsstore.h"
#include "systemmonitor.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHost, "velloran.host", QtWarningMsg)

Host::Host(Parts parts, QObject *parent)
    : QObject(parent)
    , m_settings(parts.settings)
    , m_history(parts.history)
{
    m_model = std::make_unique<LyricsSceneModel>(std::move(parts.lyrics));
    m_system = std::make_unique<SystemMonitor>();
    m_system->start();

    m_monitor = std::make_unique<ScriptNowPlayingMonitor>(parts.nowPlayingProgram, &parts.artwork);
    m_monitor->spotifyOnly = m_settings.settings().spotifyOnly;
    m_monitor->onChange = [this](const std::optional<NowPlayingInfo> &info) {
        handleNowPlaying(info);
    };
    m_monitor->start();
    m_model->startTicking();

    // Screen geometry, the three widget windows and the tray menu: here.

    // The settings subscription: applied once now, then on every change.
    connect(&m_settings, &SettingsStore::settingsChanged, this,
            [this] { apply(m_settings.settings()); });
    apply(m_settings.settings());

    // Observers of the layout commands: here.
}

Host::~Host() = default;

void Host::handleNowPlaying(const std::optional<NowPlayingInfo> &info)
{
    // Every report goes on, changed or not: each decides for itself whether
    // a new song has started.
    m_model->update(info);
    if (info)
        m_history.trackStarted(info->title, info->artist, info->duration);

    if (info) {
        qCDebug(lcHost).nospace().noquote()
            << "now playing: " << info->title << " / " << info->artist << " elapsed "
            << info->elapsedTime << " rate " << info->playbackRate
            << (info->artwork.isNull() ? " no cover" : " with cover");
    } else {
        qCDebug(lcHost) << "now playing: nothing";
    }
}

void Host::apply(const AppSettings &settings)
{
    qCDebug(lcHost) << "apply: spotifyOnly" << settings.spotifyOnly;
    // The tray icon (showMenuBarIcon) is shown or hidden here.
    m_monitor->spotifyOnly = settings.spotifyOnly;
    // The three widget windows are shown or hidden here.
}
