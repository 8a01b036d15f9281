/*
 * Keeps one JSON object per song in memory, backed by a small file. Getters and setters alike go
 * through entry(), which loads the file on first use and serves m_entries from then on. A setter
 * changes that object in place and then calls write(), which posts a full copy of it to the writer
 * thread, so later reads see the change without waiting for the disk.
 */
#include "songlyricsstore.h"

#include "datafile.h"
#include "lyricslog.h"
#include "lyricsservice.h"

#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace
{

constexpr qint64 maximumFileSize = 64 * 1024;

} // namespace

SongLyricsStore::SongLyricsStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString SongLyricsStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/Velloran/Lyrics");
}

double SongLyricsStore::roundedOffset(double seconds)
{
    // NaN would pass through std::clamp unchanged, so it is caught first; infinities also become
    // 0, not the maximum.
    if (!std::isfinite(seconds))
        return 0;
    const double clamped = std::clamp(seconds, -maximumOffset, maximumOffset);
    // For example, 0.30000000000000004 becomes 300 whole milliseconds and comes back as 0.3.
    return std::round(clamped * 1000.0) / 1000.0;
}

QJsonObject &SongLyricsStore::entry(const QString &lyricsKey)
{
    auto it = m_entries.find(lyricsKey);
    if (it != m_entries.end())
        return *it;
    // A missing or damaged file is cached as an empty object too, so it is not read again for this
    // key.
    QJsonObject object;
    const QString name = LyricsService::cacheFileName(lyricsKey);
    if (!name.isEmpty()) {
        const DataFile::Contents contents = DataFile::read(m_folder + u'/' + name, maximumFileSize);
        if (contents.status == DataFile::Status::Present) {
            const QJsonDocument doc = QJsonDocument::fromJson(contents.bytes);
            if (doc.isObject())
                object = doc.object();
            else
                qCDebug(lcLyrics) << "damaged song lyrics file" << name;
        }
    }
    // The reference points into the hash: another insertion may invalidate it, so use it before
    // calling entry() for a different key.
    return *m_entries.insert(lyricsKey, object);
}

double SongLyricsStore::offset(const QString &lyricsKey)
{
    const QJsonValue value = entry(lyricsKey).value(QLatin1String("offset"));
    // Rounded again because the file may hold any number: a stored 75 reads as 60.
    return value.isDouble() ? roundedOffset(value.toDouble()) : 0.0;
}

bool SongLyricsStore::setOffset(const QString &lyricsKey, double seconds)
{
    const double rounded = roundedOffset(seconds);
    QJsonObject &object = entry(lyricsKey);
    // Tested after rounding, so 0.0004 also removes the member.
    if (rounded == 0)
        object.remove(QLatin1String("offset"));
    else
        object.insert(QLatin1String("offset"), rounded);
    return write(lyricsKey);
}

bool SongLyricsStore::noLyrics(const QString &lyricsKey)
{
    return entry(lyricsKey).value(QLatin1String("choice")).toString() == QLatin1String("none");
}

bool SongLyricsStore::setNoLyrics(const QString &lyricsKey, bool none)
{
    QJsonObject &object = entry(lyricsKey);
    if (none)
        object.insert(QLatin1String("choice"), QLatin1String("none"));
    else
        object.remove(QLatin1String("choice"));
    return write(lyricsKey);
}

std::optional<qint64> SongLyricsStore::chosenUpload(const QString &lyricsKey)
{
    const QJsonValue value = entry(lyricsKey).value(QLatin1String("choice"));
    if (!value.isDouble())
        return std::nullopt;
    const double id = value.toDouble();
    // Rejects fractions and anything above 2^53, where a double no longer holds every whole
    // number; this also keeps the cast in range.
    if (id < 1 || id > 9007199254740992.0 || std::floor(id) != id)
        return std::nullopt;
    return qint64(id);
}

bool SongLyricsStore::setChosenUpload(const QString &lyricsKey, qint64 id)
{
    entry(lyricsKey).insert(QLatin1String("choice"), double(id));
    return write(lyricsKey);
}

bool SongLyricsStore::write(const QString &lyricsKey)
{
    const QString name = LyricsService::cacheFileName(lyricsKey);
    // The change still holds in m_entries for this run. True means only that a write was queued; a
    // later failure is just logged.
    if (name.isEmpty())
        return false;
    const QByteArray bytes =
        QJsonDocument(m_entries.value(lyricsKey)).toJson(QJsonDocument::Compact);
    // The writer thread runs the writes in the order they were asked for, so
    // the last change of a quick run of them is the one that stays.
    DataFile::post([path = m_folder + u'/' + name, bytes] {
        QString error;
        if (!DataFile::write(path, bytes, &error))
            qCDebug(lcLyrics) << "cannot write" << path << error;
    });
    return true;
}
