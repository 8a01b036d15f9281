/*
 * Keeps an edited value on screen while it travels to the stored record. A change goes from
 * m_pending through commit() to m_inFlight and the worker, and saved() takes it out again.
 * reload() reads the record and lays both sets over it before the window's store gets the result.
 * The worker gets its own copy of the changes and reports back by a queued call. The layout
 * commands bypass all this and are only posted as notifications.
 */
#include "settingseditor.h"

#include "namedsetting.h"
#include "notificationcenter.h"
#include "preferencesfolder.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QPointer>

// Shared with the other sources that declare it; at this threshold the debug lines stay silent
// unless logging rules turn them on.
Q_LOGGING_CATEGORY(lcEditor, "velloran.settingsapp", QtWarningMsg)

namespace
{

// Holds nothing: the store shown by the window is fed by the editor alone.
class NoPreferences final : public Preferences
{
public:
    Value read(const QString &) const override { return {}; }
    bool write(const QString &, const QByteArray &) override { return false; }
    std::unique_ptr<Lock> lock(const QString &) override { return nullptr; }
};

} // namespace

SettingsEditor::SettingsEditor(QString preferencesPath, NotificationCenter &notifications,
                               QObject *parent)
    : QObject(parent)
    , m_preferencesPath(std::move(preferencesPath))
    , m_notifications(notifications)
    // The shown store listens to a center without a bus: only reload()
    // changes what it holds.
    , m_inertCenter(std::make_unique<NotificationCenter>(
          QDBusConnection(QStringLiteral("velloran-settings-no-bus"))))
    , m_store(
          std::make_unique<SettingsStore>(false, std::make_shared<NoPreferences>(), *m_inertCenter))
{
    // With two threads, an older batch could take the settings lock last and overwrite a newer
    // value.
    m_writer.setMaxThreadCount(1);
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &SettingsEditor::commit);
    m_notifications.observe(AppSettings::changedNotification, this, [this] { reload(); });
    reload();
}

SettingsEditor::SettingsEditor(QObject *parent)
    : SettingsEditor(PreferencesFolder::standardPath(), NotificationCenter::distributed(), parent)
{
}

SettingsEditor::~SettingsEditor()
{
    // Committed before the wait, or a slider value still settling would be lost.
    commit();
    m_writer.waitForDone();
    // The program may end right after: see the announcements out first.
    if (m_generation > 0)
        m_notifications.flush();
}

const AppSettings &SettingsEditor::settings() const
{
    return m_store->settings();
}

QVariantList SettingsEditor::lockScenes()
{
    QVariantList list;
    for (LockScene scene : allLockScenes) {
        list << QVariantMap{{QStringLiteral("name"), rawValue(scene)},
                            {QStringLiteral("title"), title(scene)},
                            {QStringLiteral("detail"), detail(scene)}};
    }
    return list;
}

// Runs on the editor's thread for what is shown and on the worker for the freshly loaded record,
// so it works on its arguments alone.
bool SettingsEditor::apply(AppSettings &settings, const QString &name, const QVariant &value)
{
    const NamedSetting *setting = NamedSetting::find(name);
    if (!setting)
        return false;
    const auto v = setting->checked(value);
    if (!v)
        return false;
    setting->set(settings, *v);
    return true;
}

bool SettingsEditor::preview(const QString &name, const QVariant &value)
{
    // Tried on a copy first: a refused name or value reaches neither the store nor m_pending.
    AppSettings shown = settings();
    if (!apply(shown, name, value)) {
        qCWarning(lcEditor) << "not a setting:" << name << value;
        return false;
    }
    // Read before the insert, which itself makes saving() true; the signal is for the change from
    // idle only.
    const bool wasSaving = saving();
    m_pending.insert(name, value);
    m_store->setSettings(shown);
    if (!wasSaving)
        emit savingChanged();
    // Each call starts the wait again: with values at 0, 100 and 300 ms, the save comes at about
    // 700 ms.
    m_settle.start();
    return true;
}

bool SettingsEditor::change(const QString &name, const QVariant &value)
{
    if (!preview(name, value))
        return false;
    commit();
    return true;
}

void SettingsEditor::commit()
{
    m_settle.stop();
    if (m_pending.isEmpty())
        return;
    const quint64 generation = ++m_generation;
    // Moved to m_inFlight in the same step, so saving() stays true and a reload() meanwhile still
    // shows these changes.
    const Changes changes = std::exchange(m_pending, {});
    m_inFlight.emplace_back(generation, changes);
    qCDebug(lcEditor) << "saving" << changes;

    QPointer<SettingsEditor> self(this);
    const QString path = m_preferencesPath;
    NotificationCenter *notifications = &m_notifications;
    m_writer.start([self, path, notifications, changes, generation] {
        // Load, change, write and announce under the settings lock, so that
        // another program's change made meanwhile is kept. Off the main
        // thread: the lock may be held by another program for a while.
        PreferencesFolder preferences(path);
        const AppSettings::SaveResult result =
            AppSettings::update(preferences, *notifications, [&changes](AppSettings &s) {
                for (auto it = changes.begin(); it != changes.end(); ++it)
                    apply(s, it.key(), it.value());
            });
        // saved() changes m_inFlight and emits signals, so it has to run on the editor's thread,
        // not here.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, result] {
                if (self)
                    self->saved(generation, result);
            },
            Qt::QueuedConnection);
    });
}

void SettingsEditor::waitForSaves()
{
    commit();
    m_writer.waitForDone();
    // The worker has finished, but its results are still queued calls; delivering them here runs
    // saved() before this returns.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void SettingsEditor::saved(quint64 generation, AppSettings::SaveResult result)
{
    // Only this batch leaves. If 1 is done while 2 still waits, the reload() below keeps showing
    // the values of 2.
    std::erase_if(m_inFlight,
                  [generation](const auto &batch) { return batch.first == generation; });
    switch (result) {
    case AppSettings::SaveResult::Saved:
        setError({});
        break;
    case AppSettings::SaveResult::NotAnnounced:
        // Written: the widgets see it when they next read the settings.
        setError(tr("Saved, but the running widgets could not be told: there is no session bus."));
        break;
    case AppSettings::SaveResult::NotLocked:
        setError(tr("Not saved: another program kept the settings locked. Try again."));
        break;
    case AppSettings::SaveResult::NotWritten:
        setError(tr("Not saved: the settings file could not be written."));
        break;
    case AppSettings::SaveResult::NotEncoded:
        setError(tr("Not saved: a value cannot be stored."));
        break;
    }
    // What is stored now, with what is still to be saved on top. A change
    // that was not saved disappears from the window.
    reload();
    if (!saving())
        emit savingChanged();
    emit saveFinished(result == AppSettings::SaveResult::Saved);
}

void SettingsEditor::reload()
{
    PreferencesFolder preferences(m_preferencesPath);
    // Same reading as AppSettings::load(), telling a damaged record from a
    // missing one.
    Preferences::Value value = preferences.read(AppSettings::key);
    // Only an absent record falls back to the legacy key; one that is there but damaged is
    // reported, not hidden behind older values.
    if (value.status == Preferences::Status::Absent)
        value = preferences.read(AppSettings::legacyKey);
    std::optional<AppSettings> stored;
    if (value.status == Preferences::Status::Present)
        stored = AppSettings::fromStoredForm(value.bytes);
    // Bytes that were read but could not be decoded count as unreadable too; a record absent under
    // both keys does not, and simply shows the defaults.
    const bool unreadable = value.status == Preferences::Status::Unreadable ||
                            (value.status == Preferences::Status::Present && !stored);
    if (unreadable != m_storedUnreadable) {
        m_storedUnreadable = unreadable;
        emit storedUnreadableChanged();
    }
    showStoredWith(stored.value_or(AppSettings()));
}

void SettingsEditor::showStoredWith(AppSettings stored)
{
    // Oldest first, so the newest value wins: stored 10, in flight 12 and pending 14 shows 14.
    for (const auto &[generation, changes] : m_inFlight) {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            apply(stored, it.key(), it.value());
    }
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        apply(stored, it.key(), it.value());
    m_store->setSettings(stored);
}

bool SettingsEditor::saveLayout()
{
    return post(AppSettings::saveLayoutNotification);
}

bool SettingsEditor::restoreSavedLayout()
{
    return post(AppSettings::resetPositionsNotification);
}

bool SettingsEditor::restoreOriginalLayout()
{
    return post(AppSettings::originalLayoutNotification);
}

bool SettingsEditor::post(const QString &notification)
{
    if (!m_notifications.post(notification)) {
        setError(tr("The widgets could not be told: there is no session bus."));
        return false;
    }
    // A command that got through also clears the message of an earlier failed save.
    setError({});
    return true;
}

void SettingsEditor::setError(const QString &error)
{
    // The same failure twice in a row is logged and signalled once.
    if (error == m_error)
        return;
    if (!error.isEmpty())
        qCWarning(lcEditor).noquote() << error;
    m_error = error;
    emit errorChanged();
}
