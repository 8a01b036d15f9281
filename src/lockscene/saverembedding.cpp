/*
 * Makes a window the child of an X11 window owned by another program and keeps it filling that
 * parent. attach checks the parent, selects its structure events, reparents the window and
 * installs the returned object as a native event filter. From then on resizes and destruction of
 * the parent arrive through that filter, so the caller must keep the object for as long as the
 * window is shown.
 */
#include "saverembedding.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcLockScene)

namespace
{
xcb_connection_t *x11Connection()
{
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

std::optional<std::uint32_t> SaverEmbedding::parseWindowId(QByteArrayView text)
{
    const QByteArray trimmed = text.toByteArray().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The prefix is cut off before parsing: "0x1a" gives 26, while "1a" is read as decimal and
    // fails.
    const qulonglong id = trimmed.startsWith("0x") || trimmed.startsWith("0X")
                              ? trimmed.mid(2).toULongLong(&ok, 16)
                              : trimmed.toULongLong(&ok, 10);
    // X11 resource ids have their top three bits clear.
    if (!ok || id == 0 || id > 0x1fffffffULL)
        return std::nullopt;
    return std::uint32_t(id);
}

std::unique_ptr<SaverEmbedding> SaverEmbedding::attach(QWindow &window, std::uint32_t parent)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection) {
        qCWarning(lcLockScene) << "drawing into another window needs an X11 display";
        return nullptr;
    }
    const auto sizeOf = [connection](std::uint32_t window) -> std::optional<QSize> {
        // Doubles as the test for existence: the reply is null when the window is gone. xcb
        // allocates the reply with malloc, so it is released with free.
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (!geometry)
            return std::nullopt;
        const QSize size(geometry->width, geometry->height);
        std::free(geometry);
        return size;
    };
    if (!sizeOf(parent)) {
        qCWarning(lcLockScene) << "no window" << Qt::hex << parent << "to draw into";
        return nullptr;
    }
    QWindow *foreign = QWindow::fromWinId(parent);
    if (!foreign)
        return nullptr;
    // Structure events first, then the size: a resize in between is not lost.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    // The checked request waits for the server's answer, so the event mask is in force before the
    // size is asked for again.
    xcb_generic_error_t *error = xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, parent, XCB_CW_EVENT_MASK, &mask));
    const bool selected = !error;
    std::free(error);
    const std::optional<QSize> current = sizeOf(parent);
    if (!selected || !current) {
        qCWarning(lcLockScene) << "the window" << Qt::hex << parent << "to draw into is gone";
        delete foreign;
        return nullptr;
    }
    const QSize size = *current;
    // The window is first touched here, after the last check that can fail, so a null return
    // leaves it unchanged.
    window.setParent(foreign);
    window.setFlag(Qt::WindowDoesNotAcceptFocus);
    window.setGeometry(QRect(QPoint(0, 0), size));
    std::unique_ptr<SaverEmbedding> embedding(new SaverEmbedding(window, parent, size));
    qGuiApp->installNativeEventFilter(embedding.get());
    qCDebug(lcLockScene) << "drawing into window" << Qt::hex << parent << Qt::dec << size;
    return embedding;
}

SaverEmbedding::SaverEmbedding(QWindow &window, std::uint32_t parent, QSize size)
    : m_window(&window)
    , m_parent(parent)
    , m_parentSize(size)
{
}

SaverEmbedding::~SaverEmbedding()
{
    // The application object may already be destroyed, in which case there is no filter list to
    // leave.
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
}

bool SaverEmbedding::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client with SendEvent; it is masked off to
    // compare the bare type.
    switch (event->response_type & ~0x80) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        // The event field names the window the event was selected on. Requiring both to match
        // leaves out reports about children or those received through another window.
        if (configure->window != m_parent || configure->event != m_parent)
            break;
        const QSize size(configure->width, configure->height);
        // A configure event also reports moves and restacking, which need no new geometry.
        if (size != m_parentSize) {
            m_parentSize = size;
            qCDebug(lcLockScene) << "window to draw into is now" << size;
            if (m_window)
                m_window->setGeometry(QRect(QPoint(0, 0), size));
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroy = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (destroy->window == m_parent && destroy->event == m_parent)
            emit parentDestroyed();
        break;
    }
    default:
        break;
    }
    // Qt still gets to handle every event; this filter only watches.
    return false;
}
