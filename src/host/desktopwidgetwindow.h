#pragma once

#include "widgetgeometry.h"
#include "widgetwindow.h"

#include <QPointer>
#include <QQuickWindow>
#include <QVariantAnimation>

#include <memory>

#include <QQuickItem>

// The frameless, transparent Qt Quick window of one desktop widget, with its
// drag overlay built in: the window takes every mouse event itself and hands
// none to its content (the widgets are for display only).
//
// A press inside the window hands the move to the window manager; a press in
// the `grip` band along an edge resizes from that edge (or two, at a corner),
// each frame computed from the frame at the press and the total pointer
// offset. Over the bands the pointer shows the resize cursors.
class WidgetQuickWindow : public QQuickWindow
{
    Q_OBJECT
public:
    explicit WidgetQuickWindow(QWindow *parent = nullptr);

signals:
    // A right click at this point of the screen.
    void contextMenuRequested(const QPoint &globalPosition);

protected:
    // Pointer input stops here: none of it reaches the content.
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void updateCursor(const QPointF &position);

    bool m_resizing = false;
    WidgetGeometry::Edges m_edges;
    QRectF m_frameAtPress;
    QPointF m_pointerAtPress;
};

// A WidgetWindow on a WidgetQuickWindow: its frame is the window's geometry
// (no decorations, so frame and client area are one), shown on the desktop
// below ordinary windows, on every workspace, out of the taskbar.
class DesktopWidgetWindow : public WidgetWindow
{
    Q_OBJECT
public:
    explicit DesktopWidgetWindow(QObject *parent = nullptr);
    ~DesktopWidgetWindow() override;

    // The window's content: fills the window and follows its size. The
    // window takes ownership.
    void setContent(QQuickItem *content);
    QQuickItem *content() const { return m_content; }
    QQuickWindow &quickWindow() { return *m_window; }

    QRectF frame() const override;
    void setFrame(const QRectF &frame, bool animated) override;
    void setShown(bool shown) override;
    bool isShown() const override;

signals:
    // The window's first frame is on screen (once per window, on the main
    // thread).
    void firstFrameDrawn();
    // A right click on the window, at this point of the screen.
    void contextMenuRequested(const QPoint &globalPosition);

private:
    void fitContent();

    std::unique_ptr<WidgetQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    QVariantAnimation m_animation;
};
