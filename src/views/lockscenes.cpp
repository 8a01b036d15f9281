#include "lockscenes.h"

#include "lockscene.h"

#include <QRegularExpression>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>

#include <memory>

LockScenes::LockScenes(QObject *parent)
    : QObject(parent)
{
}

QString LockScenes::resolvedScene(const QString &scene, const QString &title, const QString &artist)
{
    const LockScene chosen = lockSceneFromRawValue(scene).value_or(LockScene::classic);
    return rawValue(::resolvedScene(chosen, title, artist));
}

QString LockScenes::timeText(const QDateTime &now)
{
    return timeText(now.toLocalTime().time(), QLocale());
}

QString LockScenes::timeText(QTime time, const QLocale &locale)
{
    // The locale's short form is hour and minute, with the marker where it
    // uses a 12-hour clock; a few (the untranslated "C" among them) add the
    // seconds or the zone, which a clock that shows minutes leaves out.
    static const QRegularExpression extras(QStringLiteral("[.:,]?s{1,2}|[.,]?z{1,3}|\\s*t+"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(extras);
    return locale.toString(QTime(time.hour(), time.minute()), format.trimmed());
}

QString LockScenes::dateText(const QDateTime &now)
{
    return dateText(now.toLocalTime().date(), QLocale());
}

namespace
{

struct PatternGeneratorCloser {
    void operator()(UDateTimePatternGenerator *g) const { udatpg_close(g); }
};
struct DateFormatCloser {
    void operator()(UDateFormat *f) const { udat_close(f); }
};

const UChar *utf16(const QString &text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

// ICU's best pattern for weekday, day and month in the locale; empty when
// ICU cannot give one.
QString icuDateText(QDate date, const QLocale &locale)
{
    // "C" is Qt's name for the untranslated locale; ICU knows it as POSIX.
    const QByteArray id = locale.language() == QLocale::C ? QByteArrayLiteral("en_US_POSIX")
                                                          : locale.name().toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, PatternGeneratorCloser> generator(
        udatpg_open(id.constData(), &status));
    if (U_FAILURE(status))
        return {};
    const QString skeleton = QStringLiteral("EEEEdMMMM");
    UChar pattern[128];
    const int32_t length =
        udatpg_getBestPattern(generator.get(), utf16(skeleton), int32_t(skeleton.size()), pattern,
                              int32_t(std::size(pattern)), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    // The day is given as a date, so it is formatted at noon UTC in UTC:
    // no zone can move it to another day.
    const QString utc = QStringLiteral("UTC");
    std::unique_ptr<UDateFormat, DateFormatCloser> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, id.constData(), utf16(utc), int32_t(utc.size()),
                  pattern, length, &status));
    if (U_FAILURE(status))
        return {};
    const UDate when = UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    UChar text[256];
    const int32_t written =
        udat_format(format.get(), when, text, int32_t(std::size(text)), nullptr, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    return QString(reinterpret_cast<const QChar *>(text), written);
}

} // namespace

QString LockScenes::dateText(QDate date, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    const QString text = icuDateText(date, locale);
    if (!text.isEmpty())
        return text;
    return locale.toString(date, QStringLiteral("dddd d MMMM"));
}
