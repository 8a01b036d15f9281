#pragma once

#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// Where one disc of the drifting backdrop stands: its box (in the
// backdrop's coordinates) before it is turned, its rotation about the box's
// centre in degrees, its opacity.
struct DiscPose {
    Q_GADGET
    QML_VALUE_TYPE(discPose)
    Q_PROPERTY(QRectF rect MEMBER rect)
    Q_PROPERTY(double rotation MEMBER rotation)
    Q_PROPERTY(double opacity MEMBER opacity)

public:
    QRectF rect;
    double rotation = 0;
    double opacity = 1;

    friend bool operator==(const DiscPose &a, const DiscPose &b)
    {
        return a.rect == b.rect && a.rotation == b.rotation && a.opacity == b.opacity;
    }
    friend bool operator!=(const DiscPose &a, const DiscPose &b) { return !(a == b); }
};

// The drifting backdrop's discs: how many there are, and where disc `index`
// stands at time `t` (seconds since 2001-01-01 UTC times the speed) in a
// backdrop of `box`. The largest disc's side is 1.8 times the box's longer
// side; each drifts about the box's centre on its own slow ellipse and
// turns at its own pace. A pure function of its arguments, so the two
// faces of the backdrop (the scene graph's discs and the picture
// flattened on the processor) and two backdrops at the same time agree.
constexpr int discCount = 3;
DiscPose discPose(int index, double t, QSizeF box);
QList<DiscPose> discPoses(double t, QSizeF box);

// discPose for QML: DiscPoses.at(index, t, size).
class DiscPoses : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count CONSTANT)

public:
    explicit DiscPoses(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    int count() const { return discCount; }
    Q_INVOKABLE DiscPose at(int index, double t, QSizeF box) const
    {
        return discPose(index, t, box);
    }
};
