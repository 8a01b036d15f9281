/*
 * Talks to the X server over Qt's own xcb connection, to mark a window as part of the desktop and
 * to ask where it really is. Both functions first check that there is such a connection and
 * otherwise report failure. Property changes are only queued and flushed at the end, while atom
 * lookups, the state read and the position query each wait for a reply. Replies are allocated by
 * xcb and freed here.
 */
#include "desktopwindowhints.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace
{

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The false argument has the server create the atom if no one has used the name yet.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, false, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

} // namespace

bool setDesktopWindowHints(QWindow &window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window.winId());

    // Every workspace, the current one and those made later.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);

    // The class other programs find the widget windows by, whatever this
    // process is called: instance "cantorel", class "Cantorel".
    static const char wmClass[] = "cantorel\0Cantorel";
    // The size includes the closing null byte: 8 + 1 + 8 + 1 = 18 bytes. WM_CLASS is two
    // null-terminated strings, and a strlen would stop after the first.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                        8, sizeof(wmClass), wmClass);

    // Keep whatever states are there, add ours.
    const xcb_atom_t stateAtom = atom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, false, id, stateAtom, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        // A window without this property gives a reply of another type and format, and the list
        // then starts empty.
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            // The length is in bytes and an atom takes four: 12 bytes are 3 atoms.
            states.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
    }
    for (const char *name :
         {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_STICKY"}) {
        const xcb_atom_t state = atom(connection, name);
        // Hints are set again at each show, so states already present aren't added twice.
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    xcb_flush(connection);
    qCDebug(lcWindows) << "desktop hints set on" << Qt::hex << id;
    return true;
}

std::optional<QPoint> serverPosition(QWindow &window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The handle is tested before winId, which would create a native window just to answer the
    // question.
    if (!x11 || !x11->connection() || !window.handle())
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The window's own origin, 0, 0, is translated to the root window, which gives its top-left
    // corner however many frames the manager has put around it.
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint position(reply->dst_x, reply->dst_y);
    free(reply);
    return position;
}
