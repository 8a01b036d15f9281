/*
 * Produces a blurred still of the wallpaper under an item. Activation, window and item geometry,
 * scene changes and wallpaper changes all meet in schedule, which restarts one timer; when it runs
 * out, refresh works out the covered root window area and hands it to a pool thread. readBlurred
 * runs there and touches no item state, and its result returns through the event loop to setImage.
 * The area last asked for suppresses repeated reads, and a generation number drops results that a
 * newer read has overtaken.
 */
#include "desktopbackdrop.h"

#include "backgroundwork.h"
#include "coverimages.h"
#include "windowproperties.h"

#include <QAbstractNativeEventFilter>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QQuickWindow>
#include <QThreadPool>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

Q_LOGGING_CATEGORY(lcDesktopBackdrop, "velloran.views.desktopbackdrop", QtWarningMsg)

namespace
{

// A pixmap property on the root window; XCB_NONE when it is missing or not
// a pixmap.
xcb_pixmap_t rootPixmap(WindowProperties &properties, const QByteArray &name)
{
    const auto found =
        properties.get(properties.root(), properties.atom(name), WindowProperties::pixmapType, 1);
    // The server reports a property's real type even when another was asked for, so the type is
    // checked before the value is taken as a pixmap id.
    if (!found || found->type != WindowProperties::pixmapType)
        return XCB_NONE;
    const std::vector<quint32> values = found->values32();
    return values.empty() ? xcb_pixmap_t(XCB_NONE) : xcb_pixmap_t(values.front());
}

// Tells every backdrop when a desktop publishes another wallpaper: Qt's own
// connection already hears the root window's property changes.
class WallpaperWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    static WallpaperWatch *instance()
    {
        // Built on the first call and owned by the application object. Without window properties
        // no filter is installed, so changed is never emitted.
        static WallpaperWatch *watch = [] {
            auto *w = new WallpaperWatch(qGuiApp);
            if (WindowProperties *properties = applicationWindowProperties()) {
                w->m_root = properties->root();
                w->m_current = properties->atom("_XROOTPMAP_ID");
                w->m_older = properties->atom("ESETROOT_PMAP_ID");
                qGuiApp->installNativeEventFilter(w);
            }
            return w;
        }();
        return watch;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit of response_type only marks an event another client sent, so it is masked
        // off: 0x9c and 0x1c both count as 28, a property notify.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
        if (notify->window == m_root && (notify->atom == m_current || notify->atom == m_older))
            emit changed();
        // False lets Qt and other filters go on handling the event.
        return false;
    }

signals:
    void changed();

private:
    using QObject::QObject;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_current = XCB_ATOM_NONE;
    xcb_atom_t m_older = XCB_ATOM_NONE;
};

} // namespace

DesktopBackdrop::DesktopBackdrop(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Each start begins the wait anew, so a drag with many position changes leads to one refresh,
    // settleMs after the last of them.
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &DesktopBackdrop::refresh);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        connect(WallpaperWatch::instance(), &WallpaperWatch::changed, this, [this] {
            // The area is the same but its pixels are not; with the old area kept, refresh would
            // return early.
            m_readArea = QRect();
            schedule();
        });
}

DesktopBackdrop::~DesktopBackdrop() = default;

void DesktopBackdrop::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Switching off drops the image, so switching on again at the same place must not be taken for
    // an area already read.
    m_readArea = QRect();
    if (m_active)
        schedule();
    else
        setImage(QImage());
    emit activeChanged();
}

void DesktopBackdrop::itemChange(ItemChange change, const ItemChangeData &data)
{
    // data.window is the new window, or null when the item leaves its scene; follow handles both.
    if (change == ItemSceneChange)
        follow(data.window);
    QQuickItem::itemChange(change, data);
}

void DesktopBackdrop::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    schedule();
}

void DesktopBackdrop::follow(QQuickWindow *window)
{
    // Connections to the previous window must go first, or its moves would keep restarting the
    // timer.
    for (const auto &c : std::as_const(m_windowConnections))
        disconnect(c);
    m_windowConnections.clear();
    m_window = window;
    if (window) {
        // These four signals share one signature and fit in one list; visibleChanged carries a
        // bool and is connected apart.
        for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                            &QWindow::heightChanged})
            m_windowConnections << connect(window, signal, this, &DesktopBackdrop::schedule);
        m_windowConnections << connect(window, &QWindow::visibleChanged, this,
                                       &DesktopBackdrop::schedule);
    }
    schedule();
}

void DesktopBackdrop::schedule()
{
    if (m_active && m_window && QGuiApplication::platformName() == QLatin1String("xcb"))
        m_settle.start();
}

void DesktopBackdrop::refresh()
{
    // Checked again here because the window may have been hidden or the item emptied while the
    // timer ran. A later visibleChanged schedules another try.
    if (!m_active || !m_window || !m_window->isVisible() || width() <= 0 || height() <= 0)
        return;
    const double dpr = m_window->devicePixelRatio();
    const QPoint topLeft = m_window->mapToGlobal(mapToScene(QPointF(0, 0)).toPoint());
    // Root window pixels are device pixels: at a ratio of 1.5, an item of 300 by 200 at (100, 50)
    // gives an area of 450 by 300 at (150, 75).
    const QRect area(topLeft * dpr, (size() * dpr).toSize());
    if (area == m_readArea)
        return;
    // Noted before the read ends, so requests for the same area do not queue a second read
    // meanwhile. A read that yields nothing is not repeated for this area either, until the area
    // is reset.
    m_readArea = area;
    qCDebug(lcDesktopBackdrop) << "reading the wallpaper under" << area;
    const quint64 generation = ++m_generation;
    ++m_reads;
    // The item may be destroyed while the worker runs. The worker only carries this pointer along;
    // it is tested and used on the application's thread.
    QPointer<DesktopBackdrop> self(this);
    BackgroundWork::pool()->start([self, area, generation] {
        QElapsedTimer took;
        took.start();
        QImage image = readBlurred(area);
        qCDebug(lcDesktopBackdrop) << "wallpaper under" << area << "read and blurred in"
                                   << took.nsecsElapsed() / 1e6 << "ms";
        // The application object is the target because the item may be gone by now.
        QMetaObject::invokeMethod(
            qGuiApp,
            [self, generation, image = std::move(image)] {
                // With reads 4 and 5 under way, a late result of 4 is dropped because m_generation
                // is already 5.
                if (self && self->m_active && generation == self->m_generation)
                    self->setImage(image);
            },
            Qt::QueuedConnection);
    });
}

void DesktopBackdrop::setImage(const QImage &image)
{
    if (image.isNull() && m_image.isNull())
        return;
    m_image = image;
    emit imageChanged();
}

std::optional<quint32> DesktopBackdrop::wallpaperPixmap(WindowProperties &properties)
{
    const WindowProperties::Atom blur = properties.atom("_KDE_NET_WM_BLUR_BEHIND_REGION");
    // Only the property's presence counts, so no data is requested.
    if (blur != WindowProperties::noAtom &&
        properties.get(properties.root(), blur, WindowProperties::anyType, 0)) {
        qCDebug(lcDesktopBackdrop) << "the window manager blurs behind windows";
        return std::nullopt;
    }
    xcb_pixmap_t pixmap = rootPixmap(properties, "_XROOTPMAP_ID");
    if (pixmap == XCB_NONE)
        pixmap = rootPixmap(properties, "ESETROOT_PMAP_ID");
    if (pixmap == XCB_NONE) {
        qCDebug(lcDesktopBackdrop) << "no wallpaper is published on the root window";
        return std::nullopt;
    }
    return pixmap;
}

QImage DesktopBackdrop::readBlurred(const QRect &area)
{
    if (area.isEmpty())
        return {};
    // The deleter closes the connection on every return below, including after a failed connect,
    // whose object must be released too.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(
        xcb_connect(nullptr, nullptr), xcb_disconnect);
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return {};
    const std::optional<quint32> published = wallpaperPixmap(*windowPropertiesOn(c));
    if (!published)
        return {};
    const xcb_pixmap_t pixmap = *published;
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr);
    // No reply means an error, for instance when the pixmap was freed after its id was read.
    if (!geometry)
        return {};
    const QRect wallpaper(0, 0, geometry->width, geometry->height);
    const int depth = geometry->depth;
    free(geometry);
    // The server refuses an image request that reaches outside the pixmap, so the area is clipped
    // first.
    const QRect part = area.intersected(wallpaper);
    if (part.isEmpty() || (depth != 24 && depth != 32))
        return {};

    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(part.x()), int16_t(part.y()),
                      uint16_t(part.width()), uint16_t(part.height()), ~0u),
        nullptr);
    if (!reply)
        return {};
    const int bytes = xcb_get_image_data_length(reply);
    QImage captured;
    // A reply shorter than four bytes per pixel would be read past its end; 450 by 300 needs
    // 540000 bytes. Otherwise captured stays null.
    if (bytes >= part.width() * part.height() * 4) {
        // 24 and 32 bits deep pixmaps hold 32-bit pixels, blue first.
        captured = QImage(xcb_get_image_data(reply), part.width(), part.height(), part.width() * 4,
                          QImage::Format_RGB32)
                       .copy();
        // X leaves the fourth byte undefined; Qt's RGB32 needs it opaque.
        for (int y = 0; y < captured.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(captured.scanLine(y));
            for (int x = 0; x < captured.width(); ++x)
                line[x] |= 0xff000000u;
        }
    }
    // captured owns a deep copy by now, so the buffer its pixels came from can go.
    free(reply);
    if (captured.isNull())
        return {};

    // Where the item reaches past the wallpaper, its nearest edge continues.
    QImage whole(area.size() / shrink + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised; pixels the painter does not reach keep this black.
    whole.fill(Qt::black);
    {
        // The enclosing block ends the painter before the blur works on the same image.
        QPainter painter(&whole);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Kept in fractions: an area starting 20 pixels left of the wallpaper puts the target at x
        // = 5, and a part 430 wide becomes 107.5.
        const QRectF target(QPointF(part.topLeft() - area.topLeft()) / shrink,
                            QSizeF(part.size()) / shrink);
        painter.drawImage(target, captured);
    }
    // 24 / 4 = 6 small pixels, which span 24 once stretched back.
    CoverImages::gaussianBlur(whole, sigma / shrink, CoverImages::Edges::Clamp);
    // Back to the window's pixels here, once: drawn one to one, a repaint of
    // part of the card (the software renderer repaints what changed) is a
    // plain copy instead of a filtered stretch.
    return whole.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

#include "desktopbackdrop.moc"
