#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <optional>

class QSettings;
class WidgetWindow;

// Where the widget windows are: their starting frames, the frame of every
// move and resize remembered in the program's own settings, and one saved
// layout that other programs can save, apply and drop by command.
//
// Stored keys, in the program's own QSettings:
//   frame.<id>     the window's last frame, "{{x, y}, {w, h}}" (top-left origin)
//   customLayout   the saved layout: a group of its own, widget id = such a string
//
// The program has no shutdown path (a signal or the end of the session ends
// it), so every change reaches the disk within `syncDelay` of being made.
class WidgetLayout : public QObject
{
    Q_OBJECT
public:
    static inline const QString customLayoutKey = QStringLiteral("customLayout");
    static constexpr int syncDelay = 1000; // milliseconds

    // `settings` must outlive the layout. `visible` is the work area of the
    // primary monitor.
    WidgetLayout(QSettings &settings, const QRectF &visible, QObject *parent = nullptr);

    // The work area or the monitors changed (a panel came or went, a monitor
    // was added, the screen resized): `visible` is the primary monitor's work
    // area now, `screens` the monitors' frames. A window at its default frame
    // moves to its new default frame; any other window stays where the user
    // put it, unless it no longer lies whole on a monitor: then it is clamped
    // into the monitor holding most of it (the first of `screens` when none
    // does).
    void setVisible(const QRectF &visible, const QList<QRectF> &screens);

    QRectF visible() const { return m_visible; }
    QHash<QString, QRectF> defaultFrames() const { return m_defaultFrames; }

    // Gives `window` its stored frame, or its default one, clamped into the
    // work area, and remembers its later frames under `id`. Windows are kept
    // in the order they were placed: the layout commands go through them in
    // that order.
    void place(WidgetWindow *window, const QString &id);

    // The saved layout, if there is a readable one: nothing when it is
    // missing, not a map, or holds any value that is not a string.
    std::optional<QHash<QString, QRectF>> customLayout() const;

    // Every window to the saved layout (its default frame for an id the
    // layout lacks), or all to their default frames; animated, not clamped.
    void resetPositions();
    // The windows' current frames become the saved layout.
    void saveLayout();
    // Drops the saved layout and puts every window at its default frame.
    void restoreOriginalLayout();

    // Writes pending changes to disk now.
    void sync();

private:
    void remember(WidgetWindow *window, const QString &id);
    void scheduleSync();

    QSettings &m_settings;
    QRectF m_visible;
    QHash<QString, QRectF> m_defaultFrames;
    struct Placed {
        QPointer<WidgetWindow> window;
        QString id;
    };
    QList<Placed> m_windows;
    QTimer m_syncTimer;
};
