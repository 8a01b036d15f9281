#pragma once

#include "agentlog.h"
#include "appsettings.h"
#include "globalkeys.h"

#include <QObject>

#include <functional>

class NotificationCenter;

// The one line the agent writes at start on a Wayland session: what works
// there. `portal`: the desktop's GlobalShortcuts portal holds the shortcuts;
// `x11`: an X display (Xwayland) is there for the fitter.
QString waylandSessionLine(bool portal, bool x11);

// The shortcut agent: holds the lock shortcut (Alt+Super+L) and the reframe
// shortcut (Super+Shift+L) as the settings ask, and runs their actions.
//
// Every settings announcement releases both and grabs again those that are
// switched on, so a shortcut switched off is free for other programs at once.
// Each registration logs one line about the lock shortcut only.
class ShortcutAgent : public QObject
{
    Q_OBJECT

public:
    struct Actions {
        std::function<AppSettings()> loadSettings = [] { return AppSettings::load(); };
        // Starts the lock command without waiting; false when it could not.
        std::function<bool()> startLock;
        std::function<void()> reframe;
    };

    ShortcutAgent(GlobalKeys &keys, Actions actions, AgentLog log, QObject *parent = nullptr);

    // Grabs what the settings ask for, then follows the reframe and the
    // settings-changed notifications for the life of the agent.
    void start(NotificationCenter &notifications);

    void updateRegistration();
    void startScreenSaver();

private:
    void pressed(GlobalKeys::Shortcut shortcut);

    GlobalKeys &m_keys;
    Actions m_actions;
    AgentLog m_log;
    bool m_reframeGrabbed = false;
    bool m_lockGrabbed = false;
};
