#pragma once

#include <QHash>
#include <QRectF>
#include <QString>

#include <optional>

// Geometry of the desktop widgets, in X11 screen coordinates (origin at the
// top-left, y downwards, logical pixels). Pure functions of their inputs.
namespace WidgetGeometry
{

// Widget ids: the names in every stored key.
inline const QString lyricsId = QStringLiteral("Cantorel");
inline const QString historyId = QStringLiteral("RecentlyPlayedWidget");
inline const QString systemId = QStringLiteral("SystemWidget");

inline constexpr double margin = 16;
inline constexpr double minimumSide = 240;
// Width of the resize band along each edge of a widget.
inline constexpr double grip = 10;

// Used when there is no screen at all.
inline const QRectF fallbackScreen{0, 0, 1440, 900};

// The default frame of every widget on the work area `visible`: lyrics on the
// right at full height, recently played upper left, system lower left, one
// margin from the edges and between the two left widgets.
QHash<QString, QRectF> defaultFrames(const QRectF &visible);

// Moves and sizes `frame` so it lies whole inside `visible`, at least
// minimumSide in each direction unless `visible` itself is smaller (the upper
// bound wins).
QRectF clampedFrame(const QRectF &frame, const QRectF &visible);

// The rectangle text form "{{x, y}, {w, h}}", numbers in their shortest form.
QString rectText(const QRectF &rect);
// Reads the numbers of the text form in order; each number that cannot be
// read is zero, so any string gives a rectangle.
QRectF rectFromText(const QString &text);

// Which edges a press at `point` (in window coordinates) grabs, for a window
// of `size`. Comparisons are strict: a press exactly `grip` from an edge is
// inside.
struct Edges {
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
    bool any() const { return left || right || top || bottom; }
    friend bool operator==(const Edges &, const Edges &) = default;
};
//
// With a `cornerRadius`, the window's corners are cut round (its X shape
// takes no input there): a press within `grip` of a corner's arc grabs both
// edges of that corner.
Edges edgesAt(const QPointF &point, const QSizeF &size, double cornerRadius = 0);

// The frame of a resize from `edges`: computed from the frame at the press
// and the total mouse offset since then, so moving back undoes it. Each side
// is at least minimumSide; the opposite edge stays where it was. Not clamped
// to any screen.
QRectF resizedFrame(const QRectF &atPress, const Edges &edges, const QPointF &offset);

} // namespace WidgetGeometry
