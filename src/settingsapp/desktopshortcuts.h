#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

// The two shortcuts in the desktop's own shortcut settings, for sessions
// where the agent's keys cannot reach every window (GNOME and sway on
// Wayland). On GNOME they are added as custom keybindings through GSettings;
// sway's config is the user's own file, so there the lines to add are shown.
class DesktopShortcuts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the desktop shortcuts")
    // "gnome", "sway" or empty: which desktop's settings can take the keys.
    Q_PROPERTY(QString desktop READ desktop CONSTANT)
    // The desktop is GNOME and its media-keys schema is installed.
    Q_PROPERTY(bool canAddToGnome READ canAddToGnome CONSTANT)
    Q_PROPERTY(QString swayLines READ swayLines CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // What the last addition did, in a sentence for the window.
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    struct Shortcut {
        const char *name;
        const char *command;
        const char *binding; // GNOME's accelerator syntax
    };
    static const QList<Shortcut> &shortcuts();

    // The outcome of adding the shortcuts to GNOME's settings.
    struct Result {
        bool ok = false;
        int added = 0;
        QString error;
    };

    // `currentDesktop` as in XDG_CURRENT_DESKTOP (colon-separated names).
    explicit DesktopShortcuts(const QString &currentDesktop, QObject *parent = nullptr);
    // From the environment.
    explicit DesktopShortcuts(QObject *parent = nullptr);

    QString desktop() const { return m_desktop; }
    bool canAddToGnome() const;
    static QString swayLines();
    bool busy() const { return m_busy; }
    QString status() const { return m_status; }

    // Adds, on a worker thread, each shortcut whose command no custom
    // keybinding runs yet; the user's own keybindings are kept as they are.
    // `finished` says when it is done.
    Q_INVOKABLE void addToGnome();

    // The work itself; blocks until the settings backend has written.
    static Result addToGnomeSettings();

signals:
    void busyChanged();
    void statusChanged();
    void finished(bool ok);

private:
    QString m_desktop;
    bool m_busy = false;
    QString m_status;
};
