#pragma once

#include <memory>

class Host;
class QQuickView;

// The recently-played widget (upper left) and the system widget (lower
// left) in plain frameless, transparent windows of 350 x 413, until the
// widget windows place them.
struct SideWidgetWindows {
    std::unique_ptr<QQuickView> recentlyPlayed;
    std::unique_ptr<QQuickView> system;
};
SideWidgetWindows showSideWidgetWindows(Host &host);
