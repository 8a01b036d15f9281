/*
 * Turns the settings and the song on display into the tray menu's rows, and applies a chosen
 * switch back to the settings. entries() builds each row with the small helpers and numbers them
 * at the end. Nothing is kept between calls, so a change made by flip() shows only in a list that
 * entries() builds afterwards.
 */
#include "traymenu.h"

namespace TrayMenu
{

namespace
{

Entry make(Entry::Kind kind, const QString &title = {}, const QString &icon = {})
{
    Entry entry;
    entry.kind = kind;
    entry.title = title;
    entry.icon = icon;
    return entry;
}

// Rows not made here keep the default `toggles`, which is Switch::Lyrics, so check `kind` before
// reading that field.
Entry toggle(const QString &title, bool on, Switch which)
{
    Entry entry = make(Entry::Kind::Switch, title);
    entry.checked = on;
    entry.toggles = which;
    return entry;
}

// The text is derived from the same sequence as `shortcut`, so the two cannot disagree.
Entry command(const QString &title, const QString &icon, Command what, const QKeySequence &keys)
{
    Entry entry = make(Entry::Kind::Command, title, icon);
    entry.command = what;
    entry.shortcut = keys;
    entry.shortcutText = keysText(keys);
    return entry;
}

} // namespace

QList<Entry> entries(const AppSettings &settings, const std::optional<NowPlayingInfo> &song)
{
    using Kind = Entry::Kind;
    QList<Entry> menu;
    if (!song) {
        menu << make(Kind::Row, QStringLiteral("Nothing playing"));
        // Hidden rather than left out: both branches add two rows, so the separator below has id 3
        // with or without a song.
        menu << make(Kind::Row);
        menu.last().visible = false;
    } else {
        menu << make(Kind::Row, song->title, QStringLiteral("audio-volume-high-symbolic"));
        menu << make(Kind::Row, song->artist);
        menu.last().visible = !song->artist.isEmpty();
    }
    menu << make(Kind::Separator);
    menu << make(Kind::Header, QStringLiteral("Widgets"));
    menu << toggle(QStringLiteral("Lyrics"), settings.showCantorel, Switch::Lyrics);
    menu << toggle(QStringLiteral("Recently Played"), settings.showRecentlyPlayed,
                   Switch::RecentlyPlayed);
    menu << toggle(QStringLiteral("System"), settings.showSystemWidget, Switch::System);
    menu << toggle(QStringLiteral("Liquid Glass"), settings.liquidGlass(), Switch::LiquidGlass);
    menu << make(Kind::Separator);
    menu << command(QStringLiteral("Lock with Lyrics"),
                    QStringLiteral("system-lock-screen-symbolic"), Command::Lock,
                    QKeySequence(Qt::ALT | Qt::META | Qt::Key_L));
    menu << command(QStringLiteral("Fit Windows Between Widgets"),
                    QStringLiteral("view-restore-symbolic"), Command::Reframe,
                    QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_L));
    // Hiding the row keeps the ids after it steady: the settings row is 13 either way.
    menu.last().visible = settings.reframeShortcutEnabled();
    menu << make(Kind::Separator);
    menu << command(QStringLiteral("Velloran Settings\u2026"),
                    QStringLiteral("preferences-system-symbolic"), Command::OpenSettings,
                    QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Ids follow from position, so a row added in the middle shifts every later id. They start at
    // 1 because dbusmenu uses 0 for the menu's root.
    for (qsizetype i = 0; i < menu.size(); ++i)
        menu[i].id = int(i) + 1;
    return menu;
}

QString keysText(const QKeySequence &keys)
{
    QStringList texts;
    // Each pass writes one combination of the sequence; an empty sequence gives an empty string.
    for (int i = 0; i < keys.count(); ++i) {
        const QKeyCombination combination = keys[i];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        QStringList parts;
        if (modifiers & Qt::ControlModifier)
            parts << QStringLiteral("Ctrl");
        if (modifiers & Qt::AltModifier)
            parts << QStringLiteral("Alt");
        if (modifiers & Qt::MetaModifier)
            parts << QStringLiteral("Super");
        if (modifiers & Qt::ShiftModifier)
            parts << QStringLiteral("Shift");
        // Only the bare key goes through Qt, whose portable text would write the logo key as
        // "Meta" instead of "Super".
        parts << QKeySequence(combination.key()).toString(QKeySequence::PortableText);
        texts << parts.join(u'+');
    }
    return texts.join(QStringLiteral(", "));
}

QString escapeMnemonics(const QString &text, QChar marker)
{
    QString escaped = text;
    // With '_' as marker, "a_b" becomes "a__b".
    return escaped.replace(marker, QString(2, marker));
}

void flip(AppSettings &settings, Switch which)
{
    // There is no default case: a new Switch value changes nothing until it gets its own.
    switch (which) {
    case Switch::Lyrics:
        settings.showCantorel = !settings.showCantorel;
        break;
    case Switch::RecentlyPlayed:
        settings.showRecentlyPlayed = !settings.showRecentlyPlayed;
        break;
    case Switch::System:
        settings.showSystemWidget = !settings.showSystemWidget;
        break;
    case Switch::LiquidGlass:
        settings.setLiquidGlass(!settings.liquidGlass());
        break;
    }
}

} // namespace TrayMenu
