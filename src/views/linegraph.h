#pragma once

#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A filled line graph of `values` (oldest first) against `maximum` on a
// faint rounded background: the newest value at the right edge, one slot of
// width / 59 between values, the area under the line filled with a white
// gradient (0.35 at the top to 0.02 at the bottom) and the line stroked in
// white at 0.85, 1.5 wide. Everything is cut to the rounded background.
//
// Painted into one small texture when the values change (about once a
// second), so an unchanged graph costs nothing.
class LineGraph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum NOTIFY maximumChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit LineGraph(QQuickItem *parent = nullptr);

    QList<double> values() const { return m_values; }
    void setValues(const QList<double> &values);
    double maximum() const { return m_maximum; }
    void setMaximum(double maximum);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    void paint(QPainter *painter) override;

signals:
    void valuesChanged();
    void maximumChanged();
    void radiusChanged();

private:
    QList<double> m_values;
    double m_maximum = 1;
    double m_radius = 6;
};
