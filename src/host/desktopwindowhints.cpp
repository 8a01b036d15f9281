/*
 * Talks to the X server over Qt's own xcb connection to turn a QWindow into a desktop widget, move
 * and shape it, read back where it really is, and follow the compositing manager. State for a
 * window about to be shown is written as properties through WindowProperties; changes to a mapped
 * one are asked of the window manager by client messages to the root window. Code using the raw
 * connection asks for it first and gives up without one, which is how other platforms are handled.
 * Requests that wait for no reply end in a flush, as xcb otherwise keeps them buffered.
 */
#include "desktopwindowhints.h"

#include "windowproperties.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace
{

xcb_atom_t atom(const char *name)
{
    WindowProperties *properties = applicationWindowProperties();
    return properties ? properties->atom(name) : xcb_atom_t(XCB_ATOM_NONE);
}

// The connection is Qt's: callers may send and flush on it but must not close it.
xcb_connection_t *x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The iterator starts at the display's first screen, the one whose compositor selection is watched
// below.
xcb_window_t rootOf(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// A client message to the root window, as EWMH asks of clients that want
// their mapped window changed.
void sendToRoot(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                std::initializer_list<uint32_t> data)
{
    // Zeroed so that words not given go out as 0: {allDesktops, 2} is sent as 0xFFFFFFFF, 2, 0, 0,
    // 0. The message has room for five words, so `data` must not be longer.
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    // The window manager is the client that selects substructure redirection on the root, so this
    // mask is what brings the message to it.
    xcb_send_event(connection, false, rootOf(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

// The order counts: announceDesktopWindowHints picks these by index.
const char *const desktopStates[] = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                     "_NET_WM_STATE_STICKY"};
constexpr uint32_t allDesktops = 0xFFFFFFFF;

} // namespace

void setDesktopWindowHints(WindowProperties &properties, WindowProperties::Window id)
{
    using P = WindowProperties;
    // An ordinary window: Qt adds KDE's "override" type for frameless
    // windows, which KWin keeps above the others.
    properties.set(id, properties.atom("_NET_WM_WINDOW_TYPE"),
                   P::items32(P::atomType, {properties.atom("_NET_WM_WINDOW_TYPE_NORMAL")}));
    properties.remove(id, P::wmTransientFor);

    // Every workspace, the current one and those made later.
    properties.set(id, properties.atom("_NET_WM_DESKTOP"),
                   P::items32(P::cardinalType, {allDesktops}));

    // The class other programs find the widget windows by, whatever this
    // process is called: instance "cantorel", class "Cantorel".
    static const char wmClass[] = "cantorel\0Cantorel";
    // WM_CLASS is two strings, each ended by a NUL. The explicit size keeps both, 9 + 9 = 18
    // bytes; without it QByteArray would stop at the first NUL.
    properties.set(id, P::wmClass,
                   P::Property{P::stringType, 8, QByteArray(wmClass, sizeof(wmClass))});

    // Keep whatever states are there, add ours.
    const P::Atom stateAtom = properties.atom("_NET_WM_STATE");
    std::vector<quint32> states;
    // A property that is absent or of another type leaves the list empty, so ours are then the
    // only states.
    if (const auto found = properties.get(id, stateAtom, P::atomType, 1024);
        found && found->type == P::atomType)
        states = found->values32();
    for (const char *name : desktopStates) {
        const P::Atom state = properties.atom(name);
        // set() writes the whole list, so it has to hold the old states too. Skipping those
        // already there lets this run before each show without the list growing.
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    properties.set(id, stateAtom, P::items32(P::atomType, states));
    properties.flush();
}

bool setDesktopWindowHints(QWindow &window)
{
    WindowProperties *properties = applicationWindowProperties();
    if (!properties)
        return false;
    // winId() creates the native window if there is none yet, so the hints can go on before the
    // first show.
    const auto id = WindowProperties::Window(window.winId());
    setDesktopWindowHints(*properties, id);
    qCDebug(lcWindows) << "desktop hints set on" << Qt::hex << id;
    return true;
}

void announceDesktopWindowHints(QWindow &window)
{
    // Checking handle() first keeps winId() below from creating a native window just to send it
    // messages.
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.handle())
        return;
    const xcb_window_t id = xcb_window_t(window.winId());
    // Source 2: a pager, whose requests window managers follow without the
    // focus-stealing doubts they have about applications.
    sendToRoot(connection, id, atom("_NET_WM_DESKTOP"), {allDesktops, 2});
    const xcb_atom_t stateAtom = atom("_NET_WM_STATE");
    const uint32_t add = 1;
    // One message carries an action, up to two states and the source, so three states take two
    // messages; the 0 in the second means no further state.
    sendToRoot(connection, id, stateAtom, {add, atom(desktopStates[0]), atom(desktopStates[1]), 2});
    sendToRoot(connection, id, stateAtom, {add, atom(desktopStates[2]), 0, 2});
    xcb_flush(connection);
}

bool startWindowMoveFrom(QWindow &window, const QPoint &pressed)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.handle())
        return false;
    // The button's implicit grab is ours until given up; the window manager
    // takes the pointer from here.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    const uint32_t move = 8;
    // The words are root x, root y, direction, button and source, here 1 for an ordinary
    // application. A true result says only that the request was sent, not that the manager follows
    // it.
    sendToRoot(connection, xcb_window_t(window.winId()), atom("_NET_WM_MOVERESIZE"),
               {uint32_t(pressed.x()), uint32_t(pressed.y()), move, XCB_BUTTON_INDEX_1, 1});
    xcb_flush(connection);
    return true;
}

std::optional<QPoint> serverPosition(QWindow &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.handle())
        return std::nullopt;
    const xcb_window_t id = xcb_window_t(window.winId());
    const xcb_window_t root = rootOf(connection);
    // Translating the window's own corner to the root gives the right place however many frames
    // the manager put around it. This blocks for a round trip; an error, such as a window already
    // gone, gives a null reply.
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint position(reply->dst_x, reply->dst_y);
    free(reply);
    return position;
}

std::optional<QSize> serverSize(QWindow &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.handle())
        return std::nullopt;
    // Only the size is taken: the position in this reply is relative to the parent, which may be
    // the manager's frame.
    xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, xcb_window_t(window.winId())), nullptr);
    if (!reply)
        return std::nullopt;
    const QSize size(reply->width, reply->height);
    free(reply);
    return size;
}

bool setWindowShape(QWindow &window, const QList<QRect> &rects)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window.handle())
        return false;
    // This reply is cached by xcb and belongs to it, unlike the replies freed elsewhere here.
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(connection, &xcb_shape_id);
    if (!shape || !shape->present)
        return false;
    const xcb_window_t id = xcb_window_t(window.winId());
    if (rects.isEmpty()) {
        // A mask of none restores the plain rectangular window. Sending zero rectangles instead
        // would set an empty shape and leave nothing visible.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0,
                       XCB_PIXMAP_NONE);
    } else {
        std::vector<xcb_rectangle_t> xrects;
        xrects.reserve(size_t(rects.size()));
        for (const QRect &r : rects)
            xrects.push_back(
                {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        // SET replaces the former shape, so the list must be complete each time. Unsorted lets the
        // rectangles come in any order and overlap; the shape is their union.
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, uint32_t(xrects.size()),
                             xrects.data());
    }
    xcb_flush(connection);
    return true;
}

bool setServerGrabbed(bool grabbed)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    if (grabbed)
        xcb_grab_server(connection);
    else
        xcb_ungrab_server(connection);
    // An ungrab left in the buffer would keep all other clients stalled. Grabs do not nest: one
    // ungrab ends them however often the server was grabbed.
    xcb_flush(connection);
    return true;
}

// Sees the XFixes events that tell a new owner of the compositing manager's
// selection, before Qt handles them too.
class CompositorWatch::Filter : public QAbstractNativeEventFilter
{
public:
    Filter(CompositorWatch &watch, uint8_t firstEvent, xcb_atom_t selection)
        : m_watch(watch)
        , m_firstEvent(firstEvent)
        , m_selection(selection)
    {
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client and is masked off: 215 & 0x7f is 87.
        // Extension event numbers are assigned by the server, hence the offset from the first
        // event.
        if ((event->response_type & 0x7f) != m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            return false;
        const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
        const bool active = notify->owner != XCB_WINDOW_NONE;
        // One manager replacing another directly keeps the selection owned, so `active` stays true
        // and nothing is announced.
        if (notify->selection == m_selection && active != m_watch.m_active) {
            m_watch.m_active = active;
            m_watch.update();
        }
        return false;
    }

    CompositorWatch &m_watch;
    uint8_t m_firstEvent;
    xcb_atom_t m_selection;
};

// Never deleted, so the filter's reference to it stays valid to the end. The first call needs the
// QGuiApplication to exist.
CompositorWatch &CompositorWatch::instance()
{
    static CompositorWatch *watch = new CompositorWatch;
    return *watch;
}

CompositorWatch::CompositorWatch()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    const xcb_atom_t selection = atom("_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    m_active = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    // Without XFixes the owner just read stays the answer for the whole run.
    if (!xfixes || !xfixes->present) {
        qCDebug(lcWindows) << "no XFixes: the compositor is not followed";
        return;
    }
    // XFixes wants the version agreed before its other requests; the reply itself is not used.
    free(xcb_xfixes_query_version_reply(
        connection,
        xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    // Events go to a window of ours; the root window is one every client has.
    xcb_xfixes_select_selection_input(connection, rootOf(connection), selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    m_filter = new Filter(*this, xfixes->first_event, selection);
    qGuiApp->installNativeEventFilter(m_filter);
    qCDebug(lcWindows) << "compositing manager" << (m_active ? "running" : "absent");
}

// The filter stores the new state before calling this, so receivers of the signal that ask
// isActive() get the same answer.
void CompositorWatch::update()
{
    qCDebug(lcWindows) << "compositing manager" << (m_active ? "came" : "went");
    emit activeChanged(m_active);
}
