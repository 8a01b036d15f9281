#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

// "Start at login": the user's own XDG autostart entries for the widgets
// (cantorel) and the shortcut agent (hotlatch).
//
// The entries carry the names of the ones the package installs system-wide
// (in $XDG_CONFIG_DIRS/autostart), so that the user's entry of the same name
// wins over the system's. Switched on, each is written pointing at the
// program beside this one; switched off, it is removed, or, where a
// system-wide entry of that name would still start the program, replaced by
// one that says Hidden=true. Every entry is written atomically.
class LoginItems : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application owns the login items")
    // Both programs start at login.
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(QString userFolder READ userFolder CONSTANT)

public:
    struct Entry {
        QString fileName; // e.g. com.brannoway.Velloran.Widgets.desktop
        QString program;  // the executable's file name
        QString name;
        QString comment;
    };
    static const QList<Entry> &entries();

    // `userFolder` is the user's autostart folder; `systemFolders` the
    // system's, in order of precedence; the programs are looked for in
    // `programFolder`.
    LoginItems(QString userFolder, QStringList systemFolders, QString programFolder,
               QObject *parent = nullptr);
    // The user's and the system's folders of the XDG rules, and the folder
    // of this program's real executable.
    explicit LoginItems(QObject *parent = nullptr);

    QString userFolder() const { return m_userFolder; }
    bool enabled() const;
    // Whether the entry would start its program at login.
    bool entryEnabled(const Entry &entry) const;

    // False when an entry could not be written or removed; what is in effect
    // is then read back into `enabled`.
    Q_INVOKABLE bool setEnabled(bool on);

    // The contents of the user's entry for `entry`, starting it or hiding it.
    QByteArray contents(const Entry &entry, bool on) const;

    // `path` as one argument of a desktop entry's Exec key: quoted and escaped
    // as its rules ask, so that any file name reaches the program unchanged.
    static QString execArgument(const QString &path);
    // `text` as a value of the entry format (escapes \\, \n, \t, \r).
    static QString escapeValue(const QString &text);

signals:
    void enabledChanged();

private:
    // The entry that decides for `fileName`: the user's if any, else the
    // first system folder's.
    QString effectiveFile(const QString &fileName) const;
    bool systemEntryEnabled(const QString &fileName) const;
    static bool fileSaysEnabled(const QString &path);

    QString m_userFolder;
    QStringList m_systemFolders;
    QString m_programFolder;
};
