/*
 * Keeps its own copy of the history's previous list and shows its first rows, as many as fit the
 * height the view gives. A change in the history replaces the copy inside a model reset, while a
 * change in height only inserts or removes rows at the end. Covers are not copied with the rows:
 * data() looks them up in the history when asked and caches a thumbnail by song key. Labels depend
 * on the stored time, so they change when that time is moved on.
 */
#include "recentlyplayedmodel.h"

#include "clock.h"
#include "historylayout.h"
#include "recentlyplayed.h"

#include <algorithm>

// m_visibleCount is computed from m_availableHeight, which is declared before it and so already
// holds its default of 0 here.
RecentlyPlayedModel::RecentlyPlayedModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_now(Clock::now())
    , m_visibleCount(HistoryLayout::visibleRowCount(m_availableHeight))
{
}

void RecentlyPlayedModel::setHistory(RecentlyPlayed *history)
{
    if (m_history == history)
        return;
    // With no signal or slot named, this removes all the connections made below for the old
    // history, so it can no longer trigger a reload.
    if (m_history)
        disconnect(m_history, nullptr, this, nullptr);
    m_history = history;
    if (m_history) {
        // The rows' ages are told by the history's clock.
        m_now = m_history->now();
        connect(m_history, &RecentlyPlayed::previousChanged, this, &RecentlyPlayedModel::reload);
        connect(m_history, &RecentlyPlayed::artworkChanged, this,
                &RecentlyPlayedModel::coverArrived);
        // Qt clears QPointers before it emits destroyed(), so reload() finds m_history null and
        // empties the list.
        connect(m_history, &QObject::destroyed, this, &RecentlyPlayedModel::reload);
    }
    reload();
    emit historyChanged();
}

void RecentlyPlayedModel::setAvailableHeight(double height)
{
    if (m_availableHeight == height)
        return;
    m_availableHeight = height;
    emit availableHeightChanged();

    const int visible = HistoryLayout::visibleRowCount(height);
    if (visible == m_visibleCount)
        return;
    // Both counts are capped by the number of songs. With 4 songs, going from 3 visible rows to 6
    // gives before 3 and after 4, so only row 3 is inserted.
    const int before = shownCount();
    const int after = std::min(visible, int(m_previous.size()));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        // rowCount() follows m_visibleCount, so it may change only between the begin and end
        // calls; views would otherwise see a count that disagrees with the announced rows.
        m_visibleCount = visible;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_visibleCount = visible;
        endRemoveRows();
    } else {
        m_visibleCount = visible;
    }
    // Every row's opacity step depends on the rows that fit.
    if (after > 0)
        emit dataChanged(index(0), index(after - 1), {RowOpacityRole});
    emit visibleCountChanged();
    if (after != before)
        emit countChanged();
}

void RecentlyPlayedModel::setNow(double now)
{
    if (m_now == now)
        return;
    m_now = now;
    if (const int rows = shownCount(); rows > 0)
        emit dataChanged(index(0), index(rows - 1), {TimeLabelRole});
    emit nowChanged();
}

void RecentlyPlayedModel::tick()
{
    setNow(m_history ? m_history->now() : Clock::now());
}

int RecentlyPlayedModel::shownCount() const
{
    return std::min(m_visibleCount, int(m_previous.size()));
}

int RecentlyPlayedModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownCount();
}

QVariant RecentlyPlayedModel::data(const QModelIndex &index, int role) const
{
    // Rows beyond the shown count are refused too, even when m_previous holds a song there.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlayedTrack &track = m_previous.at(index.row());
    switch (role) {
    case IdRole:
        return track.id();
    case TitleRole:
    case Qt::DisplayRole:
        return track.title;
    case ArtistRole:
        return track.artist;
    case PlayedAtRole:
        return track.playedAt;
    case TimeLabelRole:
        return HistoryLayout::relativeTimeLabel(track.playedAt, m_now);
    case RowOpacityRole:
        return HistoryLayout::rowOpacity(index.row(), m_visibleCount);
    case HasCoverRole:
        return m_history && m_history->artwork().contains(track.id());
    case CoverRole: {
        if (!m_history)
            return QImage();
        const QString id = track.id();
        const QImage cover = m_history->artworkFor(id);
        // A new entry has key 0 and a null image, which matches a missing cover, so nothing is
        // scaled until one arrives. A replaced cover has another cache key and is scaled again.
        Thumbnail &cached = m_thumbnails[id];
        if (cached.sourceKey != cover.cacheKey() || cached.image.isNull() != cover.isNull())
            cached = {cover.cacheKey(), thumbnail(cover)};
        return cached.image;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentlyPlayedModel::roleNames() const
{
    return {
        {IdRole, "id"},
        {TitleRole, "title"},
        {ArtistRole, "artist"},
        {PlayedAtRole, "playedAt"},
        {TimeLabelRole, "timeLabel"},
        {RowOpacityRole, "rowOpacity"},
        {CoverRole, "cover"},
        {HasCoverRole, "hasCover"},
    };
}

QImage RecentlyPlayedModel::thumbnail(const QImage &cover)
{
    return RecentlyPlayed::rowCover(cover);
}

void RecentlyPlayedModel::reload()
{
    const int before = shownCount();
    beginResetModel();
    m_previous = m_history ? m_history->previous() : QList<PlayedTrack>();
    // Thumbnails of songs no longer listed are dropped with them.
    for (auto it = m_thumbnails.begin(); it != m_thumbnails.end();) {
        const QString &id = it.key();
        const bool listed = std::any_of(m_previous.cbegin(), m_previous.cend(),
                                        [&](const PlayedTrack &t) { return t.id() == id; });
        // erase() returns the next entry, so the loop advances exactly once either way.
        it = listed ? std::next(it) : m_thumbnails.erase(it);
    }
    endResetModel();
    if (shownCount() != before)
        emit countChanged();
}

void RecentlyPlayedModel::coverArrived(const QString &id)
{
    // Songs past the shown rows have no index to announce; data() finds their covers if they come
    // into view later.
    for (int row = 0; row < shownCount(); ++row) {
        if (m_previous.at(row).id() == id)
            emit dataChanged(index(row), index(row), {CoverRole, HasCoverRole});
    }
}
