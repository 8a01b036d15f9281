#pragma once

class QWindow;

// X11 properties that keep a widget window on the desktop: on every
// workspace (_NET_WM_DESKTOP 0xFFFFFFFF, _NET_WM_STATE_STICKY), out of the
// taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR, _SKIP_PAGER), found by
// WM_CLASS class "Cantorel".
//
// Window managers drop _NET_WM_STATE when a window is withdrawn, so these go
// on the unmapped window right before each show; Qt merges its own states
// (below, from Qt::WindowStaysOnBottomHint) into what it finds there.
// Does nothing, and returns false, on any platform but xcb.
bool setDesktopWindowHints(QWindow &window);

#include <QPoint>
#include <optional>

// Where the server has the window now, in root coordinates. Qt's own idea
// can lag behind a reparenting window manager (it may keep the position
// inside the manager's frame, 0, 0). Nothing on other platforms.
std::optional<QPoint> serverPosition(QWindow &window);
