/*
 * Talks to the X server over one xcb connection, both to hold global key grabs and to read, move
 * and maximize windows through EWMH. Window queries send their requests first and then collect the
 * replies, while key presses, property changes and keyboard remappings arrive through
 * processEvents(). The helpers exist only once the connection has opened, so the entry points test
 * isAvailable() before they touch them. Grabs are recorded per shortcut, which lets them be undone
 * or rebuilt when the key codes change. A move of a maximized window stays pending for a while and
 * is sent again from the event loop.
 */
#include "x11desktop.h"

#include "agentlog.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

namespace
{

// Frees what xcb hands over with malloc.
template <typename T> struct Freed {
    T *p = nullptr;
    explicit Freed(T *pointer)
        : p(pointer)
    {
    }
    // Null is fine here, because free() ignores it. Copying is ruled out below, as two owners
    // would free the same block twice.
    ~Freed() { std::free(p); }
    Freed(const Freed &) = delete;
    Freed &operator=(const Freed &) = delete;
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Replies of the xcb-ewmh and xcb-icccm getters report errors through this;
// without it an error would land in the event queue.
struct ReplyError {
    // Holds one error at a time, so each reply needs a ReplyError of its own: a second error
    // written here would leak the first.
    xcb_generic_error_t *error = nullptr;
    ~ReplyError() { std::free(error); }
    // Overloaded so that a call can pass &error where xcb wants the address of an error pointer.
    xcb_generic_error_t **operator&() { return &error; }
};

// CapsLock off and on. An X grab matches the modifier state exactly, so without the second entry
// the shortcuts would go dead while CapsLock is lit.
constexpr quint16 lockMasks[] = {0, XCB_MOD_MASK_LOCK};

} // namespace

// State of the xcb utility libraries that is tied to the connection. ewmhReady tells whether the
// atoms in ewmh were obtained; without it they must be neither used nor wiped.
struct X11Desktop::Helpers {
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    xcb_key_symbols_t *keySymbols = nullptr;

    ~Helpers()
    {
        if (keySymbols)
            xcb_key_symbols_free(keySymbols);
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
    }
};

X11Desktop::X11Desktop(const char *display, QObject *parent)
    : QObject(parent)
{
    xcb_connection_t *connection = xcb_connect(display, &m_screenNumber);
    // xcb_connect() gives back a connection object even when it fails, so the error is asked for
    // separately and the object still has to be disconnected. m_connection is not set on this
    // path, which makes isAvailable() false from then on.
    if (xcb_connection_has_error(connection)) {
        qCDebug(lcAgent) << "no X display to talk to";
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The display string chooses the screen, and xcb offers the screens only as a list to step
    // through. For screen 1 the loop advances once.
    for (int i = 0; i < m_screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    // The size of the whole root window. It stands in for the monitor when RandR gives none, and
    // struts are measured against its edges.
    m_screen = {0, 0, it.data->width_in_pixels, it.data->height_in_pixels};

    m_helpers = std::make_unique<Helpers>();
    xcb_intern_atom_cookie_t *cookies = xcb_ewmh_init_atoms(m_connection, &m_helpers->ewmh);
    m_helpers->ewmhReady = xcb_ewmh_init_atoms_replies(&m_helpers->ewmh, cookies, nullptr);
    m_helpers->keySymbols = xcb_key_symbols_alloc(m_connection);
    // Needs the key symbol table allocated just above, since it looks up key codes by symbol.
    readModifiers();

    m_notifier =
        new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11Desktop::processEvents);
    // While xcb waits for a reply it also reads events off the socket into its own queue. The
    // socket then has nothing left to read and the notifier stays silent, so the queue is emptied
    // once more before the event loop goes to sleep.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &X11Desktop::processEvents);
}

X11Desktop::~X11Desktop()
{
    // The helpers were built on the connection, so they are freed while it is still open.
    m_helpers.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11Desktop::isAvailable() const
{
    // The pointer is null when the display never opened; the error test catches a connection that
    // broke later.
    return m_connection && !xcb_connection_has_error(m_connection);
}

// Which modifier bits Alt, Super and NumLock set on this keyboard.
void X11Desktop::readModifiers()
{
    // The usual assignments, kept when the mapping cannot be read or when none of a modifier's
    // keys is found in it.
    m_altMask = XCB_MOD_MASK_1;
    m_superMask = XCB_MOD_MASK_4;
    m_numLockMask = XCB_MOD_MASK_2;
    Freed<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!mapping)
        return;
    // Looks for a key that types one of the symbols in the server's modifier table and returns
    // that modifier's bit, or 0 when there is none. The table has eight rows of perModifier key
    // codes, from Shift, Lock and Control to Mod5. With four codes per row, a Super key at index
    // 25 is in row 6, which gives 1 << 6 = 0x40, the Mod4 bit. The symbols are tried in the order
    // given, and the first hit wins.
    const auto maskOf = [&](std::initializer_list<xcb_keysym_t> keysyms) -> quint16 {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.p);
        const int perModifier = mapping->keycodes_per_modifier;
        for (xcb_keysym_t keysym : keysyms) {
            Freed<xcb_keycode_t> wanted(xcb_key_symbols_get_keycode(m_helpers->keySymbols, keysym));
            if (!wanted)
                continue;
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t code = codes[modifier * perModifier + i];
                    // Rows shorter than perModifier are padded with 0, which is no key.
                    if (code == XCB_NO_SYMBOL)
                        continue;
                    for (const xcb_keycode_t *w = wanted.p; *w != XCB_NO_SYMBOL; ++w) {
                        if (*w == code)
                            return quint16(1u << modifier);
                    }
                }
            }
        }
        return 0;
    };
    // A result of 0 means not bound, and the default above stays in place.
    if (const quint16 mask = maskOf({XK_Alt_L, XK_Alt_R, XK_Meta_L}))
        m_altMask = mask;
    if (const quint16 mask = maskOf({XK_Super_L, XK_Super_R}))
        m_superMask = mask;
    if (const quint16 mask = maskOf({XK_Num_Lock}))
        m_numLockMask = mask;
}

quint16 X11Desktop::modifiersOf(Shortcut shortcut) const
{
    // Without the lock bits, which grabKeys() adds and handleKeyPress() strips. With Alt on Mod1
    // (0x08) and Super on Mod4 (0x40), the lock shortcut gives 0x48 and the reframe shortcut, with
    // Shift (0x01), gives 0x41.
    return shortcut == Shortcut::Lock ? quint16(m_altMask | m_superMask)
                                      : quint16(m_superMask | XCB_MOD_MASK_SHIFT);
}

int X11Desktop::grab(Shortcut shortcut)
{
    if (!isAvailable())
        return noDisplay;
    return grabKeys(shortcut);
}

void X11Desktop::release(Shortcut shortcut)
{
    if (!isAvailable())
        return;
    ungrabKeys(shortcut);
    // Ungrabbing has no reply to wait for, so without the flush the requests could sit in xcb's
    // buffer and the keys would stay taken.
    xcb_flush(m_connection);
}

// Grabs every key that types "l" with the shortcut's modifiers, once for each
// state of NumLock and CapsLock. The status is the first X error, or 0.
int X11Desktop::grabKeys(Shortcut shortcut)
{
    // New grabs are appended to the record, so a shortcut that is already held has to go through
    // ungrabKeys() first, as the remapping code does.
    std::vector<Grab> &grabs = m_grabs[size_t(shortcut)];
    std::vector<xcb_keycode_t> keycodes;
    if (Freed<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_helpers->keySymbols, XK_l));
        codes) {
        // The list ends with XCB_NO_SYMBOL. A key code is kept once even if it is listed twice, so
        // that no grab is sent again.
        for (const xcb_keycode_t *c = codes.p; *c != XCB_NO_SYMBOL; ++c) {
            if (std::find(keycodes.begin(), keycodes.end(), *c) == keycodes.end())
                keycodes.push_back(*c);
        }
    }
    if (keycodes.empty()) {
        qCDebug(lcAgent) << "no key types an L on this keyboard";
        // No request was sent here; the X code for a bad value serves as a status other than 0.
        return XCB_VALUE;
    }

    std::vector<xcb_void_cookie_t> cookies;
    const quint16 modifiers = modifiersOf(shortcut);
    // One key gives four grabs. For the lock shortcut with modifiers 0x48 and NumLock on Mod2
    // (0x10), the masks are 0x48, 0x4A with CapsLock, 0x58 with NumLock and 0x5A with both.
    for (xcb_keycode_t keycode : keycodes) {
        for (quint16 numLock : {quint16(0), m_numLockMask}) {
            for (quint16 capsLock : lockMasks) {
                const quint16 mask = modifiers | numLock | capsLock;
                // Asynchronous modes let keyboard and pointer events run on during the grab; a
                // synchronous grab would freeze them until they were explicitly allowed to
                // continue.
                cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, mask, keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                // Recorded before the outcome is known. A combination that failed stays in the
                // record too, and is tried again when the keyboard mapping changes.
                grabs.push_back({keycode, mask});
            }
        }
    }
    int status = 0;
    // Checked only after all the grabs are sent, so the waiting is shared between them. The loop
    // goes on after the first error so that later errors are claimed and freed here as well. A
    // combination held by another client, for example, fails with XCB_ACCESS, which is 10.
    for (xcb_void_cookie_t cookie : cookies) {
        Freed<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
        if (error && status == 0)
            status = error->error_code;
    }
    // On a broken connection xcb_request_check() returns null, which looks just like success, so
    // the connection is tested before the status is believed.
    if (xcb_connection_has_error(m_connection))
        return noDisplay;
    return status;
}

// Ungrabbing a combination that another client holds does nothing to it.
void X11Desktop::ungrabKeys(Shortcut shortcut)
{
    std::vector<Grab> &grabs = m_grabs[size_t(shortcut)];
    // Works from the recorded key codes and masks, not from the current mapping. That is why it
    // still finds the old combinations after the keyboard has been remapped.
    for (const Grab &g : grabs)
        xcb_ungrab_key(m_connection, g.keycode, m_root, g.modifiers);
    // An empty record marks the shortcut as not held, and a mapping change then leaves it alone.
    grabs.clear();
}

void X11Desktop::processEvents()
{
    // Both the notifier and the dispatcher call this, so m_lost also makes sure that the loss is
    // announced once.
    if (!m_connection || m_lost)
        return;
    // Runs until the queue is empty, because queued events no longer make the socket readable.
    // Handlers may make round trips of their own; events that come in meanwhile are picked up by
    // this same loop.
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const Freed<xcb_generic_event_t> owned(event);
        // The top bit only marks events sent by another client, so it is masked off before the
        // type is compared.
        switch (event->response_type & ~0x80) {
        // Type 0 is an error instead of an event. Errors of requests sent without a check end up
        // here, such as an ungrab or a message about a window that has just closed.
        case 0: {
            const auto *error = reinterpret_cast<xcb_generic_error_t *>(event);
            qCDebug(lcAgent) << "X error" << error->error_code << "for request"
                             << error->major_code;
            break;
        }
        case XCB_KEY_PRESS: {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
            // A held key repeats as a release and a press with the same time stamp. If key code 46
            // is released at 5000 and pressed at 5000, the press is dropped, so holding the
            // shortcut down runs its action once.
            if (press->detail == m_lastReleaseKeycode && press->time == m_lastReleaseTime)
                break; // auto-repeat
            handleKeyPress(press->detail, press->state);
            break;
        }
        case XCB_KEY_RELEASE: {
            const auto *release = reinterpret_cast<xcb_key_release_event_t *>(event);
            m_lastReleaseKeycode = release->detail;
            m_lastReleaseTime = release->time;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *property = reinterpret_cast<xcb_property_notify_event_t *>(event);
            // Windows without a pending move are skipped before any round trip. The iterator stays
            // valid across describe(), which waits for the server but does not run the event loop,
            // so the timer that erases entries cannot fire in between.
            const auto pending = m_pendingMoves.find(property->window);
            if (pending == m_pendingMoves.end() ||
                (property->atom != m_helpers->ewmh._NET_WM_STATE &&
                 property->atom != m_helpers->ewmh._NET_FRAME_EXTENTS))
                break;
            const std::optional<Description> d = describe(property->window);
            // While either direction is still maximized the window manager would ignore the move.
            // The entry is kept after sending, so a later change of the frame extents sends the
            // target again with the new decorations.
            if (d && !d->maximizedHorizontally && !d->maximizedVertically)
                sendMoveResize(property->window, pending->second);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(event);
            if (mapping->request == XCB_MAPPING_POINTER)
                break;
            // The L key or a modifier moved: hold the same combinations on
            // the new key codes.
            xcb_refresh_keyboard_mapping(m_helpers->keySymbols, mapping);
            // The symbol table has to be refreshed before this, because both the modifiers and the
            // new L key codes are looked up in it.
            readModifiers();
            for (Shortcut shortcut : {Shortcut::Lock, Shortcut::Reframe}) {
                // Shortcuts that are switched off have no grabs and must not gain any here.
                if (m_grabs[size_t(shortcut)].empty())
                    continue;
                ungrabKeys(shortcut);
                grabKeys(shortcut);
            }
            break;
        }
        default:
            break;
        }
    }
    if (xcb_connection_has_error(m_connection)) {
        // Set before the signal goes out, so that a receiver that gets back into this method
        // returns at once.
        m_lost = true;
        qCDebug(lcAgent) << "the X connection was lost";
        // A closed socket counts as readable all the time, and the notifier would otherwise fire
        // without end.
        m_notifier->setEnabled(false);
        Q_EMIT connectionLost();
    }
}

void X11Desktop::handleKeyPress(quint8 keycode, quint16 state)
{
    // CapsLock, NumLock and the mouse button bits are left out, since they do not change which
    // shortcut is meant. A state of 0x5A, with both locks on, comes down to 0x48.
    const quint16 meaningful = (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5) &
                               ~m_numLockMask;
    for (Shortcut shortcut : {Shortcut::Lock, Shortcut::Reframe}) {
        const std::vector<Grab> &grabs = m_grabs[size_t(shortcut)];
        // The key code alone is compared here. Both shortcuts sit on the same L keys, so it is the
        // modifiers below that tell them apart.
        const bool ours = std::any_of(grabs.begin(), grabs.end(),
                                      [&](const Grab &g) { return g.keycode == keycode; });
        // An exact match, so a further modifier counts as another combination: 0x4C, which is Alt,
        // Super and Control, does not start the lock.
        if (ours && (state & meaningful) == modifiersOf(shortcut)) {
            notifyPressed(shortcut);
            return;
        }
    }
}

// EWMH says a compliant window manager names a child window on the root, and
// that window names itself. Root properties left by a window manager that has
// gone are not trusted.
bool X11Desktop::hasEwmhWindowManager()
{
    if (!m_helpers->ewmhReady)
        return false;
    xcb_ewmh_connection_t *ewmh = &m_helpers->ewmh;
    xcb_window_t check = XCB_NONE;
    ReplyError e1;
    if (!xcb_ewmh_get_supporting_wm_check_reply(
            ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, m_root), &check, &e1) ||
        check == XCB_NONE)
        return false;
    // Asks the window named by the root for the same property. If that window is gone the request
    // fails, and if its number now belongs to some other window, that one does not name itself.
    xcb_window_t self = XCB_NONE;
    ReplyError e2;
    return xcb_ewmh_get_supporting_wm_check_reply(
               ewmh, xcb_ewmh_get_supporting_wm_check(ewmh, check), &self, &e2) &&
           self == check;
}

std::optional<WindowSystem::WindowId> X11Desktop::activeWindow()
{
    if (!isAvailable() || !hasEwmhWindowManager())
        return std::nullopt;
    xcb_ewmh_connection_t *ewmh = &m_helpers->ewmh;
    xcb_window_t active = XCB_NONE;
    ReplyError error;
    // The property may exist and still hold XCB_NONE, when no window is active; that is reported
    // as nothing too.
    if (!xcb_ewmh_get_active_window_reply(ewmh, xcb_ewmh_get_active_window(ewmh, m_screenNumber),
                                          &active, &error) ||
        active == XCB_NONE)
        return std::nullopt;
    return active;
}

std::vector<WindowSystem::WindowId> X11Desktop::managedWindows()
{
    std::vector<WindowId> windows;
    if (!isAvailable() || !m_helpers->ewmhReady)
        return windows;
    xcb_ewmh_connection_t *ewmh = &m_helpers->ewmh;
    xcb_ewmh_get_windows_reply_t list;
    ReplyError error;
    if (xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, m_screenNumber), &list,
                                       &error)) {
        // Copied out first, because the wipe frees the reply that list.windows points into.
        windows.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    return windows;
}

std::optional<WindowSystem::Description> X11Desktop::describe(WindowId window)
{
    if (!isAvailable() || !m_helpers->ewmhReady)
        return std::nullopt;
    xcb_ewmh_connection_t *ewmh = &m_helpers->ewmh;
    // Asked all at once: one round trip for them all.
    const xcb_get_window_attributes_cookie_t exists =
        xcb_get_window_attributes(m_connection, window);
    const xcb_get_property_cookie_t pidCookie = xcb_ewmh_get_wm_pid(ewmh, window);
    const xcb_get_property_cookie_t typeCookie = xcb_ewmh_get_wm_window_type(ewmh, window);
    const xcb_get_property_cookie_t stateCookie = xcb_ewmh_get_wm_state(ewmh, window);
    const xcb_get_property_cookie_t transientCookie =
        xcb_icccm_get_wm_transient_for(m_connection, window);
    const xcb_get_property_cookie_t hintsCookie =
        xcb_icccm_get_wm_normal_hints(m_connection, window);

    // Tells whether the window still exists, but the answer is used only at the end. Returning
    // here would leave the other replies unclaimed in xcb.
    ReplyError attributesError;
    Freed<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(m_connection, exists, &attributesError));

    Description d;
    uint32_t pid = 0;
    ReplyError pidError;
    if (xcb_ewmh_get_wm_pid_reply(ewmh, pidCookie, &pid, &pidError) && pid > 0)
        d.pid = pid;
    else
        d.pid = -qint64(window & ~xcb_get_setup(m_connection)->resource_id_mask);

    xcb_ewmh_get_atoms_reply_t types;
    ReplyError typeError;
    if (xcb_ewmh_get_wm_window_type_reply(ewmh, typeCookie, &types, &typeError)) {
        // Built on each call, because the server hands out the atom numbers at run time.
        const std::pair<xcb_atom_t, WindowKind> known[] = {
            {ewmh->_NET_WM_WINDOW_TYPE_NORMAL, WindowKind::Normal},
            {ewmh->_NET_WM_WINDOW_TYPE_DIALOG, WindowKind::Dialog},
            {ewmh->_NET_WM_WINDOW_TYPE_UTILITY, WindowKind::Utility},
            {ewmh->_NET_WM_WINDOW_TYPE_TOOLBAR, WindowKind::Toolbar},
            {ewmh->_NET_WM_WINDOW_TYPE_MENU, WindowKind::Menu},
            {ewmh->_NET_WM_WINDOW_TYPE_SPLASH, WindowKind::Splash},
            {ewmh->_NET_WM_WINDOW_TYPE_DOCK, WindowKind::Dock},
            {ewmh->_NET_WM_WINDOW_TYPE_DESKTOP, WindowKind::Desktop},
            {ewmh->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU, WindowKind::Other},
            {ewmh->_NET_WM_WINDOW_TYPE_POPUP_MENU, WindowKind::Other},
            {ewmh->_NET_WM_WINDOW_TYPE_TOOLTIP, WindowKind::Other},
            {ewmh->_NET_WM_WINDOW_TYPE_NOTIFICATION, WindowKind::Other},
            {ewmh->_NET_WM_WINDOW_TYPE_COMBO, WindowKind::Other},
            {ewmh->_NET_WM_WINDOW_TYPE_DND, WindowKind::Other},
        };
        // A window lists its types in order of preference, so the first one known here decides.
        // Unknown types are passed over: an unknown type followed by the dialog type gives Dialog.
        // With no known type the kind stays Unspecified.
        for (uint32_t i = 0; i < types.atoms_len && d.kind == WindowKind::Unspecified; ++i) {
            for (const auto &[atom, kind] : known) {
                if (types.atoms[i] == atom) {
                    d.kind = kind;
                    break;
                }
            }
        }
        xcb_ewmh_get_atoms_reply_wipe(&types);
    }

    xcb_ewmh_get_atoms_reply_t states;
    ReplyError stateError;
    // A window without this property keeps the defaults, neither hidden nor maximized.
    if (xcb_ewmh_get_wm_state_reply(ewmh, stateCookie, &states, &stateError)) {
        const auto has = [&](xcb_atom_t state) {
            return std::find(states.atoms, states.atoms + states.atoms_len, state) !=
                   states.atoms + states.atoms_len;
        };
        d.hidden = has(ewmh->_NET_WM_STATE_HIDDEN);
        d.maximizedHorizontally = has(ewmh->_NET_WM_STATE_MAXIMIZED_HORZ);
        d.maximizedVertically = has(ewmh->_NET_WM_STATE_MAXIMIZED_VERT);
        xcb_ewmh_get_atoms_reply_wipe(&states);
    }

    xcb_window_t owner = XCB_NONE;
    ReplyError transientError;
    d.transient = xcb_icccm_get_wm_transient_for_reply(m_connection, transientCookie, &owner,
                                                       &transientError) &&
                  owner != XCB_NONE;

    // The increments mean something only when their flag is set. A terminal with 8 by 16 cells
    // gives steps of 8 and 16, and an increment of 0 is raised to 1.
    xcb_size_hints_t hints{};
    ReplyError hintsError;
    if (xcb_icccm_get_wm_normal_hints_reply(m_connection, hintsCookie, &hints, &hintsError) &&
        (hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC))
        d.steps = {std::max(1, int(hints.width_inc)), std::max(1, int(hints.height_inc))};

    if (!attributes)
        return std::nullopt; // gone
    return d;
}

std::optional<WindowFrame> X11Desktop::frame(WindowId window)
{
    if (!isAvailable())
        return std::nullopt;
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(m_connection, window);
    // The geometry gives a position relative to the parent, which for a managed window is often
    // the window manager's frame. Translating the point 0, 0 to the root gives the real place on
    // the screen.
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    std::optional<xcb_get_property_cookie_t> extentsCookie;
    if (m_helpers->ewmhReady)
        extentsCookie = xcb_ewmh_get_frame_extents(&m_helpers->ewmh, window);

    ReplyError geometryError;
    Freed<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, geometryCookie, &geometryError));
    ReplyError originError;
    Freed<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(m_connection, originCookie, &originError));
    xcb_ewmh_get_extents_reply_t extents{};
    // Missing extents count as zero, so an undecorated or unmanaged window still has a frame.
    if (extentsCookie) {
        ReplyError extentsError;
        if (!xcb_ewmh_get_frame_extents_reply(&m_helpers->ewmh, *extentsCookie, &extents,
                                              &extentsError))
            extents = {};
    }
    if (!geometry || !origin)
        return std::nullopt;

    // The window's origin lies inside its own border.
    const int border = geometry->border_width;
    // Moves the origin out by border and decorations and widens the size by both sides. A client
    // of 800x600 at 105, 230 with no border and extents of 5 left, 5 right, 30 top and 5 bottom
    // has the frame 100, 200, 810x635. sendMoveResize() does the reverse for the size.
    return WindowFrame{origin->dst_x - border - int(extents.left),
                       origin->dst_y - border - int(extents.top),
                       geometry->width + 2 * border + int(extents.left + extents.right),
                       geometry->height + 2 * border + int(extents.top + extents.bottom)};
}

WindowFrame X11Desktop::screen()
{
    if (!isAvailable())
        return m_screen;
    // Read each time: monitors come and go while the agent runs.
    ReplyError error;
    // The argument 1 asks for active monitors only.
    Freed<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
        m_connection, xcb_randr_get_monitors(m_connection, m_root, 1), &error));
    if (!monitors)
        return m_screen; // no RandR 1.5
    std::optional<WindowFrame> first;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.p); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const WindowFrame monitor{it.data->x, it.data->y, it.data->width, it.data->height};
        if (monitor.width <= 0 || monitor.height <= 0)
            continue;
        // The primary monitor ends the search wherever it is in the list; the first usable one is
        // merely remembered until the end.
        if (it.data->primary)
            return monitor;
        if (!first)
            first = monitor;
    }
    return first.value_or(m_screen);
}

std::optional<WindowFrame> X11Desktop::workArea()
{
    if (!isAvailable() || !hasEwmhWindowManager())
        return std::nullopt;
    xcb_ewmh_connection_t *ewmh = &m_helpers->ewmh;
    const xcb_get_property_cookie_t desktopCookie =
        xcb_ewmh_get_current_desktop(ewmh, m_screenNumber);
    const xcb_get_property_cookie_t areaCookie = xcb_ewmh_get_workarea(ewmh, m_screenNumber);
    uint32_t desktop = 0;
    ReplyError desktopError;
    // Without a current desktop the first entry of the work areas is used.
    if (!xcb_ewmh_get_current_desktop_reply(ewmh, desktopCookie, &desktop, &desktopError))
        desktop = 0;
    xcb_ewmh_get_workarea_reply_t areas;
    ReplyError areaError;
    if (!xcb_ewmh_get_workarea_reply(ewmh, areaCookie, &areas, &areaError))
        return workAreaFromStruts();
    std::optional<WindowFrame> area;
    // The property holds one area per desktop. When the list is too short for the current desktop
    // the answer is nothing, and the struts are not consulted.
    if (desktop < areas.workarea_len) {
        const xcb_ewmh_geometry_t &g = areas.workarea[desktop];
        area = WindowFrame{int(g.x), int(g.y), int(g.width), int(g.height)};
    }
    xcb_ewmh_get_workarea_reply_wipe(&areas);
    return area;
}

// Window managers that set no _NET_WORKAREA (kwin_x11) leave the panels'
// struts to the clients: the primary monitor less the struts that reach over
// it, each side as far as its deepest strut.
std::optional<WindowFrame> X11Desktop::workAreaFromStruts()
{
    xcb_ewmh_connection_t *ewmh = &m_helpers->ewmh;
    const WindowFrame monitor = screen();
    const std::vector<WindowId> windows = managedWindows();
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(windows.size());
    // Both kinds of strut are requested for all windows before any reply is read, so many windows
    // do not mean as many round trips.
    for (WindowId window : windows)
        cookies.push_back(
            {xcb_ewmh_get_wm_strut_partial(ewmh, window), xcb_ewmh_get_wm_strut(ewmh, window)});

    // The four sides are kept as root coordinates, not as a size, so each strut can push its own
    // side inwards without regard to the others.
    int left = monitor.x;
    int top = monitor.y;
    int right = monitor.x + monitor.width;
    int bottom = monitor.y + monitor.height;
    // Struts count from the edges of the whole root window, not from those of a monitor.
    const int rootWidth = m_screen.width;
    const int rootHeight = m_screen.height;
    // The end of a strut is inclusive, the end of the monitor is not. For a monitor from 1920 with
    // a length of 1920, a strut from 0 to 1919 does not overlap, while one that ends at 1920 does.
    const auto overlaps = [](int start, int end, int from, int length) {
        return start < from + length && end >= from;
    };
    for (const auto &[partialCookie, plainCookie] : cookies) {
        xcb_ewmh_wm_strut_partial_t partial{};
        ReplyError partialError;
        const bool hasPartial =
            xcb_ewmh_get_wm_strut_partial_reply(ewmh, partialCookie, &partial, &partialError);
        xcb_ewmh_get_extents_reply_t plain{};
        ReplyError plainError;
        const bool hasPlain = xcb_ewmh_get_wm_strut_reply(ewmh, plainCookie, &plain, &plainError);
        // A partial strut takes precedence. A plain one carries no range, so it is turned into a
        // partial one that runs along the full length of each side.
        if (!hasPartial) {
            if (!hasPlain)
                continue;
            partial = {plain.left, plain.right,          plain.top, plain.bottom,
                       0,          uint32_t(rootHeight), 0,         uint32_t(rootHeight),
                       0,          uint32_t(rootWidth),  0,         uint32_t(rootWidth)};
        }
        // Taking the larger value keeps the monitor's own edge when the strut ends before it. On
        // the right, with a root 3840 wide and a monitor from 0 to 1920, a strut of 50 reaches to
        // 3790 and changes nothing. At the bottom, a strut of 40 on a height of 1080 gives 1040.
        if (partial.left > 0 &&
            overlaps(int(partial.left_start_y), int(partial.left_end_y), monitor.y, monitor.height))
            left = std::max(left, int(partial.left));
        if (partial.right > 0 && overlaps(int(partial.right_start_y), int(partial.right_end_y),
                                          monitor.y, monitor.height))
            right = std::min(right, rootWidth - int(partial.right));
        if (partial.top > 0 &&
            overlaps(int(partial.top_start_x), int(partial.top_end_x), monitor.x, monitor.width))
            top = std::max(top, int(partial.top));
        if (partial.bottom > 0 && overlaps(int(partial.bottom_start_x), int(partial.bottom_end_x),
                                           monitor.x, monitor.width))
            bottom = std::min(bottom, rootHeight - int(partial.bottom));
    }
    // Struts that cover the whole monitor leave no area, and no empty or negative frame is handed
    // out.
    if (right <= left || bottom <= top)
        return std::nullopt;
    return WindowFrame{left, top, right - left, bottom - top};
}

std::vector<WindowFrame> X11Desktop::viewableFramesOfClass(const QByteArray &windowClass)
{
    std::vector<WindowFrame> frames;
    if (!isAvailable())
        return frames;

    // The top-level windows: unmanaged ones are children of the root, managed
    // ones sit inside the window manager's frames and are in its client list.
    std::vector<WindowId> windows = managedWindows();
    ReplyError treeError;
    if (Freed<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), &treeError));
        tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree.p);
        windows.insert(windows.end(), children, children + xcb_query_tree_children_length(tree.p));
    }
    // A managed window that is also a direct child of the root appears in both lists. Sorting
    // brings the two together, so its frame is reported once.
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());

    // Keeps each window together with its two outstanding requests, so that the replies are
    // matched to the right window.
    struct Asked {
        WindowId window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t wmClass;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (WindowId window : windows)
        asked.push_back({window, xcb_get_window_attributes(m_connection, window),
                         xcb_icccm_get_wm_class(m_connection, window)});

    std::vector<WindowId> matching;
    for (const Asked &a : asked) {
        // Both replies are claimed before the loop may skip the window, so none is left behind in
        // xcb.
        ReplyError attributesError;
        Freed<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, a.attributes, &attributesError));
        xcb_icccm_get_wm_class_reply_t wmClass;
        ReplyError classError;
        if (!xcb_icccm_get_wm_class_reply(m_connection, a.wmClass, &wmClass, &classError))
            continue;
        // An exact comparison that respects case. It has to come before the wipe, which frees the
        // text that class_name points to.
        const bool sameClass = wmClass.class_name && windowClass == wmClass.class_name;
        xcb_icccm_get_wm_class_reply_wipe(&wmClass);
        // Viewable means that the window and all its ancestors are mapped, so a window inside an
        // unmapped frame is left out.
        if (sameClass && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            matching.push_back(a.window);
    }
    for (WindowId window : matching) {
        // The window may have closed since its class was read; it then has no frame and is
        // dropped.
        if (const std::optional<WindowFrame> f = frame(window))
            frames.push_back(*f);
    }
    return frames;
}

void X11Desktop::moveResize(WindowId window, const WindowFrame &target)
{
    if (!isAvailable() || !m_helpers->ewmhReady)
        return;
    sendMoveResize(window, target);
    // A window being unmaximized gets other decorations once the window
    // manager has done it, so the client size worked out now is off: the
    // move is sent again as its state and frame extents change, for a
    // little while.
    if (const std::optional<Description> d = describe(window);
        d && (d->maximizedHorizontally || d->maximizedVertically)) {
        // Property changes are reported only to clients that select them on the window, and
        // processEvents() needs them to send the move again.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        // A newer target for the same window replaces the older one.
        m_pendingMoves[window] = target;
        // After two seconds the window is left to itself, so a later change of its state does not
        // pull it back to this target. With this object as the context, the timer does not fire
        // once the object is destroyed.
        QTimer::singleShot(2000, this, [this, window] { m_pendingMoves.erase(window); });
    }
}

void X11Desktop::sendMoveResize(WindowId window, const WindowFrame &target)
{
    // The message gives the client's own size; its frame adds the border and
    // the decorations. With north-west gravity x and y place the frame's
    // top-left corner.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(m_connection, window);
    const xcb_get_property_cookie_t extentsCookie =
        xcb_ewmh_get_frame_extents(&m_helpers->ewmh, window);
    ReplyError geometryError;
    Freed<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, geometryCookie, &geometryError));
    xcb_ewmh_get_extents_reply_t extents{};
    ReplyError extentsError;
    // A window without the property is treated as having no decorations.
    if (!xcb_ewmh_get_frame_extents_reply(&m_helpers->ewmh, extentsCookie, &extents, &extentsError))
        extents = {};
    if (!geometry) {
        qCDebug(lcAgent) << "window" << Qt::hex << window << "is gone; not moved";
        return;
    }
    const int border = geometry->border_width;
    // A frame target of 810x635 with extents of 5, 5, 30 and 5 asks for a client of 800x600. A
    // target smaller than its decorations is held at 1, because X does not allow a width or height
    // of 0.
    const int width = std::max(1, target.width - 2 * border - int(extents.left + extents.right));
    const int height = std::max(1, target.height - 2 * border - int(extents.top + extents.bottom));
    // The flags tell the window manager which of the four values count; a value without its flag
    // would be ignored.
    const auto flags = xcb_ewmh_moveresize_window_opt_flags_t(
        XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y |
        XCB_EWMH_MOVERESIZE_WINDOW_WIDTH | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
    // The message carries 32-bit fields, so a negative position goes out as its two's complement:
    // -10 becomes 0xFFFFFFF6.
    xcb_ewmh_request_moveresize_window(&m_helpers->ewmh, m_screenNumber, window,
                                       XCB_GRAVITY_NORTH_WEST, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                       flags, uint32_t(target.x), uint32_t(target.y),
                                       uint32_t(width), uint32_t(height));
    // No reply is awaited after this message, so it has to be pushed out here.
    xcb_flush(m_connection);
}

void X11Desktop::setMaximized(WindowId window, bool horizontally, bool vertically)
{
    if (!isAvailable() || !m_helpers->ewmhReady)
        return;
    xcb_ewmh_connection_t *ewmh = &m_helpers->ewmh;
    // One message per state, so a window maximized in one direction only
    // comes back as it was.
    const std::pair<xcb_atom_t, bool> states[] = {
        {ewmh->_NET_WM_STATE_MAXIMIZED_HORZ, horizontally},
        {ewmh->_NET_WM_STATE_MAXIMIZED_VERT, vertically}};
    for (const auto &[state, on] : states)
        xcb_ewmh_request_change_wm_state(ewmh, m_screenNumber, window,
                                         on ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                         state, XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    // Sends both messages on their way without waiting. The window may still be described as
    // maximized right afterwards, which is the case that moveResize() prepares for.
    xcb_flush(m_connection);
}
