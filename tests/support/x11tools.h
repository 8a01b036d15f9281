#pragma once

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// The X11 command-line tools, run on $DISPLAY, for reading back what a
// window really is on the server.
namespace X11Tools
{

inline QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(15000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString xprop(quint64 window, const QString &property)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), property})
        .trimmed();
}

// Absolute position and size as xwininfo reports them.
inline QRect geometry(quint64 window)
{
    const QString info =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    const auto field = [&](const char *name) {
        const QRegularExpression pattern(QString::fromLatin1(name) +
                                         QStringLiteral(":\\s+(-?\\d+)"));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
}

inline int depth(quint64 window)
{
    const QString info =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    return QRegularExpression(QStringLiteral("Depth:\\s+(\\d+)")).match(info).captured(1).toInt();
}

inline void xdotool(const QStringList &arguments)
{
    run(QStringLiteral("xdotool"), arguments);
}

// The managed windows (the window manager's _NET_CLIENT_LIST) whose WM_CLASS
// class is `className`, asked of the server directly: a fresh xdotool
// search takes seconds on a loaded machine.
inline QList<quint64> clientWindows(const QByteArray &className)
{
    QList<quint64> windows;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return windows;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_CLIENT_LIST";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, true, sizeof(name) - 1, name), nullptr);
    if (!atom) {
        xcb_disconnect(c);
        return windows;
    }
    xcb_get_property_reply_t *list = xcb_get_property_reply(
        c, xcb_get_property(c, false, root, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    free(atom);
    if (list) {
        const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list));
        const int count = xcb_get_property_value_length(list) / 4;
        for (int i = 0; i < count; ++i) {
            xcb_get_property_reply_t *cls = xcb_get_property_reply(
                c, xcb_get_property(c, false, ids[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                nullptr);
            if (!cls)
                continue;
            const QByteArray value(static_cast<const char *>(xcb_get_property_value(cls)),
                                   xcb_get_property_value_length(cls));
            const QList<QByteArray> parts = value.split('\0');
            if (parts.size() >= 2 && parts.at(1) == className)
                windows << ids[i];
            free(cls);
        }
        free(list);
    }
    xcb_disconnect(c);
    return windows;
}

// Position on the root window and size, asked of the server directly.
inline QRect clientGeometry(quint64 window)
{
    QRect rect;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return rect;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_geometry_reply_t *g =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window)), nullptr);
    xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window), root, 0, 0), nullptr);
    if (g && t)
        rect = QRect(t->dst_x, t->dst_y, g->width, g->height);
    free(g);
    free(t);
    xcb_disconnect(c);
    return rect;
}

inline void movePointer(const QPoint &p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

// Presses at `from`, drags to `to` in a few steps (the first 16 pixels
// long), releases; the caller's event loop runs between the steps, so a
// window in this process sees each.
inline void drag(const QPoint &from, const QPoint &to)
{
    movePointer(from);
    QTest::qWait(150);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    // Time for a loaded program to take the press (and hand a move to the
    // window manager) before the pointer goes anywhere.
    QTest::qWait(1000);
    // Just past the drag distance first, where a window move starts: the
    // window manager takes over from there.
    const QPoint delta = to - from;
    if (delta.manhattanLength() > 0) {
        movePointer(from + delta * 16 / delta.manhattanLength());
        QTest::qWait(1000);
    }
    for (int step = 1; step <= 4; ++step) {
        movePointer(from + (to - from) * step / 4);
        QTest::qWait(250);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTest::qWait(300);
}

} // namespace X11Tools
