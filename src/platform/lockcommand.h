#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starts the screen lock that shows the lyrics scenes, without waiting for
// it. Used by the tray's "Lock with Lyrics" and by hotlatch's lock shortcut,
// so both always start the same thing. Returns false when the command could
// not be started; callers drop that silently.
//
// On a Wayland session, where xsecurelock cannot run, it asks the session's
// own locker instead: org.freedesktop.ScreenSaver.Lock on the session bus,
// and when nothing answers that, `loginctl lock-session`; when that fails
// too, the scenes are shown on their own as a saver without a lock (or the
// desktop's screen saver without the host). Needs a running event loop.
bool startLockCommand();

// Whether this is a Wayland session: XDG_SESSION_TYPE says so, or, when it
// is not set, WAYLAND_DISPLAY is.
bool isWaylandSession();

// The arguments of `loginctl` that lock the session `sessionId`
// ($XDG_SESSION_ID); a value that is not a plain session id is left out, so
// logind takes the caller's session.
QStringList lockSessionArguments(const QString &sessionId);

// What startLockCommand() runs: a program with its arguments (never a shell)
// and variables added to the inherited environment.
struct LockCommand {
    QString program;
    QStringList arguments;
    QStringList environment; // "NAME=value"
    // Set when the scenes are shown without a real lock: xsecurelock is missing.
    bool lockerMissing = false;

    bool operator==(const LockCommand &) const = default;
};

// The name of our lock-scene host, installed beside the other programs.
inline constexpr char lockSceneHostName[] = "cantorel-lockscene";

// The choice, from the real path of the running executable (symbolic links
// resolved), the path of xsecurelock (empty when it is not installed) and a
// test for "is an executable file":
//   host beside the executable, xsecurelock installed: xsecurelock with the
//     host as its saver (XSECURELOCK_SAVER), a real lock showing the scenes;
//   host, no xsecurelock: the host on its own, a full-screen saver;
//   no host: the desktop's own screen saver (xdg-screensaver activate).
LockCommand chooseLockCommand(const QString &realExecutablePath, const QString &xsecurelockPath,
                              const std::function<bool(const QString &)> &isExecutable);
