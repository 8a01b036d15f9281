#pragma once

#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The still pictures of the spinning record, painted once per cover and
// size so that the record's turn only rotates a finished texture: the
// label, the one part whose turn shows.
class VinylArt : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double shadowMargin READ shadowMarginPoints CONSTANT)
    Q_PROPERTY(double shadowOffset READ shadowOffsetPoints CONSTANT)

public:
    // Blur radius and downward offset of the shadow, and the margin its
    // picture has around the record, in points.
    static constexpr double shadowRadius = 30;
    static constexpr double shadowOffset = 14;
    static constexpr double shadowMargin = 2 * shadowRadius;
    // The shadow is painted this many times smaller than the record and
    // drawn scaled up: it is soft enough that nothing shows.
    static constexpr int shadowReduction = 4;

    explicit VinylArt(QObject *parent = nullptr);

    double shadowMarginPoints() const { return shadowMargin; }
    double shadowOffsetPoints() const { return shadowOffset; }

    // The disc, `pixels` across at `scale` pixels a point: near black with its 16 groove rings.
    // Its rings are round about the centre, so it looks the same at every angle and stays still.
    Q_INVOKABLE static QImage disc(int pixels, double scale);
    // The turning part of a disc `pixels` across: the label with the cover cut to a circle (or
    // its grey-blue colour without one) and the spindle hole, in the centred square that leaves
    // labelInset(pixels) pixels of the disc on every side.
    Q_INVOKABLE static QImage label(const QImage &artwork, int pixels);
    Q_INVOKABLE static int labelInset(int pixels);
    // The still gloss over the disc: a round conic gradient of faint white.
    Q_INVOKABLE static QImage sheen(int pixels);
    // The soft black shadow of a record `pixels` across at `scale` pixels a
    // point, with `shadowMargin` points on every side, painted at
    // 1/shadowReduction of that size.
    Q_INVOKABLE static QImage shadow(int pixels, double scale);
};
