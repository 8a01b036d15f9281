/*
 * Starts each widget window at its stored or default frame, then writes the frames it reports to
 * the settings, so a move made here is remembered like one made by the user. The layout commands
 * walk one list of windows and skip those destroyed since. The default frames of the current work
 * area also serve to tell whether a window still sits at its default. Settings change in memory at
 * once, while a single-shot timer gathers the writes to disk.
 */
#include "widgetlayout.h"

#include "widgetgeometry.h"
#include "widgetwindow.h"

#include <QLoggingCategory>
#include <QSettings>

#include <cmath>

Q_LOGGING_CATEGORY(lcLayout, "velloran.host.layout", QtWarningMsg)

using namespace WidgetGeometry;

static QString frameKey(const QString &id)
{
    return QStringLiteral("frame.") + id;
}

WidgetLayout::WidgetLayout(QSettings &settings, const QRectF &visible, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_visible(visible)
    , m_defaultFrames(WidgetGeometry::defaultFrames(visible))
{
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(syncDelay);
    connect(&m_syncTimer, &QTimer::timeout, this, &WidgetLayout::sync);
}

void WidgetLayout::place(WidgetWindow *window, const QString &id)
{
    const QVariant stored = m_settings.value(frameKey(id));
    // Only a string is a stored frame; anything else counts as nothing stored.
    const bool hasStored = stored.isValid() && stored.typeId() == QMetaType::QString;
    const QRectF start = hasStored ? rectFromText(stored.toString()) : m_defaultFrames.value(id);
    qCDebug(lcLayout) << id << (hasStored ? "stored" : "default") << start;

    m_windows.append({window, id});
    // Connected before the first setFrame(), so a change reported from that call is stored too,
    // already clamped. The connection ends with either object, so the captured pointer is not used
    // once the window is gone.
    connect(window, &WidgetWindow::frameChanged, this,
            [this, window, id] { remember(window, id); });
    window->setFrame(clampedFrame(start, m_visible), false);
}

void WidgetLayout::setVisible(const QRectF &visible, const QList<QRectF> &screens)
{
    if (visible == m_visible)
        return;
    const QHash<QString, QRectF> newDefaults = WidgetGeometry::defaultFrames(visible);
    qCDebug(lcLayout) << "work area" << m_visible << "->" << visible;
    // A window manager may round a frame to whole pixels.
    const auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.left() - b.left()) < 1 && std::abs(a.top() - b.top()) < 1 &&
               std::abs(a.width() - b.width()) < 1 && std::abs(a.height() - b.height()) < 1;
    };
    for (const Placed &placed : std::as_const(m_windows)) {
        if (!placed.window)
            continue;
        const QRectF frame = placed.window->frame();
        // Compares with the defaults of the old work area, which is why m_defaultFrames is
        // replaced only after the loop.
        if (near(frame, m_defaultFrames.value(placed.id))) {
            placed.window->setFrame(newDefaults.value(placed.id), false);
            continue;
        }
        const QRectF *best = nullptr;
        double bestArea = 0;
        bool whole = false;
        for (const QRectF &screen : screens) {
            // Contained, give or take the rounding of fractional frames.
            if (screen.adjusted(-1, -1, 1, 1).contains(frame)) {
                whole = true;
                break;
            }
            const QRectF common = screen.intersected(frame);
            const double area = common.width() * common.height();
            // Strictly larger, so the earlier screen wins a tie and the first is kept when none
            // overlaps (area 0). A 200x100 frame at x 1800 covers 120x100 = 12000 of a screen
            // spanning 0 to 1920 and 8000 of the next, so it is clamped into the first.
            if (!best || area > bestArea) {
                best = &screen;
                bestArea = area;
            }
        }
        if (!whole && best) {
            qCDebug(lcLayout) << placed.id << "off the monitors, clamped into" << *best;
            placed.window->setFrame(clampedFrame(frame, *best), false);
        }
    }
    m_visible = visible;
    m_defaultFrames = newDefaults;
}

std::optional<QHash<QString, QRectF>> WidgetLayout::customLayout() const
{
    // A plain value under the key is no map at all.
    if (m_settings.contains(customLayoutKey)) {
        qCDebug(lcLayout) << "saved layout ignored: not a map";
        return std::nullopt;
    }
    m_settings.beginGroup(customLayoutKey);
    const QStringList ids = m_settings.childKeys();
    // A group within the group, as a key customLayout/a/b would make, does not fit a map of id to
    // string and voids the whole layout.
    const bool nested = !m_settings.childGroups().isEmpty();
    QHash<QString, QRectF> frames;
    bool readable = !nested;
    for (const QString &id : ids) {
        const QVariant value = m_settings.value(id);
        if (value.typeId() != QMetaType::QString) {
            qCDebug(lcLayout) << "saved layout ignored: value of" << id << "is no string";
            readable = false;
            // Leaves the loop instead of returning, so that endGroup() still runs; otherwise later
            // keys would be looked up inside this group.
            break;
        }
        frames.insert(id, rectFromText(value.toString()));
    }
    m_settings.endGroup();
    if (!readable || (ids.isEmpty() && !nested))
        return std::nullopt;
    return frames;
}

void WidgetLayout::resetPositions()
{
    const QHash<QString, QRectF> frames = customLayout().value_or(m_defaultFrames);
    for (const Placed &placed : std::as_const(m_windows)) {
        if (!placed.window)
            continue;
        placed.window->setFrame(frames.value(placed.id, m_defaultFrames.value(placed.id)), true);
    }
}

void WidgetLayout::saveLayout()
{
    // Replaces whatever was there, whatever its form.
    m_settings.remove(customLayoutKey);
    for (const Placed &placed : std::as_const(m_windows)) {
        if (placed.window)
            m_settings.setValue(customLayoutKey + u'/' + placed.id,
                                rectText(placed.window->frame()));
    }
    scheduleSync();
}

void WidgetLayout::restoreOriginalLayout()
{
    // Must come before resetPositions(), which reads the saved layout afresh and would otherwise
    // send the windows there instead of to their defaults.
    m_settings.remove(customLayoutKey);
    scheduleSync();
    resetPositions();
}

void WidgetLayout::sync()
{
    // A direct call covers whatever was pending, so the timer need not fire for it.
    m_syncTimer.stop();
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        qCWarning(lcLayout) << "cannot write" << m_settings.fileName() << m_settings.status();
}

void WidgetLayout::remember(WidgetWindow *window, const QString &id)
{
    m_settings.setValue(frameKey(id), rectText(window->frame()));
    scheduleSync();
}

void WidgetLayout::scheduleSync()
{
    // One write for a burst of changes (a drag moves the window many times a
    // second), at most `syncDelay` after the first of them.
    if (!m_syncTimer.isActive())
        m_syncTimer.start();
}
