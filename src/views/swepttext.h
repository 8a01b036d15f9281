#pragma once

#include "linesweep.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The line being sung, lit word by word, drawn on the processor: for
// renderers that draw with QPainter, where styled text would be parsed,
// laid out and turned into new glyph nodes on every frame of the sweep.
//
// The text is laid out once, the way a wrapping Text item of the same
// width, font and alignment lays it out, and cut into its pieces (the
// words between single spaces); a frame only draws each piece's glyphs in
// white at its opacity for `progress`, and draws nothing new when no
// opacity changed by a level of 255. Only the software renderer shows it;
// under the graphics API it draws nothing.
class SweptText : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Q_PROPERTY(int horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY
                   changed)
    // 0 at the line's time, 1 at the end of its range (not clamped).
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    // Each piece's opacity, when the line's words are timed by their own
    // stamps; empty: the opacities follow `progress`.
    Q_PROPERTY(QList<qreal> opacities READ opacities WRITE setOpacities NOTIFY progressChanged)

public:
    explicit SweptText(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    int horizontalAlignment() const { return m_alignment; }
    void setHorizontalAlignment(int alignment);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QList<qreal> opacities() const { return m_opacities; }
    void setOpacities(const QList<qreal> &opacities);

    // Each piece's opacity at `progress` as a level of 255.
    static QList<int> alphas(const QList<LineSweep::Piece> &pieces, double progress);
    static QList<int> alphas(const QList<double> &opacities);

signals:
    void changed();
    void progressChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void invalidate();
    void layOut();

    QString m_text;
    QFont m_font;
    int m_alignment = Qt::AlignLeft;
    double m_progress = 0;
    QList<qreal> m_opacities;
    QList<int> levels() const;
    // Made when the text, font, width or alignment change.
    bool m_layoutDirty = true;
    QList<LineSweep::Piece> m_pieces;
    QList<QList<QGlyphRun>> m_runs;
    // The opacities drawn last; empty when nothing is drawn.
    QList<int> m_drawn;
};
