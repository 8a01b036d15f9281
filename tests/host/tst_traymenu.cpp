// The tray menu as values and the controller on recording services: rows,
// separators and switches in order, the same rows in every state (so they
// can be updated in place), what each item does, labels that show '&' and
// '_' as they stand, and the icon that exists only while shown.
#include "lyricsscenemodel.h"
#include "menubarcontroller.h"
#include "statusnotifieritem.h"
#include "traymenu.h"

#include <QApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using Kind = TrayMenu::Entry::Kind;

namespace
{

// One line per entry: "-" for a separator, "[x] Title" for a switch,
// "(Title)" for a disabled row or header, "Title <keys> icon" for a command.
QStringList describe(const QList<TrayMenu::Entry> &entries)
{
    QStringList lines;
    for (const auto &e : entries) {
        // Hidden entries are skipped, so the lines are what a user would see; the comparison of
        // shapes in entries() covers the hidden ones.
        if (!e.visible)
            continue;
        switch (e.kind) {
        case Kind::Separator:
            lines << "-";
            break;
        case Kind::Row:
            lines << "(" + e.title + ")";
            break;
        // A header stands in square brackets, as "[Widgets]". It can't be mistaken for a switch,
        // whose mark is "[x] " or "[ ] " before the title.
        case Kind::Header:
            lines << "[" + e.title + "]";
            break;
        case Kind::Switch:
            lines << (e.checked ? "[x] " : "[ ] ") + e.title;
            break;
        // A command without keys or icon would still show its empty "<> ", so a lost shortcut
        // changes the line.
        case Kind::Command:
            lines << e.title + " <" + e.shortcutText + "> " + e.icon;
            break;
        }
    }
    return lines;
}

// Without a value the settings stay as constructed, which keeps "never stored" apart from a stored
// true or false.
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
    void labelsShowMnemonicMarkers_data();
    void labelsShowMnemonicMarkers();
    void rowsFollowInPlace();
    void menuIconsTakeTheTextColour();
    void iconExistsOnlyWhileShown();
};

void TestTrayMenu::entries_data()
{
    QTest::addColumn<AppSettings>("settings");
    QTest::addColumn<std::optional<NowPlayingInfo>>("song");
    QTest::addColumn<QStringList>("menu");

    // The commands below the switches, with two of the menu's three separators; the third opens
    // switchesOn.
    const QStringList tail = {
        "-",
        "Lock with Lyrics <Alt+Super+L> system-lock-screen-symbolic",
        "Fit Windows Between Widgets <Super+Shift+L> view-restore-symbolic",
        "-",
        "Velloran Settings\u2026 <Ctrl+,> preferences-system-symbolic",
    };
    const QStringList switchesOn = {
        "-", "[Widgets]", "[x] Lyrics", "[x] Recently Played", "[x] System", "[x] Liquid Glass"};
    QTest::newRow("nothing playing, defaults")
        << AppSettings() << std::optional<NowPlayingInfo>()
        << QStringList{"(Nothing playing)"} + switchesOn + tail;
    QTest::newRow("song with artist") << AppSettings() << std::optional(song("Song", "Band"))
                                      << QStringList{"(Song)", "(Band)"} + switchesOn + tail;
    // An empty artist must not leave an empty line under the title.
    QTest::newRow("song without artist") << AppSettings() << std::optional(song("Song", ""))
                                         << QStringList{"(Song)"} + switchesOn + tail;

    // Recently Played stays on, which shows that the switches are read one by one.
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

    // Only the window fitting command goes. Lock with Lyrics keeps its place between the two
    // separators, so they never end up next to each other.
    const QStringList noReframe = {
        "-", "Lock with Lyrics <Alt+Super+L> system-lock-screen-symbolic", "-",
        "Velloran Settings\u2026 <Ctrl+,> preferences-system-symbolic"};
    // Only a stored false hides the command: the default settings and a stored true both show it.
    QTest::newRow("reframe stored false")
        << withReframe(false) << std::optional<NowPlayingInfo>()
        << QStringList{"(Nothing playing)"} + switchesOn + noReframe;
    QTest::newRow("reframe stored true") << withReframe(true) << std::optional<NowPlayingInfo>()
                                         << QStringList{"(Nothing playing)"} + switchesOn + tail;
}

void TestTrayMenu::entries()
{
    QFETCH(AppSettings, settings);
    QFETCH(std::optional<NowPlayingInfo>, song);
    const auto entries = TrayMenu::entries(settings, song);
    // QTEST compares with the "menu" column of the current data row.
    QTEST(describe(entries), "menu");
    // Exactly three separators, whatever the state.
    QCOMPARE(std::count_if(entries.begin(), entries.end(),
                           [](const auto &e) { return e.kind == Kind::Separator; }),
             3);
    if (song)
        QCOMPARE(entries.first().icon, QStringLiteral("audio-volume-high-symbolic"));
    // The same rows in the same places whatever the state: what a state
    // leaves out is hidden, so a menu can follow it in place.
    const auto shape = [](const QList<TrayMenu::Entry> &menu) {
        // Reduces a menu to ids and kinds, hidden entries included, and leaves out titles, icons
        // and checks, which may differ between states.
        QList<std::pair<int, Kind>> rows;
        for (const auto &e : menu)
            rows.append({e.id, e.kind});
        return rows;
    };
    // The reference is the menu of default settings with no song, so a state that adds, drops,
    // reorders or renumbers a row fails here.
    QCOMPARE(shape(entries), shape(TrayMenu::entries(AppSettings(), std::nullopt)));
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
    const AppSettings before;
    AppSettings after = before;
    TrayMenu::flip(after, which);
    // Catches a flip that does nothing, which the check after the second flip would let through
    // for three of the four switches.
    QVERIFY(after != before);
    // Only that one switch changed: the menu shows exactly one switch off.
    const QStringList shown = describe(TrayMenu::entries(after, std::nullopt));
    // All four switches are on by default, so one flip leaves exactly one "[ ]" line. The header
    // "[Widgets]" doesn't match the filter.
    QCOMPARE(shown.filter("[ ]").size(), 1);
    // Flipping twice returns three of the switches to equal settings. Liquid glass ends up on
    // again but with its value stored, so the settings still differ from untouched ones.
    TrayMenu::flip(after, which);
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
    // Stands in for the settings on disk: load returns a copy of it and change edits it in place.
    // Changing it directly plays another program writing the settings.
    AppSettings stored;
    // Records the calls in order, so one comparison shows both that a service ran and that no
    // other one did.
    QStringList ran;
    TrayServices services;
    services.load = [&] { return stored; };
    services.change = [&](const std::function<void(AppSettings &)> &edit) {
        ran << "change";
        edit(stored);
    };
    services.lock = [&] { ran << "lock"; };
    services.reframe = [&] { ran << "reframe"; };
    services.openSettings = [&] { ran << "settings"; };

    // The lyrics request never completes; the menu needs only the song, so no lyrics have to
    // arrive.
    LyricsSceneModel model(
        [](const QString &, const QString &, double, LyricsSceneModel::LyricsCompletion) {});
    MenuBarController controller(model, services);
    // The menu exists only while the icon is shown, so this must come before menu().
    controller.setVisible(true);
    QMenu *menu = controller.menu();
    QVERIFY(menu);

    // Finds a visible row by title after announcing the opening, as a user would meet it. The text
    // is cut at the tab, so "Lock with Lyrics\tAlt+Super+L" is found as "Lock with Lyrics".
    const auto action = [&](const QString &title) -> QAction * {
        emit menu->aboutToShow();
        for (QAction *a : menu->actions())
            if (a->isVisible() && a->text().section(u'\t', 0, 0) == title)
                return a;
        return nullptr;
    };
    QVERIFY(action("Lyrics")->isChecked());
    QVERIFY(!action("Widgets")->isEnabled());
    QVERIFY(!action("Nothing playing")->isEnabled());

    action("Lyrics")->trigger();
    // One click makes one change and runs nothing else.
    QCOMPARE(ran, QStringList{"change"});
    QVERIFY(!stored.showCantorel);
    // The next opening shows the stored state.
    QVERIFY(!action("Lyrics")->isChecked());

    // Another program switched glass off after the menu was built: the
    // switch works on what is stored now.
    QAction *glass = action("Liquid Glass");
    // The action still shows glass as on while the stored value is now off. Inverting the stored
    // value gives on; taking over the action's own new state would give off, and the check below
    // would fail.
    stored.setLiquidGlass(false);
    glass->trigger();
    QVERIFY(stored.liquidGlass());

    action("Lock with Lyrics")->trigger();
    action("Fit Windows Between Widgets")->trigger();
    action("Velloran Settings\u2026")->trigger();
    // The two changes come from the Lyrics and Liquid Glass switches, the rest from the three
    // commands in the order they were triggered.
    QCOMPARE(ran, (QStringList{"change", "change", "lock", "reframe", "settings"}));

    // The song on display reaches the menu.
    model.update(song("Song", "Band"));
    QVERIFY(action("Song"));
    QVERIFY(action("Band"));
    // Qt calls the Super key Meta, so the shortcut itself is compared under that name while the
    // text shows Super.
    QCOMPARE(action("Lock with Lyrics")->shortcut(), QKeySequence("Alt+Meta+L"));
    // The keys as this desktop writes them, after the tab.
    QCOMPARE(action("Lock with Lyrics")->text(), QStringLiteral("Lock with Lyrics\tAlt+Super+L"));
    QCOMPARE(action("Fit Windows Between Widgets")->text().section(u'\t', 1),
             QStringLiteral("Super+Shift+L"));
    QCOMPARE(action("Velloran Settings\u2026")->text().section(u'\t', 1), QStringLiteral("Ctrl+,"));
}

void TestTrayMenu::labelsShowMnemonicMarkers_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("qtLabel");
    QTest::addColumn<QString>("dbusmenuLabel");
    // Qt marks mnemonics with '&' and dbusmenu with '_', and each takes a doubled marker as the
    // character itself. So a title is escaped differently for the two, and the other's marker
    // stays untouched.
    QTest::newRow("ampersand") << QStringLiteral("\u0401\u043B\u043A\u0430 & \uAE40\uBBFC\uC9C0")
                               << QStringLiteral("\u0401\u043B\u043A\u0430 && \uAE40\uBBFC\uC9C0")
                               << QStringLiteral("\u0401\u043B\u043A\u0430 & \uAE40\uBBFC\uC9C0");
    QTest::newRow("underscore") << "Track_01"
                                << "Track_01"
                                << "Track__01";
    // Every marker is doubled, also where the title already holds two: "&&" becomes four for Qt,
    // "__" becomes four for dbusmenu.
    QTest::newRow("both, doubled") << "R&&B __x"
                                   << "R&&&&B __x"
                                   << "R&&B ____x";
    QTest::newRow("plain") << "Song"
                           << "Song"
                           << "Song";
}

void TestTrayMenu::labelsShowMnemonicMarkers()
{
    QFETCH(QString, title);
    QFETCH(QString, qtLabel);
    QFETCH(QString, dbusmenuLabel);
    QCOMPARE(TrayMenu::escapeMnemonics(title, u'&'), qtLabel);
    TrayMenu::Entry entry;
    entry.title = title;
    QCOMPARE(StatusNotifierItem::properties(entry).value("label").toString(), dbusmenuLabel);

    // Title and artist rows of the menu drawn here.
    TrayServices services;
    // The other services stay empty, which is enough as long as the test triggers no item.
    services.load = [] { return AppSettings(); };
    LyricsSceneModel model(
        [](const QString &, const QString &, double, LyricsSceneModel::LyricsCompletion) {});
    // The song is set before the controller exists, so the controller must pick up what is already
    // on display and not only later changes.
    model.update(song(title, title));
    MenuBarController controller(model, services);
    controller.setVisible(true);
    const QList<QAction *> actions = controller.menu()->actions();
    // The first two actions are the title and artist rows; both got the same text, so both must be
    // escaped.
    QCOMPARE(actions.at(0)->text(), qtLabel);
    QCOMPARE(actions.at(1)->text(), qtLabel);
}

void TestTrayMenu::rowsFollowInPlace()
{
    AppSettings stored;
    TrayServices services;
    services.load = [&] { return stored; };
    LyricsSceneModel model(
        [](const QString &, const QString &, double, LyricsSceneModel::LyricsCompletion) {});
    MenuBarController controller(model, services);
    controller.setVisible(true);
    QMenu *menu = controller.menu();
    // Keeps the action pointers. Everything below looks at these same objects, so a menu rebuilt
    // with new actions would fail.
    const QList<QAction *> before = menu->actions();
    QCOMPARE(before.at(0)->text(), "Nothing playing");
    // With no song the artist row is there but hidden, ready to take a text later.
    QVERIFY(!before.at(1)->isVisible());

    // A song and a settings change, with the menu closed: the same rows
    // take the new texts and states.
    model.update(song("Song", "Band"));
    // No opening is announced here: the change in the model alone must update the rows.
    QCOMPARE(before.at(0)->text(), "Song");
    QVERIFY(before.at(1)->isVisible());
    QCOMPARE(before.at(1)->text(), "Band");
    stored.showCantorel = false;
    stored.setReframeShortcutEnabled(false);
    // The settings were changed behind the controller's back, so it has to be told to load them
    // again.
    controller.refresh();
    QCOMPARE(menu->actions(), before);
    // Searches hidden rows too, unlike the lookup in controllerRunsTheItems(), because one of the
    // rows looked for must be found hidden.
    const auto find = [&](const QString &title) {
        for (QAction *a : before)
            if (a->text().section(u'\t', 0, 0) == title)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    QVERIFY(!find("Lyrics")->isChecked());
    QVERIFY(!find("Fit Windows Between Widgets")->isVisible());

    // The exported menu sends only what changed, as property updates.
    StatusNotifierItem *item = controller.statusNotifierItem();
    QVERIFY(item);
    // Created after the earlier changes, so it counts only the updates from here on.
    QSignalSpy updates(item, &StatusNotifierItem::itemsPropertiesUpdated);
    model.update(song("Other", ""));
    QCOMPARE(updates.size(), 1);
    const auto updated = updates.at(0).at(0).value<DBusMenuItemList>();
    // Only the two song rows change. The title row sends its label but not its icon, which stays
    // the same; the artist row sends an empty label and its new hidden state.
    QCOMPARE(updated.size(), 2);
    QCOMPARE(updated.at(0).properties, (QVariantMap{{"label", "Other"}}));
    QCOMPARE(updated.at(1).properties, (QVariantMap{{"label", ""}, {"visible", false}}));
    controller.refresh();
    // Loading the same settings again must send nothing.
    QCOMPARE(updates.size(), 1);
    model.update(std::nullopt);
    // The update's second argument names properties that are gone. An icon that no longer applies
    // has to be listed there, as leaving it out of the first argument would mean it is unchanged.
    QCOMPARE(updates.size(), 2);
    // The song's icon goes with it.
    const auto removed = updates.at(1).at(1).value<DBusMenuItemKeysList>();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).names, QStringList{"icon-name"});
    bool found = false;
    // In dbusmenu, id 0 is the root, depth -1 asks for the whole tree and an empty list for every
    // property. Hidden rows and separators count as children, so the number matches the QMenu's
    // actions.
    const DBusMenuLayout layout = item->layout(0, -1, {}, &found);
    QVERIFY(found);
    QCOMPARE(layout.children.size(), before.size());
}

void TestTrayMenu::menuIconsTakeTheTextColour()
{
    // A dark menu: light text. The icons must be light too, not the
    // theme's near-black.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    const QPalette before = QApplication::palette();
    QApplication::setPalette(dark);
    // A failing check returns from the test early; the guard puts the palette back on that path
    // too, so later tests don't run with the dark one.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });

    TrayServices services;
    services.load = [] { return AppSettings(); };
    LyricsSceneModel model(
        [](const QString &, const QString &, double, LyricsSceneModel::LyricsCompletion) {});
    MenuBarController controller(model, services);
    controller.setVisible(true);
    int checked = 0;
    for (QAction *action : controller.menu()->actions()) {
        // Rows without an icon are passed over here; the count at the end makes sure that not all
        // of them were.
        if (action->icon().isNull())
            continue;
        const QImage image = action->icon().pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Mostly transparent pixels at the edges of a shape say little about its colour.
                if (c.alpha() < 128)
                    continue;
                ++opaque;
                // Lightness runs from 0 to 255: the text colour has 238 and the background 32, so
                // 160 lies well between them.
                QVERIFY2(c.lightness() > 160, qPrintable(action->text()));
            }
        }
        // A blank icon would get through the loop without one check, so some pixels must be
        // opaque.
        QVERIFY2(opaque > 0, qPrintable(action->text()));
        ++checked;
    }
    // The three commands have icons; the "Nothing playing" row has none.
    QCOMPARE(checked, 3);
}

void TestTrayMenu::iconExistsOnlyWhileShown()
{
    LyricsSceneModel model(
        [](const QString &, const QString &, double, LyricsSceneModel::LyricsCompletion) {});
    TrayServices services;
    services.load = [] { return AppSettings(); };
    MenuBarController controller(model, services);
    QVERIFY(!controller.isVisible());
    // Hiding an icon that was never shown must do nothing.
    controller.setVisible(false);
    QVERIFY(!controller.isVisible());
    controller.setVisible(true);
    QMenu *first = controller.menu();
    QVERIFY(first);
    controller.setVisible(true);
    // Showing it twice keeps the same menu, so pointers to it stay good until the icon is hidden.
    QCOMPARE(controller.menu(), first);
    controller.setVisible(false);
    QVERIFY(!controller.isVisible());
    QVERIFY(!controller.menu());
    QVERIFY(!controller.statusNotifierItem());
    QVERIFY(!controller.x11Icon());
}

// QMenu and the palette need a QApplication, which this macro creates when the test is built with
// Qt Widgets.
QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
