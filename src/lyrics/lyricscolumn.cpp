/*
 * Turns the scene model's state and signals into list rows and properties for a view. Lines,
 * script direction and song identity are copied here when the scene model reports a change; the
 * current index, measured heights, word times and clock are read from it at the time of the call.
 * Heights travel the other way: they are reported line by line, gather in a pending map, and a
 * queued flush writes them to the scene model, whose signal comes back as a new heights revision.
 * Without a scene model the reads fall back to empty values, zero or -1.
 */
#include "lyricscolumn.h"

#include "linesweep.h"
#include "lyricsscenemodel.h"
#include "lyricstext.h"

LyricsColumn::LyricsColumn(QObject *parent)
    : QAbstractListModel(parent)
{
}

void LyricsColumn::setScene(LyricsSceneModel *scene)
{
    if (scene == m_scene)
        return;
    // Disconnecting by sender and receiver also removes the lambda connections made below. Without
    // it the old model would go on driving this column.
    if (m_scene)
        disconnect(m_scene, nullptr, this, nullptr);
    m_scene = scene;
    if (m_scene) {
        // The identity first: a view rebuilt for the new song then reads the
        // new song's (still empty) lyrics, never the old song's.
        connect(m_scene, &LyricsSceneModel::nowPlayingChanged, this, &LyricsColumn::reloadIdentity);
        connect(m_scene, &LyricsSceneModel::lyricsResultChanged, this, &LyricsColumn::reloadLyrics);
        connect(m_scene, &LyricsSceneModel::searchingChanged, this,
                &LyricsColumn::searchingChanged);
        connect(m_scene, &LyricsSceneModel::lyricsOffsetChanged, this,
                &LyricsColumn::offsetChanged);
        connect(m_scene, &LyricsSceneModel::currentLineIndexChanged, this,
                &LyricsColumn::currentIndexChanged);
        connect(m_scene, &LyricsSceneModel::lineHeightsChanged, this, [this] {
            ++m_heightsRevision;
            emit heightsChanged();
        });
        // The column can outlive the model, so it falls back to its empty state: no rows, kind
        // None and index -1.
        connect(m_scene, &QObject::destroyed, this, [this] {
            m_scene.clear();
            reloadAll();
        });
    }
    reloadAll();
}

// Republishes what depends on the scene model after a swap or its destruction. The revision grows
// before its signal, so a binding that reads it again sees a new value.
void LyricsColumn::reloadAll()
{
    reloadIdentity();
    reloadLyrics();
    ++m_heightsRevision;
    emit heightsChanged();
    emit currentIndexChanged();
    emit searchingChanged();
    emit sceneChanged();
}

// nowPlayingChanged also fires when the same song gets a new cover. The key is then equal and
// nothing is announced.
void LyricsColumn::reloadIdentity()
{
    QString identity;
    if (m_scene && m_scene->nowPlaying())
        identity = LyricsSceneModel::songKey(*m_scene->nowPlaying());
    if (identity == m_identity)
        return;
    m_identity = identity;
    // Pending heights are keyed by line index alone, so the old song's would land on the new
    // song's lines.
    m_pendingHeights.clear();
    emit songIdentityChanged();
}

void LyricsColumn::reloadLyrics()
{
    const LyricsResult none;
    const LyricsResult &result = m_scene ? m_scene->lyricsResult() : none;
    beginResetModel();
    m_piecesIndex = -1;
    m_lines = result.isSynced() ? result.lines : LyricLines();
    if (result.isSynced()) {
        m_rightToLeft = LyricsText::countLetters(m_lines).isRightToLeft();
    } else {
        m_rightToLeft = result.isPlain() && LyricsText::isRightToLeft(result.text);
    }
    endResetModel();
    emit lyricsChanged();
}

LyricsColumn::Kind LyricsColumn::kind() const
{
    if (!m_scene)
        return Kind::None;
    const LyricsResult &result = m_scene->lyricsResult();
    return result.isSynced() ? Kind::Synced : result.isPlain() ? Kind::Plain : Kind::None;
}

QString LyricsColumn::plainText() const
{
    return m_scene ? m_scene->lyricsResult().text : QString();
}

int LyricsColumn::currentIndex() const
{
    return m_scene ? m_scene->currentLineIndexOrNone() : -1;
}

bool LyricsColumn::heightsKnown() const
{
    return m_scene && !m_scene->lineHeights().isEmpty();
}

int LyricsColumn::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LyricsColumn::data(const QModelIndex &index, int role) const
{
    // A stale or foreign index gets an empty value, since `at` below needs a row within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LyricLine &line = m_lines.at(index.row());
    switch (role) {
    case TimeRole:
        return line.time;
    case TextRole:
        return line.text;
    case MarkerRole:
        return line.text == LyricsText::instrumentalMarker;
    default:
        return {};
    }
}

QHash<int, QByteArray> LyricsColumn::roleNames() const
{
    return {{TimeRole, "time"}, {TextRole, "text"}, {MarkerRole, "marker"}};
}

double LyricsColumn::lineHeight(int index) const
{
    return m_scene ? m_scene->lineHeights().value(index, 0.0) : 0.0;
}

double LyricsColumn::heightsAbove(int index, double gap) const
{
    double sum = 0;
    const QMap<int, double> empty;
    const QMap<int, double> &heights = m_scene ? m_scene->lineHeights() : empty;
    for (int i = 0; i < index; ++i)
        sum += heights.value(i, 0.0) + gap;
    return sum;
}

double LyricsColumn::lineTime(int index) const
{
    return index >= 0 && index < m_lines.size() ? m_lines.at(index).time : 0.0;
}

double LyricsColumn::sweepEnd(int index) const
{
    return index >= 0 && index < m_lines.size() ? LineSweep::range(m_lines, index).upper : 0.0;
}

bool LyricsColumn::hasWordTimes(int index) const
{
    return m_scene && index >= 0 && index < m_lines.size() && !m_scene->wordSpans(index).isEmpty();
}

// Empty for a line without word times. That check also covers a missing scene model, so the
// pointer is not tested again below. The cut pieces are kept until another line is asked for, as
// `now` moves far more often than the text.
QList<qreal> LyricsColumn::wordOpacities(int index, double now)
{
    if (!hasWordTimes(index))
        return {};
    if (index != m_piecesIndex) {
        m_piecesIndex = index;
        m_pieces = LineSweep::pieces(m_lines.at(index).text);
    }
    const QList<double> opacities = LineSweep::timedOpacities(
        m_pieces, m_scene->wordSpans(index), now, LineSweep::range(m_lines, index).upper);
    return QList<qreal>(opacities.cbegin(), opacities.cend());
}

double LyricsColumn::position() const
{
    return m_scene ? m_scene->lyricsPosition() : 0.0;
}

// The first report queues a flush and later ones before it runs just join the map, where the
// newest height of a line wins.
void LyricsColumn::reportHeight(const QString &songIdentity, int index, double height)
{
    if (!m_scene || songIdentity != m_identity || index < 0 || index >= m_lines.size())
        return;
    m_pendingHeights.insert(index, height);
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, &LyricsColumn::flushHeights, Qt::QueuedConnection);
}

void LyricsColumn::flushHeights()
{
    // Lowered before any return, or later reports would find a flush still marked as queued and
    // none would run again.
    m_flushQueued = false;
    if (!m_scene || m_pendingHeights.isEmpty())
        return;
    QMap<int, double> merged = m_scene->lineHeights();
    for (auto it = m_pendingHeights.cbegin(); it != m_pendingHeights.cend(); ++it)
        merged.insert(it.key(), it.value());
    // Emptied before the write: setLineHeights signals at once, and a height reported in response
    // must stay for the next flush.
    m_pendingHeights.clear();
    if (merged != m_scene->lineHeights())
        m_scene->setLineHeights(merged);
}
