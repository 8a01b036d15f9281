// The tray menu as values and the controller on recording services: rows,
// separators and switches in order, what each item does, and the icon that
// exists only while shown.
#include "lyricsscenemodel.h"
#include "menubarcontroller.h"
#include "traymenu.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

using Kind = TrayMenu::Entry::Kind;

namespace
{

// One line per entry: "-" for a separator, "[x] Title" for a switch,
// "(Title)" for a disabled row or header, "Title <keys> icon" for a command.
QStringList describe(const QList<TrayMenu::Entry> &entries)
{
    // The text leaves out part of each entry: icons show only for commands, and the enabled state
    // for none. A header comes out as "[Widgets]" and a switch as "[x] Lyrics", so filtering on "[
    // ]" finds just the switches that are off.
    QStringList lines;
    for (const auto &e : entries) {
        switch (e.kind) {
        case Kind::Separator:
            lines << "-";
            break;
        case Kind::Row:
            lines << "(" + e.title + ")";
            break;
        case Kind::Header:
            lines << "[" + e.title + "]";
            break;
        case Kind::Switch:
            lines << (e.checked ? "[x] " : "[ ] ") + e.title;
            break;
        case Kind::Command:
            lines << e.title + " <" + e.shortcut.toString() + "> " + e.icon;
            break;
        }
    }
    return lines;
}

// An empty optional leaves the setting untouched, which differs from storing true or false.
AppSettings withReframe(std::optional<bool> reframe)
{
    AppSettings s;
    if (reframe)
        s.setReframeShortcutEnabled(*reframe);
    return s;
}

NowPlayingInfo song(const QString &title, const QString &artist)
{
    NowPlayingInfo info;
    info.title = title;
    info.artist = artist;
    info.duration = 200;
    info.playbackRate = 1;
    return info;
}

} // namespace

class TestTrayMenu : public QObject
{
    Q_OBJECT

private slots:
    void entries_data();
    void entries();
    void flipInvertsOneSetting_data();
    void flipInvertsOneSetting();
    void controllerRunsTheItems();
    void iconExistsOnlyWhileShown();
};

void TestTrayMenu::entries_data()
{
    QTest::addColumn<AppSettings>("settings");
    QTest::addColumn<std::optional<NowPlayingInfo>>("song");
    QTest::addColumn<QStringList>("menu");

    // Each expected menu is put together as song rows, then a switch block, then a tail. The
    // switch block brings one separator and the tail two, which gives the three that entries()
    // counts.
    const QStringList tail = {
        "-",
        "Lock with Lyrics <Meta+Alt+L> system-lock-screen",
        "Fit Windows Between Widgets <Meta+Shift+L> view-restore",
        "-",
        "Velloran Settings\u2026 <Ctrl+,> preferences-system",
    };
    const QStringList switchesOn = {
        "-", "[Widgets]", "[x] Lyrics", "[x] Recently Played", "[x] System", "[x] Liquid Glass"};
    QTest::newRow("nothing playing, defaults")
        << AppSettings() << std::optional<NowPlayingInfo>()
        << QStringList{"(Nothing playing)"} + switchesOn + tail;
    QTest::newRow("song with artist") << AppSettings() << std::optional(song("Song", "Band"))
                                      << QStringList{"(Song)", "(Band)"} + switchesOn + tail;
    // An empty artist leaves its row out; it does not produce an empty "()".
    QTest::newRow("song without artist") << AppSettings() << std::optional(song("Song", ""))
                                         << QStringList{"(Song)"} + switchesOn + tail;

    // Liquid glass goes through a setter because it can also be absent from the settings, while
    // the other two are plain flags. Recently Played stays on, to show that the switches are read
    // one by one.
    AppSettings off;
    off.showCantorel = false;
    off.showSystemWidget = false;
    off.setLiquidGlass(false);
    QTest::newRow("switches off") << off << std::optional<NowPlayingInfo>()
                                  << QStringList{"(Nothing playing)",   "-",
                                                 "[Widgets]",           "[ ] Lyrics",
                                                 "[x] Recently Played", "[ ] System",
                                                 "[ ] Liquid Glass"} +
                                         tail;

    // Only the reframe command disappears. Both separators stay, so the total is still three.
    const QStringList noReframe = {"-", "Lock with Lyrics <Meta+Alt+L> system-lock-screen", "-",
                                   "Velloran Settings\u2026 <Ctrl+,> preferences-system"};
    QTest::newRow("reframe stored false")
        << withReframe(false) << std::optional<NowPlayingInfo>()
        << QStringList{"(Nothing playing)"} + switchesOn + noReframe;
    // Storing true gives the same menu as storing nothing, so the command is on by default.
    QTest::newRow("reframe stored true") << withReframe(true) << std::optional<NowPlayingInfo>()
                                         << QStringList{"(Nothing playing)"} + switchesOn + tail;
}

void TestTrayMenu::entries()
{
    QFETCH(AppSettings, settings);
    QFETCH(std::optional<NowPlayingInfo>, song);
    const auto entries = TrayMenu::entries(settings, song);
    QTEST(describe(entries), "menu");
    // Exactly three separators, whatever the state.
    QCOMPARE(std::count_if(entries.begin(), entries.end(),
                           [](const auto &e) { return e.kind == Kind::Separator; }),
             3);
    // The description omits the icons of rows, so the song row's icon is checked here. It is the
    // first entry whenever there is a song.
    if (song)
        QCOMPARE(entries.first().icon, QStringLiteral("audio-volume-high"));
}

void TestTrayMenu::flipInvertsOneSetting_data()
{
    QTest::addColumn<TrayMenu::Switch>("which");
    QTest::newRow("lyrics") << TrayMenu::Switch::Lyrics;
    QTest::newRow("recently played") << TrayMenu::Switch::RecentlyPlayed;
    QTest::newRow("system") << TrayMenu::Switch::System;
    QTest::newRow("liquid glass") << TrayMenu::Switch::LiquidGlass;
}

void TestTrayMenu::flipInvertsOneSetting()
{
    QFETCH(TrayMenu::Switch, which);
    // Default settings have all four switches on, so a single flip must leave exactly one "[ ]"
    // line.
    const AppSettings before;
    AppSettings after = before;
    TrayMenu::flip(after, which);
    QVERIFY(after != before);
    // Only that one switch changed: the menu shows exactly one switch off.
    const QStringList shown = describe(TrayMenu::entries(after, std::nullopt));
    QCOMPARE(shown.filter("[ ]").size(), 1);
    TrayMenu::flip(after, which);
    // A plain flag goes true, false, true and equals the start again. Liquid glass goes from
    // absent, which reads as true, to false and then to a stored true: it reads the same but no
    // longer compares equal.
    if (which == TrayMenu::Switch::LiquidGlass) {
        // From absent to an explicit value: stored from now on.
        QVERIFY(after != before);
        QVERIFY(after.liquidGlass());
    } else {
        QCOMPARE(after, before);
    }
}

void TestTrayMenu::controllerRunsTheItems()
{
    // Plays the part of the settings on disk. The services capture it and the call log by
    // reference, so both are declared before the controller and outlive it.
    AppSettings stored;
    QStringList ran;
    TrayServices services;
    services.load = [&] { return stored; };
    // The edit runs on the stored object itself, not on the copy that load handed out, so it sees
    // changes made since the menu was filled.
    services.change = [&](const std::function<void(AppSettings &)> &edit) {
        ran << "change";
        edit(stored);
    };
    services.lock = [&] { ran << "lock"; };
    services.reframe = [&] { ran << "reframe"; };
    services.openSettings = [&] { ran << "settings"; };

    // The model needs a lyrics lookup; this one never answers, as the menu shows only the song.
    LyricsSceneModel model(
        [](const QString &, const QString &, double, LyricsSceneModel::LyricsCompletion) {});
    MenuBarController controller(model, services);
    controller.setVisible(true);
    QMenu *menu = controller.menu();
    QVERIFY(menu);

    // Each lookup first announces the menu as about to show, as a real opening would, so the
    // controller can refresh it. Use the result before the next lookup, since a refresh may
    // replace the actions. Titles must match exactly: "Lyrics" does not find "Lock with Lyrics".
    const auto action = [&](const QString &title) -> QAction * {
        emit menu->aboutToShow();
        for (QAction *a : menu->actions())
            if (a->text() == title)
                return a;
        return nullptr;
    };
    QVERIFY(action("Lyrics")->isChecked());
    QVERIFY(!action("Widgets")->isEnabled());
    QVERIFY(!action("Nothing playing")->isEnabled());

    action("Lyrics")->trigger();
    QCOMPARE(ran, QStringList{"change"});
    QVERIFY(!stored.showCantorel);
    // The next opening shows the stored state.
    QVERIFY(!action("Lyrics")->isChecked());

    // Another program switched glass off after the menu was built: the
    // switch works on what is stored now.
    QAction *glass = action("Liquid Glass");
    // No lookup follows before the trigger, so the menu still shows the switch as on. Flipping the
    // stored false gives true; writing the opposite of the displayed mark would have stored false
    // again.
    stored.setLiquidGlass(false);
    glass->trigger();
    QVERIFY(stored.liquidGlass());

    action("Lock with Lyrics")->trigger();
    action("Fit Windows Between Widgets")->trigger();
    action("Velloran Settings\u2026")->trigger();
    // The two changes are the Lyrics and Liquid Glass switches. The direct write to the stored
    // settings bypasses the service and leaves no entry.
    QCOMPARE(ran, (QStringList{"change", "change", "lock", "reframe", "settings"}));

    // The song on display reaches the menu.
    model.update(song("Song", "Band"));
    QVERIFY(action("Song"));
    QVERIFY(action("Band"));
    // Key sequences compare by keys, not by spelling, so this equals the "Meta+Alt+L" expected in
    // the entries test.
    QCOMPARE(action("Lock with Lyrics")->shortcut(), QKeySequence("Alt+Meta+L"));
}

void TestTrayMenu::iconExistsOnlyWhileShown()
{
    LyricsSceneModel model(
        [](const QString &, const QString &, double, LyricsSceneModel::LyricsCompletion) {});
    TrayServices services;
    // Only loading is provided, because no menu item is triggered here.
    services.load = [] { return AppSettings(); };
    MenuBarController controller(model, services);
    QVERIFY(!controller.item());
    // Hiding before anything was shown must create nothing.
    controller.setVisible(false);
    QVERIFY(!controller.item());
    controller.setVisible(true);
    QSystemTrayIcon *first = controller.item();
    QVERIFY(first);
    // Showing twice must keep the same icon; a second one would mean a duplicate in the tray.
    controller.setVisible(true);
    QCOMPARE(controller.item(), first);
    controller.setVisible(false);
    QVERIFY(!controller.item());
    // The menu goes together with the icon, so a menu pointer fetched earlier must not be used
    // after hiding.
    QVERIFY(!controller.menu());
}

// Menus and tray icons are widgets and need a full QApplication, which this macro creates.
QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
