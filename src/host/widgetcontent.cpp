/*
 * Creates a visual item from a short QML text, first for the requested type and, if that fails,
 * for a placeholder card. Both attempts go through build(), which reports the reason for a failure
 * through a string. The item comes back without a visual parent and owned by C++, so the caller
 * has to place it in a window and see to its deletion.
 */
#include "widgetcontent.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace
{

QQuickItem *build(QQmlEngine &engine, const QByteArray &source, const QVariantMap &objects,
                  QString *errors)
{
    QQmlComponent component(&engine);
    component.setData(source, QUrl());
    if (!component.isReady()) {
        *errors = component.errorString();
        return nullptr;
    }
    // Creation is split in two: bindings and completion handlers wait for completeCreate(), so
    // they already see the properties set in between.
    QObject *object = component.beginCreate(engine.rootContext());
    if (!object) {
        *errors = component.errorString();
        return nullptr;
    }
    QVariantMap declared;
    // Keeps the names the root object has. A view that declares just `model` and `settings` is not
    // given `history`.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (object->metaObject()->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            declared.insert(it.key(), it.value());
    }
    component.setInitialProperties(object, declared);
    component.completeCreate();
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        *errors = QStringLiteral("not a visual item");
        // The root can be a plain object without visuals. Nothing else owns it at this point, so
        // it is deleted here.
        delete object;
        return nullptr;
    }
    // Keeps the QML engine from garbage-collecting an item that has no parent yet.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

// Stands in for a view that is not there: a dark translucent card with the
// view's name, so the window can still be seen, moved and resized.
QByteArray placeholderSource(const QString &typeName)
{
    // The name lands inside a QML string literal. Backslashes are doubled before quotes are
    // escaped; the other way round, the backslash added for a quote would be doubled too and the
    // string would end early.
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
    // Qt 6.4 has no QQmlComponent::loadFromModule: a one-line document that
    // imports the module and instantiates the type does the same.
    const QByteArray source = "import " + module.toUtf8() + "\n" + typeName.toUtf8() + " {}\n";
    if (QQuickItem *item = build(engine, source, objects, &errors))
        return item;
    qCWarning(lcWindows).noquote()
        << "cannot build" << module + u'.' + typeName << "- showing a placeholder:" << errors;
    QString ignored;
    // Null when even the placeholder cannot be built, and that second reason is dropped.
    return build(engine, placeholderSource(typeName), {}, &ignored);
}
