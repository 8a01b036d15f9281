/*
 * Keeps three properties whose setters schedule a repaint only on a real change, and draws the
 * graph in paint() from the polygon that SystemFormat::graphArea returns. The order in paint()
 * matters: the graph goes down first and the background is composed behind it last.
 */
#include "linegraph.h"

#include "systemformat.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

LineGraph::LineGraph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The texture has to keep its alpha channel, because the composition modes at the end of
    // paint() work on the alpha already drawn.
    setOpaquePainting(false);
}

void LineGraph::setValues(const QList<double> &values)
{
    if (m_values == values)
        return;
    m_values = values;
    emit valuesChanged();
    update();
}

void LineGraph::setMaximum(double maximum)
{
    if (m_maximum == maximum)
        return;
    m_maximum = maximum;
    emit maximumChanged();
    update();
}

void LineGraph::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void LineGraph::paint(QPainter *painter)
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);

    const QList<QPointF> area = SystemFormat::graphArea(m_values, m_maximum, w, h);
    if (area.size() > 2) {
        // The gradient spans the item's height, not the polygon's, so a peak at half height starts
        // at about 0.185 opacity instead of 0.35.
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.35f));
        fill.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.02f));
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawPolygon(area.constData(), int(area.size()));

        QPen line(QColor::fromRgbF(1, 1, 1, 0.85f), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
        line.setMiterLimit(10);
        painter->setPen(line);
        painter->setBrush(Qt::NoBrush);
        // The area's first and last points are the line's ends at the bottom.
        painter->drawPolyline(area.constData() + 1, int(area.size()) - 2);
    }

    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, w, h), m_radius, m_radius);
    painter->setPen(Qt::NoPen);
    // Cut what was drawn to the rounded shape (antialiased), then put the
    // faint background behind it.
    painter->setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter->fillPath(shape, Qt::white);
    // This mode adds colour only where the pixels are not yet opaque, so the background shows
    // through the gradient without dulling the line.
    painter->setCompositionMode(QPainter::CompositionMode_DestinationOver);
    painter->fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.06f));
}
