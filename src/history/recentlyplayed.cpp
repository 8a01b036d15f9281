/*
 * Keeps the list of recently played songs, newest first, in memory and in a JSON file, with a
 * small cover for each song where one was found. The constructor reads the file and asks for the
 * covers; after that trackStarted drives everything: it changes the current song and the list,
 * emits the signals, queues a write and asks for the new cover. The file is written on another
 * thread from a copy of the encoded list, and the result comes back through a future watcher.
 * Songs are told apart by their song key throughout.
 */
#include "recentlyplayed.h"

#include "clock.h"
#include "datafile.h"
#include "jsonwriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcHistory, "velloran.history", QtWarningMsg)

namespace
{

// A history of 30 short entries is a few KB; a file far beyond that is not one
// this program wrote, and is not read into memory.
constexpr qint64 maxFileSize = 16 * 1024 * 1024;

// Appends `text` as a JSON string; the writer works on std::string, so the text is converted to
// UTF-8 first.
void appendJsonString(QByteArray &out, const QString &text)
{
    std::string json;
    mpris::JsonWriter::appendString(json, text.toStdString());
    out.append(json.data(), qsizetype(json.size()));
}

// Seconds become whole milliseconds, rounded to the nearest: 10.0006 s gives 10001 ms.
QVariantMap toVariant(const PlayedTrack &track)
{
    return {
        {QStringLiteral("id"), track.id()},
        {QStringLiteral("title"), track.title},
        {QStringLiteral("artist"), track.artist},
        {QStringLiteral("playedAt"),
         QDateTime::fromMSecsSinceEpoch(qint64(std::llround(track.playedAt * 1000)), Qt::UTC)},
    };
}

} // namespace

// The file is loaded before the covers are requested, as the requests follow the list. A fetcher
// that answers at once has its cover stored before the creator can connect to artworkChanged.
RecentlyPlayed::RecentlyPlayed(const QString &file, ArtworkFetcher fetcher, WallClock clock,
                               QObject *parent)
    : QObject(parent)
    , m_file(file)
    , m_fetcher(std::move(fetcher))
    , m_clock(Clock::orSystem(std::move(clock)))
{
    load();
    for (const PlayedTrack &track : std::as_const(m_tracks))
        loadArtwork(track);
}

QString RecentlyPlayed::defaultFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Velloran/recently_played.json");
}

// The list without the song playing now. A null current key means that no song has started in this
// run, so the whole list counts as previous; a song with empty texts still has the key "::", which
// is not null.
QList<PlayedTrack> RecentlyPlayed::previous() const
{
    if (m_currentID.isNull())
        return m_tracks;
    QList<PlayedTrack> list;
    list.reserve(m_tracks.size());
    for (const PlayedTrack &track : m_tracks)
        if (track.id() != m_currentID)
            list.append(track);
    return list;
}

QVariantList RecentlyPlayed::trackList() const
{
    QVariantList list;
    for (const PlayedTrack &track : m_tracks)
        list.append(toVariant(track));
    return list;
}

QVariantList RecentlyPlayed::previousList() const
{
    QVariantList list;
    for (const PlayedTrack &track : previous())
        list.append(toVariant(track));
    return list;
}

QString RecentlyPlayed::bounded(const QString &text)
{
    if (text.size() <= maxTextLength)
        return text;
    // The limit counts UTF-16 units. If the cut would fall between the two halves of a surrogate
    // pair, the whole pair is dropped and the text ends one unit shorter.
    qsizetype length = maxTextLength;
    if (text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
        --length;
    return text.left(length);
}

// Shrinks the shorter side to coverSide and keeps the aspect, so the cover still fills a square of
// that size: if coverSide were 100, 300 x 200 would become 150 x 100. Smaller images are never
// enlarged.
QImage RecentlyPlayed::rowCover(const QImage &cover)
{
    if (cover.isNull() || std::min(cover.width(), cover.height()) <= coverSide)
        return cover;
    return cover.width() < cover.height()
               ? cover.scaledToWidth(coverSide, Qt::SmoothTransformation)
               : cover.scaledToHeight(coverSide, Qt::SmoothTransformation);
}

void RecentlyPlayed::trackStarted(const QString &title, const QString &artist, double duration)
{
    // Cut before anything else, so the song playing and its entry have one key.
    const PlayedTrack candidate{bounded(title), bounded(artist), m_clock()};
    const QString key = candidate.id();
    // A repeated report of the current song ends here, so its entry keeps the time of the first
    // report.
    if (!m_currentID.isNull() && m_currentID == key)
        return;

    // Taken before the key changes, because previous() depends on it. Even a song too short to be
    // recorded can change the result: the song that was playing until now is no longer left out.
    const QList<PlayedTrack> previousBefore = previous();
    m_currentID = key;
    emit currentIDChanged();

    // Unknown length (0) counts; a short, negative or NaN one does not.
    const bool accepted = duration == 0 || duration >= minimumSongDuration;
    if (accepted) {
        // The old entry goes before the new one is added, since both have the same key. Playing A,
        // B, A thus leaves A, B with a new time for A.
        m_tracks.removeIf([&](const PlayedTrack &track) { return track.id() == key; });
        m_tracks.prepend(candidate);
        if (m_tracks.size() > maxTracks)
            m_tracks.resize(maxTracks);
        // Done before the signal, so listeners find no covers of songs that have just left.
        dropArtworkOfLeftSongs();
        emit tracksChanged();
    }
    if (previous() != previousBefore)
        emit previousChanged();
    if (!accepted)
        return;
    save();
    loadArtwork(candidate);
}

// Writes times less referenceDateOffset, which decode adds back, so the two must change together.
// An empty result means that a time was not finite; an empty list still gives "[]".
QByteArray RecentlyPlayed::encode(const QList<PlayedTrack> &tracks)
{
    QByteArray out;
    out.reserve(tracks.size() * 96 + 2);
    out += '[';
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const PlayedTrack &track = tracks[i];
        const double since2001 = track.playedAt - referenceDateOffset;
        if (!std::isfinite(since2001))
            return {};
        if (i > 0)
            out += ',';
        out += "{\"title\":";
        appendJsonString(out, track.title);
        out += ",\"artist\":";
        appendJsonString(out, track.artist);
        out += ",\"playedAt\":";
        out += QByteArray::number(since2001, 'g', QLocale::FloatingPointShortest);
        out += '}';
    }
    out += ']';
    return out;
}

// All or nothing: one malformed entry rejects the file, and load then has it kept aside instead of
// losing that entry at the next write. Texts are cut as in trackStarted, so the keys match. The
// number of entries is not limited here; the next recorded song trims the list.
std::optional<QList<PlayedTrack>> RecentlyPlayed::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<PlayedTrack> tracks;
    tracks.reserve(array.size());
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        const QJsonValue title = object.value(QLatin1String("title"));
        const QJsonValue artist = object.value(QLatin1String("artist"));
        const QJsonValue playedAt = object.value(QLatin1String("playedAt"));
        if (!value.isObject() || !title.isString() || !artist.isString() || !playedAt.isDouble())
            return std::nullopt;
        tracks.append({bounded(title.toString()), bounded(artist.toString()),
                       playedAt.toDouble() + referenceDateOffset});
    }
    return tracks;
}

void RecentlyPlayed::load()
{
    const DataFile::Contents contents = DataFile::read(m_file, maxFileSize);
    if (contents.status == DataFile::Status::Absent)
        return;
    // From here on something is there: if it cannot be used, keep it aside
    // before the first write replaces it.
    if (contents.status == DataFile::Status::Unreadable) {
        qCDebug(lcHistory) << "cannot read" << m_file;
        *m_keepUnreadable = true;
        return;
    }
    auto tracks = decode(contents.bytes);
    if (!tracks) {
        qCDebug(lcHistory) << "history file is not a list of songs:" << m_file;
        *m_keepUnreadable = true;
        return;
    }
    m_tracks = std::move(*tracks);
}

void RecentlyPlayed::save()
{
    const QByteArray bytes = encode(m_tracks);
    if (bytes.isEmpty()) {
        qCDebug(lcHistory) << "cannot encode the history";
        return;
    }
    // The writer thread runs writes in order, so the last one asked for is the
    // one left on disk; the flag is only touched there once loading is done.
    const auto write = [file = m_file, bytes, keepUnreadable = m_keepUnreadable] {
        if (*keepUnreadable) {
            // exists() follows links and is false for a dangling one, hence the second test.
            if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
                const auto aside = DataFile::keepAside(file, QStringLiteral(".unreadable"));
                // On failure the flag stays set, so the file is left alone and the next save tries
                // again.
                if (!aside) {
                    qCDebug(lcHistory) << "cannot keep the unreadable history aside; not "
                                          "overwriting it";
                    return false;
                }
                qCDebug(lcHistory) << "kept the unreadable history as" << *aside;
            }
            *keepUnreadable = false;
        }
        return DataFile::write(file, bytes);
    };
    // Connected before setFuture, so a write that ends quickly is not missed. The write captures
    // no pointer to this object and does not depend on its lifetime.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const bool written = watcher->result();
        if (!written)
            qCDebug(lcHistory) << "cannot write" << m_file;
        emit fileWritten(written);
    });
    watcher->setFuture(DataFile::run(write));
}

void RecentlyPlayed::loadArtwork(const PlayedTrack &track)
{
    if (!m_fetcher)
        return;
    const QString id = track.id();
    // The artwork service may keep the completion for the rest of the run:
    // one waiting completion per song is enough, however often it is played.
    if (m_artworkAsked.contains(id))
        return;
    // Marked before the call, because a fetcher may answer within it; marked afterwards, the song
    // would stay in the set and never be asked for again.
    m_artworkAsked.insert(id);
    m_fetcher(track.artist, track.title, [self = QPointer(this), id](const QImage &image) {
        if (!self)
            return;
        self->m_artworkAsked.remove(id);
        // A song that has left the history meanwhile needs no cover.
        const bool listed = std::any_of(self->m_tracks.cbegin(), self->m_tracks.cend(),
                                        [&](const PlayedTrack &track) { return track.id() == id; });
        if (!listed)
            return;
        // A null image is stored and announced too, and replaces a cover found earlier.
        self->m_artwork.insert(id, rowCover(image));
        emit self->artworkChanged(id);
    });
}

// Requests still waiting are not cancelled; their completion checks the list itself.
void RecentlyPlayed::dropArtworkOfLeftSongs()
{
    QSet<QString> listed;
    for (const PlayedTrack &track : std::as_const(m_tracks))
        listed.insert(track.id());
    m_artwork.removeIf([&](const auto &entry) { return !listed.contains(entry.key()); });
}
