/*
 * Offers the song's lyrics offset and lyrics choice as D-Bus calls, and the same lookup and choice
 * to the program's own windows. Calls that concern the song first pass songOnDisplay(), which
 * sends the error reply itself when there is none. Offset calls and the two simple choices act on
 * the model and answer at once. Lookups go through findCandidates() or choose(), and their D-Bus
 * callers get a delayed reply, sent from the completion.
 */
#include "lyricscontrol.h"

#include "lyricsscenemodel.h"
#include "lyricsservice.h"

#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>

#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

// With this threshold the debug messages below stay silent until a logging rule turns the category
// on.
Q_LOGGING_CATEGORY(lcLyricsControl, "velloran.host.lyrics", QtWarningMsg)

const QString LyricsControl::service = QStringLiteral("com.brannoway.Cantorel");
const QString LyricsControl::path = QStringLiteral("/com/brannoway/Cantorel/Lyrics");
const QString LyricsControl::interface = QStringLiteral("com.brannoway.Cantorel.Lyrics");
const QString LyricsControl::nothingPlayingError =
    QStringLiteral("com.brannoway.Cantorel.Error.NothingPlaying");

const QString LyricsControl::lookupFailedError =
    QStringLiteral("com.brannoway.Cantorel.Error.LookupFailed");
const QString LyricsControl::noSuchUploadError =
    QStringLiteral("com.brannoway.Cantorel.Error.NoSuchUpload");

LyricsControl::LyricsControl(LyricsSceneModel &model, LyricsService *lyrics, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_lyrics(lyrics)
{
}

bool LyricsControl::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    // The object is exported before the name is taken, so a program that sees the name appear can
    // call it right away. Only the Q_SCRIPTABLE slots are exposed; findCandidates() and choose()
    // are not reachable from the bus.
    if (!connection.registerObject(path, this, QDBusConnection::ExportScriptableSlots)) {
        qCDebug(lcLyricsControl) << "cannot export" << path;
        return false;
    }
    if (!connection.registerService(service)) {
        qCDebug(lcLyricsControl) << "cannot take" << service << connection.lastError().message();
        // Without the name the export is taken back, so a failed registration leaves nothing
        // behind on the connection.
        connection.unregisterObject(path);
        return false;
    }
    return true;
}

bool LyricsControl::songOnDisplay()
{
    if (m_model.hasSong())
        return true;
    // An error reply needs a D-Bus call to answer; a direct call just gets false. Once the error
    // is sent, Qt sends no ordinary reply, so the value the slot then returns does not reach the
    // caller.
    if (calledFromDBus())
        sendErrorReply(nothingPlayingError, QStringLiteral("nothing is playing"));
    return false;
}

double LyricsControl::SongOffset()
{
    return songOnDisplay() ? m_model.songOffset() : 0.0;
}

double LyricsControl::SetSongOffset(double seconds)
{
    if (!songOnDisplay())
        return 0.0;
    // A D-Bus double can carry NaN or infinity, which must not get into the stored offset.
    if (!std::isfinite(seconds)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a number of seconds"));
        return 0.0;
    }
    m_model.setSongOffset(seconds);
    return m_model.songOffset();
}

double LyricsControl::ShiftSongOffset(double seconds)
{
    if (!songOnDisplay())
        return 0.0;
    if (!std::isfinite(seconds)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a number of seconds"));
        return 0.0;
    }
    m_model.shiftSongOffset(seconds);
    // Read back from the model, so a caller that sent only a step learns the resulting total.
    return m_model.songOffset();
}

void LyricsControl::ChooseNone()
{
    if (songOnDisplay())
        m_model.setNoLyricsChosen(true);
}

void LyricsControl::ChooseAutomatic()
{
    if (songOnDisplay())
        m_model.setNoLyricsChosen(false);
}

void LyricsControl::findCandidates(const QString &artist, const QString &title,
                                   LyricsService::CandidatesCompletion completion)
{
    if (!m_lyrics) {
        // Completes before returning, so callers must have their own state ready before they call.
        completion(std::nullopt);
        return;
    }
    m_lyrics->searchCandidates(artist, title, std::move(completion));
}

void LyricsControl::choose(
    qint64 id, std::function<void(const QString &error, const QString &name)> completion)
{
    if (!m_model.hasSong() || !m_model.lastTrackKey()) {
        completion(tr("Nothing is playing."), nothingPlayingError);
        return;
    }
    if (!m_lyrics) {
        completion(tr("No lyrics server."), lookupFailedError);
        return;
    }
    // Copied because the song may change while the upload is being fetched. chooseUpload() gets
    // this key and refuses when it no longer fits, so lyrics picked for one song do not land on
    // the next.
    const QString songKey = *m_model.lastTrackKey();
    QPointer<LyricsControl> self(this);
    m_lyrics->fetchUpload(id, [self, songKey, id, completion](const LyricsResult &lyrics) {
        if (lyrics.isNone()) {
            completion(tr("No lyrics with id %1.").arg(id), noSuchUploadError);
            return;
        }
        // If this object is gone the completion still runs, so a waiting caller gets an answer.
        if (!self || !self->m_model.chooseUpload(songKey, id, lyrics)) {
            completion(tr("The song changed meanwhile."), nothingPlayingError);
            return;
        }
        completion(QString(), QString());
    });
}

void LyricsControl::answerCandidates(const QString &artist, const QString &title)
{
    // Must be set before the slot returns, or the slot's empty list would go out as the answer.
    // The message and connection belong to the current call only, so both are copied for the
    // completion.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    findCandidates(
        artist, title,
        [call, bus](std::optional<QList<LyricsService::Candidate>> candidates) mutable {
            if (!candidates) {
                bus.send(call.createErrorReply(lookupFailedError,
                                               QStringLiteral("the lyrics server did not answer")));
                return;
            }
            QStringList lines;
            for (const LyricsService::Candidate &c : *candidates)
                lines.append(
                    QString::fromUtf8(QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact)));
            // Wrapped in one QVariant, the lines go out as a single string-array argument. No
            // matches gives an empty array, not an error.
            bus.send(call.createReply(QVariant(lines)));
        });
}

QStringList LyricsControl::Candidates()
{
    if (songOnDisplay())
        answerCandidates(m_model.nowPlaying()->artist, m_model.nowPlaying()->title);
    // Not what the caller receives: by now either an error has been sent or the reply is delayed.
    return {};
}

QStringList LyricsControl::Search(const QString &title, const QString &artist)
{
    if (title.trimmed().isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no title to search for"));
        return {};
    }
    // The bus call takes the title first, this helper the artist first. An empty artist is let
    // through.
    answerCandidates(artist, title);
    return {};
}

void LyricsControl::Choose(qlonglong id)
{
    if (!songOnDisplay())
        return;
    // Set before choose(), which can complete before it returns.
    setDelayedReply(true);
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    choose(id, [call, bus](const QString &error, const QString &name) mutable {
        // An empty text means success; otherwise `name` is the D-Bus error name and the text its
        // message.
        bus.send(error.isEmpty() ? call.createReply() : call.createErrorReply(name, error));
    });
}
