#pragma once

#include <QString>

#include <functional>

// The agent's two global key combinations, grabbed for the whole desktop.
//
// Narrow on purpose: the agent's rules are tested against a recording fake,
// the X11 key grabs against Xvfb.
class GlobalKeys
{
public:
    enum class Shortcut {
        Lock,    // Alt+Super+L
        Reframe, // Super+Shift+L
    };

    // grab()'s status when there is no display to grab on.
    static constexpr int noDisplay = -1;

    virtual ~GlobalKeys() = default;

    // Takes the combination whatever the state of NumLock and CapsLock. The
    // status is 0 when it worked, else the X error code (BadAccess, 10, when
    // another client holds the combination) or `noDisplay`.
    virtual int grab(Shortcut shortcut) = 0;
    // Gives the combination back; nothing when it is not ours.
    virtual void release(Shortcut shortcut) = 0;

    // Called on the main thread once for each press of a grabbed combination
    // (held keys do not repeat it).
    void setPressedHandler(std::function<void(Shortcut)> handler)
    {
        m_pressed = std::move(handler);
    }

    // The combination as this desktop writes it.
    static QString name(Shortcut shortcut)
    {
        return shortcut == Shortcut::Lock ? QStringLiteral("Alt+Super+L")
                                          : QStringLiteral("Super+Shift+L");
    }

protected:
    void notifyPressed(Shortcut shortcut)
    {
        if (m_pressed)
            m_pressed(shortcut);
    }

private:
    std::function<void(Shortcut)> m_pressed;
};
