#pragma once

#include "nowplayingsource.h"

#include <QList>

#include <functional>

class LyricsSceneModel;

// A now-playing source feeding scene models: every report of the source
// goes to each model in turn (then to `alsoTold`, when given), and the
// models' clocks run while the feed does. The Spotify filter is changed
// through the feed, in place, whichever the source.
//
// The source and the models must outlive the feed; the feed owns neither.
class NowPlayingFeed
{
public:
    NowPlayingFeed(NowPlayingSource &source, QList<LyricsSceneModel *> models,
                   NowPlayingSource::Handler alsoTold = {});
    // Stops the source and the clocks.
    ~NowPlayingFeed();

    NowPlayingFeed(const NowPlayingFeed &) = delete;
    NowPlayingFeed &operator=(const NowPlayingFeed &) = delete;

    NowPlayingSource &source() const { return m_source; }

    // Starts the source and the models' clocks.
    void start();
    void stop();

    bool spotifyOnly() const { return m_source.spotifyOnly(); }
    void setSpotifyOnly(bool on) { m_source.setSpotifyOnly(on); }

private:
    NowPlayingSource &m_source;
    const QList<LyricsSceneModel *> m_models;
};
