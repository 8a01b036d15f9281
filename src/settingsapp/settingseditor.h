#pragma once

#include "appsettings.h"
#include "settingsstore.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <memory>
#include <utility>
#include <vector>

class NotificationCenter;

// What the settings window edits: the shared settings record, and the three
// layout commands.
//
// The window shows `store` (never written to disk by itself). A change is
// kept as pending, shown at once, and saved by AppSettings::update on a
// worker thread: under the settings lock the stored record is loaded, every
// pending change applied, written atomically and announced, so changes made
// meanwhile by the tray or the command line are kept. Switches save at once;
// sliders call preview() while they move and save after a short pause or
// when let go (commit()), so a drag writes one file, not one per step.
//
// The store follows the settings-changed announcement: a change made by
// another program shows at once; pending and unsaved changes stay on top of
// it. A stored record that cannot be read shows the defaults and is left as
// it is until the user changes something.
class SettingsEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the one editor")
    Q_PROPERTY(SettingsStore *store READ store CONSTANT)
    // The stored record exists but cannot be read: the defaults are shown.
    Q_PROPERTY(bool storedUnreadable READ storedUnreadable NOTIFY storedUnreadableChanged)
    // The last failure, in words for the user; empty after a success.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    // Changes not saved yet (pending or being written).
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // The lock scenes in their order: {name, title, detail} each.
    Q_PROPERTY(QVariantList lockScenes READ lockScenes CONSTANT)

public:
    // How long a slider must rest before its value is saved.
    static constexpr int settleMs = 400;

    // On the preferences folder `preferencesPath`, announcing through
    // `notifications` (which must outlive the editor).
    SettingsEditor(QString preferencesPath, NotificationCenter &notifications,
                   QObject *parent = nullptr);
    // The user's preferences and the session bus.
    explicit SettingsEditor(QObject *parent = nullptr);
    // Saves what is pending and waits for the writes to finish.
    ~SettingsEditor() override;

    SettingsStore *store() const { return m_store.get(); }
    const AppSettings &settings() const;
    bool storedUnreadable() const { return m_storedUnreadable; }
    QString error() const { return m_error; }
    bool saving() const { return !m_pending.isEmpty() || !m_inFlight.empty(); }

    static QVariantList lockScenes();

    // Setting names are the record's properties ("spotifyOnly", "lockScene")
    // and those of its looks ("widgets.lyricsSize", "lockScreen.coverGlow").
    // False (and nothing changes) for an unknown name or a value of the wrong
    // kind (a number that is not finite, an unknown lock scene).
    static bool apply(AppSettings &settings, const QString &name, const QVariant &value);

    // Shows the value and saves it now.
    Q_INVOKABLE bool change(const QString &name, const QVariant &value);
    // Shows the value and saves it once no other change came for settleMs.
    Q_INVOKABLE bool preview(const QString &name, const QVariant &value);
    // Saves what is pending now.
    Q_INVOKABLE void commit();
    // Blocks until every save asked for so far has finished (tests, exit).
    void waitForSaves();

    // The layout commands of the widget program; false without a bus.
    Q_INVOKABLE bool saveLayout();
    Q_INVOKABLE bool restoreSavedLayout();
    Q_INVOKABLE bool restoreOriginalLayout();

    // Reads the stored record again (also run on every announcement).
    void reload();

signals:
    void storedUnreadableChanged();
    void errorChanged();
    void savingChanged();
    // A save finished: with the record written and announced, or not.
    void saveFinished(bool success);

private:
    using Changes = QMap<QString, QVariant>;

    bool post(const QString &notification);
    void setError(const QString &error);
    void showStoredWith(AppSettings stored);
    void saved(quint64 generation, AppSettings::SaveResult result);

    QString m_preferencesPath;
    NotificationCenter &m_notifications;
    std::unique_ptr<NotificationCenter> m_inertCenter;
    std::unique_ptr<SettingsStore> m_store;
    Changes m_pending; // shown, not yet handed to the writer
    // Handed to the writer, not yet finished, in the order asked.
    std::vector<std::pair<quint64, Changes>> m_inFlight;
    quint64 m_generation = 0;
    bool m_storedUnreadable = false;
    QString m_error;
    QTimer m_settle;
    QThreadPool m_writer; // one thread: saves run in the order asked
};
