// velloran: reads and changes the shared settings and sends the commands the
// settings application sends, for scripts and for people without it.

#include "appsettings.h"
#include "namedsetting.h"
#include "notificationcenter.h"
#include "preferencesfolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLocale>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace
{

// The exit statuses main returns. Usage means the command line itself was wrong, such as an
// unknown name or a bad value; Failure means the request was well formed but could not be carried
// out in full.
enum Exit { Success = 0, Failure = 1, Usage = 2 };

// One row of the table below: `name` is what goes on the bus, `meaning` is printed by the help
// text only.
struct Notification {
    QString name;
    const char *meaning;
};

// Built on the first call and kept until the process ends, so the pointers findNotification
// returns into it stay valid.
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

// For errors and notices. They go to standard error in the local encoding, so they never mix with
// results that a script reads from standard output.
void printErr(const QString &text)
{
    std::fputs(qPrintable(QLatin1String("velloran: ") + text + QLatin1Char('\n')), stderr);
}

// Results are written as UTF-8, and each call ends its text with one newline.
void printOut(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

// Text form of a setting for `get` and for the notice in setSetting. A double gets the fewest
// digits that still read back as the same number, so 0.1 prints as 0.1 and not with a tail of
// rounding digits.
QString formatValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

// Reports an unknown name itself, so a caller that gets null only has to return Usage.
const NamedSetting *findSetting(const QString &name)
{
    if (const NamedSetting *setting = NamedSetting::find(name))
        return setting;
    printErr(QStringLiteral("unknown setting '%1' (see velloran --help)").arg(name));
    return nullptr;
}

// Accepts the full name or its last part ("resetWidgetPositions").
const Notification *findNotification(const QString &name)
{
    for (const Notification &n : notificationTable()) {
        // Section -1 is the text after the last dot, so "a.b.resetWidgetPositions" is also found
        // as "resetWidgetPositions". The first match in table order wins, so two entries must not
        // share a last part.
        if (n.name == name || n.name.section(QLatin1Char('.'), -1) == name)
            return &n;
    }
    printErr(QStringLiteral("unknown notification '%1' (see velloran --help)").arg(name));
    return nullptr;
}

// `help` prints this to standard output; running without a command sends the same text to standard
// error and counts as a usage error. The commands are written out by hand, while the settings and
// notifications come from their tables and need no edit here.
void printHelp(FILE *to)
{
    QString text = QStringLiteral(
        "Usage: velloran COMMAND [ARGUMENTS]\n"
        "\n"
        "Reads and changes the settings shared by the Velloran programs and sends\n"
        "them commands.\n"
        "\n"
        "Commands:\n"
        "  settings          print the settings in effect as one JSON line\n"
        "  get NAME          print one setting\n"
        "  set NAME VALUE    change one setting, save it and tell the programs\n"
        "  post NOTIFICATION send a notification (full name or its last part)\n"
        "  lyrics offset [[+|-]SECONDS]\n"
        "                    the timing of the song playing in the widgets: moved\n"
        "                    by +/-SECONDS, set to SECONDS, or printed (positive:\n"
        "                    lyrics earlier; all songs: set lyricsOffset SECONDS)\n"
        "  lyrics none       no lyrics for the song playing, from now on\n"
        "  lyrics auto       the song playing gets its lyrics looked up again\n"
        "  lyrics candidates\n"
        "                    the LRCLIB uploads for the song playing, one JSON\n"
        "                    line each with the id to choose\n"
        "  lyrics search TITLE ARTIST\n"
        "                    the same for typed words\n"
        "  lyrics choose ID  the upload with that id for the song playing, from now on\n"
        "  help, --help      show this text\n"
        "\n"
        "Settings:\n");
    // The negative width pads the name on the right to 30 characters, so the descriptions line up
    // in a column: a name of 12 characters gets 18 spaces.
    for (const NamedSetting &s : NamedSetting::all())
        text += QStringLiteral("  %1 %2\n").arg(s.name, -30).arg(s.kindDescription());
    text += QStringLiteral("\nNotifications:\n");
    for (const Notification &n : notificationTable())
        text += QStringLiteral("  %1\n      %2\n").arg(n.name, QLatin1String(n.meaning));
    // Both values go in through one arg call, so a "%2" that happens to be in the path is not
    // taken for a placeholder.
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

// Like the other handlers that use args.at(), this relies on main having checked the argument
// count against the commands table.
int getSetting(const QStringList &args)
{
    const NamedSetting *setting = findSetting(args.at(0));
    if (!setting)
        return Usage;
    printOut(formatValue(setting->get(AppSettings::load())));
    return Success;
}

// The name and the value are checked before update() is called, so a typing error never reaches
// the settings file. What is stored can still differ from what was typed, because the record is
// clamped first.
int setSetting(const QStringList &args)
{
    const NamedSetting *setting = findSetting(args.at(0));
    if (!setting)
        return Usage;
    const auto value = setting->parsed(args.at(1));
    if (!value) {
        printErr(QStringLiteral("%1 takes %2, not '%3'")
                     .arg(setting->name, setting->kindDescription(), args.at(1)));
        return Usage;
    }
    // A number beyond what a view can draw is held to the nearest it can.
    QVariant stored = *value;
    // The order inside matters: set, clamp, then read back. Read before the clamp, `stored` would
    // equal the request and the notice below would never appear. The clamp covers the whole
    // record, so another setting that is out of range is corrected by the same write.
    const auto result = AppSettings::update([&](AppSettings &settings) {
        setting->set(settings, *value);
        settings = settings.clamped();
        stored = setting->get(settings);
    });
    switch (result) {
    case AppSettings::SaveResult::Saved:
        break;
    case AppSettings::SaveResult::NotLocked:
        printErr(QStringLiteral("could not lock %1/.%2.lock; nothing changed")
                     .arg(PreferencesFolder::standardPath(), AppSettings::key));
        return Failure;
    case AppSettings::SaveResult::NotEncoded:
    case AppSettings::SaveResult::NotWritten:
        printErr(QStringLiteral("could not write %1/%2")
                     .arg(PreferencesFolder::standardPath(), AppSettings::key));
        return Failure;
    case AppSettings::SaveResult::NotAnnounced:
        // The new value is already saved here, so a failure status from `set` does not always mean
        // that nothing changed.
        printErr(QStringLiteral("saved, but could not tell the programs: no D-Bus session bus"));
        return Failure;
    }
    // Only a notice: if the largest value allowed were 10 and 50 was asked for, 10 is stored, this
    // line says so, and the command still succeeds.
    if (stored != *value) {
        printErr(QStringLiteral("%1 %2 is beyond what the views draw; %3 is stored")
                     .arg(setting->name, args.at(1), formatValue(stored)));
    }
    // The announcement must leave this process before it exits.
    NotificationCenter::distributed().flush();
    return Success;
}

// Sends the full name from the table even when only its last part was typed. flush() runs only if
// post() succeeded, and it is needed because the process exits right afterwards.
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

// The widget program's lyrics of the song on display, over the session bus
// (its LyricsControl object).
const QString lyricsService = QStringLiteral("com.brannoway.Cantorel");
const QString lyricsPath = QStringLiteral("/com/brannoway/Cantorel/Lyrics");
const QString lyricsInterface = QStringLiteral("com.brannoway.Cantorel.Lyrics");

// Calls one method and blocks until the answer comes. Nothing is returned after an error, which
// has then been printed already, so callers just return Failure. On success the first value of the
// reply is returned.
std::optional<QVariant> callLyrics(const QString &method, const QVariantList &arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        printErr(QStringLiteral("no D-Bus session bus"));
        return std::nullopt;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(lyricsService, lyricsPath, lyricsInterface, method);
    call.setArguments(arguments);
    // A lookup may wait for the lyrics server for up to a minute.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 70000);
    // A call that gets no answer within the 70 seconds ends here too, in the last branch. The
    // order of the tests matters: NothingPlaying also begins with the general error prefix, so it
    // must be tested before the prefix is.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
            printErr(QStringLiteral("cantorel is not running"));
        else if (reply.errorName() == QLatin1String("com.brannoway.Cantorel.Error.NothingPlaying"))
            printErr(QStringLiteral("nothing is playing"));
        else if (reply.errorName().startsWith(QLatin1String("com.brannoway.Cantorel.Error.")))
            printErr(reply.errorMessage());
        else
            printErr(QStringLiteral("cantorel did not answer: %1").arg(reply.errorMessage()));
        return std::nullopt;
    }
    // A reply without values gives an invalid QVariant inside a filled optional, so methods that
    // return nothing still count as successful.
    return reply.arguments().value(0);
}

QString formatSeconds(double seconds)
{
    return QString::number(seconds, 'g', QLocale::FloatingPointShortest);
}

// velloran lyrics offset [[+|-]SECONDS]: with a sign the song's offset moves
// by that much, without one it is set; alone it is printed.
int lyricsOffset(const QStringList &args)
{
    // The commands table accepts any number of arguments for `lyrics`, so the count has to be
    // checked here.
    if (args.size() > 1) {
        printErr(QStringLiteral("lyrics offset takes at most one argument (see velloran --help)"));
        return Usage;
    }
    // Without an argument these defaults stand and the offset is only asked for.
    QString method = QStringLiteral("SongOffset");
    QVariantList arguments;
    if (!args.isEmpty()) {
        const QString text = args.first();
        bool ok = false;
        const double seconds = text.toDouble(&ok);
        if (!ok || !std::isfinite(seconds)) {
            printErr(QStringLiteral("lyrics offset takes seconds, e.g. +0.2, -0.5 or 0, not '%1'")
                         .arg(text));
            return Usage;
        }
        // The sign is looked up in the text because the parsed number no longer shows a plus:
        // "0.2" sets the offset to 0.2, "+0.2" adds 0.2 to it, and "-0.5" takes half a second off
        // instead of setting -0.5.
        const bool relative = text.startsWith(u'+') || text.startsWith(u'-');
        method = relative ? QStringLiteral("ShiftSongOffset") : QStringLiteral("SetSongOffset");
        arguments = {seconds};
    }
    const std::optional<QVariant> offset = callLyrics(method, arguments);
    if (!offset)
        return Failure;
    // Prints the number from the reply, not the one typed, in all three cases.
    printOut(formatSeconds(offset->toDouble()));
    return Success;
}

// Picks the subcommand from the first word. That word stays in `args`, so the counts checked below
// include it. A bare `lyrics` gives an empty command and ends in the error at the bottom.
int lyrics(const QStringList &args)
{
    const QString command = args.value(0);
    if (command == QLatin1String("offset"))
        return lyricsOffset(args.mid(1));
    if (command == QLatin1String("none") || command == QLatin1String("auto")) {
        if (args.size() != 1) {
            printErr(QStringLiteral("lyrics %1 takes no argument").arg(command));
            return Usage;
        }
        const bool none = command == QLatin1String("none");
        return callLyrics(none ? QStringLiteral("ChooseNone") : QStringLiteral("ChooseAutomatic"),
                          {})
                   ? Success
                   : Failure;
    }
    if (command == QLatin1String("candidates") || command == QLatin1String("search")) {
        const bool search = command == QLatin1String("search");
        // Three is the word "search", the title and the artist; a title of several words must
        // therefore be quoted in the shell.
        if (args.size() != (search ? 3 : 1)) {
            printErr(search ? QStringLiteral("lyrics search takes a title and an artist")
                            : QStringLiteral("lyrics candidates takes no argument"));
            return Usage;
        }
        const std::optional<QVariant> lines =
            search ? callLyrics(QStringLiteral("Search"), {args.at(1), args.at(2)})
                   : callLyrics(QStringLiteral("Candidates"), {});
        if (!lines)
            return Failure;
        // An empty list prints nothing and is still a success.
        for (const QString &line : lines->toStringList())
            printOut(line);
        return Success;
    }
    if (command == QLatin1String("choose")) {
        bool ok = false;
        // value(1) is an empty string when the id is missing, which fails to parse, so this is
        // fine to do before the count is checked. The id travels as a signed 64-bit integer.
        const qlonglong id = args.value(1).toLongLong(&ok);
        if (args.size() != 2 || !ok || id < 1) {
            printErr(QStringLiteral("lyrics choose takes the id of a candidate"));
            return Usage;
        }
        return callLyrics(QStringLiteral("Choose"), {id}) ? Success : Failure;
    }
    printErr(QStringLiteral("unknown lyrics command '%1' (see velloran --help)").arg(command));
    return Usage;
}

// One command with its aliases. `run` gets the arguments without the command name, and its result
// becomes the exit status.
struct Command {
    QStringList names;
    int arguments; // -1: any number
    int (*run)(const QStringList &args);
};

// A new command needs a row here and a line in the text of printHelp. The counts protect the
// handlers: getSetting reads args.at(0) and setSetting also args.at(1), so theirs must not be
// lowered.
const Command commands[] = {
    {{QStringLiteral("settings")}, 0, printSettings},
    {{QStringLiteral("get")}, 1, getSetting},
    {{QStringLiteral("set")}, 2, setSetting},
    {{QStringLiteral("post")}, 1, post},
    {{QStringLiteral("lyrics")}, -1, lyrics},
    {{QStringLiteral("help"), QStringLiteral("--help"), QStringLiteral("-h")}, 0, help},
};

} // namespace

// The application object has to exist before the session bus is used. No event loop is ever
// started, so the handlers must block for a reply or flush what they send before they return.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printHelp(stderr);
        return Usage;
    }
    // Taking the name off leaves only the command's own arguments to be counted: `set NAME VALUE`
    // arrives as two.
    const QString name = args.takeFirst();
    for (const Command &command : commands) {
        if (!command.names.contains(name))
            continue;
        // A negative count skips this test and leaves the checking to the handler.
        if (command.arguments >= 0 && args.size() != command.arguments) {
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
