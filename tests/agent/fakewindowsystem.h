/*
 * Answers window queries from a map and a few plain fields, so that code which arranges windows
 * can be tested without a display. Requests to move or maximize are logged first and then applied
 * to the map, so a later query shows their outcome. Tests fill the map through add and may change
 * the fields directly between calls.
 */
#pragma once

#include "windowsystem.h"

#include <functional>
#include <map>
#include <vector>

// An in-memory desktop that records every move and applies it, the way the
// window manager would.
class FakeWindowSystem final : public WindowSystem
{
public:
    struct Window {
        Description description;
        WindowFrame frame;
        bool readable = true; // false: the frame cannot be read
        // Set when the window goes from normal to maximized, and meaningful only while it is
        // maximized.
        WindowFrame unmaximizedFrame;
    };
    struct MaximizeCall {
        WindowId window;
        bool horizontally;
        bool vertically;
        friend bool operator==(const MaximizeCall &, const MaximizeCall &) = default;
    };
    struct Move {
        WindowId window;
        WindowFrame frame;
        friend bool operator==(const Move &, const Move &) = default;
    };

    bool available = true;
    // Not checked against `windows`: a test may name a window that is not in the map.
    std::optional<WindowId> active;
    std::map<WindowId, Window> windows; // managed windows, in id order
    WindowFrame screenFrame{0, 0, 1920, 1080};
    // When empty, workArea reports nothing and a maximized window takes the whole screen.
    std::optional<WindowFrame> workAreaFrame;
    std::vector<WindowFrame> widgets;
    // Holds the frames as requested, before `adjust`, including requests for unknown or maximized
    // windows.
    std::vector<Move> moves;
    std::vector<MaximizeCall> maximizeCalls;
    // Stands for a window that keeps to its own size steps.
    std::function<WindowFrame(WindowId, WindowFrame)> adjust;

    WindowId add(qint64 pid, WindowFrame frame, WindowKind kind = WindowKind::Normal)
    {
        // The first window gets 0x400001 and the next 0x400002. The number follows the map's size,
        // so ids stay distinct as long as no window is erased between adds.
        const WindowId id = WindowId(0x400001 + windows.size());
        windows[id] = Window{{pid, kind, false, false}, frame, true, {}};
        return id;
    }

    bool isAvailable() const override { return available; }
    std::optional<WindowId> activeWindow() override { return active; }
    std::vector<WindowId> managedWindows() override
    {
        std::vector<WindowId> ids;
        for (const auto &[id, window] : windows)
            ids.push_back(id);
        return ids;
    }
    std::optional<Description> describe(WindowId window) override
    {
        const auto it = windows.find(window);
        if (it == windows.end())
            return std::nullopt;
        return it->second.description;
    }
    std::optional<WindowFrame> frame(WindowId window) override
    {
        const auto it = windows.find(window);
        // An unreadable window looks like an unknown one here, though describe still answers for
        // it.
        if (it == windows.end() || !it->second.readable)
            return std::nullopt;
        return it->second.frame;
    }
    WindowFrame screen() override { return screenFrame; }
    std::optional<WindowFrame> workArea() override { return workAreaFrame; }
    std::vector<WindowFrame> viewableFramesOfClass(const QByteArray &) override { return widgets; }
    // Like a window manager: a maximized window ignores moves; unmaximized
    // it takes back the frame it had before.
    void moveResize(WindowId window, const WindowFrame &frame) override
    {
        moves.push_back({window, frame});
        const auto it = windows.find(window);
        if (it == windows.end())
            return;
        const Description &d = it->second.description;
        // One maximized direction is enough for the move to be ignored.
        if (!d.maximizedHorizontally && !d.maximizedVertically)
            it->second.frame = adjust ? adjust(window, frame) : frame;
    }
    void setMaximized(WindowId window, bool horizontally, bool vertically) override
    {
        maximizeCalls.push_back({window, horizontally, vertically});
        const auto it = windows.find(window);
        if (it == windows.end())
            return;
        Window &w = it->second;
        // Read before the flags are overwritten: going from one maximized direction to both must
        // not replace the saved frame with the maximized one.
        const bool was = w.description.maximizedHorizontally || w.description.maximizedVertically;
        w.description.maximizedHorizontally = horizontally;
        w.description.maximizedVertically = vertically;
        if (horizontally || vertically) {
            if (!was)
                w.unmaximizedFrame = w.frame;
            // One direction alone also gives the full area, for instance 1920 x 1080 at 0,0 when
            // no work area is set.
            w.frame = workAreaFrame.value_or(screenFrame);
        } else if (was) {
            w.frame = w.unmaximizedFrame;
        }
    }

    // Adds a window maximized both ways, which was at `unmaximized` before.
    WindowId addMaximized(qint64 pid, WindowFrame unmaximized)
    {
        const WindowId id = add(pid, unmaximized);
        setMaximized(id, true, true);
        // Leaves only the tested code's calls in the log. The whole list is emptied, so windows
        // are added this way before the calls a test wants to count.
        maximizeCalls.clear();
        return id;
    }

    // Ignores `readable`, so a test can look at a window whose frame is refused to the tested
    // code; an unknown id throws std::out_of_range.
    WindowFrame frameOf(WindowId window) const { return windows.at(window).frame; }
};
