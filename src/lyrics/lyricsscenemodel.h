#pragma once

#include "clock.h"
#include "lyricsresult.h"
#include "lyricstext.h"
#include "nowplayinginfo.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class SongLyricsStore;
#include <optional>

// The one model behind every lyric view: turns now-playing reports into the
// song on display, looks its lyrics up, derives the backdrop and glow from
// the cover, and runs a 20 Hz clock that publishes the whole elapsed seconds
// and the line being sung, each only when it changes.
//
// A new song is told by its song key, artist + "::" + title (no case folding);
// a new cover by a new image object (QImage::cacheKey()). The backdrop and
// glow of a new cover are made on a worker thread and published when they
// are ready, unless another cover (or none) has come since. Main thread only.
class LyricsSceneModel : public QObject
{
    Q_OBJECT
    // The song on display; all empty (and `hasSong` false) when none.
    Q_PROPERTY(NowPlayingInfo nowPlaying READ shownSong NOTIFY nowPlayingChanged)
    Q_PROPERTY(bool hasSong READ hasSong NOTIFY nowPlayingChanged)
    Q_PROPERTY(QImage artwork READ artwork NOTIFY nowPlayingChanged)
    Q_PROPERTY(QImage glow READ glow NOTIFY glowChanged)
    Q_PROPERTY(QImage backdrop READ backdrop NOTIFY backdropChanged)
    // -1 while no line is current.
    Q_PROPERTY(int currentLineIndex READ currentLineIndexOrNone NOTIFY currentLineIndexChanged)
    // The text of the synced line being sung; empty while none is.
    Q_PROPERTY(QString currentLineText READ currentLineText NOTIFY currentLineTextChanged)
    Q_PROPERTY(int elapsedSeconds READ elapsedSeconds NOTIFY elapsedSecondsChanged)
    // The latest report says the song is moving (a rate above 0): display
    // timelines run only then.
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    // The lyrics of the song on display are being looked up (the answer is
    // not in yet): the lyrics are none meanwhile, which says nothing yet.
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchingChanged)
    // Seconds the lyrics are moved by (positive: earlier), all added up in
    // `lyricsOffset`: the setting for every song, the listener's offset for
    // the song on display, and the "[offset:]" tag of its lyrics.
    Q_PROPERTY(double lyricsOffset READ lyricsOffset NOTIFY lyricsOffsetChanged)
    Q_PROPERTY(double globalOffset READ globalOffset NOTIFY lyricsOffsetChanged)
    Q_PROPERTY(double songOffset READ songOffset NOTIFY lyricsOffsetChanged)
    // The listener said the song on display has no lyrics: none are looked
    // up for it until they go back to the automatic choice.
    Q_PROPERTY(bool noLyricsChosen READ noLyricsChosen NOTIFY noLyricsChosenChanged)
public:
    using LyricsCompletion = std::function<void(const LyricsResult &)>;
    // Looks lyrics up (artist, title, duration); calls the completion exactly
    // once, possibly before returning.
    using LyricsFetcher =
        std::function<void(const QString &, const QString &, double, LyricsCompletion)>;

    // The lyrics of one LRCLIB upload by its id; completes exactly once,
    // possibly before returning (none: it cannot be had).
    using UploadFetcher = std::function<void(qint64, LyricsCompletion)>;

    static constexpr int tickIntervalMs = 50;

    // `clock` places playback in time; the system's when empty.
    explicit LyricsSceneModel(LyricsFetcher fetcher, WallClock clock = {},
                              QObject *parent = nullptr);

    static QString songKey(const NowPlayingInfo &info);

    // Takes every report of the now-playing source, nothing included.
    void update(const std::optional<NowPlayingInfo> &nowPlaying);

    Q_INVOKABLE void startTicking();
    Q_INVOKABLE void stopTicking();
    bool isTicking() const { return m_tickTimer.isActive(); }
    Qt::TimerType tickTimerType() const { return m_tickTimer.timerType(); }
    // One clock step; the clock calls it. Public so tests can step it.
    void tick();

    // Where playback stands now (seconds), from the latest report; 0 when none.
    Q_INVOKABLE double position() const;
    // The position in the lyrics' own time: position() + lyricsOffset(). Lines
    // light and words sweep by it.
    Q_INVOKABLE double lyricsPosition() const;

    // The word stamps of synced line `index`, taken out of its text: empty
    // for a line without them (its sweep is estimated from its length).
    QList<LyricsText::WordSpan> wordSpans(int index) const;

    double lyricsOffset() const;
    double globalOffset() const { return m_globalOffset; }
    double songOffset() const { return m_songOffset; }
    // The setting for every song (seconds, positive: earlier).
    void setGlobalOffset(double seconds);
    // Where the listener's per-song offsets are kept; none: not kept.
    void setSongStore(SongLyricsStore *store);
    // The listener's offset for the song on display, kept in the song store;
    // nothing happens while no song is on display. Rounded to milliseconds
    // and held within the store's bounds.
    Q_INVOKABLE void setSongOffset(double seconds);
    Q_INVOKABLE void shiftSongOffset(double seconds) { setSongOffset(m_songOffset + seconds); }
    bool noLyricsChosen() const { return m_noLyricsChosen; }
    // "No Lyrics for This Song" (true) or back to the automatic choice
    // (false, which looks the lyrics up again), kept in the song store;
    // nothing happens while no song is on display.
    Q_INVOKABLE void setNoLyricsChosen(bool none);
    // How the upload the listener chose for a song is fetched; without one a
    // chosen upload shows no lyrics.
    void setUploadFetcher(UploadFetcher fetcher) { m_uploadFetcher = std::move(fetcher); }
    // The upload the listener chose for the song on display, or nothing.
    std::optional<qint64> chosenUpload() const { return m_chosenUpload; }
    // The listener chose upload `id` (whose lyrics are `lyrics`) for the song
    // `songKey`: kept in the song store, shown at once, and from then on
    // taken over any automatic choice. False when that song is no longer on
    // display.
    bool chooseUpload(const QString &songKey, qint64 id, const LyricsResult &lyrics);

    const std::optional<NowPlayingInfo> &nowPlaying() const { return m_nowPlaying; }
    NowPlayingInfo shownSong() const { return m_nowPlaying.value_or(NowPlayingInfo()); }
    const std::optional<NowPlayingInfo> &playback() const { return m_playback; }
    const std::optional<QString> &lastTrackKey() const { return m_lastTrackKey; }
    QImage glow() const { return m_glow; }
    QImage backdrop() const { return m_backdrop; }
    QImage artwork() const { return m_nowPlaying ? m_nowPlaying->artwork : QImage(); }
    bool hasSong() const { return m_nowPlaying.has_value(); }
    const LyricsResult &lyricsResult() const { return m_lyricsResult; }
    std::optional<int> currentLineIndex() const { return m_currentLineIndex; }
    int currentLineIndexOrNone() const { return m_currentLineIndex.value_or(-1); }
    QString currentLineText() const { return m_currentLineText; }
    int elapsedSeconds() const { return m_elapsedSeconds; }
    // Line index to measured height; written by the lyrics column.
    const QMap<int, double> &lineHeights() const { return m_lineHeights; }
    bool isPlaying() const { return m_playing; }
    bool isSearching() const { return m_searching; }

    void setLineHeights(const QMap<int, double> &heights);
    void setLineHeight(int index, double height);

signals:
    void nowPlayingChanged();
    void glowChanged();
    void backdropChanged();
    void lyricsResultChanged();
    void currentLineIndexChanged();
    void currentLineTextChanged();
    void elapsedSecondsChanged();
    void lineHeightsChanged();
    void playingChanged();
    void searchingChanged();
    void lyricsOffsetChanged();
    void noLyricsChosenChanged();

private:
    void setNowPlaying(const std::optional<NowPlayingInfo> &info);
    void updateCoverImages(const QImage &oldCover, const QImage &newCover);
    void setCoverImages(const QImage &backdrop, const QImage &glow);
    void setLyricsResult(const LyricsResult &result);
    void setCurrentLineIndex(std::optional<int> index);
    void updateCurrentLineText();
    void lyricsArrived(const QString &key, const LyricsResult &result);
    void setSearching(bool searching);
    void updateCurrentLine();
    void requestLyrics(const NowPlayingInfo &record, const QString &key);
    void fetchRemote(const NowPlayingInfo &record, const QString &key);
    void setNoLyricsChosenFlag(bool none);
    void fetchChosenUpload(const QString &key, qint64 id);
    void setOffsets(double global, double song);

    LyricsFetcher m_fetcher;
    WallClock m_clock;
    std::optional<NowPlayingInfo> m_nowPlaying;
    QImage m_glow;
    QImage m_backdrop;
    quint64 m_coverGeneration = 0; // counts covers: a late result for an older one is dropped
    LyricsResult m_lyricsResult;
    QList<QList<LyricsText::WordSpan>> m_wordSpans; // by line; empty when no line has stamps
    bool m_linesInTimeOrder = true; // of m_lyricsResult: the clock's search may bisect
    std::optional<int> m_currentLineIndex;
    QString m_currentLineText;
    int m_elapsedSeconds = 0;
    QMap<int, double> m_lineHeights;
    std::optional<NowPlayingInfo> m_playback;
    std::optional<QString> m_lastTrackKey;
    bool m_playing = false;
    bool m_searching = false;
    double m_globalOffset = 0;
    double m_songOffset = 0;
    SongLyricsStore *m_songStore = nullptr;
    bool m_noLyricsChosen = false;
    std::optional<qint64> m_chosenUpload;
    UploadFetcher m_uploadFetcher;
    // A lookup was asked for and has not answered: set before the fetcher
    // is called, so a cache hit (answered inside the call) never shows as
    // searching.
    bool m_lookupPending = false;
    QTimer m_tickTimer;
};
