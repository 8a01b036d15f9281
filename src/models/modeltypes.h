#pragma once

// The models the views bind to, and the records they read, registered with
// QML once, here.

#include "appsettings.h"
#include "look.h"
#include "lyricscolumn.h"
#include "lyricsscenemodel.h"
#include "nowplayinginfo.h"
#include "recentlyplayed.h"
#include "recentlyplayedmodel.h"
#include "settingsstore.h"
#include "systemfigures.h"
#include "systemmonitor.h"

#include <QtQml/qqml.h>

struct LyricsSceneModelForeign {
    Q_GADGET
    QML_FOREIGN(LyricsSceneModel)
    QML_NAMED_ELEMENT(LyricsSceneModel)
    QML_UNCREATABLE("The widget program owns the one scene model")
};

struct LyricsColumnForeign {
    Q_GADGET
    QML_FOREIGN(LyricsColumn)
    QML_NAMED_ELEMENT(LyricsColumn)
};

struct NowPlayingInfoForeign {
    Q_GADGET
    QML_FOREIGN(NowPlayingInfo)
    QML_VALUE_TYPE(nowPlayingInfo)
};

struct RecentlyPlayedForeign {
    Q_GADGET
    QML_FOREIGN(RecentlyPlayed)
    QML_NAMED_ELEMENT(RecentlyPlayed)
    QML_UNCREATABLE("The widget program owns the one play history")
};

struct RecentlyPlayedModelForeign {
    Q_GADGET
    QML_FOREIGN(RecentlyPlayedModel)
    QML_NAMED_ELEMENT(RecentlyPlayedModel)
};

struct SystemMonitorForeign {
    Q_GADGET
    QML_FOREIGN(SystemMonitor)
    QML_NAMED_ELEMENT(SystemMonitor)
    QML_UNCREATABLE("The widget program owns the one system monitor")
};

struct SystemFiguresForeign {
    Q_GADGET
    QML_FOREIGN(SystemFigures)
    QML_NAMED_ELEMENT(SystemFigures)
};

struct SettingsStoreForeign {
    Q_GADGET
    QML_FOREIGN(SettingsStore)
    QML_NAMED_ELEMENT(SettingsStore)
    QML_UNCREATABLE("The widget program owns the settings store")
};

struct AppSettingsForeign {
    Q_GADGET
    QML_FOREIGN(AppSettings)
    QML_VALUE_TYPE(appSettings)
};

struct LookForeign {
    Q_GADGET
    QML_FOREIGN(Look)
    QML_VALUE_TYPE(look)
};

// The scene model hands its cover, glow and backdrop to the views as QImage
// properties, which QML passes on untouched to the items that draw them:
// made known to QML's tools.
struct ImageForeign {
    Q_GADGET
    QML_FOREIGN(QImage)
    QML_ANONYMOUS
};
