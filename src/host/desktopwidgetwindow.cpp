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
        event->accept();
        return true;
    default:
        return QQuickWindow::event(event);
    }
}

void WidgetQuickWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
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
            if (m_animatedCard == m_window->size() && !m_finishAfterFrame &&
                m_animation.state() != QAbstractAnimation::Running)
                m_animatedCard = QSize();
            fitContent();
            // A card drawn at a new size takes its shape with that frame.
            if (!m_shapeAfterFrame)
                updateShape();
        });
    connect(m_window.get(), &QQuickWindow::afterRendering, this,
            [this] {
                // The frame for a new card size is drawn but not yet on the
                // server: it and the new shape reach it together.
                if (m_shapeAfterFrame && QThread::currentThread() == thread())
                    m_serverGrabbed = setServerGrabbed(true);
            },
            Qt::DirectConnection);
    connect(m_window.get(), &QQuickWindow::afterFrameEnd, this, &DesktopWidgetWindow::afterFrame);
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
    m_finishAfterFrame = false;
    const QRectF start = this->frame();
    if (!animated || !m_window->isVisible() || frame == start) {
        const bool wasAnimated = m_animatedCard.isValid();
        m_animatedCard = QSize();
        m_shapeAfterFrame = false;
        m_window->setGeometry(frame.toRect());
        if (wasAnimated) {
            fitContent();
            updateShape();
        }
        return;
    }
    // The window grows first, where it must, to hold the card at both
    // ends; the card keeps its size and shape until the first step.
    m_animationEnd = frame.toRect();
    m_animatedCard = cardSize();
    m_canvas = m_animatedCard.expandedTo(m_animationEnd.size());
    if (m_canvas != m_window->size())
        m_window->setGeometry(QRect(start.topLeft().toPoint(), m_canvas));
    m_animation.setStartValue(start);
    m_animation.setEndValue(frame);
    m_animation.start();
}

void DesktopWidgetWindow::animationStep(const QRectF &frame)
{
    m_stepPosition = frame.topLeft().toPoint();
    const QSize card = frame.size().toSize();
    if (card == m_animatedCard) {
        m_window->setGeometry(QRect(m_stepPosition, m_canvas));
        return;
    }
    // A new size moves the window once the card is drawn at it, so the
    // card's edges move together.
    m_animatedCard = card;
    fitContent();
    m_shapeAfterFrame = true;
    m_window->update();
}

void DesktopWidgetWindow::animationFinished()
{
    // The window takes the card's size once the card is drawn at it, and
    // cuts away only what lies outside the shape.
    if (m_shapeAfterFrame) {
        m_finishAfterFrame = true;
        return;
    }
    m_window->setGeometry(m_animationEnd);
}

void DesktopWidgetWindow::afterFrame()
{
    if (!m_shapeAfterFrame)
        return;
    m_shapeAfterFrame = false;
    updateShape();
    if (m_serverGrabbed) {
        m_serverGrabbed = false;
        setServerGrabbed(false);
    }
    if (m_finishAfterFrame) {
        m_finishAfterFrame = false;
        m_window->setGeometry(m_animationEnd);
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

QSize DesktopWidgetWindow::cardSize() const
{
    return m_animatedCard.isValid() ? m_animatedCard : m_window->size();
}

void DesktopWidgetWindow::fitContent()
{
    if (m_content)
        m_content->setSize(cardSize());
}

void DesktopWidgetWindow::updateShape()
{
    if (!m_window->handle())
        return;
    // The card's corner radius, as its view has it (the views' root item
    // says); content without one keeps the whole rectangle.
    const double radius = m_content ? m_content->property("cornerRadius").toDouble() : 0;
    m_window->setCornerRadius(radius);
    const double scale = m_window->devicePixelRatio();
    const QRect pixels(QPoint(0, 0), cardSize() * scale);
    setWindowShape(*m_window, radius > 0 ? BlurBehind::roundedRegion(pixels, qRound(radius * scale))
                                         : QList<QRect>{pixels});
}
