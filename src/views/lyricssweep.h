#pragma once

#include "linesweep.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the current line's view calls on each frame of its sweep.
class LyricsSweep : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit LyricsSweep(QObject *parent = nullptr);

    // The line as styled text lit up to `progress`. The pieces of the last
    // line asked for are kept, so a frame only recomputes the opacities.
    Q_INVOKABLE QString styledText(const QString &text, double progress);
    // The line as styled text with each piece at the opacity given.
    Q_INVOKABLE QString styledTextWith(const QString &text, const QList<qreal> &opacities);

private:
    QString m_text;
    QList<LineSweep::Piece> m_pieces;
};
