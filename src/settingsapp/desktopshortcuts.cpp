/*
 * Adds two fixed shortcuts to GNOME's custom keybindings and supplies the matching lines for sway.
 * The constructor settles which desktop is running; addToGnome() then runs addToGnomeSettings() on
 * a pool thread, and a watcher brings the result back to the object's own thread, where the status
 * and busy state change. The worker is static and touches no member of the object, so the two
 * share only the returned Result.
 */
#include "desktopshortcuts.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

// GLib's headers use Qt's `signals` keyword as a name.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

Q_LOGGING_CATEGORY(lcDesktopShortcuts, "velloran.settings.desktopshortcuts")

namespace
{

constexpr char kMediaKeys[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kCustomKeybinding[] =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char kListKey[] = "custom-keybindings";
// The custom keybinding schema has no fixed path: each keybinding is stored under a path of its
// own, and the list key of the media-keys schema names the paths in use.
constexpr char kBasePath[] = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// Must come before g_settings_new() for the same id, because GLib aborts the whole program when a
// schema is missing.
bool schemaInstalled(const char *id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema)
        return false;
    g_settings_schema_unref(schema);
    return true;
}

QString stringKey(GSettings *settings, const char *key)
{
    gchar *value = g_settings_get_string(settings, key);
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// A path GSettings takes for a relocatable schema: "/" first and last, no
// empty part.
bool isSettingsPath(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && path.endsWith(QLatin1Char('/')) &&
           !path.contains(QLatin1String("//"));
}

// The first path under the custom keybindings named after `stem` that is
// not in `taken`.
QString freePath(const QString &stem, const QSet<QString> &taken)
{
    QString path = QLatin1String(kBasePath) + stem + QLatin1Char('/');
    // If the plain path for "velloran-lock" is taken, the next tries end in "velloran-lock2/" and
    // then "velloran-lock3/".
    for (int n = 2; taken.contains(path); ++n)
        path = QLatin1String(kBasePath) + stem + QString::number(n) + QLatin1Char('/');
    return path;
}

} // namespace

const QList<DesktopShortcuts::Shortcut> &DesktopShortcuts::shortcuts()
{
    // The order matters: addToGnomeSettings() pairs these entries by index with its path stems, so
    // a new shortcut needs a stem at the same position. swayLines() repeats the commands and keys
    // by hand.
    static const QList<Shortcut> list{
        {"Velloran: Fit Windows", "velloran post reframeWindows", "<Super><Shift>l"},
        {"Velloran: Lock Screen", "loginctl lock-session", "<Alt><Super>l"},
    };
    return list;
}

DesktopShortcuts::DesktopShortcuts(const QString &currentDesktop, QObject *parent)
    : QObject(parent)
{
    // The first known name wins: "ubuntu:GNOME" gives "gnome". With no known name, m_desktop stays
    // empty.
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) {
            m_desktop = QStringLiteral("gnome");
            break;
        }
        if (name.compare(QLatin1String("sway"), Qt::CaseInsensitive) == 0) {
            m_desktop = QStringLiteral("sway");
            break;
        }
    }
}

DesktopShortcuts::DesktopShortcuts(QObject *parent)
    : DesktopShortcuts(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), parent)
{
}

bool DesktopShortcuts::canAddToGnome() const
{
    return m_desktop == QLatin1String("gnome") && schemaInstalled(kMediaKeys) &&
           schemaInstalled(kCustomKeybinding);
}

QString DesktopShortcuts::swayLines()
{
    return QStringLiteral("bindsym Mod4+Shift+l exec velloran post reframeWindows\n"
                          "bindsym Mod1+Mod4+l exec loginctl lock-session\n");
}

void DesktopShortcuts::addToGnome()
{
    // One addition at a time: two running together could read the same list, and the later write
    // would drop the paths added by the earlier one.
    if (m_busy)
        return;
    m_busy = true;
    emit busyChanged();
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        const Result result = watcher->result();
        watcher->deleteLater();
        // The ok flag is tested before the count, since a refused list returns with added already
        // above 0.
        if (!result.ok)
            m_status = tr("The shortcuts could not be added: %1").arg(result.error);
        else if (result.added == 0)
            m_status = tr("Both shortcuts are already in GNOME's keyboard settings.");
        else
            m_status = tr("Added to GNOME's keyboard settings (Keyboard > Custom Shortcuts).");
        // Both members are up to date before the first signal, so a slot reads the new status and
        // may start another addition.
        m_busy = false;
        emit statusChanged();
        emit busyChanged();
        emit finished(result.ok);
    });
    // The future is set after connecting, so that even a very quick run cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(&DesktopShortcuts::addToGnomeSettings));
}

DesktopShortcuts::Result DesktopShortcuts::addToGnomeSettings()
{
    Result result;
    if (!schemaInstalled(kMediaKeys) || !schemaInstalled(kCustomKeybinding)) {
        result.error = tr("GNOME's media-keys settings are not installed");
        return result;
    }

    GSettings *mediaKeys = g_settings_new(kMediaKeys);
    gchar **listed = g_settings_get_strv(mediaKeys, kListKey);
    QStringList paths;
    for (gchar **p = listed; *p; ++p)
        paths << QString::fromUtf8(*p);
    g_strfreev(listed);

    // The commands the custom keybindings run now: a shortcut is there when
    // one of them runs its command, whatever its name or keys.
    QSet<QString> commands;
    for (const QString &path : std::as_const(paths)) {
        const QByteArray utf8 = path.toUtf8();
        if (!isSettingsPath(path))
            continue; // GSettings aborts on a malformed path; skip it, keep it listed
        GSettings *entry = g_settings_new_with_path(kCustomKeybinding, utf8.constData());
        // Runs of white space are reduced to single spaces, so "loginctl  lock-session" with two
        // spaces still counts as the same command.
        commands.insert(stringKey(entry, "command").simplified());
        g_object_unref(entry);
    }

    // Holds every listed path, malformed ones too, and grows with each addition, so a new entry
    // never reuses a listed path.
    QSet<QString> taken(paths.cbegin(), paths.cend());
    static const char *const stems[] = {"velloran-reframe", "velloran-lock"};
    int index = 0;
    for (const Shortcut &shortcut : shortcuts()) {
        const char *stem = stems[index++];
        if (commands.contains(QString::fromUtf8(shortcut.command)))
            continue;
        const QString path = freePath(QString::fromLatin1(stem), taken);
        const QByteArray utf8 = path.toUtf8();
        GSettings *entry = g_settings_new_with_path(kCustomKeybinding, utf8.constData());
        // Delay mode holds the three values back until g_settings_apply(), which hands them over
        // as one change instead of three.
        g_settings_delay(entry);
        g_settings_set_string(entry, "name", shortcut.name);
        g_settings_set_string(entry, "command", shortcut.command);
        g_settings_set_string(entry, "binding", shortcut.binding);
        g_settings_apply(entry);
        g_object_unref(entry);
        taken.insert(path);
        paths << path;
        ++result.added;
    }

    // The list is written after the entries, so a path is not listed before its name, command and
    // binding are set. It is replaced as a whole, which is why the old paths, including the
    // skipped ones, go back in ahead of the new.
    if (result.added > 0) {
        QList<QByteArray> utf8Paths;
        for (const QString &path : std::as_const(paths))
            utf8Paths << path.toUtf8();
        // These pointers lead into the byte arrays of utf8Paths, which must stay alive and
        // unchanged until the call below returns. The closing null marks the end of the array for
        // GLib.
        QList<const gchar *> strv;
        for (const QByteArray &path : std::as_const(utf8Paths))
            strv << path.constData();
        strv << nullptr;
        if (!g_settings_set_strv(mediaKeys, kListKey, strv.constData())) {
            result.error = tr("GNOME's settings would not take the list of custom shortcuts");
            g_object_unref(mediaKeys);
            return result;
        }
    }
    g_object_unref(mediaKeys);
    // Off the main thread, so waiting for the backend here blocks nothing.
    g_settings_sync();
    qCDebug(lcDesktopShortcuts) << "added" << result.added << "shortcuts to GNOME's settings";
    result.ok = true;
    return result;
}
