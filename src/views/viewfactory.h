#pragma once

#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickItem;

namespace ViewFactory
{

// Builds a view of the QML module `module` by its type name, given the
// long-lived objects in `objects` that it declares properties for (each is
// set only when the view has a property of that name). The item is owned by
// the caller (C++ ownership). When the module or the type is missing, or
// the view fails to build, returns null and says why in `errors`.
QQuickItem *create(QQmlEngine &engine, const QString &typeName, const QVariantMap &objects,
                   QString *errors, const QString &module = QStringLiteral("Velloran.Views"));

// The same for a QML document of its own (`source`), such as a stand-in.
QQuickItem *createFromSource(QQmlEngine &engine, const QByteArray &source,
                             const QVariantMap &objects, QString *errors);

} // namespace ViewFactory
