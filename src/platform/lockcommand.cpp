#include "lockcommand.h"

#include <QProcess>
#include <QStringList>

bool startLockCommand()
{
    // The desktop's own screen saver, until our lock-scene host exists.
    return QProcess::startDetached(QStringLiteral("xdg-screensaver"), {QStringLiteral("activate")});
}
