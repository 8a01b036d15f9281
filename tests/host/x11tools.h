#pragma once

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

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

inline void movePointer(const QPoint &p)
{
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}

// Presses at `from`, drags to `to` in a few steps, releases; the caller's
// event loop runs between the steps, so a window in this process sees each.
inline void drag(const QPoint &from, const QPoint &to)
{
    movePointer(from);
    QTest::qWait(150);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    QTest::qWait(300);
    for (int step = 1; step <= 4; ++step) {
        movePointer(from + (to - from) * step / 4);
        QTest::qWait(150);
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTest::qWait(300);
}

} // namespace X11Tools
