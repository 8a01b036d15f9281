/*
 * Turns a desktop entry id into a detached process. The launch function finds the entry's file,
 * reads it and passes the bytes to the parser, which picks keys from the main group, undoes the
 * value escapes, splits Exec into arguments and only then expands the field codes. Because
 * expansion comes after splitting, a name or path with spaces stays one argument. A failure at one
 * stage ends the work with an empty result or false, and launch logs where it stopped. Nothing is
 * kept between calls.
 */
#include "desktopentry.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

Q_DECLARE_LOGGING_CATEGORY(lcTray)

namespace DesktopEntry
{

namespace
{

// The "string" value escapes of the format: \s \n \t \r \\.
QString unescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Taking the next character here keeps an escaped backslash from starting another escape:
        // two backslashes and an n give one backslash and an n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case '\\':
            out += u'\\';
            break;
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        default:
            out += u'\\';
            out += next;
            break; // left for the Exec rules
        }
    }
    return out;
}

// Splits Exec into arguments: spaces separate them, double quotes group, and
// inside quotes a backslash escapes " ` $ and \.
std::optional<QStringList> splitExec(const QString &exec)
{
    QStringList arguments;
    QString current;
    // A separate flag marks that an argument has begun, since an empty text alone can't tell a
    // quoted empty argument from a run of spaces.
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == u'"') {
            // Quotes may open in the middle of a word: a"b c"d becomes the single argument ab cd.
            inQuotes = started = true;
        } else if (c == u' ' || c == u'\t') {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    // A quote left open makes the whole line unusable, so nothing is returned instead of a partial
    // command.
    if (inQuotes)
        return std::nullopt;
    if (started)
        arguments << current;
    return arguments;
}

} // namespace

QString locate(const QString &id)
{
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

std::optional<QStringList> command(const QByteArray &contents, const QString &filePath)
{
    QString exec, type, name, icon;
    bool hidden = false, inEntry = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            // Another group's header ends the main one, so an Exec key in a later group can't
            // replace the application's own.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Only the first equals sign separates key and value: Exec=env A=1 app gives the value
        // "env A=1 app".
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || line.startsWith(u'#') || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        // Keys must match exactly, so a translated Name[de] is passed over. When a key is
        // repeated, the last one counts.
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("Name"))
            name = value;
        else if (key == QLatin1String("Icon"))
            icon = value;
        else if (key == QLatin1String("Hidden"))
            hidden = value == QLatin1String("true");
    }
    if (hidden || type != QLatin1String("Application") || exec.isEmpty())
        return std::nullopt;
    const std::optional<QStringList> split = splitExec(exec);
    if (!split || split->isEmpty())
        return std::nullopt;

    QStringList arguments;
    for (const QString &argument : *split) {
        // A field code standing alone: expanded or dropped as a whole.
        if (argument == QLatin1String("%i")) {
            // This code becomes two arguments, or none without an icon, so it can't go through the
            // text expansion below.
            if (!icon.isEmpty())
                arguments << QStringLiteral("--icon") << icon;
            continue;
        }
        // Dropping a lone %u whole spares the program an empty argument. Inside a longer argument
        // only the code goes: --file=%u becomes --file=.
        if (argument.size() == 2 && argument.at(0) == u'%' && argument != QLatin1String("%%") &&
            argument != QLatin1String("%c") && argument != QLatin1String("%k"))
            continue;
        QString expanded;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument.at(i) != u'%' || i + 1 == argument.size()) {
                expanded += argument.at(i);
                continue;
            }
            const QChar code = argument.at(++i);
            if (code == u'%')
                expanded += u'%';
            else if (code == u'c')
                expanded += name;
            else if (code == u'k')
                expanded += filePath;
            // Every other code stands for files or URLs we do not pass.
        }
        arguments << expanded;
    }
    // An Exec of just %u leaves no arguments and one of just "" leaves an empty first one; neither
    // names a program.
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return std::nullopt;
    return arguments;
}

bool launch(const QString &id)
{
    const QString path = locate(id);
    if (path.isEmpty()) {
        qCDebug(lcTray) << "no desktop entry" << id;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcTray) << "cannot read" << path;
        return false;
    }
    // At most 1 MiB (1 << 20 bytes) is read, which bounds the memory spent on an oversized file.
    std::optional<QStringList> arguments = command(file.read(1 << 20), path);
    if (!arguments) {
        qCDebug(lcTray) << "no command in" << path;
        return false;
    }
    // The list has a non-empty first element whenever command returns one, so taking it needs no
    // check.
    const QString program = arguments->takeFirst();
    if (!QProcess::startDetached(program, *arguments)) {
        qCDebug(lcTray) << "cannot start" << program;
        return false;
    }
    return true;
}

} // namespace DesktopEntry
