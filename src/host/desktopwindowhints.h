#pragma once

#include "windowproperties.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWindow;

// X11 properties that make a widget window a desktop widget: an ordinary
// window (_NET_WM_WINDOW_TYPE_NORMAL only, no transient-for, so no window
// manager treats it as a tool window of some group and hides it with its
// group), below the others, on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF,
// _NET_WM_STATE_STICKY), out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR, _SKIP_PAGER), found by WM_CLASS class
// "Cantorel". Taking no keyboard focus (Qt's WM_HINTS) keeps it out of the
// window managers' alt-tab lists.
//
// Window managers drop _NET_WM_STATE when a window is withdrawn, so these go
// on the unmapped window right before each show; Qt merges its own states
// (below, from Qt::WindowStaysOnBottomHint) into what it finds there.
// Does nothing, and returns false, on any platform but xcb.
bool setDesktopWindowHints(QWindow &window);
// The same through `properties`, on the window `id`.
void setDesktopWindowHints(WindowProperties &properties, WindowProperties::Window id);

// The same workspace and states asked of the window manager for a mapped
// window, as client messages to the root window: a manager that rewrote the
// properties while it took the window on (KWin sets _NET_WM_DESKTOP to the
// current desktop) follows these.
void announceDesktopWindowHints(QWindow &window);

// Where the server has the window now, in root coordinates. Qt's own idea
// can lag behind a reparenting window manager (it may keep the position
// inside the manager's frame, 0, 0). Nothing on other platforms.
std::optional<QPoint> serverPosition(QWindow &window);

// The window's size as the server has it now (Qt's own idea runs ahead of a
// resize that the window manager has not made yet). Nothing on other
// platforms.
std::optional<QSize> serverSize(QWindow &window);

// Hands a move of the window to the window manager (_NET_WM_MOVERESIZE) as if
// it had begun with the button pressed at `pressed` (root coordinates, device
// pixels), so a move started after the pointer went some way keeps the
// window under the point that was pressed. False on other platforms.
bool startWindowMoveFrom(QWindow &window, const QPoint &pressed);

// Sets the window's X shape (bounding and so input) to `rects`, in window
// pixels; an empty list removes the shape. False on other platforms or
// without the shape extension.
bool setWindowShape(QWindow &window, const QList<QRect> &rects);

// Grabs the X server for this program's connection, or lets it go again:
// while it is held no other client (a screen grab, a compositor) sees the
// requests in between. Hold it only for a few requests. False on other
// platforms.
bool setServerGrabbed(bool grabbed);

// Whether a compositing manager runs on the display's first screen (the
// selection _NET_WM_CM_S0 has an owner), followed as managers come and go
// (XFixes selection events). On other platforms a compositor is assumed.
class CompositorWatch : public QObject
{
    Q_OBJECT
public:
    static CompositorWatch &instance();
    bool isActive() const { return m_active; }

signals:
    void activeChanged(bool active);

private:
    CompositorWatch();
    void update();

    bool m_active = true;
    class Filter;
    Filter *m_filter = nullptr;
};
