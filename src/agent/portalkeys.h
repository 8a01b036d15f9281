#pragma once

#include "globalkeys.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <array>
#include <functional>

// The agent's two shortcuts through the desktop's
// org.freedesktop.portal.GlobalShortcuts portal: the way a Wayland session
// lets a program have keys while other programs' windows have the focus.
//
// `open()` asks the portal for a session and binds both shortcuts once, with
// Alt+Super+L and Super+Shift+L as the preferred triggers; the desktop may
// ask the user, and the user may give them other keys in its shortcut
// settings. After that `grab` and `release` only switch a shortcut on and off
// here: a switched-off shortcut stays bound to the session but does nothing.
// `grab` reports 0 for a shortcut the portal bound, `notBound` for one it did
// not (declined, or the portal has not answered yet).
//
// Only signals from the portal's own bus name reach the agent, and only for
// its own session.
class PortalKeys final : public QObject, public GlobalKeys
{
    Q_OBJECT

public:
    static constexpr int notBound = -2;
    // How long `open` waits for the portal's answers once it has found it.
    static constexpr int answerWait = 20000;

    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface =
        QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    // The shortcut ids given to the portal.
    static QString id(Shortcut shortcut);

    explicit PortalKeys(QDBusConnection bus, QObject *parent = nullptr);

    // Calls `done` once on the main thread: true when the portal runs and
    // has answered the binding (whatever it bound), false when the session
    // bus has no GlobalShortcuts portal or it refused a session.
    void open(std::function<void(bool)> done);

    int grab(Shortcut shortcut) override;
    void release(Shortcut shortcut) override;

    bool isBound(Shortcut shortcut) const { return m_bound[size_t(shortcut)]; }

private Q_SLOTS:
    void activated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong timestamp,
                   const QVariantMap &options);

private:
    // Calls `method` with a fresh handle_token in its options (the last
    // argument) and hands the Response's code and results to `answer`.
    void request(const QString &method, QList<QVariant> arguments,
                 std::function<void(uint, const QVariantMap &)> answer);
    void createSession();
    void bind();
    void readBound(const QVariant &shortcuts);
    void finish(bool ok);

    QDBusConnection m_bus;
    std::function<void(bool)> m_done;
    QString m_portalOwner; // the unique name that answered
    QDBusObjectPath m_session;
    std::array<bool, 2> m_bound{};
    std::array<bool, 2> m_held{};
    uint m_tokens = 0;
};
