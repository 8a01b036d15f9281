#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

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
    // The node under the software renderer and the one under the graphics
    // API; updatePaintNode chooses.
    QSGNode *softwareNode(QSGNode *old, float w, float h, float top, float bottom);
    QSGNode *graphicsNode(QSGNode *old, float w, float h, float top, float bottom);

    double m_opaqueFrom = 0;
    double m_opaqueTo = 1;
};
