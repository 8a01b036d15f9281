#pragma once

#include <QObject>

#include <memory>

#include "desktopshortcuts.h"

class LoginItems;
class Preview;
class QQmlApplicationEngine;
class QQuickWindow;
class SettingsEditor;

// The settings window and what it works on. main() makes one for the user's
// folders and the session bus; tests make one with their own parts.
class SettingsApplication : public QObject
{
    Q_OBJECT
public:
    struct Parts {
        std::unique_ptr<SettingsEditor> editor;
        std::unique_ptr<LoginItems> loginItems;
        std::unique_ptr<Preview> preview;
        // From the environment when not given.
        std::unique_ptr<DesktopShortcuts> desktopShortcuts;
    };

    // The user's settings, autostart folder and players.
    SettingsApplication();
    explicit SettingsApplication(Parts parts);
    ~SettingsApplication() override;

    // Builds the window (not shown yet); false when it cannot be built.
    bool load();
    QQuickWindow *window() const { return m_window; }

    SettingsEditor &editor() const { return *m_parts.editor; }
    LoginItems &loginItems() const { return *m_parts.loginItems; }
    Preview &preview() const { return *m_parts.preview; }
    DesktopShortcuts &desktopShortcuts() const { return *m_parts.desktopShortcuts; }

signals:
    // The window's first frame is on screen.
    void firstFrame();

private:
    Parts m_parts;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
