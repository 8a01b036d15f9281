#pragma once

// The play history and the system sampler, and what the two widgets bind
// to, registered in this module.

#include "recentlyplayed.h"
#include "recentlyplayedmodel.h"
#include "systemfigures.h"
#include "systemmonitor.h"

#include <QtQml/qqmlregistration.h>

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
