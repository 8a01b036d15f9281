#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The views' small rules of arithmetic and text, kept out of QML so they
// are tested as plain functions: the progress bar's time labels and the
// sides of the covers.
class ViewRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ViewRules(QObject *parent = nullptr);

    // Whole seconds as "m:ss", minutes not wrapped into hours ("61:05");
    // negative or non-finite values read as 0, fractions are cut off.
    Q_INVOKABLE static QString time(double seconds);

    // The side of the lyrics widget's cover: `coverSize` times 40 % of the
    // card's height, no wider than the card inside its margins
    // (`innerWidth`), and never below 80.
    Q_INVOKABLE static double widgetCoverSide(double height, double innerWidth, double coverSize);

    // The side of the lock scene's cover, the measure of its scenes:
    // `coverSize` times the lesser of half the height and 31 % of the width,
    // never more than 45 % of the width or 72 % of the height.
    Q_INVOKABLE static double lockCoverSide(double width, double height, double coverSize);

    // The pixels of a layer drawn `downscale` times smaller than its box,
    // rounded up, at least 1x1.
    Q_INVOKABLE static QSize scaledTextureSize(double width, double height, double downscale);
};
