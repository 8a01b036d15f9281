/*
 * Installs the application font once, then gives fontconfig an in-memory rule that places the
 * emoji family behind the family that font resolves to. apply() drives it: it picks and sets the
 * font, starts fontconfig and passes the resolved family to emojiRule(), whose XML is loaded into
 * the current configuration. A step that fails is only logged at debug level, and what was set
 * before it stays.
 */
#include "typeface.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <fontconfig/fontconfig.h>

Q_LOGGING_CATEGORY(lcTypeface, "velloran.views.typeface", QtWarningMsg)

QByteArray Typeface::emojiRule(const QString &family)
{
    // Escaped because the name is spliced into XML, where a bare ampersand would make the rule
    // malformed.
    const QByteArray name = family.toHtmlEscaped().toUtf8();
    // "append" puts the new name right after the one the test matched, so it
    // comes before the families the usual rules add for any sans-serif.
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig>\n"
                             "  <match target=\"pattern\">\n"
                             "    <test name=\"family\"><string>") +
           name +
           QByteArrayLiteral("</string></test>\n"
                             "    <edit name=\"family\" mode=\"append\" binding=\"strong\">"
                             "<string>") +
           emojiFamily.toHtmlEscaped().toUtf8() +
           QByteArrayLiteral("</string></edit>\n"
                             "  </match>\n"
                             "</fontconfig>\n");
}

void Typeface::apply()
{
    static bool applied = false;
    if (applied)
        return;
    // Set before the work, so a call that stops part way is not repeated.
    applied = true;

    QFont font = QGuiApplication::font();
    if (QFontDatabase::hasFamily(preferredFamily))
        font.setFamily(preferredFamily);
    else
        qCDebug(lcTypeface) << preferredFamily << "is not installed; the views use"
                            << font.family();
    QGuiApplication::setFont(font);

    if (!FcInit()) {
        qCDebug(lcTypeface) << "fontconfig did not start";
        return;
    }
    const QByteArray rule = emojiRule(QFontInfo(font).family());
    if (!FcConfigParseAndLoadFromMemory(
            FcConfigGetCurrent(), reinterpret_cast<const FcChar8 *>(rule.constData()), FcTrue))
        qCDebug(lcTypeface) << "the colour emoji rule was not taken";
}
