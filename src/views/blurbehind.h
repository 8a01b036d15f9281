#pragma once

#include "windowproperties.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// Asks the window manager to blur what lies behind this item's window,
// within the item's rounded rectangle: on X11 the region goes into
// _KDE_NET_WM_BLUR_BEHIND_REGION, which KWin's blur honours and other window
// managers ignore (the card's tint then stands on its own). The property is
// removed again when `active` goes false or the item goes away.
class BlurBehind : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit BlurBehind(QQuickItem *parent = nullptr);
    ~BlurBehind() override;

    bool isActive() const { return m_active; }
    void setActive(bool active);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    // The rounded rectangle as rows of rectangles (x, y, w, h each), in
    // window pixels: the corners stepped row by row.
    static QList<QRect> roundedRegion(const QRect &rect, int radius);
    // Puts `region` (window pixels) on `window` as the region to blur; an
    // empty region removes the property.
    static void setRegion(WindowProperties &properties, WindowProperties::Window window,
                          const QList<QRect> &region);

signals:
    void activeChanged();
    void radiusChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void apply();
    void clear(QQuickWindow *window);

    QPointer<QQuickWindow> m_window;
    bool m_active = false;
    double m_radius = 0;
};
