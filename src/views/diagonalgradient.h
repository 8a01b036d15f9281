#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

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
    // The node under the software renderer and the one under the graphics
    // API; updatePaintNode chooses.
    QSGNode *softwareNode(QSGNode *old);
    QSGNode *graphicsNode(QSGNode *old);

    QColor m_startColor;
    QColor m_endColor;
};
