#pragma once

#include "appsettings.h"
#include "nowplayinginfo.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

// What the tray menu holds, as plain values: built fresh every time the
// menu opens from the settings as stored then and the song on display.
namespace TrayMenu
{

enum class Switch { Lyrics, RecentlyPlayed, System, LiquidGlass };
enum class Command { None, Lock, Reframe, OpenSettings };

struct Entry {
    enum class Kind {
        Row, // a line of text without an action (shown disabled)
        Separator,
        Header,  // a section title: a disabled row with the title
        Switch,  // a checkable item
        Command, // an item that does something
    };
    Kind kind = Kind::Row;
    QString title;
    // A freedesktop icon name; empty for none.
    QString icon;
    bool checked = false;
    TrayMenu::Switch toggles = TrayMenu::Switch::Lyrics;
    TrayMenu::Command command = TrayMenu::Command::None;
    // Shown beside the item; the same keys the shortcut agent grabs.
    QKeySequence shortcut;

    friend bool operator==(const Entry &, const Entry &) = default;
};

QList<Entry> entries(const AppSettings &settings, const std::optional<NowPlayingInfo> &song);

// Inverts the one setting `which` stands for. "Liquid Glass" always stores
// an explicit value.
void flip(AppSettings &settings, Switch which);

} // namespace TrayMenu
