/*
 * Tests how shortcuts are added to GNOME's custom keybindings, using GSettings kept in memory so
 * that the user's real ones are left alone. A case starts from an emptied list, writes some
 * keybindings with seed(), lets DesktopShortcuts add its own, and reads the list back with all().
 * The results are compared as lines of text. The helpers use GSettings directly, so they check the
 * class without relying on it.
 */
#include "desktopshortcuts.h"

#include <QSignalSpy>
#include <QTest>

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace
{

// This schema holds the list of paths, while kEntry describes a single keybinding and has no place
// of its own: it is opened at one path at a time.
constexpr char kMediaKeys[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kEntry[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const QString kBase =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// A sound path ends in a slash, as in "custom0/".
struct Binding {
    QString path; // under kBase
    QString name;
    QString command;
    QString binding;
    bool operator==(const Binding &) const = default;
};

} // namespace

// Lets the type travel through test data columns. The macro has to stand at global scope, which is
// why the unnamed namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(Binding)

namespace
{

// One line a keybinding, for readable failures.
QStringList lines(const QList<Binding> &bindings)
{
    QStringList list;
    for (const Binding &b : bindings)
        list << QStringList{b.path, b.name, b.command, b.binding}.join(QLatin1String(" | "));
    return list;
}

// Returns the paths in list order with kBase cut off by length, so a full path ending in
// custom-keybindings/custom0/ becomes "custom0/". The array ends with a null pointer and belongs
// to the caller.
QStringList listed()
{
    GSettings *settings = g_settings_new(kMediaKeys);
    gchar **paths = g_settings_get_strv(settings, "custom-keybindings");
    QStringList list;
    for (gchar **p = paths; *p; ++p)
        list << QString::fromUtf8(*p).mid(kBase.size());
    g_strfreev(paths);
    g_object_unref(settings);
    return list;
}

// A path GSettings would refuse is only listed.
bool malformed(const QString &path)
{
    return !path.endsWith(QLatin1Char('/'));
}

// A malformed path gives a Binding with empty texts, the same as the one seeded for it, so the two
// compare equal.
Binding read(const QString &path)
{
    if (malformed(path))
        return Binding{path, {}, {}, {}};
    GSettings *entry = g_settings_new_with_path(kEntry, (kBase + path).toUtf8().constData());
    const auto text = [entry](const char *key) {
        // The string belongs to the caller, so it is copied into a QString before being freed.
        gchar *value = g_settings_get_string(entry, key);
        const QString result = QString::fromUtf8(value);
        g_free(value);
        return result;
    };
    Binding binding{path, text("name"), text("command"), text("binding")};
    g_object_unref(entry);
    return binding;
}

QList<Binding> all()
{
    QList<Binding> bindings;
    for (const QString &path : listed())
        bindings << read(path);
    return bindings;
}

// Writes `bindings` as the user's custom keybindings, in that order.
void seed(const QList<Binding> &bindings)
{
    QList<QByteArray> paths;
    for (const Binding &b : bindings) {
        // A malformed path still goes on the list; only its entry is left unwritten.
        paths << (kBase + b.path).toUtf8();
        if (malformed(b.path))
            continue;
        GSettings *entry = g_settings_new_with_path(kEntry, paths.last().constData());
        g_settings_set_string(entry, "name", b.name.toUtf8().constData());
        g_settings_set_string(entry, "command", b.command.toUtf8().constData());
        g_settings_set_string(entry, "binding", b.binding.toUtf8().constData());
        g_object_unref(entry);
    }
    // Holds borrowed pointers into `paths`, which has to stay alive until the list has been set.
    // GLib finds the end by the null pointer added last.
    QList<const gchar *> strv;
    for (const QByteArray &p : std::as_const(paths))
        strv << p.constData();
    strv << nullptr;
    GSettings *settings = g_settings_new(kMediaKeys);
    g_settings_set_strv(settings, "custom-keybindings", strv.constData());
    g_object_unref(settings);
}

// Forgets every custom keybinding, listed or not.
void resetAll()
{
    QStringList paths = listed();
    // An entry keeps its values after its path leaves the list, so the paths the shortcuts can
    // take are cleared by name too: "velloran-reframe/", "velloran-reframe2/",
    // "velloran-reframe3/" and the same for the lock.
    for (const char *stem : {"velloran-reframe", "velloran-lock"})
        for (const QString n : {QString(), QStringLiteral("2"), QStringLiteral("3")})
            paths << QString::fromLatin1(stem) + n + QLatin1Char('/');
    for (const QString &path : std::as_const(paths)) {
        GSettings *entry = g_settings_new_with_path(kEntry, (kBase + path).toUtf8().constData());
        for (const char *key : {"name", "command", "binding"})
            g_settings_reset(entry, key);
        g_object_unref(entry);
    }
    GSettings *settings = g_settings_new(kMediaKeys);
    g_settings_reset(settings, "custom-keybindings");
    g_object_unref(settings);
}

// These two have to match what addToGnomeSettings() writes letter for letter. Keys are compared as
// text, so even the order of the modifiers counts.
const Binding kReframe{QStringLiteral("velloran-reframe/"), QStringLiteral("Velloran: Fit Windows"),
                       QStringLiteral("velloran post reframeWindows"),
                       QStringLiteral("<Super><Shift>l")};
const Binding kLock{QStringLiteral("velloran-lock/"), QStringLiteral("Velloran: Lock Screen"),
                    QStringLiteral("loginctl lock-session"), QStringLiteral("<Alt><Super>l")};

} // namespace

class TestDesktopShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every GSettings object of this process then lives in memory.
        qputenv("GSETTINGS_BACKEND", "memory");
        // Comes first because g_settings_new() ends the whole process when a schema is missing.
        // When this fails, Qt Test skips the other cases, and the helpers with them.
        QVERIFY2(DesktopShortcuts(QStringLiteral("GNOME")).canAddToGnome(),
                 "GNOME's media-keys schema (gnome-settings-daemon-common) is not installed");
    }

    void init() { resetAll(); }

    // `current` is a list parted by colons, and a whole part has to match: "ubuntu:GNOME" contains
    // GNOME, "GNOME-Classic" does not.
    void desktop_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("desktop");
        QTest::newRow("GNOME") << "GNOME"
                               << "gnome";
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME"
                                        << "gnome";
        QTest::newRow("Flashback") << "GNOME-Flashback:GNOME"
                                   << "gnome";
        QTest::newRow("sway") << "sway"
                              << "sway";
        QTest::newRow("Plasma") << "KDE"
                                << "";
        QTest::newRow("unset") << ""
                               << "";
        QTest::newRow("a name that only starts like it") << "GNOME-Classic"
                                                         << "";
    }
    void desktop()
    {
        QFETCH(QString, current);
        QFETCH(QString, desktop);
        const DesktopShortcuts shortcuts(current);
        QCOMPARE(shortcuts.desktop(), desktop);
        // sway is recognised by name, but shortcuts can be added for GNOME alone.
        QCOMPARE(shortcuts.canAddToGnome(), desktop == QLatin1String("gnome"));
    }

    // The user's own keybindings stay as they were, in their order; a
    // shortcut whose command some keybinding already runs is not added
    // again; a second run adds nothing.
    void addsOnceAndKeepsTheUsers_data()
    {
        QTest::addColumn<QList<Binding>>("before");
        QTest::addColumn<QList<Binding>>("after");
        const Binding terminal{QStringLiteral("custom0/"), QStringLiteral("Terminal"),
                               QStringLiteral("gnome-terminal"), QStringLiteral("<Super>t")};
        // Has the lock command under another path, name and key. The command alone decides, so
        // just the reframe shortcut is added: 3 - 2 = 1.
        const Binding ownLock{QStringLiteral("custom1/"), QStringLiteral("My lock"),
                              QStringLiteral("loginctl lock-session"),
                              QStringLiteral("<Primary><Alt>l")};
        // Sits at the path the reframe shortcut would take but runs something else, so it stays
        // and the new one moves on to "velloran-reframe2/".
        const Binding squatter{QStringLiteral("velloran-reframe/"), QStringLiteral("Mine"),
                               QStringLiteral("xterm"), QStringLiteral("<Super>x")};
        Binding reframe2 = kReframe;
        reframe2.path = QStringLiteral("velloran-reframe2/");

        QTest::newRow("none yet") << QList<Binding>{} << QList<Binding>{kReframe, kLock};
        QTest::newRow("the user's own")
            << QList<Binding>{terminal} << QList<Binding>{terminal, kReframe, kLock};
        QTest::newRow("the lock command already bound")
            << QList<Binding>{terminal, ownLock} << QList<Binding>{terminal, ownLock, kReframe};
        QTest::newRow("the user's own at our path")
            << QList<Binding>{squatter} << QList<Binding>{squatter, reframe2, kLock};
        // Has no slash at its end. It has to keep its place in the list and must not stop the
        // others from being added.
        const Binding broken{QStringLiteral("custom-broken"), {}, {}, {}};
        QTest::newRow("a malformed path in the list")
            << QList<Binding>{broken, terminal}
            << QList<Binding>{broken, terminal, kReframe, kLock};
    }
    void addsOnceAndKeepsTheUsers()
    {
        QFETCH(QList<Binding>, before);
        QFETCH(QList<Binding>, after);
        seed(before);
        // Makes sure the seeding itself worked, so that a difference further down comes from
        // addToGnomeSettings().
        QCOMPARE(lines(all()), lines(before));

        const DesktopShortcuts::Result first = DesktopShortcuts::addToGnomeSettings();
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(first.added, after.size() - before.size());
        QCOMPARE(lines(all()), lines(after));

        const DesktopShortcuts::Result second = DesktopShortcuts::addToGnomeSettings();
        QVERIFY(second.ok);
        QCOMPARE(second.added, 0);
        QCOMPARE(lines(all()), lines(after));
    }

    // The button's way: on a worker thread, then the status on the main one.
    void addsInTheBackground()
    {
        DesktopShortcuts shortcuts(QStringLiteral("GNOME"));
        QSignalSpy finished(&shortcuts, &DesktopShortcuts::finished);
        shortcuts.addToGnome();
        // Has to be true as soon as the call returns, before the worker's result is handled.
        QVERIFY(shortcuts.busy());
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!shortcuts.busy());
        QCOMPARE(lines(all()), lines(QList<Binding>{kReframe, kLock}));
        QVERIFY(shortcuts.status().contains(QLatin1String("Added")));

        // Possible because the first run is no longer busy. Finding both commands there already is
        // no error; just the status text differs.
        shortcuts.addToGnome();
        QVERIFY(finished.wait(30000));
        QVERIFY(shortcuts.status().contains(QLatin1String("already")));
        QCOMPARE(lines(all()), lines(QList<Binding>{kReframe, kLock}));
    }
};

// No window is needed, but the application object is: the event loop that finished.wait() turns
// depends on it.
QTEST_GUILESS_MAIN(TestDesktopShortcuts)
#include "tst_desktopshortcuts.moc"
