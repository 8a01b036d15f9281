/*
 * Loads the settings once at construction, then keeps memory and storage in step in the one
 * direction the persists flag selects. Both ways of changing the value compare first, assign next
 * and emit last, so a slot that reads settings() sees the new value.
 */
#include "settingsstore.h"

#include "notificationcenter.h"
#include "preferencesfolder.h"
#include "settingslog.h"

SettingsStore::SettingsStore(QObject *parent)
    : SettingsStore(false, parent)
{
}

SettingsStore::SettingsStore(bool persists, QObject *parent)
    : SettingsStore(persists,
                    std::make_shared<PreferencesFolder>(PreferencesFolder::standardPath()),
                    NotificationCenter::distributed(), parent)
{
}

// The settings are loaded through m_preferences, so that member must stay declared before
// m_settings.
SettingsStore::SettingsStore(bool persists, std::shared_ptr<Preferences> preferences,
                             NotificationCenter &notifications, QObject *parent)
    : QObject(parent)
    , m_persists(persists)
    , m_preferences(std::move(preferences))
    , m_notifications(notifications)
    , m_settings(AppSettings::load(*m_preferences))
{
    if (!m_persists) {
        m_notifications.observe(AppSettings::changedNotification, this, [this] { reload(); });
        // Changes announced while the bus was away were not heard.
        connect(&m_notifications, &NotificationCenter::reconnected, this, [this] { reload(); });
    }
}

void SettingsStore::setSettings(const AppSettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    if (m_persists &&
        m_settings.save(*m_preferences, m_notifications) != AppSettings::SaveResult::Saved)
        qCDebug(lcSettings) << "a settings change was not saved";
    emit settingsChanged();
}

void SettingsStore::reload()
{
    AppSettings loaded = AppSettings::load(*m_preferences);
    // A notification or a reconnection does not mean that the value differs; without this test,
    // each would make listeners refresh for nothing.
    if (loaded == m_settings)
        return;
    qCDebug(lcSettings) << "settings changed elsewhere";
    m_settings = std::move(loaded);
    emit settingsChanged();
}
