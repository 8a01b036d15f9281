#pragma once

// QImage made known to QML's tools: the scene model hands its cover, glow
// and backdrop to the views as QImage properties, which QML passes on
// untouched to the items that draw them.

#include <QImage>
#include <QtQml/qqmlregistration.h>

struct ImageForeign {
    Q_GADGET
    QML_FOREIGN(QImage)
    QML_ANONYMOUS
};
