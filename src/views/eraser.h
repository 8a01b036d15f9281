#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>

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
    // The node under the software renderer and the one under the graphics
    // API; updatePaintNode chooses.
    QSGNode *softwareNode(QSGNode *old, double w, double h, double r);
    QSGNode *graphicsNode(QSGNode *old, double w, double h, double r);

    double m_radius = 0;
    std::array<QImage, 4> m_cornerMasks;
    double m_maskRadius = 0;
    double m_maskScale = 0;
};
