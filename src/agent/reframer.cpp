/*
 * Each toggle either fits the windows of the active window's process or puts them back. It gathers
 * the candidates, works out the target and restores when a list is saved for the process and the
 * candidates are all at that target; otherwise it saves their frames and moves them. The saved
 * list and the target it was fitted to are kept per process id and are set and erased together,
 * which the lookup of the earlier target relies on.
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

    struct Candidate {
        WindowSystem::WindowId window;
        WindowSystem::Description description;
    };
    std::vector<Candidate> candidates;
    for (WindowSystem::WindowId window : m_windows.managedWindows()) {
        const std::optional<WindowSystem::Description> d = m_windows.describe(window);
        // A window without a process id never matches, since an empty optional differs from any
        // number.
        if (d && d->pid == pid && isStandardWindow(d->kind, d->transient) && !d->hidden)
            candidates.push_back({window, *d});
    }

    const WindowFrame visible = visibleFrame(m_windows.screen(), m_windows.workArea());
    const WindowFrame target = targetFrame(visible, m_windows.viewableFramesOfClass(widgetClass));
    qCDebug(lcAgent) << "reframe: process" << pid << "with" << candidates.size()
                     << "windows, target" << target;

    const auto entry = m_saved.find(pid);
    // Read once: the frames of the candidates as they are now.
    std::vector<std::optional<WindowFrame>> frames;
    // One slot for each candidate, empty when the frame could not be read, so the same index
    // serves both lists.
    frames.reserve(candidates.size());
    for (const Candidate &c : candidates)
        frames.push_back(m_windows.frame(c.window));
    const auto at = [&](size_t i, const WindowFrame &where) {
        const Candidate &c = candidates[i];
        // A maximized window does not count as being there, even if its frame happens to match.
        return frames[i] && !c.description.maximizedHorizontally &&
               !c.description.maximizedVertically &&
               isAtTarget(*frames[i], where, c.description.steps);
    };
    const auto atTarget = [&](size_t i) { return at(i, target); };

    // Starts true, so a saved list is restored even when no candidate is left, for instance with a
    // dialog active and the other windows minimized.
    bool allAtTarget = true;
    for (size_t i = 0; i < candidates.size(); ++i)
        allAtTarget = allAtTarget && atTarget(i);
    if (entry != m_saved.end() && allAtTarget) {
        // Goes through the saved list, not the candidates: a window opened since the fit stays
        // where it is.
        for (const SavedFrame &saved : entry->second) {
            if (saved.maximizedHorizontally || saved.maximizedVertically)
                m_windows.setMaximized(saved.window, saved.maximizedHorizontally,
                                       saved.maximizedVertically);
            else
                m_windows.moveResize(saved.window, saved.frame);
        }
        m_saved.erase(entry);
        m_fittedTo.erase(pid);
        return;
    }

    // A window still where the last fit put it keeps the frame saved then:
    // its frame now is that fit's target, not where the user had it.
    const auto savedEarlier = [&](WindowSystem::WindowId window) -> const SavedFrame * {
        if (entry == m_saved.end())
            return nullptr;
        for (const SavedFrame &saved : entry->second) {
            if (saved.window == window)
                return &saved;
        }
        return nullptr;
    };
    std::vector<SavedFrame> before;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const Candidate &c = candidates[i];
        const SavedFrame *earlier = savedEarlier(c.window);
        // Compares with the earlier target, as the new one may differ: if a widget moved since,
        // windows still at the old target keep their first saved frames. The lookup cannot fail,
        // because an earlier frame means the process has an entry.
        if (earlier && at(i, m_fittedTo.at(pid)))
            before.push_back(*earlier);
        else if (frames[i])
            before.push_back({c.window, *frames[i], c.description.maximizedHorizontally,
                              c.description.maximizedVertically});
    }
    // Must follow the loop above, whose pointers lead into the list replaced here.
    m_saved[pid] = std::move(before);
    m_fittedTo[pid] = target;
    for (const Candidate &c : candidates) {
        if (c.description.maximizedHorizontally || c.description.maximizedVertically)
            m_windows.setMaximized(c.window, false, false);
        m_windows.moveResize(c.window, target);
    }
}
