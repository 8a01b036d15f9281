/*
 * Switches the programs listed in entries() on or off at login through autostart desktop files.
 * The state is not cached: each query reads the files again, and the user's file hides system-wide
 * ones of the same name. Switching on writes a full file into the user's folder. Switching off
 * writes a hiding file where a system-wide entry would still start the program, and otherwise
 * removes the user's file. A failure is logged and reported, and the remaining entries are still
 * handled.
 */
#include "loginitems.h"

#include "datafile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_DECLARE_LOGGING_CATEGORY(lcEditor)

namespace
{

constexpr qint64 maxEntrySize = 64 * 1024;

} // namespace

const QList<LoginItems::Entry> &LoginItems::entries()
{
    static const QList<Entry> list = {
        {QStringLiteral("com.brannoway.Velloran.Widgets.desktop"), QStringLiteral("cantorel"),
         QStringLiteral("Velloran Widgets"),
         QStringLiteral("Synced lyrics, recently played songs and the system widget on the "
                        "desktop")},
        {QStringLiteral("com.brannoway.Velloran.Hotlatch.desktop"), QStringLiteral("hotlatch"),
         QStringLiteral("Velloran Shortcuts"),
         QStringLiteral("The keyboard shortcuts for locking the screen and fitting the front "
                        "window")},
    };
    return list;
}

LoginItems::LoginItems(QString userFolder, QStringList systemFolders, QString programFolder,
                       QObject *parent)
    : QObject(parent)
    , m_userFolder(std::move(userFolder))
    , m_systemFolders(std::move(systemFolders))
    , m_programFolder(std::move(programFolder))
{
}

LoginItems::LoginItems(QObject *parent)
    : QObject(parent)
{
    // GenericConfigLocation: $XDG_CONFIG_HOME first, then $XDG_CONFIG_DIRS.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The standard locations include the user's own folder. Left in, it would count as a system
    // folder, and systemEntryEnabled would take the user's file for a system-wide one.
    folders.removeAll(user);
    m_userFolder = user + QStringLiteral("/autostart");
    for (const QString &folder : folders)
        m_systemFolders << folder + QStringLiteral("/autostart");
    // The real folder of this executable (links in bin/ resolved), where the
    // other programs are installed too.
    m_programFolder = QCoreApplication::applicationDirPath();
}

// A file that can be read counts as enabled unless one of two keys says otherwise, so a file with
// neither key is on. Only the exact lower-case values are recognised.
bool LoginItems::fileSaysEnabled(const QString &path)
{
    const DataFile::Contents file = DataFile::read(path, maxEntrySize);
    if (file.status != DataFile::Status::Present)
        return false;
    bool inEntry = false;
    for (const QByteArray &raw : file.bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Keys in other groups of the file do not describe the entry itself and must not
            // decide.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        // Lines without = are passed over. A comment needs no case of its own: "#Hidden=true"
        // gives the key "#Hidden", which matches nothing.
        const qsizetype equals = line.indexOf('=');
        if (!inEntry || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Hidden" && value == "true")
            return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false")
            return false;
    }
    return true;
}

// The first match wins, the user's folder before the others, so a disabled user file hides an
// enabled system-wide one. Empty when no folder has the file.
QString LoginItems::effectiveFile(const QString &fileName) const
{
    const QString user = m_userFolder + QLatin1Char('/') + fileName;
    if (QFileInfo::exists(user))
        return user;
    for (const QString &folder : m_systemFolders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

// Tells whether the entry would be on if the user's file were gone, which setEnabled needs to
// choose between hiding and removing. The first system folder that has the file decides alone,
// even if a later one says otherwise.
bool LoginItems::systemEntryEnabled(const QString &fileName) const
{
    for (const QString &folder : m_systemFolders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(path))
            return fileSaysEnabled(path);
    }
    return false;
}

bool LoginItems::entryEnabled(const Entry &entry) const
{
    const QString file = effectiveFile(entry.fileName);
    return !file.isEmpty() && fileSaysEnabled(file);
}

// One disabled or missing entry makes the whole read as off.
bool LoginItems::enabled() const
{
    for (const Entry &entry : entries()) {
        if (!entryEnabled(entry))
            return false;
    }
    return true;
}

QString LoginItems::escapeValue(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString LoginItems::execArgument(const QString &path)
{
    // Inside double quotes " ` $ and \ take a backslash; a % is doubled so
    // that it is no field code. Then the whole is escaped as a string value.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        // For /opt/a$b the quoted text is "/opt/a\$b"; escapeValue then doubles the backslash, so
        // the file holds "/opt/a\\$b". A reader undoes the string escaping first and the quoting
        // second, so the two steps here must keep their order.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return escapeValue(quoted);
}

QByteArray LoginItems::contents(const Entry &entry, bool on) const
{
    const QString program = m_programFolder + QLatin1Char('/') + entry.program;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + escapeValue(entry.name) + u'\n';
    if (on) {
        text += QStringLiteral("Comment=") + escapeValue(entry.comment) + u'\n';
        text += QStringLiteral("Exec=") + execArgument(program) + u'\n';
        // TryExec takes a plain path, not a command line, so it gets the string escaping but
        // neither quotes nor a doubled %.
        text += QStringLiteral("TryExec=") + escapeValue(program) + u'\n';
        text += QStringLiteral("Icon=com.brannoway.Velloran\nTerminal=false\nNoDisplay=true\n"
                               "X-GNOME-Autostart-enabled=true\n");
    } else {
        // Only hides the system-wide entry of the same name.
        text += QStringLiteral("Exec=") + execArgument(program) + u'\n';
        text += QStringLiteral("Hidden=true\n");
    }
    return text.toUtf8();
}

bool LoginItems::setEnabled(bool on)
{
    // Taken before any file changes, for the comparison at the end.
    const bool before = enabled();
    bool ok = true;
    for (const Entry &entry : entries()) {
        const QString path = m_userFolder + QLatin1Char('/') + entry.fileName;
        QString error;
        // Switching on writes the file even where a system-wide entry is already enabled.
        // Switching off with neither an enabled system-wide entry nor a user file changes nothing.
        if (on || systemEntryEnabled(entry.fileName)) {
            if (!DataFile::write(path, contents(entry, on), &error)) {
                qCWarning(lcEditor).noquote() << "cannot write" << path << error;
                ok = false;
            }
        } else if (QFileInfo::exists(path) && !QFile::remove(path)) {
            qCWarning(lcEditor).noquote() << "cannot remove" << path;
            ok = false;
        }
    }
    // A failure emits too, even if the result is unchanged, so that listeners can read enabled()
    // again: one entry may have been changed and the other not.
    if (enabled() != before || !ok)
        emit enabledChanged();
    return ok;
}
