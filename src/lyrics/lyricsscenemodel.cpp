/*
 * Follows the playing song and publishes its lyrics, current line and cover images. `update` takes
 * the playback reports; a new song key clears the old song's state and starts a lookup, which goes
 * by the stored choice first, then the song's own files, then the fetcher. Answers meet in
 * `lyricsArrived`, and the last track key together with the pending flag decides whether a late
 * one still counts. Timer ticks estimate the elapsed time from the last report, and
 * `updateCurrentLine` turns it, with the offsets added, into a line index. Cover images are made
 * on a worker and matched by a generation number.
 */
#include "lyricsscenemodel.h"

#include "artworkservice.h"
#include "backgroundwork.h"
#include "coverimages.h"
#include "locallyrics.h"
#include "lyricsservice.h"
#include "lyricstext.h"
#include "songlyricsstore.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Compares which image data is held, not the pixels: copies of one QImage share a cache key, while
// the same picture decoded twice counts as two covers. Two null images are the same cover.
bool sameCover(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.cacheKey() == b.cacheKey();
}

} // namespace

LyricsSceneModel::LyricsSceneModel(LyricsFetcher fetcher, WallClock clock, QObject *parent)
    : QObject(parent)
    , m_fetcher(std::move(fetcher))
    , m_clock(Clock::orSystem(std::move(clock)))
{
    // A coarse timer may fire 5 % late; lines must light within one tick.
    m_tickTimer.setTimerType(Qt::PreciseTimer);
    m_tickTimer.setInterval(tickIntervalMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &LyricsSceneModel::tick);
}

QString LyricsSceneModel::songKey(const NowPlayingInfo &info)
{
    return info.songKey();
}

// Takes a playback report, or nothing when no song plays. The record is kept even for an unchanged
// song, because position estimates start from the latest one; the rest of the work depends on
// whether the song key is gone, the same or new.
void LyricsSceneModel::update(const std::optional<NowPlayingInfo> &record)
{
    m_playback = record;
    const bool playing = record && record->playbackRate > 0;
    if (playing != m_playing) {
        m_playing = playing;
        emit playingChanged();
    }

    if (!record) {
        if (!m_lastTrackKey)
            return;
        // With the key gone, an answer still on its way no longer matches in `lyricsArrived`.
        m_lastTrackKey.reset();
        m_lookupPending = false;
        setSearching(false);
        setNoLyricsChosenFlag(false);
        m_chosenUpload.reset();
        // The global offset belongs to the listener's setting and stays; the song's own part goes
        // with the song.
        setOffsets(m_globalOffset, 0);
        setNowPlaying(std::nullopt);
        setLyricsResult(LyricsResult::none());
        setCurrentLineIndex(std::nullopt);
        setLineHeights({});
        return;
    }

    const QString key = songKey(*record);
    // A report without a cover keeps the one already shown, so a player that sends the artwork
    // late or just once does not make it flicker.
    if (m_lastTrackKey == key) {
        // Same song: only a new cover object is news.
        if (record->artwork.isNull())
            return;
        if (m_nowPlaying && sameCover(m_nowPlaying->artwork, record->artwork))
            return;
        setNowPlaying(record);
        return;
    }

    // The key changes before any signal goes out, so answers for the previous song are refused
    // from here on.
    m_lastTrackKey = key;
    setOffsets(m_globalOffset,
               m_songStore
                   ? m_songStore->offset(LyricsService::lyricsKey(record->artist, record->title))
                   : 0.0);
    setNowPlaying(record);
    setLyricsResult(LyricsResult::none());
    setCurrentLineIndex(std::nullopt);
    setLineHeights({});
    // A stored "no lyrics" choice comes before a chosen upload and before any lookup: the song
    // stays without lyrics and no request is made.
    const bool none = m_songStore && m_songStore->noLyrics(
                                         LyricsService::lyricsKey(record->artist, record->title));
    setNoLyricsChosenFlag(none);
    m_chosenUpload.reset();
    if (none) {
        m_lookupPending = false;
        setSearching(false);
        return;
    }
    if (m_songStore) {
        m_chosenUpload =
            m_songStore->chosenUpload(LyricsService::lyricsKey(record->artist, record->title));
        // A chosen upload takes the place of the automatic search, the song's own files included.
        if (m_chosenUpload) {
            fetchChosenUpload(key, *m_chosenUpload);
            return;
        }
    }
    requestLyrics(*record, key);
}

// Fetches the upload the listener picked for this song. Its answer counts only while a lookup is
// pending and the same upload is still chosen; `lyricsArrived` then checks the song key.
void LyricsSceneModel::fetchChosenUpload(const QString &key, qint64 id)
{
    if (!m_uploadFetcher) {
        m_lookupPending = false;
        setSearching(false);
        return;
    }
    // Set before the call, since an answer given inside it would otherwise fail the pending check.
    m_lookupPending = true;
    m_uploadFetcher(id, [self = QPointer(this), key, id](const LyricsResult &result) {
        if (self && self->m_lookupPending && self->m_chosenUpload == id)
            self->lyricsArrived(key, result);
    });
    // If the answer came inside the call, `lyricsArrived` has already lowered the pending flag and
    // this leaves searching off.
    setSearching(m_lookupPending && m_lastTrackKey == key);
}

// Shows lyrics the listener picked and remembers their id for the song. Returns false and changes
// nothing when `songKey` is not the song on display, as when the song changed while the listener
// was choosing.
bool LyricsSceneModel::chooseUpload(const QString &songKey, qint64 id, const LyricsResult &lyrics)
{
    if (!m_nowPlaying || m_lastTrackKey != songKey)
        return false;
    if (m_songStore)
        m_songStore->setChosenUpload(
            LyricsService::lyricsKey(m_nowPlaying->artist, m_nowPlaying->title), id);
    m_chosenUpload = id;
    // An automatic answer still on its way is dropped with the pending flag.
    m_lookupPending = false;
    // Must come before `lyricsArrived`, which refuses lyrics while this flag is set.
    setNoLyricsChosenFlag(false);
    // Index and heights refer to the lines being replaced.
    setCurrentLineIndex(std::nullopt);
    setLineHeights({});
    lyricsArrived(songKey, lyrics);
    // Finds the line at once, so it is right even while the timer is stopped.
    updateCurrentLine();
    return true;
}

void LyricsSceneModel::requestLyrics(const NowPlayingInfo &record, const QString &key)
{
    const QString path = LocalLyrics::localPath(record.url);
    if (!path.isEmpty()) {
        // The listener's own lyrics first: an LRC file beside the song, or
        // its tags, read on a worker; the lookup only when they have none.
        m_lookupPending = true;
        setSearching(true);
        using Local = std::optional<LyricsResult>;
        // The watcher is a child of the model and the model is the connection's context, so the
        // handler does not run once the model is gone. The signal is connected before the future
        // is set, so a quick finish is not missed.
        auto *watcher = new QFutureWatcher<Local>(this);
        connect(watcher, &QFutureWatcher<Local>::finished, this,
                [this, watcher, key, artist = record.artist, title = record.title,
                 duration = record.duration] {
                    watcher->deleteLater();
                    // While the worker read, the song may have changed, the listener may have
                    // chosen no lyrics, or an upload may have been picked, which lowers the
                    // pending flag.
                    if (m_lastTrackKey != key || m_noLyricsChosen || !m_lookupPending)
                        return;
                    if (const Local local = watcher->result()) {
                        lyricsArrived(key, *local);
                        return;
                    }
                    NowPlayingInfo remote;
                    remote.artist = artist;
                    remote.title = title;
                    remote.duration = duration;
                    fetchRemote(remote, key);
                });
        // The worker gets its own copy of the path and touches no member of the model.
        watcher->setFuture(
            QtConcurrent::run(BackgroundWork::pool(), [path] { return LocalLyrics::read(path); }));
        return;
    }
    fetchRemote(record, key);
}

void LyricsSceneModel::fetchRemote(const NowPlayingInfo &record, const QString &key)
{
    if (!m_fetcher) {
        m_lookupPending = false;
        setSearching(false);
        return;
    }
    m_lookupPending = true;
    // A cache hit answers inside this call; a network answer comes later and
    // must not reach a model that is gone or has moved on.
    m_fetcher(record.artist, record.title, record.duration,
              [self = QPointer(this), key](const LyricsResult &result) {
                  // The automatic answer also yields to a chosen upload, whose own fetch uses the
                  // same pending flag.
                  if (self && self->m_lookupPending && !self->m_chosenUpload)
                      self->lyricsArrived(key, result);
              });
    // Searching goes on only if the call returned without an answer, so a cache hit does not flash
    // the searching state.
    setSearching(m_lookupPending && m_lastTrackKey == key);
}

void LyricsSceneModel::setNoLyricsChosenFlag(bool none)
{
    if (none == m_noLyricsChosen)
        return;
    m_noLyricsChosen = none;
    emit noLyricsChosenChanged();
}

void LyricsSceneModel::setNoLyricsChosen(bool none)
{
    // `none` may equal the current flag and still matter: false with an upload chosen drops that
    // upload and returns to the automatic search.
    if (!m_nowPlaying || !m_lastTrackKey || (none == m_noLyricsChosen && !m_chosenUpload))
        return;
    m_chosenUpload.reset();
    if (m_songStore)
        m_songStore->setNoLyrics(
            LyricsService::lyricsKey(m_nowPlaying->artist, m_nowPlaying->title), none);
    setNoLyricsChosenFlag(none);
    if (none) {
        // An answer still on its way is dropped with the pending flag.
        m_lookupPending = false;
        setSearching(false);
        setLyricsResult(LyricsResult::none());
        setCurrentLineIndex(std::nullopt);
        setLineHeights({});
        return;
    }
    requestLyrics(*m_nowPlaying, *m_lastTrackKey);
}

void LyricsSceneModel::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    emit searchingChanged();
}

// Accepts lyrics for the song `key` and ends the search. Answers for another song, or after the
// listener chose no lyrics, are dropped without touching the state.
void LyricsSceneModel::lyricsArrived(const QString &key, const LyricsResult &result)
{
    if (m_lastTrackKey != key || m_noLyricsChosen)
        return;
    m_lookupPending = false;
    if (result.isSynced()) {
        // Word stamps come out of the shown text; their times stay with the line.
        LyricLines lines = LyricsText::addingInstrumentalMarkers(result.lines);
        // One entry per line, empty for a line without stamps, so that a line index also finds its
        // spans. It is built after the instrumental markers are added, because those take indexes
        // too.
        QList<QList<LyricsText::WordSpan>> spans;
        bool anyStamps = false;
        for (LyricLine &line : lines) {
            if (!line.text.contains(u'<')) {
                spans.append(QList<LyricsText::WordSpan>());
                continue;
            }
            LyricsText::TimedWords timed = LyricsText::splitWordStamps(line.text);
            anyStamps = anyStamps || !timed.spans.isEmpty();
            line.text = std::move(timed.text);
            spans.append(std::move(timed.spans));
        }
        // Stored before the result is set: setLyricsResult signals at once, and its listeners may
        // ask for the spans of the new lines.
        m_wordSpans = anyStamps ? std::move(spans) : QList<QList<LyricsText::WordSpan>>();
        setLyricsResult(LyricsResult::synced(std::move(lines), result.offset));
    } else {
        m_wordSpans.clear();
        setLyricsResult(result);
    }
    setSearching(false);
}

void LyricsSceneModel::setNowPlaying(const std::optional<NowPlayingInfo> &info)
{
    // The old cover is kept aside before the record is replaced, as the comparison below needs
    // both.
    const QImage oldCover = m_nowPlaying ? m_nowPlaying->artwork : QImage();
    m_nowPlaying = info;
    emit nowPlayingChanged();
    updateCoverImages(oldCover, info ? info->artwork : QImage());
}

// Starts new backdrop and glow images when the cover has changed. The previous images stay up
// until the new ones are ready; a null cover clears them at once.
void LyricsSceneModel::updateCoverImages(const QImage &oldCover, const QImage &newCover)
{
    if (sameCover(oldCover, newCover))
        return;
    // Raised for a null cover too. If cover 1 is followed by cover 2 and the work for 1 ends last,
    // its generation 1 no longer equals 2 and its images are dropped.
    const quint64 generation = ++m_coverGeneration;
    if (newCover.isNull()) {
        setCoverImages({}, {});
        return;
    }
    // Tens of milliseconds for a large cover: made on a worker, handed back
    // to the main thread by the watcher's queued signal.
    using Images = CoverImages::Images;
    auto *watcher = new QFutureWatcher<Images>(this);
    connect(watcher, &QFutureWatcher<Images>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_coverGeneration)
            return;
        const Images images = watcher->result();
        setCoverImages(images.backdrop, images.glow);
    });
    watcher->setFuture(QtConcurrent::run(BackgroundWork::pool(),
                                         [newCover] { return CoverImages::makeImages(newCover); }));
}

void LyricsSceneModel::setCoverImages(const QImage &backdrop, const QImage &glow)
{
    // Each image is made on its own: one failing leaves the other.
    if (!(backdrop.isNull() && m_backdrop.isNull())) {
        m_backdrop = backdrop;
        emit backdropChanged();
    }
    if (!(glow.isNull() && m_glow.isNull())) {
        m_glow = glow;
        emit glowChanged();
    }
}

void LyricsSceneModel::setLyricsResult(const LyricsResult &result)
{
    // Callers that set plain or no lyrics rely on this to drop the old spans.
    if (!result.isSynced())
        m_wordSpans.clear();
    if (result == m_lyricsResult)
        return;
    // The result carries the LRC offset, so replacing it can move the total: with a global offset
    // of 0.5 and a tag of 1, the sum goes from 0.5 to 1.5 and must be announced.
    const double oldOffset = lyricsOffset();
    m_lyricsResult = result;
    // Worked out once per result so that `updateCurrentLine` need not check the order on each
    // tick. Lines with equal times count as ordered.
    m_linesInTimeOrder =
        std::is_sorted(result.lines.cbegin(), result.lines.cend(),
                       [](const LyricLine &a, const LyricLine &b) { return a.time < b.time; });
    emit lyricsResultChanged();
    // The index can stay the same while the line under it has new words.
    updateCurrentLineText();
    if (lyricsOffset() != oldOffset)
        emit lyricsOffsetChanged();
}

void LyricsSceneModel::setCurrentLineIndex(std::optional<int> index)
{
    if (index == m_currentLineIndex)
        return;
    m_currentLineIndex = index;
    emit currentLineIndexChanged();
    updateCurrentLineText();
}

void LyricsSceneModel::updateCurrentLineText()
{
    const LyricLines &lines = m_lyricsResult.lines;
    const int index = m_currentLineIndex.value_or(-1);
    // The index can outlast the lines it was found in, so it is checked against the present list.
    const QString text = m_lyricsResult.isSynced() && index >= 0 && index < lines.size()
                             ? lines.at(index).text
                             : QString();
    if (text == m_currentLineText)
        return;
    m_currentLineText = text;
    emit currentLineTextChanged();
}

void LyricsSceneModel::setLineHeights(const QMap<int, double> &heights)
{
    if (heights == m_lineHeights)
        return;
    m_lineHeights = heights;
    emit lineHeightsChanged();
}

void LyricsSceneModel::setLineHeight(int index, double height)
{
    const auto it = m_lineHeights.constFind(index);
    if (it != m_lineHeights.cend() && *it == height)
        return;
    m_lineHeights.insert(index, height);
    emit lineHeightsChanged();
}

void LyricsSceneModel::startTicking()
{
    m_tickTimer.start();
}

void LyricsSceneModel::stopTicking()
{
    m_tickTimer.stop();
}

double LyricsSceneModel::position() const
{
    return m_playback ? m_playback->estimatedElapsed(m_clock()) : 0.0;
}

// An index out of range, or lyrics without any stamps, gives an empty list.
QList<LyricsText::WordSpan> LyricsSceneModel::wordSpans(int index) const
{
    return m_wordSpans.value(index);
}

double LyricsSceneModel::lyricsOffset() const
{
    return m_globalOffset + m_songOffset + (m_lyricsResult.isSynced() ? m_lyricsResult.offset : 0);
}

// A positive offset makes lines come earlier: at song position 10 with an offset of 1.5 this is
// 11.5, so a line stamped 11.5 is already current.
double LyricsSceneModel::lyricsPosition() const
{
    return position() + lyricsOffset();
}

void LyricsSceneModel::setOffsets(double global, double song)
{
    if (global == m_globalOffset && song == m_songOffset)
        return;
    m_globalOffset = global;
    m_songOffset = song;
    emit lyricsOffsetChanged();
    // The lines move at once, not at the next tick.
    updateCurrentLine();
}

void LyricsSceneModel::setGlobalOffset(double seconds)
{
    // A NaN or infinite offset would make the lyrics position non-finite, and `updateCurrentLine`
    // would then stop moving the line.
    setOffsets(std::isfinite(seconds) ? seconds : 0.0, m_songOffset);
}

// The store is read when a song begins; setting it here does not look up the current song again.
void LyricsSceneModel::setSongStore(SongLyricsStore *store)
{
    m_songStore = store;
}

void LyricsSceneModel::setSongOffset(double seconds)
{
    if (!m_nowPlaying)
        return;
    // Rounded before it is compared, stored and applied, so the offset in use is the one saved,
    // and a change that rounds to the present value does nothing.
    const double rounded = SongLyricsStore::roundedOffset(seconds);
    if (rounded == m_songOffset)
        return;
    if (m_songStore)
        m_songStore->setOffset(LyricsService::lyricsKey(m_nowPlaying->artist, m_nowPlaying->title),
                               rounded);
    setOffsets(m_globalOffset, rounded);
}

void LyricsSceneModel::tick()
{
    if (!m_playback)
        return;
    const double p = m_playback->estimatedElapsed(m_clock());
    // A report with absurd numbers (NaN, infinite, beyond an int of seconds)
    // moves nothing rather than publishing garbage.
    if (!std::isfinite(p) || p < 0 || p >= double(std::numeric_limits<int>::max()))
        return;
    const int seconds = static_cast<int>(p); // toward zero
    // Signals once per whole second: 61.2 and 61.9 both give 61.
    if (seconds != m_elapsedSeconds) {
        m_elapsedSeconds = seconds;
        emit elapsedSecondsChanged();
    }
    updateCurrentLine();
}

// Leaves the index as it is when there is no playback or the lyrics are not synced; code that
// removes the lyrics resets it itself.
void LyricsSceneModel::updateCurrentLine()
{
    if (!m_playback || !m_lyricsResult.isSynced())
        return;
    const double p = lyricsPosition();
    if (!std::isfinite(p))
        return;
    // The last line whose time has come. Lines in time order (all but a cache
    // file edited by hand) take a binary search: a few steps however long.
    const LyricLines &lines = m_lyricsResult.lines;
    std::optional<int> index;
    if (m_linesInTimeOrder) {
        const auto after =
            std::upper_bound(lines.cbegin(), lines.cend(), p,
                             [](double t, const LyricLine &l) { return t < l.time; });
        // The match is the line before the first later one. With times 5, 10, 10, 15 and p = 10,
        // `after` is index 3 and the result is 2, the last of the equal stamps. With p = 3 nothing
        // has begun and the index stays empty.
        if (after != lines.cbegin())
            index = static_cast<int>(after - lines.cbegin() - 1);
    } else {
        // Unordered lines go by place in the list, not by the latest time: with times 5, 20, 10
        // and p = 25 the result is index 2.
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (lines[i].time <= p) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    setCurrentLineIndex(index);
}
