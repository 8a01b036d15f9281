#pragma once

#include "appsettings.h"
#include "nowplayinginfo.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

// What the tray menu holds, as plain values, from the settings and the song
// on display. The menu always has the same rows in the same order, each
// with its own id; what changes is their texts, states and whether they are
// shown, so a menu can be updated in place while a tray host has it open.
namespace TrayMenu
{

enum class Switch { Lyrics, RecentlyPlayed, System, LiquidGlass };
enum class Command { None, Lock, Reframe, OpenSettings };

struct Entry {
    // The row's place in the menu, the same in every menu; starts at 1.
    int id = 0;
    enum class Kind {
        Row, // a line of text without an action (shown disabled)
        Separator,
        Header,  // a section title: a disabled row with the title
        Switch,  // a checkable item
        Command, // an item that does something
    };
    Kind kind = Kind::Row;
    // Plain text, shown as it stands (no mnemonic).
    QString title;
    bool visible = true;
    // A freedesktop icon name; empty for none.
    QString icon;
    bool checked = false;
    TrayMenu::Switch toggles = TrayMenu::Switch::Lyrics;
    TrayMenu::Command command = TrayMenu::Command::None;
    // Shown beside the item; the same keys the shortcut agent grabs.
    QKeySequence shortcut;
    // The keys as this desktop writes them, e.g. "Alt+Super+L".
    QString shortcutText;

    friend bool operator==(const Entry &, const Entry &) = default;
};

QList<Entry> entries(const AppSettings &settings, const std::optional<NowPlayingInfo> &song);

// How `keys` reads on this desktop: Super for the logo key, modifiers in the
// order Ctrl, Alt, Super, Shift ("Alt+Super+L", "Super+Shift+L", "Ctrl+,").
QString keysText(const QKeySequence &keys);

// `text` as a label of a menu whose mnemonic marker is `marker` ('&' for Qt's
// menus, '_' for dbusmenu): every marker doubled, so it shows as itself.
QString escapeMnemonics(const QString &text, QChar marker);

// Inverts the one setting `which` stands for. "Liquid Glass" always stores
// an explicit value.
void flip(AppSettings &settings, Switch which);

} // namespace TrayMenu
