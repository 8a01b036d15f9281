#include "lyricscontrol.h"

#include "lyricsscenemodel.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcLyricsControl, "velloran.host.lyrics", QtWarningMsg)

const QString LyricsControl::service = QStringLiteral("com.brannoway.Cantorel");
const QString LyricsControl::path = QStringLiteral("/com/brannoway/Cantorel/Lyrics");
const QString LyricsControl::interface = QStringLiteral("com.brannoway.Cantorel.Lyrics");
const QString LyricsControl::nothingPlayingError =
    QStringLiteral("com.brannoway.Cantorel.Error.NothingPlaying");

LyricsControl::LyricsControl(LyricsSceneModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
}

bool LyricsControl::registerOn(QDBusConnection connection)
{
    if (!connection.isConnected())
        return false;
    if (!connection.registerObject(path, this, QDBusConnection::ExportScriptableSlots)) {
        qCDebug(lcLyricsControl) << "cannot export" << path;
        return false;
    }
    if (!connection.registerService(service)) {
        qCDebug(lcLyricsControl) << "cannot take" << service << connection.lastError().message();
        connection.unregisterObject(path);
        return false;
    }
    return true;
}

bool LyricsControl::songOnDisplay()
{
    if (m_model.hasSong())
        return true;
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
