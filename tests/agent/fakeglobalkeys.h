#pragma once

#include "globalkeys.h"

#include <QList>
#include <QString>

// Global keys that record grabs and releases; `press` stands for the user.
class FakeGlobalKeys final : public GlobalKeys
{
public:
    QStringList calls;  // "grab Lock", "release Reframe", ...
    int lockStatus = 0; // what grabbing the lock shortcut reports
    int reframeStatus = 0;
    bool lockHeld = false;
    bool reframeHeld = false;

    int grab(Shortcut shortcut) override
    {
        calls << QStringLiteral("grab ") + label(shortcut);
        const int status = shortcut == Shortcut::Lock ? lockStatus : reframeStatus;
        held(shortcut) = status == 0;
        return status;
    }
    void release(Shortcut shortcut) override
    {
        calls << QStringLiteral("release ") + label(shortcut);
        held(shortcut) = false;
    }

    // Like the X server: only a held combination reaches the agent.
    void press(Shortcut shortcut)
    {
        if (held(shortcut))
            notifyPressed(shortcut);
    }

private:
    static QString label(Shortcut shortcut)
    {
        return shortcut == Shortcut::Lock ? QStringLiteral("Lock") : QStringLiteral("Reframe");
    }
    bool &held(Shortcut shortcut) { return shortcut == Shortcut::Lock ? lockHeld : reframeHeld; }
};
