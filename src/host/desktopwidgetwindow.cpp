#include "desktopwidgetwindow.h"

#include "desktopwindowhints.h"

#include "blurbehind.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQuickItem>
#include <QStyleHints>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcWindows, "velloran.host.windows", QtWarningMsg)

using namespace WidgetGeometry;

namespace
{

Qt::CursorShape cursorFor(const Edges &edges)
{
    // Corners are tested before single edges, because a corner also has left or right set and
    // would otherwise get the horizontal cursor.
    if ((edges.left && edges.top) || (edges.right && edges.bottom))
        return Qt::SizeFDiagCursor;
    if ((edges.right && edges.top) || (edges.left && edges.bottom))
        return Qt::SizeBDiagCursor;
    if (edges.left || edges.right)
        return Qt::SizeHorCursor;
    if (edges.top || edges.bottom)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

} // namespace

WidgetQuickWindow::WidgetQuickWindow(QWindow *parent)
    : QQuickWindow(parent)
{
}

void WidgetQuickWindow::setOpaqueCards(bool opaque)
{
    if (opaque == m_opaqueCards)
        return;
    m_opaqueCards = opaque;
    emit opaqueCardsChanged();
}

void WidgetQuickWindow::showEvent(QShowEvent *event)
{
    m_mapPending = true;
    QQuickWindow::showEvent(event);
}

void WidgetQuickWindow::exposeEvent(QExposeEvent *event)
{
    if (isExposed())
        emit exposed();
    // The first exposure after a show: the window manager has the window.
    if (m_mapPending && isExposed()) {
        m_mapPending = false;
        emit mappedAgain();
    }
    QQuickWindow::exposeEvent(event);
}

bool WidgetQuickWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The handlers are called directly, not through QQuickWindow::event, which would deliver
        // the event to the items in the scene.
        mousePressEvent(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonDblClick:
        mouseDoubleClickEvent(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease:
        mouseReleaseEvent(static_cast<QMouseEvent *>(event));
        return true;
#if QT_CONFIG(wheelevent)
    case QEvent::Wheel:
#endif
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        // Accepting these without acting on them also keeps Qt from turning an unhandled touch
        // into mouse events, which would start a move.
        event->accept();
        return true;
    default:
        return QQuickWindow::event(event);
    }
}

void WidgetQuickWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::RightButton && !m_resizing) {
        emit contextMenuRequested(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || m_resizing)
        return;
    m_edges = edgesAt(event->position(), size(), m_cornerRadius);
    m_frameAtPress = geometry();
    m_pointerAtPress = event->globalPosition();
    if (!m_edges.any()) {
        // A move, once the pointer has gone far enough: a window manager
        // asked to move on a press may take its grab after a quick release
        // and move the window with no button down.
        m_pressed = true;
        return;
    }
    m_resizing = true;
}

void WidgetQuickWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (m_pressed) {
        if (!(event->buttons() & Qt::LeftButton)) {
            m_pressed = false;
            return;
        }
        const QPointF offset = event->globalPosition() - m_pointerAtPress;
        if (offset.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return;
        m_pressed = false;
        // The window manager moves it from here until the button is
        // released, counting from the press: the window catches up with the
        // pointer at once.
        if (!startWindowMoveFrom(*this, (m_pointerAtPress * devicePixelRatio()).toPoint()) &&
            !startSystemMove())
            qCDebug(lcWindows) << "the window manager does not move windows for us";
        return;
    }
    if (!m_resizing) {
        updateCursor(event->position());
        return;
    }
    const QRectF frame =
        resizedFrame(m_frameAtPress, m_edges, event->globalPosition() - m_pointerAtPress);
    setGeometry(frame.toRect());
}

void WidgetQuickWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!m_resizing)
        return;
    m_resizing = false;
    updateCursor(event->position());
}

void WidgetQuickWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A second press is a press like the first.
    mousePressEvent(event);
}

void WidgetQuickWindow::updateCursor(const QPointF &position)
{
    const Qt::CursorShape shape = cursorFor(edgesAt(position, size(), m_cornerRadius));
    if (shape == Qt::ArrowCursor)
        unsetCursor();
    else
        setCursor(shape);
}

DesktopWidgetWindow::DesktopWidgetWindow(QObject *parent)
    : WidgetWindow(parent)
    , m_window(std::make_unique<WidgetQuickWindow>())
{
    connect(m_window.get(), &WidgetQuickWindow::contextMenuRequested, this,
            &DesktopWidgetWindow::contextMenuRequested);
    // No Qt::Tool: that makes a utility window transient for the program's
    // group, which window managers hide with the group or keep on one
    // desktop. What makes it a desktop widget is set through xcb on show.
    m_window->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                       Qt::WindowDoesNotAcceptFocus);
    // An ARGB visual: the desktop shows through where the content draws nothing.
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setColor(Qt::transparent);
    m_window->setMinimumSize(QSize(int(minimumSide), int(minimumSide)));
    m_window->resize(350, 500);

    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(m_window.get(), signal, this, &WidgetWindow::frameChanged);
    for (auto signal : {&QWindow::widthChanged, &QWindow::heightChanged})
        connect(m_window.get(), signal, this, [this] {
            // The window has reached the size the animation ended at: the
            // card follows the window again.
            if (m_animatedCard.isValid() && !animating() &&
                m_window->size() == m_animationEnd.size())
                m_animatedCard = QSize();
            fitContent();
        });
    connect(m_window.get(), &QQuickWindow::afterRendering, this,
            [this] {
                // The frame for a new card size is drawn but not yet on the
                // server: it and the new shape reach it together, the shape
                // first (the server keeps no pixels outside the shape).
                if (m_shapeAfterFrame && QThread::currentThread() == thread()) {
                    m_serverGrabbed = setServerGrabbed(true);
                    updateShape();
                }
            },
            Qt::DirectConnection);
    // Only a frame that reaches the window brings the shape along.
    connect(m_window.get(), &QQuickWindow::frameSwapped, this, &DesktopWidgetWindow::afterFrame);
    connect(m_window.get(), &QQuickWindow::afterFrameEnd, this, [this] {
        if (m_serverGrabbed) {
            m_serverGrabbed = false;
            setServerGrabbed(false);
        }
    });
    connect(m_window.get(), &WidgetQuickWindow::mappedAgain, this,
            [this] { announceDesktopWindowHints(*m_window); });

    // Without a compositing manager nothing behind the window shows through:
    // the card is drawn opaque and its corners are cut by the shape.
    CompositorWatch &compositor = CompositorWatch::instance();
    m_window->setOpaqueCards(!compositor.isActive());
    connect(&compositor, &CompositorWatch::activeChanged, this, [this](bool active) {
        m_window->setOpaqueCards(!active);
        updateShape();
    });
    // frameSwapped comes from the render thread: the line is logged there,
    // at the swap itself (start-up measurements read it, with
    // velloran.host.windows.debug=true), and the signal reaches the main
    // thread queued.
    connect(
        m_window.get(), &QQuickWindow::frameSwapped, this,
        [this] {
            qCDebug(lcWindows) << "first frame drawn";
            emit firstFrameDrawn();
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));

    // Without an exposure in time (a window manager that shows the grown
    // part at once) the card grows anyway.
    m_exposeWait.setInterval(150);
    m_exposeWait.setSingleShot(true);
    connect(&m_exposeWait, &QTimer::timeout, this, &DesktopWidgetWindow::grownPartShown);
    connect(m_window.get(), &WidgetQuickWindow::exposed, this,
            &DesktopWidgetWindow::grownPartShown);
    m_growWait.setInterval(4);
    connect(&m_growWait, &QTimer::timeout, this, &DesktopWidgetWindow::waitForGrowth);
    m_animation.setDuration(250);
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { animationStep(value.toRectF()); });
    connect(&m_animation, &QVariantAnimation::finished, this,
            &DesktopWidgetWindow::animationFinished);
}

DesktopWidgetWindow::~DesktopWidgetWindow()
{
    // The content belongs to the window's scene; let it go first. Then the
    // window, while this object is whole: its render thread may still be
    // signalling a first frame until the window is gone.
    delete m_content;
    m_animation.stop();
    m_growWait.stop();
    if (m_serverGrabbed)
        setServerGrabbed(false);
    m_window->disconnect(this);
    m_window.reset();
}

void DesktopWidgetWindow::setContent(QQuickItem *content)
{
    delete m_content;
    m_content = content;
    if (!content)
        return;
    content->setParentItem(m_window->contentItem());
    fitContent();
    if (!m_shapeAfterFrame)
        updateShape();
}

QRectF DesktopWidgetWindow::frame() const
{
    QRect geometry(m_window->position(), cardSize());
    if (m_window->isVisible()) {
        if (const auto position = serverPosition(*m_window))
            geometry.moveTopLeft(*position);
    }
    return geometry;
}

void DesktopWidgetWindow::setFrame(const QRectF &frame, bool animated)
{
    m_animation.stop();
    m_growWait.stop();
    if (m_awaitingExpose) {
        m_awaitingExpose = false;
        m_exposeWait.stop();
    }
    m_finishAfterFrame = false;
    const QRectF start = this->frame();
    if (!animated || !m_window->isVisible() || frame == start) {
        const bool wasAnimated = m_animatedCard.isValid();
        m_animatedCard = QSize();
        m_shapeAfterFrame = false;
        m_window->setGeometry(frame.toRect());
        if (wasAnimated)
            fitContent();
        return;
    }
    // The window grows first, where it must, to hold the card at both
    // ends; the card keeps its size and shape until the first step.
    m_animationEnd = frame.toRect();
    m_animatedCard = cardSize();
    m_canvas = m_animatedCard.expandedTo(m_animationEnd.size());
    m_animation.setStartValue(start);
    m_animation.setEndValue(frame);
    if (m_canvas == m_window->size()) {
        m_animation.start();
        return;
    }
    // The animation starts once the server has the larger window: a card
    // drawn larger before would be cut by it.
    m_window->setGeometry(QRect(start.topLeft().toPoint(), m_canvas));
    m_growDeadline.start();
    m_growWait.start();
}

void DesktopWidgetWindow::waitForGrowth()
{
    if ((m_window->size() != m_canvas || serverSize(*m_window).value_or(m_canvas) != m_canvas) &&
        !m_growDeadline.hasExpired(500))
        return;
    m_growWait.stop();
    m_animation.start();
}

void DesktopWidgetWindow::animationStep(const QRectF &frame)
{
    m_stepPosition = frame.topLeft().toPoint();
    const QSize card = frame.size().toSize();
    if (m_awaitingExpose || card.width() > m_shaped.width() || card.height() > m_shaped.height()) {
        // A larger card: the shape grows first, and the card with the frame
        // once the server shows the grown part (a window manager that
        // copies the shape onto its frame drops what is drawn outside its
        // copy).
        m_pendingCard = card;
        if (card.width() > m_shaped.width() || card.height() > m_shaped.height()) {
            shapeTo(card.expandedTo(m_shaped));
            m_awaitingExpose = true;
            m_exposeWait.start();
        }
        m_window->setGeometry(QRect(m_stepPosition, m_canvas));
        return;
    }
    m_animatedCard = card;
    // A new size moves the window once the card is drawn at it, so the
    // card's edges move together.
    if (!fitContent())
        m_window->setGeometry(QRect(m_stepPosition, m_canvas));
}

void DesktopWidgetWindow::grownPartShown()
{
    if (!m_awaitingExpose)
        return;
    m_awaitingExpose = false;
    m_exposeWait.stop();
    m_animatedCard = m_pendingCard;
    if (!fitContent() && m_finishAfterFrame) {
        m_finishAfterFrame = false;
        finish();
    }
}

void DesktopWidgetWindow::animationFinished()
{
    // The window takes the card's size once the card is drawn at it, and
    // cuts away only what lies outside the shape.
    if (m_shapeAfterFrame || m_awaitingExpose) {
        m_finishAfterFrame = true;
        return;
    }
    finish();
}

void DesktopWidgetWindow::finish()
{
    m_window->setGeometry(m_animationEnd);
    // A window manager that keeps the window from the end size leaves the
    // card following the window again.
    QTimer::singleShot(1000, this, [this] {
        if (m_animatedCard.isValid() && !animating()) {
            m_animatedCard = QSize();
            fitContent();
        }
    });
}

void DesktopWidgetWindow::afterFrame()
{
    if (!m_shapeAfterFrame)
        return;
    m_shapeAfterFrame = false;
    if (m_serverGrabbed) {
        m_serverGrabbed = false;
        setServerGrabbed(false);
    } else {
        updateShape();
    }
    if (m_finishAfterFrame) {
        m_finishAfterFrame = false;
        finish();
    } else if (m_animation.state() == QAbstractAnimation::Running) {
        m_window->setGeometry(QRect(m_stepPosition, m_canvas));
    }
}

void DesktopWidgetWindow::setShown(bool shown)
{
    if (!shown) {
        m_window->hide();
        return;
    }
    if (m_window->isVisible())
        return;
    m_window->create();
    setDesktopWindowHints(*m_window);
    updateShape();
    m_window->show();
    // Once the window manager has settled it, its frame is remembered as the
    // server has it, also when no configure event told Qt.
    QTimer::singleShot(1500, this, [this] {
        if (m_window->isVisible())
            emit frameChanged();
    });
}

bool DesktopWidgetWindow::isShown() const
{
    return m_window->isVisible();
}

bool DesktopWidgetWindow::animating() const
{
    return m_growWait.isActive() || m_animation.state() == QAbstractAnimation::Running ||
           m_finishAfterFrame || m_awaitingExpose;
}

QSize DesktopWidgetWindow::cardSize() const
{
    // Never larger than the window is drawn: a window that has not grown
    // yet would cut it.
    return m_animatedCard.isValid() ? m_animatedCard.boundedTo(m_window->size())
                                    : m_window->size();
}

bool DesktopWidgetWindow::fitContent()
{
    const QSize card = cardSize();
    if (m_content && m_content->size() != QSizeF(card)) {
        m_content->setSize(card);
        // During an animation the shape waits for the frame drawn at the
        // new size.
        if (m_animatedCard.isValid()) {
            m_shapeAfterFrame = true;
            m_window->update();
            // Drawn now and put on the window whole: the frame as it is
            // drawn, without the parts an earlier frame drew but did not
            // put there.
            if (m_window->isExposed()) {
                QExposeEvent expose(QRegion(QRect(QPoint(0, 0), m_window->size())));
                QCoreApplication::sendEvent(m_window.get(), &expose);
            }
            return true;
        }
    }
    if (!m_shapeAfterFrame)
        updateShape();
    return false;
}

void DesktopWidgetWindow::updateShape()
{
    shapeTo(cardSize());
}

void DesktopWidgetWindow::shapeTo(const QSize &card)
{
    if (!m_window->handle())
        return;
    m_shaped = card;
    // The card's corner radius, as its view has it (the views' root item
    // says); content without one keeps the whole rectangle.
    const double radius = m_content ? m_content->property("cornerRadius").toDouble() : 0;
    m_window->setCornerRadius(radius);
    const double scale = m_window->devicePixelRatio();
    const QRect pixels(QPoint(0, 0), card * scale);
    setWindowShape(*m_window, radius > 0 ? BlurBehind::roundedRegion(pixels, qRound(radius * scale))
                                         : QList<QRect>{pixels});
}
