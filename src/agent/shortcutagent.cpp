/*
 * Keeps the two global shortcuts in step with the settings and turns their presses into actions.
 * The constructor hooks the key handler; start() then registers once and observes the
 * notifications, and every settings change or bus reconnection leads back into
 * updateRegistration(). The two grabbed flags carry state from one registration to the next. A
 * reframe can arrive by key or by notification, and both run the same callback.
 */
#include "shortcutagent.h"

#include "notificationcenter.h"

QString waylandSessionLine(bool portal, bool x11)
{
    QString line = QStringLiteral(" Wayland session: ");
    if (portal)
        line += QStringLiteral("shortcuts through the desktop's GlobalShortcuts portal");
    else if (x11)
        line += QStringLiteral("no GlobalShortcuts portal, shortcuts work only while an X11 "
                               "window has the focus");
    else
        line += QStringLiteral("no GlobalShortcuts portal and no X display, shortcuts do not work");
    // Fitting depends on the X display alone, so with a portal but no display the line reports
    // working shortcuts and no fitting.
    line += x11 ? QStringLiteral("; fitting moves X11 windows only")
                : QStringLiteral("; fitting does not work");
    line += QStringLiteral("; the lock is the session's own, without lyrics");
    return line;
}

ShortcutAgent::ShortcutAgent(GlobalKeys &keys, Actions actions, AgentLog log, QObject *parent)
    : QObject(parent)
    , m_keys(keys)
    , m_actions(std::move(actions))
    , m_log(std::move(log))
{
    m_keys.setPressedHandler([this](GlobalKeys::Shortcut shortcut) { pressed(shortcut); });
}

void ShortcutAgent::start(NotificationCenter &notifications)
{
    updateRegistration();
    notifications.observe(AppSettings::reframeNotification, this, [this] {
        if (m_actions.reframe)
            m_actions.reframe();
    });
    notifications.observe(AppSettings::changedNotification, this, [this] { updateRegistration(); });
    // Changes announced while the bus was away were not heard.
    connect(&notifications, &NotificationCenter::reconnected, this,
            [this] { updateRegistration(); });
}

void ShortcutAgent::updateRegistration()
{
    using Shortcut = GlobalKeys::Shortcut;
    // Loaded afresh on each call, so no settings are kept between registrations.
    const AppSettings settings = m_actions.loadSettings();

    if (m_reframeGrabbed) {
        m_keys.release(Shortcut::Reframe);
        m_reframeGrabbed = false;
    }
    if (settings.reframeShortcutEnabled()) {
        // Like the lock shortcut's, a failure here is retried on the next
        // settings change; only the lock shortcut's status is logged.
        const int status = m_keys.grab(Shortcut::Reframe);
        qCDebug(lcAgent) << GlobalKeys::name(Shortcut::Reframe) << "grab status" << status;
        // Set whatever the status, so that the next update also releases a shortcut whose grab
        // failed in part.
        m_reframeGrabbed = true;
    }

    if (m_lockGrabbed) {
        m_keys.release(Shortcut::Lock);
        m_lockGrabbed = false;
    }
    const QString lockName = QLatin1Char(' ') + GlobalKeys::name(Shortcut::Lock);
    if (settings.hotlatchEnabled) {
        const int status = m_keys.grab(Shortcut::Lock);
        m_lockGrabbed = true;
        m_log(lockName + QStringLiteral(" registered, status ") + QString::number(status));
    } else {
        m_log(lockName + QStringLiteral(" disabled in settings"));
    }
}

void ShortcutAgent::startScreenSaver()
{
    m_log(QStringLiteral(" shortcut pressed, starting screensaver"));
    // An empty startLock counts as a failed start and is only logged, since calling an empty
    // std::function would throw.
    if (!m_actions.startLock || !m_actions.startLock())
        qCDebug(lcAgent) << "the lock command could not be started";
}

void ShortcutAgent::pressed(GlobalKeys::Shortcut shortcut)
{
    if (shortcut == GlobalKeys::Shortcut::Reframe) {
        if (m_actions.reframe)
            m_actions.reframe();
    } else {
        startScreenSaver();
    }
}
