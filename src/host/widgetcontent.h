#pragma once

#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QQuickItem;

// Builds the content of a widget window: a QML component of the views module
// `Velloran.Views`, chosen by its type name, given the long-lived objects it
// declares properties for (`model`, `settings`, `history`, `system`: each
// is set only when the component has a property of that name).
//
// When the module or the type is missing, or the component fails to build, a
// plain placeholder card naming the type stands in, and the reason is logged.
QQuickItem *createWidgetContent(QQmlEngine &engine, const QString &typeName,
                                const QVariantMap &objects,
                                const QString &module = QStringLiteral("Velloran.Views"));
