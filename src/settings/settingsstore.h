#pragma once

#include "appsettings.h"

#include <QObject>

#include <memory>

class NotificationCenter;
class Preferences;

// Observable holder of the live settings.
//
// A following store (persists false, what the programs use) never writes: it
// reloads on every settings-changed notification, its own program's
// included, and publishes only a value that differs. A persisting store saves
// and announces every real change of `settings` and listens to nothing.
class SettingsStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool persists READ persists CONSTANT)

public:
    // A following store on the user's preferences and the session bus.
    explicit SettingsStore(QObject *parent = nullptr);
    explicit SettingsStore(bool persists, QObject *parent = nullptr);
    // `notifications` must outlive the store.
    SettingsStore(bool persists, std::shared_ptr<Preferences> preferences,
                  NotificationCenter &notifications, QObject *parent = nullptr);

    bool persists() const { return m_persists; }
    const AppSettings &settings() const { return m_settings; }
    // Publishes only a real change; a persisting store then saves it.
    void setSettings(const AppSettings &settings);

Q_SIGNALS:
    void settingsChanged();

private:
    void reload();

    const bool m_persists;
    std::shared_ptr<Preferences> m_preferences;
    NotificationCenter &m_notifications;
    AppSettings m_settings;
};
