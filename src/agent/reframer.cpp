/*
 * Switches one process's windows between a common target frame and the frames they had before.
 * Each call reads the active window, its process and the candidate windows afresh, works out the
 * target, then either restores or saves and moves. The saved frames, keyed by process, are the
 * only state kept between calls; whether the windows are still fitted is read from their current
 * frames.
 */
#include "reframer.h"

#include "globalkeys.h"

#include <algorithm>

Reframer::Reframer(WindowSystem &windows, AgentLog log)
    : m_windows(windows)
    , m_log(std::move(log))
{
}

void Reframer::toggle()
{
    // Without a display there is nothing we may touch: the same answer as a
    // desktop that has not allowed us to move other programs' windows.
    if (!m_windows.isAvailable()) {
        m_log(QLatin1Char(' ') + GlobalKeys::name(GlobalKeys::Shortcut::Reframe) +
              QStringLiteral(" needs Accessibility permission"));
        return;
    }

    const std::optional<WindowSystem::WindowId> active = m_windows.activeWindow();
    if (!active) {
        qCDebug(lcAgent) << "reframe: no active window";
        return;
    }
    const std::optional<WindowSystem::Description> activeDescription = m_windows.describe(*active);
    if (!activeDescription || !activeDescription->pid) {
        qCDebug(lcAgent) << "reframe: the active window names no process";
        return;
    }
    const qint64 pid = *activeDescription->pid;

    std::vector<WindowSystem::WindowId> candidates;
    for (WindowSystem::WindowId window : m_windows.managedWindows()) {
        const std::optional<WindowSystem::Description> d = m_windows.describe(window);
        if (d && d->pid == pid && isStandardWindow(d->kind, d->transient) && !d->hidden)
            candidates.push_back(window);
    }

    const WindowFrame visible = visibleFrame(m_windows.screen(), m_windows.workArea());
    const WindowFrame target = targetFrame(visible, m_windows.viewableFramesOfClass(widgetClass));
    qCDebug(lcAgent) << "reframe: process" << pid << "with" << candidates.size()
                     << "windows, target" << target;

    const auto entry = m_saved.find(pid);
    const auto atTarget = [&](WindowSystem::WindowId window) {
        return m_windows.frame(window) == target;
    };
    // One candidate off the target, such as a window opened since, makes this a new fit. With no
    // candidates all_of is true, so saved frames are still restored.
    if (entry != m_saved.end() && std::all_of(candidates.begin(), candidates.end(), atTarget)) {
        for (const SavedFrame &saved : entry->second)
            m_windows.moveResize(saved.window, saved.frame);
        m_saved.erase(entry);
        return;
    }

    std::vector<SavedFrame> before;
    for (WindowSystem::WindowId window : candidates) {
        if (const std::optional<WindowFrame> frame = m_windows.frame(window))
            before.push_back({window, *frame});
    }
    // Every frame is read before the first move is requested. A repeated fit replaces the list, so
    // the next restore returns to these newer frames.
    m_saved[pid] = std::move(before);
    for (WindowSystem::WindowId window : candidates)
        m_windows.moveResize(window, target);
}
