// velloran: reads and changes the shared settings and sends the commands the
// settings application sends, for scripts and for people without it.

#include "appsettings.h"
#include "notificationcenter.h"
#include "preferencesfolder.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <functional>
#include <variant>
#include <vector>

namespace
{

enum Exit { Success = 0, Failure = 1, Usage = 2 };

using Value = std::variant<bool, double, LockScene>;

enum class Kind { Boolean, Number, Scene };

// One settable name: a field or a computed property of the record.
struct Setting {
    QString name;
    Kind kind;
    std::function<Value(const AppSettings &)> get;
    std::function<void(AppSettings &, const Value &)> set;
};

// The names of a `Look`, relative to the record that holds it.
struct LookSetting {
    const char *name;
    Kind kind;
    std::function<Value(const Look &)> get;
    std::function<void(Look &, const Value &)> set;
};

template <typename T> T as(const Value &v)
{
    return std::get<T>(v);
}

const std::vector<Setting> &settingsTable()
{
    static const std::vector<Setting> table = [] {
        std::vector<Setting> t = {
            {QStringLiteral("spotifyOnly"), Kind::Boolean,
             [](const AppSettings &s) { return Value(s.spotifyOnly); },
             [](AppSettings &s, const Value &v) { s.spotifyOnly = as<bool>(v); }},
            {QStringLiteral("hotlatchEnabled"), Kind::Boolean,
             [](const AppSettings &s) { return Value(s.hotlatchEnabled); },
             [](AppSettings &s, const Value &v) { s.hotlatchEnabled = as<bool>(v); }},
            {QStringLiteral("showCantorel"), Kind::Boolean,
             [](const AppSettings &s) { return Value(s.showCantorel); },
             [](AppSettings &s, const Value &v) { s.showCantorel = as<bool>(v); }},
            {QStringLiteral("showRecentlyPlayed"), Kind::Boolean,
             [](const AppSettings &s) { return Value(s.showRecentlyPlayed); },
             [](AppSettings &s, const Value &v) { s.showRecentlyPlayed = as<bool>(v); }},
            {QStringLiteral("showSystemWidget"), Kind::Boolean,
             [](const AppSettings &s) { return Value(s.showSystemWidget); },
             [](AppSettings &s, const Value &v) { s.showSystemWidget = as<bool>(v); }},
            {QStringLiteral("liquidGlass"), Kind::Boolean,
             [](const AppSettings &s) { return Value(s.liquidGlass()); },
             [](AppSettings &s, const Value &v) { s.setLiquidGlass(as<bool>(v)); }},
            {QStringLiteral("reframeShortcutEnabled"), Kind::Boolean,
             [](const AppSettings &s) { return Value(s.reframeShortcutEnabled()); },
             [](AppSettings &s, const Value &v) { s.setReframeShortcutEnabled(as<bool>(v)); }},
            {QStringLiteral("showMenuBarIcon"), Kind::Boolean,
             [](const AppSettings &s) { return Value(s.showMenuBarIcon()); },
             [](AppSettings &s, const Value &v) { s.setShowMenuBarIcon(as<bool>(v)); }},
            {QStringLiteral("glassClarity"), Kind::Number,
             [](const AppSettings &s) { return Value(s.glassClarity()); },
             [](AppSettings &s, const Value &v) { s.setGlassClarity(as<double>(v)); }},
            {QStringLiteral("lockScene"), Kind::Scene,
             [](const AppSettings &s) { return Value(s.lockScene()); },
             [](AppSettings &s, const Value &v) { s.setLockScene(as<LockScene>(v)); }},
        };

        const LookSetting lookTable[] = {
            {"backgroundSpeed", Kind::Number,
             [](const Look &l) { return Value(l.backgroundSpeed); },
             [](Look &l, const Value &v) { l.backgroundSpeed = as<double>(v); }},
            {"backgroundDarkness", Kind::Number,
             [](const Look &l) { return Value(l.backgroundDarkness); },
             [](Look &l, const Value &v) { l.backgroundDarkness = as<double>(v); }},
            {"coverGlow", Kind::Boolean, [](const Look &l) { return Value(l.coverGlow); },
             [](Look &l, const Value &v) { l.coverGlow = as<bool>(v); }},
            {"lyricsSize", Kind::Number, [](const Look &l) { return Value(l.lyricsSize); },
             [](Look &l, const Value &v) { l.lyricsSize = as<double>(v); }},
            {"coverSize", Kind::Number, [](const Look &l) { return Value(l.coverSize()); },
             [](Look &l, const Value &v) { l.setCoverSize(as<double>(v)); }},
            {"singAlong", Kind::Boolean, [](const Look &l) { return Value(l.singAlong()); },
             [](Look &l, const Value &v) { l.setSingAlong(as<bool>(v)); }},
        };
        const std::pair<const char *, Look AppSettings::*> looks[] = {
            {"widgets", &AppSettings::widgets},
            {"lockScreen", &AppSettings::lockScreen},
        };
        for (const auto &[prefix, look] : looks) {
            for (const LookSetting &l : lookTable) {
                t.push_back(
                    {QLatin1String(prefix) + QLatin1Char('.') + QLatin1String(l.name), l.kind,
                     [look, get = l.get](const AppSettings &s) { return get(s.*look); },
                     [look, set = l.set](AppSettings &s, const Value &v) { set(s.*look, v); }});
            }
        }
        return t;
    }();
    return table;
}

struct Notification {
    QString name;
    const char *meaning;
};

const std::vector<Notification> &notificationTable()
{
    static const std::vector<Notification> table = {
        {AppSettings::changedNotification, "the settings changed: programs re-read them"},
        {AppSettings::resetPositionsNotification,
         "move the widgets to the saved layout (or the default places)"},
        {AppSettings::saveLayoutNotification, "remember the widgets' current places as the layout"},
        {AppSettings::originalLayoutNotification,
         "forget the saved layout and move the widgets to the default places"},
        {AppSettings::reframeNotification, "fit the front window between the widgets"},
    };
    return table;
}

void printErr(const QString &text)
{
    std::fputs(qPrintable(QLatin1String("velloran: ") + text + QLatin1Char('\n')), stderr);
}

void printOut(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Boolean:
        return QStringLiteral("true or false");
    case Kind::Number:
        return QStringLiteral("a number");
    case Kind::Scene: {
        QStringList names;
        for (LockScene scene : allLockScenes)
            names << rawValue(scene);
        return QStringLiteral("one of ") + names.join(QLatin1String(", "));
    }
    }
    return {};
}

std::optional<Value> parseValue(Kind kind, const QString &text)
{
    switch (kind) {
    case Kind::Boolean:
        if (text == QLatin1String("true"))
            return Value(true);
        if (text == QLatin1String("false"))
            return Value(false);
        return std::nullopt;
    case Kind::Number: {
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        return Value(d);
    }
    case Kind::Scene:
        if (const auto scene = lockSceneFromRawValue(text))
            return Value(*scene);
        return std::nullopt;
    }
    return std::nullopt;
}

QString formatValue(const Value &value)
{
    if (const bool *b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("true") : QStringLiteral("false");
    if (const double *d = std::get_if<double>(&value))
        return QString::number(*d, 'g', QLocale::FloatingPointShortest);
    return rawValue(std::get<LockScene>(value));
}

const Setting *findSetting(const QString &name)
{
    for (const Setting &s : settingsTable()) {
        if (s.name == name)
            return &s;
    }
    printErr(QStringLiteral("unknown setting '%1' (see velloran --help)").arg(name));
    return nullptr;
}

// Accepts the full name or its last part ("resetWidgetPositions").
const Notification *findNotification(const QString &name)
{
    for (const Notification &n : notificationTable()) {
        if (n.name == name || n.name.section(QLatin1Char('.'), -1) == name)
            return &n;
    }
    printErr(QStringLiteral("unknown notification '%1' (see velloran --help)").arg(name));
    return nullptr;
}

void printHelp(FILE *to)
{
    QString text =
        QStringLiteral("Usage: velloran COMMAND [ARGUMENTS]\n"
                       "\n"
                       "Reads and changes the settings shared by the Velloran programs and sends\n"
                       "them commands.\n"
                       "\n"
                       "Commands:\n"
                       "  settings          print the settings in effect as one JSON line\n"
                       "  get NAME          print one setting\n"
                       "  set NAME VALUE    change one setting, save it and tell the programs\n"
                       "  post NOTIFICATION send a notification (full name or its last part)\n"
                       "  help, --help      show this text\n"
                       "\n"
                       "Settings:\n");
    for (const Setting &s : settingsTable())
        text += QStringLiteral("  %1 %2\n").arg(s.name, -30).arg(kindName(s.kind));
    text += QStringLiteral("\nNotifications:\n");
    for (const Notification &n : notificationTable())
        text += QStringLiteral("  %1\n      %2\n").arg(n.name, QLatin1String(n.meaning));
    text += QStringLiteral("\nThe settings live in %1/%2.\n")
                .arg(PreferencesFolder::standardPath(), AppSettings::key);
    std::fputs(text.toUtf8().constData(), to);
}

int help(const QStringList &)
{
    printHelp(stdout);
    return Success;
}

int printSettings(const QStringList &)
{
    // A loaded record holds only finite numbers, so it always encodes.
    printOut(QString::fromUtf8(AppSettings::load().storedForm().value_or(QByteArray())));
    return Success;
}

int getSetting(const QStringList &args)
{
    const Setting *setting = findSetting(args.at(0));
    if (!setting)
        return Usage;
    printOut(formatValue(setting->get(AppSettings::load())));
    return Success;
}

int setSetting(const QStringList &args)
{
    const Setting *setting = findSetting(args.at(0));
    if (!setting)
        return Usage;
    const auto value = parseValue(setting->kind, args.at(1));
    if (!value) {
        printErr(QStringLiteral("%1 takes %2, not '%3'")
                     .arg(setting->name, kindName(setting->kind), args.at(1)));
        return Usage;
    }
    AppSettings settings = AppSettings::load();
    setting->set(settings, *value);
    switch (settings.save()) {
    case AppSettings::SaveResult::Saved:
        break;
    case AppSettings::SaveResult::NotEncoded:
    case AppSettings::SaveResult::NotWritten:
        printErr(QStringLiteral("could not write %1/%2")
                     .arg(PreferencesFolder::standardPath(), AppSettings::key));
        return Failure;
    case AppSettings::SaveResult::NotAnnounced:
        printErr(QStringLiteral("saved, but could not tell the programs: no D-Bus session bus"));
        return Failure;
    }
    // The announcement must leave this process before it exits.
    NotificationCenter::distributed().flush();
    return Success;
}

int post(const QStringList &args)
{
    const Notification *notification = findNotification(args.at(0));
    if (!notification)
        return Usage;
    NotificationCenter &center = NotificationCenter::distributed();
    if (!center.post(notification->name) || !center.flush()) {
        printErr(QStringLiteral("could not post %1: no D-Bus session bus").arg(notification->name));
        return Failure;
    }
    return Success;
}

struct Command {
    QStringList names;
    int arguments;
    int (*run)(const QStringList &args);
};

const Command commands[] = {
    {{QStringLiteral("settings")}, 0, printSettings},
    {{QStringLiteral("get")}, 1, getSetting},
    {{QStringLiteral("set")}, 2, setSetting},
    {{QStringLiteral("post")}, 1, post},
    {{QStringLiteral("help"), QStringLiteral("--help"), QStringLiteral("-h")}, 0, help},
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printHelp(stderr);
        return Usage;
    }
    const QString name = args.takeFirst();
    for (const Command &command : commands) {
        if (!command.names.contains(name))
            continue;
        if (args.size() != command.arguments) {
            printErr(QStringLiteral("%1 takes %2 argument(s) (see velloran --help)")
                         .arg(name)
                         .arg(command.arguments));
            return Usage;
        }
        return command.run(args);
    }
    printErr(QStringLiteral("unknown command '%1' (see velloran --help)").arg(name));
    return Usage;
}
