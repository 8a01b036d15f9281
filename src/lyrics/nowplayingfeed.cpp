/*
 * Puts one handler on the source that passes its reports to the scene models, and starts and stops
 * the source together with the models' clocks.
 */
#include "nowplayingfeed.h"

#include "lyricsscenemodel.h"

NowPlayingFeed::NowPlayingFeed(NowPlayingSource &source, QList<LyricsSceneModel *> models,
                               NowPlayingSource::Handler alsoTold)
    : m_source(source)
    , m_models(std::move(models))
{
    // The handler captures copies of the list and the callback, not the feed, and replaces any
    // handler set before.
    m_source.onChange = [models = m_models, alsoTold = std::move(alsoTold)](
                            const std::optional<NowPlayingInfo> &info) {
        // Every report goes on, changed or not: each model decides for
        // itself whether a new song has started.
        for (LyricsSceneModel *model : models)
            model->update(info);
        if (alsoTold)
            alsoTold(info);
    };
}

NowPlayingFeed::~NowPlayingFeed()
{
    stop();
    // The handler holds raw model pointers, so it must not stay on a source that outlives the
    // feed.
    m_source.onChange = {};
}

void NowPlayingFeed::start()
{
    m_source.start();
    for (LyricsSceneModel *model : m_models)
        model->startTicking();
}

void NowPlayingFeed::stop()
{
    m_source.stop();
    for (LyricsSceneModel *model : m_models)
        model->stopTicking();
}
