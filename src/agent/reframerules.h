#pragma once

#include "windowframe.h"

#include <optional>
#include <vector>

// The geometry and window rules of the reframer, free of any window system.

// What a window says it is: the first type of its _NET_WM_WINDOW_TYPE list
// that EWMH defines, or Unspecified when it names none.
enum class WindowKind {
    Unspecified,
    Normal,
    Dialog,
    Utility,
    Toolbar,
    Menu,
    Splash,
    Dock,
    Desktop,
    Other, // the menus, tooltips and notifications of override-redirect windows
};

// A standard application window: typed normal, or untyped and not transient
// for another window (EWMH's rule for windows without a type).
bool isStandardWindow(WindowKind kind, bool transient);

// The part of the primary screen that windows may use: the window manager's
// work area cut to the screen, or the whole screen when there is no work area
// or it does not overlap the screen.
WindowFrame visibleFrame(const WindowFrame &screen, const std::optional<WindowFrame> &workArea);

// Where the frontmost application's windows go: the visible frame less 3
// pixels on each side, narrowed to keep 6 pixels from every widget. A widget
// whose centre is on the right half of the visible frame bounds the space on
// the right, any other on the left; only the widgets' horizontal extent
// counts. Never narrower than 300 pixels (it then reaches over a widget).
WindowFrame targetFrame(const WindowFrame &visible, const std::vector<WindowFrame> &widgets);

// How far a window's size may stay from the size asked for: a window that
// keeps to size steps (a terminal's text cells) takes the nearest size it
// allows, so it may be up to one step short or over. 1 means exact.
struct SizeSteps {
    int width = 1;
    int height = 1;
};

// Whether a window is where a fit put it: the same origin, and a size within
// the window's own steps of the target's.
bool isAtTarget(const WindowFrame &frame, const WindowFrame &target, SizeSteps steps = {});
