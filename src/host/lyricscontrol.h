#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include "lyricsservice.h"

#include <functional>

class LyricsSceneModel;

// The lyrics of the song on display, as other programs of the user (the
// `velloran lyrics` commands) change them, on the session bus:
//
//     service    com.brannoway.Cantorel
//     path       /com/brannoway/Cantorel/Lyrics
//     interface  com.brannoway.Cantorel.Lyrics
//
// Offsets are seconds, positive: the lines come earlier. While no song is on
// display every call fails with com.brannoway.Cantorel.Error.NothingPlaying
// (Search excepted). Candidates are JSON objects, one a string
// (LyricsService::Candidate::toJson); a lookup that fails is
// com.brannoway.Cantorel.Error.LookupFailed, an id with no lyrics to be had
// com.brannoway.Cantorel.Error.NoSuchUpload.
class LyricsControl : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brannoway.Cantorel.Lyrics")
public:
    static const QString service;
    static const QString path;
    static const QString interface;
    static const QString nothingPlayingError;
    static const QString lookupFailedError;
    static const QString noSuchUploadError;

    // lyrics: where candidates and uploads come from; none: those calls fail.
    explicit LyricsControl(LyricsSceneModel &model, LyricsService *lyrics = nullptr,
                           QObject *parent = nullptr);

    // Exports the object and takes the service name; false when either fails
    // (no bus, or another widget program has the name).
    bool registerOn(QDBusConnection connection);

    // What the calls below do, for the program's own windows. The
    // completions run once, on the main thread, possibly before returning.
    void findCandidates(const QString &artist, const QString &title,
                        LyricsService::CandidatesCompletion completion);
    // `completion` gets an empty text once upload `id` is the choice of the
    // song on display, or why it is not.
    void choose(qint64 id,
                std::function<void(const QString &error, const QString &name)> completion);

public Q_SLOTS:
    // The listener's offset for the song on display.
    Q_SCRIPTABLE double SongOffset();
    // Set, or moved by the given seconds; both give the offset now in force.
    Q_SCRIPTABLE double SetSongOffset(double seconds);
    Q_SCRIPTABLE double ShiftSongOffset(double seconds);
    // No lyrics for the song on display from now on, or back to the
    // automatic choice (looked up again).
    Q_SCRIPTABLE void ChooseNone();
    Q_SCRIPTABLE void ChooseAutomatic();
    // The LRCLIB uploads for the song on display, or for typed words.
    Q_SCRIPTABLE QStringList Candidates();
    Q_SCRIPTABLE QStringList Search(const QString &title, const QString &artist);
    // Upload `id` for the song on display from now on (answered once its
    // lyrics are in).
    Q_SCRIPTABLE void Choose(qlonglong id);

private:
    bool songOnDisplay();
    void answerCandidates(const QString &artist, const QString &title);

    LyricsSceneModel &m_model;
    LyricsService *m_lyrics;
};
