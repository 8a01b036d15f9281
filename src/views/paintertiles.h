#pragma once

#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;
class QQuickItem;
class QSGNode;

// How the C++ items draw under the software renderer: with the renderer's
// own QPainter, straight into the window's backing store (or a layer's
// pixmap) in node order, so composition modes blend with what was drawn
// below exactly as the items' materials do under the graphics API.

// Paints an item's picture with the software renderer's QPainter, at the
// opacity the item inherits, in the item's coordinates.
using PainterPaint = std::function<void(QPainter &, double opacity)>;

// The item's node under the software renderer: a node for each of `tiles`
// (parts of the item), each painting `paint` clipped to its tile straight
// into the window, in node order (see paintertiles.cpp). A `kept` picture is
// painted once per tile into an image that is drawn on every frame after:
// for pictures laid over what is below that cost more than an image.
QSGNode *painterTiles(QSGNode *old, QQuickItem *item, const QList<QRectF> &tiles, bool opaque,
                      const PainterPaint &paint, bool kept = false);

// The item's rectangle in horizontal bands of about `band` high.
QList<QRectF> bandTiles(double w, double h, double band = 64);

// The frame of the item's rectangle `inset` wide: top and bottom strips
// across the width, the sides between them in pieces of about `band` high;
// the whole rectangle when the frame would cover it.
QList<QRectF> frameTiles(double w, double h, double inset, double band = 64);

// A linear gradient over a w x h box that is linear in the unit square, as
// vertex colours at the corners give it: 0 at the unit point `from`, 1 at
// `to`, stretched with the box.
QLinearGradient unitSquareGradient(double w, double h, QPointF from, QPointF to);
