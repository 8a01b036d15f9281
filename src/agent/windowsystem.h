#pragma once

#include "reframerules.h"
#include "windowframe.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>
#include <vector>

// What the reframer reads from and asks of the window manager (EWMH on X11).
//
// Narrow on purpose: the reframer's rules are tested against an in-memory
// fake, and the real side against Xvfb with openbox. Every read gives nothing
// for a window that has gone away in the meantime; a move of such a window
// does nothing.
class WindowSystem
{
public:
    using WindowId = quint32;

    struct Description {
        // The application: _NET_WM_PID, or for a window that names no
        // process a negative number that stands for the X client that made
        // it (older toolkits set no _NET_WM_PID).
        std::optional<qint64> pid;
        WindowKind kind = WindowKind::Unspecified;
        bool transient = false; // WM_TRANSIENT_FOR names another window
        bool hidden = false;    // _NET_WM_STATE_HIDDEN: minimized
        // _NET_WM_STATE_MAXIMIZED_HORZ and _VERT: the window manager keeps
        // the frame and ignores moves until the window is unmaximized.
        bool maximizedHorizontally = false;
        bool maximizedVertically = false;
        // The resize increments of WM_NORMAL_HINTS.
        SizeSteps steps;
    };

    virtual ~WindowSystem() = default;

    // False without a display to talk to.
    virtual bool isAvailable() const = 0;

    // _NET_ACTIVE_WINDOW; nothing without an EWMH window manager.
    virtual std::optional<WindowId> activeWindow() = 0;
    // _NET_CLIENT_LIST: the managed windows, oldest first.
    virtual std::vector<WindowId> managedWindows() = 0;
    virtual std::optional<Description> describe(WindowId window) = 0;
    // The outer frame, decorations (_NET_FRAME_EXTENTS) included.
    virtual std::optional<WindowFrame> frame(WindowId window) = 0;

    // The primary monitor (RandR), the first monitor when none is primary,
    // or the whole X screen without monitors.
    virtual WindowFrame screen() = 0;
    // _NET_WORKAREA of the current desktop; without it, the primary monitor
    // less the panels' struts (_NET_WM_STRUT_PARTIAL, _NET_WM_STRUT).
    virtual std::optional<WindowFrame> workArea() = 0;
    // The outer frames of the viewable windows whose WM_CLASS class is
    // `windowClass`.
    virtual std::vector<WindowFrame> viewableFramesOfClass(const QByteArray &windowClass) = 0;

    // Asks the window manager to give `window` this outer frame
    // (_NET_MOVERESIZE_WINDOW). Does not wait for it.
    virtual void moveResize(WindowId window, const WindowFrame &frame) = 0;
    // Asks the window manager to maximize or unmaximize `window` in each
    // direction (_NET_WM_STATE). Does not wait for it; a move asked for
    // after this is handled after it.
    virtual void setMaximized(WindowId window, bool horizontally, bool vertically) = 0;
};
