/*
 * Plays an ordinary application on an X connection of its own, so that tests can compare what was
 * asked of the window manager with what it did. The constructor fills the connection, screen, EWMH
 * atoms and key table that the other methods share, so isValid() has to be checked first. create()
 * sends a window's properties and then maps it; activate() and maximize() only send requests. The
 * window manager handles those in its own time, so a test polls isManaged(), activeWindow(),
 * isMaximized() or outerFrame() for the result. setMonitor() is static and works through a
 * separate xrandr process.
 */
#pragma once

#include "windowframe.h"

#include <QByteArray>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

// Another X client for the tests: makes windows the way applications do,
// holds key combinations, and reads what the window manager did, on its own
// connection to $DISPLAY.
class X11TestClient
{
public:
    // The defaults describe a plain decorated window of 400 by 300 pixels at (100, 100), mapped at
    // once. A test changes just the fields it is about.
    struct WindowOptions {
        WindowFrame frame{100, 100, 400, 300};
        xcb_atom_t type = XCB_NONE; // an _NET_WM_WINDOW_TYPE_* atom; none: untyped
        bool withPid = true;
        // The class part of WM_CLASS; create() derives the instance part from it in lower case.
        QByteArray windowClass = "Standin";
        xcb_window_t transientFor = XCB_NONE;
        bool minimized = false;
        bool decorated = true;
        bool overrideRedirect = false;
        bool map = true;
        // heightStep is used only when widthStep is above 0.
        int widthStep = 0; // size increments, like a terminal's text cells
        int heightStep = 0;
        int strutBottom = 0; // _NET_WM_STRUT_PARTIAL across the screen's bottom
    };

    // A null display means $DISPLAY. When the connection fails, m_screen stays null and isValid()
    // is false; root() and create() would then dereference that null pointer.
    explicit X11TestClient(const char *display = nullptr)
    {
        m_connection = xcb_connect(display, &m_screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        // The setup data lists the screens in order, so the default one is reached by stepping:
        // number 0 takes no step, number 1 takes one.
        for (int i = 0; i < m_screenNumber; ++i)
            xcb_screen_next(&it);
        m_screen = it.data;
        m_ewmhReady = xcb_ewmh_init_atoms_replies(
            &m_ewmh, xcb_ewmh_init_atoms(m_connection, &m_ewmh), nullptr);
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~X11TestClient()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        if (m_ewmhReady)
            xcb_ewmh_connection_wipe(&m_ewmh);
        // xcb_connect returns an object even on failure, so this runs in both cases. It comes last
        // because the key symbols and EWMH data belong to this connection.
        xcb_disconnect(m_connection);
    }
    X11TestClient(const X11TestClient &) = delete;
    X11TestClient &operator=(const X11TestClient &) = delete;

    bool isValid() const { return m_screen && m_ewmhReady; }
    xcb_ewmh_connection_t &ewmh() { return m_ewmh; }
    xcb_window_t root() const { return m_screen->root; }

    // Returns once the requests are flushed, not when the window is shown or managed. The ID is
    // chosen on the client side, so it can be used in the following requests without waiting for a
    // reply.
    xcb_window_t create(const WindowOptions &options)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        // The values must follow the order of the mask bits, lowest first: back pixel, then
        // override-redirect.
        const uint32_t values[] = {m_screen->white_pixel, options.overrideRedirect ? 1u : 0u};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root,
                          int16_t(options.frame.x), int16_t(options.frame.y),
                          uint16_t(options.frame.width), uint16_t(options.frame.height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        // WM_CLASS is two strings, each ended by a zero byte: instance, then class. "Standin"
        // gives "standin\0Standin\0", 16 bytes, and the size passed on counts both zeros.
        const QByteArray wmClass =
            options.windowClass.toLower() + '\0' + options.windowClass + '\0';
        xcb_icccm_set_wm_class(m_connection, window, uint32_t(wmClass.size()), wmClass.constData());
        // The process ID is that of the test program itself, since the window has no process of
        // its own.
        if (options.withPid)
            xcb_ewmh_set_wm_pid(&m_ewmh, window, uint32_t(::getpid()));
        if (options.type != XCB_NONE)
            xcb_ewmh_set_wm_window_type(&m_ewmh, window, 1,
                                        const_cast<xcb_atom_t *>(&options.type));
        if (options.transientFor != XCB_NONE)
            xcb_icccm_set_wm_transient_for(m_connection, window, options.transientFor);
        // Placed where asked, as a user-given position.
        xcb_size_hints_t hints{};
        // The 1 marks the position as chosen by the user rather than by the program; window
        // managers commonly honour that instead of placing the window themselves.
        xcb_icccm_size_hints_set_position(&hints, 1, options.frame.x, options.frame.y);
        xcb_icccm_size_hints_set_size(&hints, 1, options.frame.width, options.frame.height);
        if (options.widthStep > 0)
            xcb_icccm_size_hints_set_resize_inc(&hints, options.widthStep, options.heightStep);
        xcb_icccm_set_wm_normal_hints(m_connection, window, &hints);
        // Asks for the iconic state as the initial one, so it has to be set before the window is
        // mapped.
        if (options.minimized) {
            xcb_icccm_wm_hints_t wmHints{};
            xcb_icccm_wm_hints_set_iconic(&wmHints);
            xcb_icccm_set_wm_hints(m_connection, window, &wmHints);
        }
        if (!options.decorated) {
            // _MOTIF_WM_HINTS: flags = decorations, decorations = none.
            const uint32_t motif[5] = {2, 0, 0, 0, 0};
            // The same atom serves as the property's name and as its type.
            const xcb_atom_t atom = intern("_MOTIF_WM_HINTS");
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, 5,
                                motif);
        }
        if (options.strutBottom > 0) {
            // The first four values are the widths reserved at left, right, top and bottom; then
            // comes a start and end pair for each side in the same order. Index 3 is the bottom
            // height, and indexes 10 and 11 its span. The end is inclusive: a screen 1920 pixels
            // wide gives 0 to 1919.
            const uint32_t strut[12] = {0, 0, 0, uint32_t(options.strutBottom),          0, 0, 0, 0,
                                        0, 0, 0, uint32_t(m_screen->width_in_pixels - 1)};
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window,
                                m_ewmh._NET_WM_STRUT_PARTIAL, XCB_ATOM_CARDINAL, 32, 12, strut);
        }
        // Mapping comes after all the properties, because the window manager reads them when it
        // takes the window over.
        if (options.map)
            xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        return window;
    }

    // On return the server has dropped the window, but the window manager may still list it for a
    // moment.
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_connection, window);
        sync();
    }

    // A round trip: everything sent before has been handled by the server.
    void sync()
    {
        // The focus itself is of no interest; this is a small request that has a reply, and the
        // server handles one connection's requests in order. It says nothing about the window
        // manager, which is another client.
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // Creates the atom if the server does not know it yet. XCB_NONE means the request failed.
    xcb_atom_t intern(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    // Looks the window up in the root's _NET_CLIENT_LIST. If that list cannot be read, as when no
    // window manager has set it, the answer is false.
    bool isManaged(xcb_window_t window)
    {
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_reply(
                &m_ewmh, xcb_ewmh_get_client_list(&m_ewmh, m_screenNumber), &list, nullptr))
            return false;
        const bool found = std::find(list.windows, list.windows + list.windows_len, window) !=
                           list.windows + list.windows_len;
        xcb_ewmh_get_windows_reply_wipe(&list);
        return found;
    }

    void activate(xcb_window_t window)
    {
        // This source type is the one for pagers and similar tools acting for the user, which
        // window managers tend to obey more readily than an application's own request.
        xcb_ewmh_request_change_active_window(&m_ewmh, m_screenNumber, window,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                              XCB_NONE);
        xcb_flush(m_connection);
    }

    void maximize(xcb_window_t window)
    {
        // Both directions go in one message, so the window manager can apply them as a single
        // change.
        xcb_ewmh_request_change_wm_state(&m_ewmh, m_screenNumber, window, XCB_EWMH_WM_STATE_ADD,
                                         m_ewmh._NET_WM_STATE_MAXIMIZED_HORZ,
                                         m_ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                         XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        xcb_flush(m_connection);
    }

    // _NET_WM_STATE holds both maximized states.
    bool isMaximized(xcb_window_t window)
    {
        xcb_ewmh_get_atoms_reply_t states;
        if (!xcb_ewmh_get_wm_state_reply(&m_ewmh, xcb_ewmh_get_wm_state(&m_ewmh, window), &states,
                                         nullptr))
            return false;
        // Counts the matches among all states: a window maximized in one direction only gives 1,
        // hence false.
        int found = 0;
        for (uint32_t i = 0; i < states.atoms_len; ++i)
            found += states.atoms[i] == m_ewmh._NET_WM_STATE_MAXIMIZED_HORZ ||
                     states.atoms[i] == m_ewmh._NET_WM_STATE_MAXIMIZED_VERT;
        xcb_ewmh_get_atoms_reply_wipe(&states);
        return found == 2;
    }

    // XCB_NONE when the property cannot be read.
    xcb_window_t activeWindow()
    {
        xcb_window_t active = XCB_NONE;
        xcb_ewmh_get_active_window_reply(
            &m_ewmh, xcb_ewmh_get_active_window(&m_ewmh, m_screenNumber), &active, nullptr);
        return active;
    }

    // The outer frame as the window manager drew it: the geometry of the
    // frame window it put the client in (the client itself when unmanaged).
    std::optional<WindowFrame> outerFrame(xcb_window_t window)
    {
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree)
            return std::nullopt;
        // A parent other than the root is taken as the frame. Only one level is climbed.
        const xcb_window_t outer = tree->parent == m_screen->root ? window : tree->parent;
        std::free(tree);
        xcb_get_geometry_reply_t *g =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, outer), nullptr);
        if (!g)
            return std::nullopt;
        // X sizes leave the border out, so it is added on both sides: width 400 with border 2
        // gives 404. The position already is the border's outer corner.
        const WindowFrame frame{g->x, g->y, g->width + 2 * g->border_width,
                                g->height + 2 * g->border_width};
        std::free(g);
        return frame;
    }

    // Grabs a combination of L on the root, as another program would; the X
    // error code, or 0.
    int grabL(uint16_t modifiers)
    {
        // Keeps the first error while the remaining keycodes are still tried, so some may be
        // grabbed even when the result is not 0; ungrabL() releases them.
        int status = 0;
        for (xcb_keycode_t keycode : keycodesOfL()) {
            // The checked form waits for the server's verdict here instead of leaving an error in
            // the event queue. A combination held by another client gives BadAccess, code 10.
            xcb_generic_error_t *error = xcb_request_check(
                m_connection,
                xcb_grab_key_checked(m_connection, 1, m_screen->root, modifiers, keycode,
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error && status == 0)
                status = error->error_code;
            std::free(error);
        }
        return status;
    }

    void ungrabL(uint16_t modifiers)
    {
        for (xcb_keycode_t keycode : keycodesOfL())
            xcb_ungrab_key(m_connection, keycode, m_screen->root, modifiers);
        // Once this returns the combination is free, so another client can grab it straight away.
        sync();
    }

    // Adds or replaces a RandR monitor without outputs, as
    // `xrandr --setmonitor` does, through `xrandr` itself; true when it
    // worked.
    static bool setMonitor(const QByteArray &display, const char *name, const WindowFrame &frame,
                           bool primary)
    {
        QProcess xrandr;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        xrandr.setProcessEnvironment(env);
        // The form is width/mm x height/mm + x + y. A quarter of the pixels as millimetres gives
        // about 100 dpi: 1920 by 1080 at the origin becomes "1920/480x1080/270+0+0".
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(frame.width)
                                     .arg(frame.width / 4)
                                     .arg(frame.height)
                                     .arg(frame.height / 4)
                                     .arg(frame.x)
                                     .arg(frame.y);
        // Replacing a monitor in place is refused: it goes first.
        xrandr.start(QStringLiteral("xrandr"),
                     {QStringLiteral("--delmonitor"), QLatin1String(name)});
        // The result is not looked at, since deleting fails when no monitor of that name exists
        // yet.
        xrandr.waitForFinished(20000);
        // A leading "*" on the name makes the monitor the primary one.
        xrandr.start(QStringLiteral("xrandr"),
                     {QStringLiteral("--setmonitor"),
                      (primary ? QStringLiteral("*") : QString()) + QLatin1String(name), geometry,
                      QStringLiteral("none")});
        return xrandr.waitForFinished(20000) && xrandr.exitStatus() == QProcess::NormalExit &&
               xrandr.exitCode() == 0;
    }

    // Modifier bits of the default keymap of Xvfb.
    static constexpr uint16_t alt = XCB_MOD_MASK_1;
    // The masks are combined with |, so super | shift is 64 | 1 = 65.
    static constexpr uint16_t super = XCB_MOD_MASK_4;
    static constexpr uint16_t shift = XCB_MOD_MASK_SHIFT;
    // A grab matches the exact modifier state, so a combination that should also work with Num
    // Lock on needs a second grab with this bit added.
    static constexpr uint16_t numLock = XCB_MOD_MASK_2;

private:
    // The keycodes that produce L in the current keymap, each once. The list is empty when there
    // are none, and grabL() then grabs nothing and returns 0.
    std::vector<xcb_keycode_t> keycodesOfL()
    {
        std::vector<xcb_keycode_t> codes;
        xcb_keycode_t *found = xcb_key_symbols_get_keycode(m_symbols, XK_l);
        // The library's array ends with XCB_NO_SYMBOL and is null when no key matches.
        for (xcb_keycode_t *c = found; c && *c != XCB_NO_SYMBOL; ++c) {
            if (std::find(codes.begin(), codes.end(), *c) == codes.end())
                codes.push_back(*c);
        }
        std::free(found);
        return codes;
    }

    xcb_connection_t *m_connection = nullptr;
    int m_screenNumber = 0;
    // Points into the connection's setup data, so it is never freed here and ends with the
    // connection.
    xcb_screen_t *m_screen = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    // Tells the destructor whether m_ewmh holds anything to wipe.
    bool m_ewmhReady = false;
    xcb_key_symbols_t *m_symbols = nullptr;
};
