#include "host.h"

#include "appsettings.h"
#include "scriptnowplayingmonitor.h"
#include "settingsstore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHost, "velloran.host", QtWarningMsg)

Host::Host(QObject *parent)
    : QObject(parent)
{
    // Settings of the whole system: followed, never written.
    m_settings = std::make_unique<SettingsStore>(false);

    // Scene model: created here.
    // Play history: created here.
    // System sampler: created and started here.

    m_monitor = std::make_unique<ScriptNowPlayingMonitor>();
    m_monitor->spotifyOnly = m_settings->settings().spotifyOnly;
    m_monitor->onChange = [this](const std::optional<NowPlayingInfo> &info) {
        handleNowPlaying(info);
    };
    m_monitor->start();
    // The scene model's clock starts here, right after the monitor.

    // Screen geometry, the three widget windows and the tray menu: here.

    // The settings subscription: applied once now, then on every change.
    connect(m_settings.get(), &SettingsStore::settingsChanged, this,
            [this] { apply(m_settings->settings()); });
    apply(m_settings->settings());

    // Observers of the layout commands: here.
}

Host::~Host() = default;

void Host::handleNowPlaying(const std::optional<NowPlayingInfo> &info)
{
    // The scene model's update and the history's trackStarted go here; until
    // then reports are only logged.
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
