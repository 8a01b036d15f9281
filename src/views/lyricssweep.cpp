/*
 * Renders a line as styled text from one cached split that both methods share, so alternating
 * texts re-splits every call.
 */
#include "lyricssweep.h"

LyricsSweep::LyricsSweep(QObject *parent)
    : QObject(parent)
{
}

QString LyricsSweep::styledText(const QString &text, double progress)
{
    // An empty cache forces a split, since a fresh m_text already equals empty text.
    if (text != m_text || m_pieces.isEmpty()) {
        m_text = text;
        m_pieces = LineSweep::pieces(text);
    }
    return LineSweep::styledText(m_pieces, LineSweep::opacities(m_pieces, progress));
}

QString LyricsSweep::styledTextWith(const QString &text, const QList<qreal> &opacities)
{
    if (text != m_text || m_pieces.isEmpty()) {
        m_text = text;
        m_pieces = LineSweep::pieces(text);
    }
    return LineSweep::styledText(m_pieces, QList<double>(opacities.cbegin(), opacities.cend()));
}
