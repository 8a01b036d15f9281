#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Erases (blends as "destination out") what was drawn below it in the
// window, without an off-screen layer. With `corners` it erases the four
// corners outside the circles of `radius`, antialiased: drawn last over a
// card, it gives background, content and border one rounded shape. Without,
// it erases its whole rectangle at its opacity: drawn right over a
// background that lies on nothing, it scales that background by
// (1 - opacity), as if the background were flattened and then faded.
class Eraser : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(bool corners READ corners WRITE setCorners NOTIFY changed)

public:
    explicit Eraser(QQuickItem *parent = nullptr);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    bool corners() const { return m_corners; }
    void setCorners(bool on);

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    double m_radius = 0;
    bool m_corners = true;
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
