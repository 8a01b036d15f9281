/*
 * Paints wrapped text whose pieces each have their own opacity, repainting only when a rounded
 * opacity changes. Changes to text, font, alignment or size mark the layout stale and clear
 * m_drawn, while progress and opacities just compare their new levels with it. updatePaintNode
 * then lays out if needed, keeps the old node when the levels match, and otherwise hands glyph
 * runs and levels to painterTiles. Clearing m_drawn is therefore what forces a repaint.
 */
#include "swepttext.h"

#include "paintertiles.h"
#include "renderpath.h"
#include "textlayout.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

SweptText::SweptText(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void SweptText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    invalidate();
}

void SweptText::setFont(const QFont &font)
{
    // Font equality leaves out the resolve mask, which records the attributes set explicitly, so
    // fonts that compare equal can still differ in it.
    if (font == m_font && font.resolveMask() == m_font.resolveMask())
        return;
    m_font = font;
    invalidate();
}

void SweptText::setHorizontalAlignment(int alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    invalidate();
}

void SweptText::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
    // Most frames of a slow word change no opacity by a whole level.
    if (m_drawn.isEmpty() || levels() != m_drawn)
        update();
}

void SweptText::setOpacities(const QList<qreal> &opacities)
{
    if (opacities == m_opacities)
        return;
    m_opacities = opacities;
    emit progressChanged();
    if (m_drawn.isEmpty() || levels() != m_drawn)
        update();
}

QList<int> SweptText::levels() const
{
    // Explicit opacities win over progress; while they are set, a change of progress alters no
    // level and asks for no repaint.
    if (!m_opacities.isEmpty())
        return alphas(QList<double>(m_opacities.cbegin(), m_opacities.cend()));
    return alphas(m_pieces, m_progress);
}

QList<int> SweptText::alphas(const QList<LineSweep::Piece> &pieces, double progress)
{
    return alphas(LineSweep::opacities(pieces, progress));
}

QList<int> SweptText::alphas(const QList<double> &opacities)
{
    QList<int> out;
    out.reserve(opacities.size());
    // Clamping comes before rounding, so 1.2 gives 255. Opacities 0.500 and 0.501 scale to 127.5
    // and 127.755, both level 128, and moving between them draws nothing new.
    for (double opacity : opacities)
        out.append(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
    return out;
}

void SweptText::invalidate()
{
    m_layoutDirty = true;
    m_drawn.clear();
    update();
    emit changed();
}

void SweptText::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move keeps the layout and the node. Height matters too, though lines wrap by width
    // alone, because the painted tile spans the whole item.
    if (newGeometry.size() != oldGeometry.size()) {
        m_layoutDirty = true;
        m_drawn.clear();
        update();
    }
}

void SweptText::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged) {
        m_drawn.clear();
        update();
    }
}

void SweptText::layOut()
{
    m_layoutDirty = false;
    m_pieces = LineSweep::pieces(m_text);
    m_runs.clear();
    QTextLayout layout;
    layOutText(layout, m_text, m_font, width(), m_alignment);
    // The pieces joined by single spaces give the text back: each piece
    // starts one past the end of the one before.
    int from = 0;
    // Pieces of 3 and 4 characters start at 0 and 4. An empty piece still adds its entry and moves
    // on by one, which keeps m_runs in step with m_pieces and the levels.
    for (const LineSweep::Piece &piece : std::as_const(m_pieces)) {
        m_runs.append(piece.text.isEmpty() ? QList<QGlyphRun>()
                                           : layout.glyphRuns(from, int(piece.text.size())));
        from += int(piece.text.size()) + 1;
    }
}

QSGNode *SweptText::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Only the software renderer shows this item (the graphics API sweeps
    // a styled Text instead): under it, nothing is drawn.
    if (!RenderPath::software()) {
        delete old;
        m_drawn.clear();
        return nullptr;
    }
    if (m_layoutDirty)
        layOut();
    const QList<int> levels = this->levels();
    if (old && levels == m_drawn)
        return old;
    m_drawn.clear();
    // The glyphs go straight into the window, as a Text's glyph nodes
    // would, with no picture in between.
    if (m_text.isEmpty() || width() <= 0 || height() <= 0 || !isVisible()) {
        delete old;
        return nullptr;
    }
    m_drawn = levels;
    // The lambda holds its own copies of the runs and levels, so a later layOut cannot change what
    // an existing node paints.
    return painterTiles(old, this, {QRectF(0, 0, width(), height())}, false,
                        [runs = m_runs, levels](QPainter &p, double opacity) {
                            p.setRenderHint(QPainter::TextAntialiasing);
                            p.setOpacity(opacity);
                            for (qsizetype i = 0; i < runs.size(); ++i) {
                                // A piece without a level, as when fewer opacities than pieces
                                // were given, is drawn fully opaque.
                                p.setPen(QColor(255, 255, 255, levels.value(i, 255)));
                                for (const QGlyphRun &run : runs[i])
                                    p.drawGlyphRun(QPointF(0, 0), run);
                            }
                        });
}
