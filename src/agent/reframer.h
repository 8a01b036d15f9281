#pragma once

#include "agentlog.h"
#include "windowframe.h"
#include "windowsystem.h"

#include <map>
#include <vector>

// Fits the frontmost application's windows into the free space between the
// desktop widgets; the next use, with the windows still exactly there, puts
// them back where they were.
//
// The frontmost application is the process of the active window. Its
// candidate windows are its managed, standard, not minimized windows; dialogs,
// panels and minimized windows are never touched. The widgets are the
// viewable windows of class "Cantorel". The frames saved by a fit live in
// memory, one list per process, until the restore that uses them.
//
// A maximized window is unmaximized before it is moved (the window manager
// would ignore the move) and maximized again by the restore. A window counts
// as fitted when it is at the target within its own size steps, so a
// terminal that keeps to whole text cells restores on the next press. A fit
// that finds some windows still where the last fit put them keeps the frames
// saved for those, so a fit done twice never loses the frames from before
// the first.
class Reframer
{
public:
    struct SavedFrame {
        WindowSystem::WindowId window = 0;
        WindowFrame frame;
        bool maximizedHorizontally = false;
        bool maximizedVertically = false;

        friend bool operator==(const SavedFrame &, const SavedFrame &) = default;
    };

    static inline const QByteArray widgetClass = QByteArrayLiteral("Cantorel");

    Reframer(WindowSystem &windows, AgentLog log);

    void toggle();

    const std::map<qint64, std::vector<SavedFrame>> &saved() const { return m_saved; }

private:
    WindowSystem &m_windows;
    AgentLog m_log;
    std::map<qint64, std::vector<SavedFrame>> m_saved;
    // The target of each saved list's fit.
    std::map<qint64, WindowFrame> m_fittedTo;
};
