#pragma once

#include <QObject>
#include <QRectF>

// One desktop widget window, as the layout logic sees it: a frame in screen
// coordinates (top-left origin) that can be set, animated or not, and that
// reports every change, whoever made it (the program, the user, the window
// manager).
//
// The real one is a frameless Qt Quick window on X11; tests use a fake that
// records what was asked of it.
class WidgetWindow : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QRectF frame() const = 0;
    // `animated`: move there in a short animation instead of at once.
    virtual void setFrame(const QRectF &frame, bool animated) = 0;
    // Shows the window without taking the keyboard focus, or hides it. Hidden
    // windows keep their frame.
    virtual void setShown(bool shown) = 0;
    virtual bool isShown() const = 0;

Q_SIGNALS:
    // After every move or resize.
    void frameChanged();
};
