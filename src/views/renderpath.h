#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// How this process draws Qt Quick: with the software renderer (QPainter into
// the window's backing store) or through the graphics API (OpenGL, which on
// a machine without a GPU is Mesa's software rasteriser). Decided once per
// process, on the first question, and from then on imposed on Qt Quick, so
// every window, every C++ item and every view gets the same answer. Views
// that draw differently under the two renderers choose their face from this,
// once, instead of asking each window.
//
// The decision: the renderer the user or the program chose (QT_QUICK_BACKEND,
// QQuickWindow::setGraphicsApi before the first question), else software
// where the platform has no OpenGL (offscreen, minimal), else the graphics
// API.
class RenderPath : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool software READ isSoftware CONSTANT)

public:
    explicit RenderPath(QObject *parent = nullptr) : QObject(parent) {}

    // Decides on the first call; needs the application object.
    static bool software();

    bool isSoftware() const { return software(); }
};
