/*
 * Empty gadgets that only carry registration macros for classes defined elsewhere:
 * LyricsSceneModel and SettingsStore can be named in QML but not created there, while AppSettings
 * and Look become value types, which QML copies instead of referencing.
 */
#pragma once

// Types of other libraries that the views bind to, registered in this module.

#include "appsettings.h"
#include "look.h"
#include "lyricsscenemodel.h"
#include "settingsstore.h"

#include <QtQml/qqmlregistration.h>

struct LyricsSceneModelForeign {
    Q_GADGET
    QML_FOREIGN(LyricsSceneModel)
    QML_NAMED_ELEMENT(LyricsSceneModel)
    QML_UNCREATABLE("The widget program owns the one scene model")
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
