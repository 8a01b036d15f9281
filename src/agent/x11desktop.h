#pragma once

#include "globalkeys.h"
#include "windowsystem.h"

#include <QObject>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

// The X11 desktop through xcb: the agent's global key grabs on the root
// window, and the EWMH reads and moves of the reframer.
//
// Connects to $DISPLAY (or `display`) at construction; without a display it
// stays unavailable: grabs report `noDisplay`, reads give nothing and moves
// do nothing. Events are read on the main thread when the connection's socket
// is readable, and before the event loop sleeps (replies may have queued
// events). Emits `connectionLost` once when the X server goes away.
class X11Desktop final : public QObject, public GlobalKeys, public WindowSystem
{
    Q_OBJECT

public:
    explicit X11Desktop(const char *display = nullptr, QObject *parent = nullptr);
    ~X11Desktop() override;

    int grab(Shortcut shortcut) override;
    void release(Shortcut shortcut) override;

    bool isAvailable() const override;
    std::optional<WindowId> activeWindow() override;
    std::vector<WindowId> managedWindows() override;
    std::optional<Description> describe(WindowId window) override;
    std::optional<WindowFrame> frame(WindowId window) override;
    WindowFrame screen() override;
    std::optional<WindowFrame> workArea() override;
    std::vector<WindowFrame> viewableFramesOfClass(const QByteArray &windowClass) override;
    void moveResize(WindowId window, const WindowFrame &frame) override;
    void setMaximized(WindowId window, bool horizontally, bool vertically) override;

Q_SIGNALS:
    void connectionLost();

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
    };
    // The xcb-ewmh connection and the key symbol table.
    struct Helpers;

    void readModifiers();
    int grabKeys(Shortcut shortcut);
    void ungrabKeys(Shortcut shortcut);
    quint16 modifiersOf(Shortcut shortcut) const;
    void processEvents();
    void handleKeyPress(quint8 keycode, quint16 state);
    bool hasEwmhWindowManager();
    void sendMoveResize(WindowId window, const WindowFrame &frame);
    std::optional<WindowFrame> workAreaFromStruts();

    xcb_connection_t *m_connection = nullptr;
    int m_screenNumber = 0;
    quint32 m_root = 0;
    WindowFrame m_screen;
    std::unique_ptr<Helpers> m_helpers;
    QSocketNotifier *m_notifier = nullptr;
    bool m_lost = false;
    // Moves of windows that were maximized when asked, sent again once the
    // window manager has unmaximized them.
    std::map<WindowId, WindowFrame> m_pendingMoves;

    quint16 m_altMask = 0;
    quint16 m_superMask = 0;
    quint16 m_numLockMask = 0;
    std::array<std::vector<Grab>, 2> m_grabs;
    // A held key repeats as release + press with the same time stamp.
    quint8 m_lastReleaseKeycode = 0;
    quint32 m_lastReleaseTime = 0;
};
