#pragma once

#include "widgetgeometry.h"
#include "widgetwindow.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QQuickWindow>
#include <QVariantAnimation>

#include <memory>

#include <QQuickItem>

// The frameless, transparent Qt Quick window of one desktop widget, with its
// drag overlay built in: the window takes every mouse event itself and hands
// none to its content (the widgets are for display only).
//
// A press inside the window hands the move to the window manager once the
// pointer has gone the platform's drag distance with the button down (a
// click, or a tap on a touchpad, moves nothing); a press in the `grip` band
// along an edge resizes from that edge (or two, at a corner), each frame
// computed from the frame at the press and the total pointer offset. Over
// the bands the pointer shows the resize cursors.
//
// `opaqueCards` tells the content to draw its card opaque: true while no
// compositing manager runs, so nothing behind the window can show through.
class WidgetQuickWindow : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool opaqueCards READ opaqueCards NOTIFY opaqueCardsChanged)
public:
    explicit WidgetQuickWindow(QWindow *parent = nullptr);

    bool opaqueCards() const { return m_opaqueCards; }
    void setOpaqueCards(bool opaque);
    // The radius of the corners the window's shape cuts: presses along
    // their arcs resize from both edges.
    void setCornerRadius(double radius) { m_cornerRadius = radius; }

signals:
    void opaqueCardsChanged();
    // The window is on screen again after a show.
    void mappedAgain();
    // A right click at this point of the screen.
    void contextMenuRequested(const QPoint &globalPosition);
    // The server has shown a part of the window that needs drawing.
    void exposed();

protected:
    // Pointer input stops here: none of it reaches the content.
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateCursor(const QPointF &position);

    bool m_opaqueCards = false;
    double m_cornerRadius = 0;
    bool m_mapPending = false;
    bool m_pressed = false; // inside, not yet moving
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
    // The size the card is laid out at: the window's, except during an
    // animated change of frame.
    QSize cardSize() const;
    // From an animated setFrame until the window has taken its end frame.
    bool animating() const;
    // Lays the content out at the card's size; true when that is a new size
    // whose shape waits for its frame.
    bool fitContent();
    // The window's X shape: the card's rounded rectangle.
    void updateShape();
    void shapeTo(const QSize &card);
    void grownPartShown();
    void waitForGrowth();
    void animationStep(const QRectF &frame);
    void animationFinished();
    // The window takes the end frame.
    void finish();
    // The card's shape after a frame drawn for a new card size, together
    // with that frame.
    void afterFrame();

    std::unique_ptr<WidgetQuickWindow> m_window;
    QPointer<QQuickItem> m_content;
    QVariantAnimation m_animation;
    // During an animation the window keeps one size, large enough for the
    // card at its start and at its end; only the content and the shape
    // follow the card's size, so the server never cuts a frame drawn for
    // another size.
    QSize m_animatedCard;
    bool m_shapeAfterFrame = false;
    bool m_finishAfterFrame = false;
    bool m_serverGrabbed = false;
    QRect m_animationEnd;
    QSize m_canvas;
    QPoint m_stepPosition;
    QTimer m_growWait;
    // The shape's card size; a larger card waits for the grown shape to be
    // shown.
    QSize m_shaped;
    QSize m_pendingCard;
    bool m_awaitingExpose = false;
    QTimer m_exposeWait;
    QElapsedTimer m_growDeadline;
};
