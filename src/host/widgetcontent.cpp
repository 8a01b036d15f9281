/*
 * Builds a widget's QML item through ViewFactory and, when that gives null, builds a card from QML
 * text generated here. The card declares no properties of its own, so it is given no objects.
 */
#include "widgetcontent.h"

#include "viewfactory.h"

#include <QLoggingCategory>
#include <QQuickItem>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace
{

// Stands in for a view that is not there: a dark translucent card with the
// view's name, so the window can still be seen, moved and resized.
QByteArray placeholderSource(const QString &typeName)
{
    // The name lands inside a QML string literal. Backslashes are doubled before quotes are
    // escaped; the other way round, the backslash added for a quote would itself be doubled and
    // the quote would end the literal early.
    return QByteArrayLiteral("import QtQuick\n"
                             "Rectangle {\n"
                             "    color: \"#b0202026\"\n"
                             "    radius: 22\n"
                             "    border.color: \"#40ffffff\"\n"
                             "    Text {\n"
                             "        anchors.centerIn: parent\n"
                             "        color: \"white\"\n"
                             "        font.pixelSize: 18\n"
                             "        text: \"") +
           typeName.toUtf8().replace('\\', "\\\\").replace('"', "\\\"") +
           QByteArrayLiteral("\"\n"
                             "    }\n"
                             "}\n");
}

} // namespace

QQuickItem *createWidgetContent(QQmlEngine &engine, const QString &typeName,
                                const QVariantMap &objects, const QString &module)
{
    QString errors;
    if (QQuickItem *item = ViewFactory::create(engine, typeName, objects, &errors, module))
        return item;
    qCWarning(lcWindows).noquote()
        << "cannot build" << module + u'.' + typeName << "- showing a placeholder:" << errors;
    // Errors from the card itself are dropped, and its result is returned unchecked.
    QString ignored;
    return ViewFactory::createFromSource(engine, placeholderSource(typeName), {}, &ignored);
}
