#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

class QPainter;
class QSGNode;

// Whether the item's window draws with Qt Quick's software renderer.
bool softwareRenderer(const QQuickItem *item);

// Paints an item's picture with the software renderer's QPainter, at the
// opacity the item inherits, in the item's coordinates.
using PainterPaint = std::function<void(QPainter &, double opacity)>;

// The item's node under the software renderer: a node for each of `tiles`
// (parts of the item), each painting `paint` clipped to its tile straight
// into the window, in node order (see cardshape.cpp). A `kept` picture is
// painted once per tile into an image that is drawn on every frame after:
// for pictures laid over what is below that cost more than an image.
QSGNode *painterTiles(QSGNode *old, QQuickItem *item, const QList<QRectF> &tiles, bool opaque,
                      const PainterPaint &paint, bool kept = false);

// Erases (blends as "destination out") what was drawn below it in the
// window, without an off-screen layer: the four corners outside the circles
// of `radius`, antialiased. Drawn last over a card, it gives background,
// content and border one rounded shape.
class Eraser : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)

public:
    explicit Eraser(QQuickItem *parent = nullptr);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    // What the software renderer erases at the top-left, top-right,
    // bottom-left and bottom-right corner: black whose alpha is the part of
    // each pixel to erase, as the corner shader computes it at the pixel's
    // centre; `scale` device pixels to the unit.
    static std::array<QImage, 4> cornerMasks(double radius, double scale);

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    double m_radius = 0;
    std::array<QImage, 4> m_cornerMasks;
    double m_maskRadius = 0;
    double m_maskScale = 0;
};

// Fades out what was drawn below it at its top and bottom edges, erasing
// without an off-screen layer: nothing is left at the top edge, everything
// from `opaqueFrom` of the height down to `opaqueTo` of it, nothing at the bottom
// edge, linear in between. Drawn last inside a layer, it leaves the layer's
// texture faded, so the layer is drawn as it is every frame.
class EdgeFade : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double opaqueFrom READ opaqueFrom WRITE setOpaqueFrom NOTIFY changed)
    Q_PROPERTY(double opaqueTo READ opaqueTo WRITE setOpaqueTo NOTIFY changed)

public:
    explicit EdgeFade(QQuickItem *parent = nullptr);
    double opaqueFrom() const { return m_opaqueFrom; }
    void setOpaqueFrom(double fraction);
    double opaqueTo() const { return m_opaqueTo; }
    void setOpaqueTo(double fraction);

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    double m_opaqueFrom = 0;
    double m_opaqueTo = 1;
};

// A black veil that also fades what lies below, in one pass over its
// rectangle and without a layer: every channel (premultiplied) of what was
// drawn below is scaled by `keep`, then black of opacity `alpha` is added.
// Drawn right over a background that lies on nothing, it equals fading the
// flattened background and laying a veil over it.
class Veil : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha NOTIFY changed)
    Q_PROPERTY(double keep READ keep WRITE setKeep NOTIFY changed)

public:
    explicit Veil(QQuickItem *parent = nullptr);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    double keep() const { return m_keep; }
    void setKeep(double keep);

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    double m_alpha = 1;
    double m_keep = 0;
};

// A linear gradient over the item's rectangle from `startColor` at the
// bottom-left corner to `endColor` at the top-right one (in the unit square,
// stretched to the box): four vertex colours, no texture.
class DiagonalGradient : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor startColor MEMBER m_startColor NOTIFY changed)
    Q_PROPERTY(QColor endColor MEMBER m_endColor NOTIFY changed)

public:
    explicit DiagonalGradient(QQuickItem *parent = nullptr);

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_startColor;
    QColor m_endColor;
};

// A border drawn just inside a rounded rectangle of the item's size: a line
// `lineWidth` wide along the shape inset by half the width, antialiased.
// Its colour is `color`, or, when `gradient` holds colours, a linear
// gradient through them, evenly spaced, from the top-left corner to the
// bottom-right one. Plain geometry with vertex colours: no texture, no layer.
class CardBorder : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QList<QColor> gradient READ gradient WRITE setGradient NOTIFY changed)

public:
    explicit CardBorder(QQuickItem *parent = nullptr);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QList<QColor> gradient() const { return m_gradient; }
    void setGradient(const QList<QColor> &colors);

    // The border's colour at point p of a w x h box.
    QColor colorAt(QPointF p) const;

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    double m_radius = 0;
    double m_lineWidth = 1;
    QColor m_color = Qt::white;
    QList<QColor> m_gradient;
};
