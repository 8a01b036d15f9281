/*
 * Builds a QML item from source text in two phases, so that its initial properties are set before
 * creation completes. create() only writes a short document and passes it to createFromSource(),
 * which writes a message through the errors pointer, so that must be valid, and returns null on
 * failure.
 */
#include "viewfactory.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace ViewFactory
{

QQuickItem *createFromSource(QQmlEngine &engine, const QByteArray &source,
                             const QVariantMap &objects, QString *errors)
{
    QQmlComponent component(&engine);
    component.setData(source, QUrl());
    // Creating from a component in error crashes: ask first.
    if (!component.isReady()) {
        *errors = component.errorString();
        return nullptr;
    }
    QObject *object = component.beginCreate(engine.rootContext());
    if (!object) {
        *errors = component.errorString();
        return nullptr;
    }
    // Names the view does not declare are left out, as setInitialProperties() would warn about
    // them.
    QVariantMap declared;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (object->metaObject()->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            declared.insert(it.key(), it.value());
    }
    component.setInitialProperties(object, declared);
    component.completeCreate();
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        *errors = QStringLiteral("not a visual item");
        delete object;
        return nullptr;
    }
    // Without this the QML engine's garbage collector could delete an item that the caller holds.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

QQuickItem *create(QQmlEngine &engine, const QString &typeName, const QVariantMap &objects,
                   QString *errors, const QString &module)
{
    // Qt 6.4 has no QQmlComponent::loadFromModule: a one-line document that
    // imports the module and instantiates the type does the same.
    const QByteArray source = "import " + module.toUtf8() + "\n" + typeName.toUtf8() + " {}\n";
    return createFromSource(engine, source, objects, errors);
}

} // namespace ViewFactory
