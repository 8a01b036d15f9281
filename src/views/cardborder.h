#pragma once

#include <QColor>
#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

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
    // The node under the software renderer and the one under the graphics
    // API; updatePaintNode chooses.
    QSGNode *softwareNode(QSGNode *old, double w, double h, double half, double r);
    QSGNode *graphicsNode(QSGNode *old, double w, double h, double half, double r);

    double m_radius = 0;
    double m_lineWidth = 1;
    QColor m_color = Qt::white;
    QList<QColor> m_gradient;
};
