#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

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
    // The node under the software renderer and the one under the graphics
    // API; updatePaintNode chooses.
    QSGNode *softwareNode(QSGNode *old, float w, float h, double alpha, double keep);
    QSGNode *graphicsNode(QSGNode *old, float w, float h, double alpha, double keep);

    double m_alpha = 1;
    double m_keep = 0;
};
