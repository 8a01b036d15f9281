/*
 * Finds lyrics for a song or a single upload, looking in memory and on disk before asking an
 * LRCLIB server. Reply bodies are parsed and judged on the background pool; the outcome is queued
 * to the application object's thread, where it enters the caches and reaches the completion.
 * Workers and the disk writer never use the service object itself: they carry copies and a
 * QPointer, which is looked at only back on the application's thread. One selection routine,
 * bestResult(), serves the automatic choice, the candidate list and single uploads, so all three
 * accept the same lyrics.
 */
#include "lyricsservice.h"

#include "backgroundwork.h"
#include "datafile.h"
#include "lyricslog.h"
#include "lyricstext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{

// Far above any file of lyrics within the bounds of one song (LyricsText).
constexpr qint64 maximumCacheFileSize = 8 * 1024 * 1024;
constexpr qsizetype maximumFileNameBytes = 255; // NAME_MAX of the usual Linux file systems

// Lower-cases through ICU, falling back to Qt's own mapping when ICU reports an error. Cache keys
// are built from this, so a change in the mapping would orphan files already on disk.
QString lowerCased(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Root locale: the full mapping with the context rules that hold for every
    // language (final sigma), none of the Turkish or Lithuanian ones.
    QString out(text.size() + 8, Qt::Uninitialized);
    // ICU leaves the call at once if the status it is given already holds an error, so the status
    // must start clean here and be reset before the second try.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                  reinterpret_cast<const UChar *>(text.utf16()),
                                  int32_t(text.size()), "", &status);
    // Lower-casing can lengthen text: U+0130 becomes "i" plus a combining dot. The 8 spare units
    // usually cover it; a 20-unit text gets a 28-unit buffer. When they don't, ICU returns the
    // length it needs and the second call uses exactly that.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(length);
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                              reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                              "", &status);
    }
    // A buffer filled to the last unit, with no room for a terminator, gives only a warning, which
    // U_FAILURE does not count. The exact-size second call therefore passes this check.
    if (U_FAILURE(status))
        return text.toLower();
    out.resize(length);
    return out;
}

// The LRCLIB search address: <base>/api/search?artist_name=..&track_name=..
// Every byte outside the unreserved set is percent-encoded, so "+", "&", "="
// and "#" in a name reach the server as themselves.
QUrl searchUrl(const QUrl &base, const QString &artist, const QString &title)
{
    // An address that is not http or https, or has no host, gives an invalid QUrl. Callers test
    // isValid() and then answer without touching the network.
    if (!base.isValid() || base.host().isEmpty() ||
        (base.scheme() != QLatin1String("https") && base.scheme() != QLatin1String("http")))
        return {};
    QUrl url = base;
    QString path = base.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QLatin1String("/api/search"));
    url.setFragment({});
    const QByteArray query = "artist_name=" + QUrl::toPercentEncoding(artist) +
                             "&track_name=" + QUrl::toPercentEncoding(title);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

// Decodes a search answer and chooses among it; nothing when the answer is
// not a JSON array of objects. Runs on a worker thread.
std::optional<LyricsResult> judgeAnswer(const QByteArray &body, double duration)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray results = doc.array();
    // One entry that is not an object rejects the whole answer, and a rejected answer is not
    // cached. An empty array passes and yields none(), which fetchLyrics() does cache.
    for (const QJsonValue &v : results) {
        if (!v.isObject())
            return std::nullopt;
    }
    return LyricsService::bestResult(results, duration);
}

// Returning nothing means a cache miss, so the song is looked up again. Returning none() is a real
// answer and ends the lookup in cachedLyrics(), so the two must not be swapped.
std::optional<LyricsResult> decodeCacheFile(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    const QString kind = type.toString();
    if (kind == QLatin1String("synced")) {
        const QJsonValue lines = object.value(QLatin1String("lines"));
        if (!lines.isArray())
            return LyricsResult::none();
        const QJsonArray array = lines.toArray();
        // The line count is checked before anything is reserved or copied, so an oversized file
        // costs no more than its parse.
        if (array.size() > LyricsText::maximumLines)
            return std::nullopt;
        LyricLines result;
        result.reserve(array.size());
        for (const QJsonValue &v : array) {
            if (!v.isObject())
                return LyricsResult::none();
            const QJsonObject line = v.toObject();
            const QJsonValue time = line.value(QLatin1String("time"));
            const QJsonValue text = line.value(QLatin1String("text"));
            // A line whose time or text has the wrong type is left out on its own; the lines
            // around it are kept.
            if (time.isDouble() && text.isString())
                result.append(LyricLine{time.toDouble(), text.toString()});
        }
        // Beyond one song's bounds: a miss, so a bounded answer replaces it.
        if (!LyricsText::isWithinBounds(result))
            return std::nullopt;
        // The offset is in seconds and optional, since the encoder leaves out a zero. A missing,
        // non-numeric or non-finite value, or one beyond 86400 either way, reads as 0 and the
        // lines are still used.
        const QJsonValue offset = object.value(QLatin1String("offset"));
        const double seconds = offset.isDouble() && std::isfinite(offset.toDouble()) &&
                                       std::abs(offset.toDouble()) <= 86400
                                   ? offset.toDouble()
                                   : 0.0;
        return LyricsResult::synced(std::move(result), seconds);
    }
    if (kind == QLatin1String("plain")) {
        const QString text = object.value(QLatin1String("text")).toString();
        if (text.size() > LyricsText::maximumTextLength)
            return std::nullopt;
        return LyricsResult::plain(text);
    }
    return LyricsResult::none();
}

// Must stay in step with decodeCacheFile(): the "type" names and the "time", "text" and "offset"
// fields written here are the ones it looks for. A None result is written too, so that "no lyrics"
// is remembered across runs.
QByteArray encodeCacheFile(const LyricsResult &result)
{
    QJsonObject object;
    switch (result.kind) {
    case LyricsResult::Kind::Synced: {
        QJsonArray lines;
        for (const LyricLine &line : result.lines)
            lines.append(QJsonObject{{QLatin1String("time"), line.time},
                                     {QLatin1String("text"), line.text}});
        object.insert(QLatin1String("type"), QLatin1String("synced"));
        object.insert(QLatin1String("lines"), lines);
        // Only when the upload had an "[offset:]" tag: files without one stay
        // as they always were.
        if (result.offset != 0)
            object.insert(QLatin1String("offset"), result.offset);
        break;
    }
    case LyricsResult::Kind::Plain:
        object.insert(QLatin1String("type"), QLatin1String("plain"));
        object.insert(QLatin1String("text"), result.text);
        break;
    case LyricsResult::Kind::None:
        object.insert(QLatin1String("type"), QLatin1String("none"));
        break;
    }
    // Qt's reader drops a raw U+FEFF at the start of a string but keeps its
    // escape; its bytes can only stand inside a string here.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("\xEF\xBB\xBF", "\\ufeff");
}

// What a lookup needs until its answer is in. The transport callback, the worker task and the
// queued closure share it through a shared_ptr, so it lives until the last of them is done. The
// service is held weakly: if it is destroyed meanwhile, the result is not stored but the
// completion still runs.
struct PendingLookup {
    QPointer<LyricsService> service;
    QString key;
    double duration = 0.0;
    LyricsService::Completion completion;
};

} // namespace

LyricsService::LyricsService(const QString &cacheDirectory, const QUrl &baseUrl,
                             std::shared_ptr<HttpClient> http, QObject *parent)
    : QObject(parent)
    , m_cacheDirectory(cacheDirectory)
    , m_baseUrl(baseUrl)
    , m_http(std::move(http))
{
    // A missing folder is only logged. Lookups go on, with the memory cache still holding their
    // answers for this run.
    if (!QDir().mkpath(m_cacheDirectory))
        qCDebug(lcLyrics) << "cannot create the lyrics cache folder" << m_cacheDirectory;
}

LyricsService::~LyricsService() = default;

QString LyricsService::defaultCacheDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without a user cache folder the files go under the temporary folder, so the path never
    // starts at the root.
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QLatin1String("/Velloran-v3");
}

QUrl LyricsService::defaultBaseUrl()
{
    const QString fromEnvironment = qEnvironmentVariable("VELLORAN_LRCLIB_URL");
    if (!fromEnvironment.isEmpty()) {
        // An address from the environment is returned even when it is invalid. searchUrl() then
        // rejects it and lookups answer none() instead of quietly going to the public server.
        const QUrl url(fromEnvironment, QUrl::StrictMode);
        if (!url.isValid())
            qCWarning(lcLyrics) << "VELLORAN_LRCLIB_URL is not a valid address:" << fromEnvironment;
        return url;
    }
    return QUrl(QStringLiteral("https://lrclib.net"));
}

// Both parts are lower-cased, so reports that differ only in case share one cache entry: "AB" and
// "Cd" give "ab::cd". This differs from LyricsSceneModel::songKey(), which keeps case, so the two
// keys are not interchangeable.
QString LyricsService::lyricsKey(const QString &artist, const QString &title)
{
    return lowerCased(artist) + QLatin1String("::") + lowerCased(title);
}

// Gives the file name for a key, or an empty string when the key cannot have one. Reading then
// counts as a miss and writing as a failure, which leaves such a song to the memory cache alone.
QString LyricsService::cacheFileName(const QString &key)
{
    // The name is one path component ("/" is replaced and it always ends in
    // ".json"). A NUL would cut the name short at the system call and could
    // reach another song's file; a lone surrogate has no UTF-8 form of its own.
    if (key.contains(QChar(u'\0')) || !key.isValidUtf16())
        return {};
    QString name = key;
    name.replace(u'/', u'_');
    name += QLatin1String(".json");
    // The limit counts encoded bytes, not characters, and includes the 5 bytes of ".json". With
    // UTF-8 names, 83 characters of three bytes each make 249 + 5 = 254 and fit; 84 make 257 and
    // do not.
    if (QFile::encodeName(name).size() > maximumFileNameBytes)
        return {};
    return name;
}

// Reads on the calling thread and leaves the memory cache alone. An absent, unreadable or
// undecodable file comes back as nothing, which callers treat as a miss.
std::optional<LyricsResult> LyricsService::readDiskCache(const QString &key) const
{
    const QString name = cacheFileName(key);
    if (name.isEmpty())
        return std::nullopt;
    const QString path = m_cacheDirectory + u'/' + name;
    const DataFile::Contents file = DataFile::read(path, maximumCacheFileSize);
    if (file.status != DataFile::Status::Present)
        return std::nullopt;
    const std::optional<LyricsResult> result = decodeCacheFile(file.bytes);
    if (!result)
        qCDebug(lcLyrics) << "damaged lyrics cache file" << path;
    return result;
}

namespace
{

// Replaced atomically: a reader never sees half a file, and a failed write (a
// full disk) keeps the earlier one. Any thread.
bool writeCacheFile(const QString &directory, const QString &key, const LyricsResult &result)
{
    const QString name = LyricsService::cacheFileName(key);
    if (name.isEmpty()) {
        qCDebug(lcLyrics) << "no cache file name for" << key;
        return false;
    }
    QString error;
    if (!DataFile::write(directory + u'/' + name, encodeCacheFile(result), &error)) {
        qCDebug(lcLyrics) << "cannot write lyrics cache file for" << key << error;
        return false;
    }
    return true;
}

} // namespace

// Writes on the calling thread and reports success directly. Unlike store(), it neither updates
// the memory cache nor emits diskCacheWritten().
bool LyricsService::writeDiskCache(const QString &key, const LyricsResult &result) const
{
    return writeCacheFile(m_cacheDirectory, key, result);
}

// Remembers a result in memory at once, so the next lookup of this key finds it even before the
// file is written.
void LyricsService::store(const QString &key, const LyricsResult &result)
{
    m_memoryCache.insert(key, result);
    // The write syncs the file and its folder: it runs on the writer thread,
    // after the writes asked for before it, and the memory cache answers
    // meanwhile.
    QPointer<LyricsService> self(this);
    // The directory, key and result are captured by value because the service may be gone when the
    // writer thread gets to this task. The file is still written then.
    DataFile::post([self, directory = m_cacheDirectory, key, result] {
        const bool written = writeCacheFile(directory, key, result);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, written] {
                // Tested here and not on the writer thread: a QPointer may only be relied on in
                // the thread where its object lives and is destroyed.
                if (self)
                    emit self->diskCacheWritten(key, written);
            },
            Qt::QueuedConnection);
    });
}

// Looks in memory, then on disk, and copies a disk hit into memory so the file is read once per
// run. A stored none() comes back as a value; only a true miss returns nothing.
std::optional<LyricsResult> LyricsService::cachedLyrics(const QString &artist, const QString &title)
{
    const QString key = lyricsKey(artist, title);
    if (const auto it = m_memoryCache.constFind(key); it != m_memoryCache.cend())
        return *it;
    std::optional<LyricsResult> cached = readDiskCache(key);
    if (cached)
        m_memoryCache.insert(key, *cached);
    return cached;
}

// Answers from the caches when it can, otherwise searches the server. On a cache hit, or when no
// request can be made, the completion runs before this returns, so callers must have their own
// state ready first.
void LyricsService::fetchLyrics(const QString &artist, const QString &title, double duration,
                                Completion completion)
{
    const QString key = lyricsKey(artist, title);
    if (std::optional<LyricsResult> cached = cachedLyrics(artist, title)) {
        completion(*cached);
        return;
    }
    const QUrl url = searchUrl(m_baseUrl, artist, title);
    if (!url.isValid() || !m_http) {
        qCDebug(lcLyrics) << "no lookup for" << key << "at" << m_baseUrl;
        // Not stored, as with a transport failure below: the song is tried again next time rather
        // than remembered as having no lyrics.
        completion(LyricsResult::none());
        return;
    }

    HttpClient::Request request;
    request.url = url;
    request.headers = {{"User-Agent", "Velloran/1.0"}};
    request.timeout = m_transferTimeout;
    request.maximumBodySize = m_maximumBodySize;

    auto pending = std::make_shared<PendingLookup>();
    pending->service = this;
    pending->key = key;
    pending->duration = duration;
    pending->completion = std::move(completion);

    // Any answer that came whole is judged by its body, whatever its status;
    // only a transport failure (or no body) is "none" without a look.
    m_http->get(request, [pending](HttpClient::Response response) {
        if (!response.received || response.body.isEmpty()) {
            qCDebug(lcLyrics) << "lookup failed for" << pending->key << response.error;
            pending->completion(LyricsResult::none());
            return;
        }
        BackgroundWork::pool()->start([pending, body = std::move(response.body)] {
            const std::optional<LyricsResult> result = judgeAnswer(body, pending->duration);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [pending, result] {
                    if (!result) {
                        qCDebug(lcLyrics) << "answer is not a list of objects for" << pending->key;
                        pending->completion(LyricsResult::none());
                        return;
                    }
                    // A none() reached by judging a readable answer is stored as well, so a song
                    // without usable uploads is not searched for again. Only unreadable answers
                    // skip this step.
                    if (LyricsService *service = pending->service)
                        service->store(pending->key, *result);
                    pending->completion(*result);
                },
                Qt::QueuedConnection);
        });
    });
}

// Chooses among uploads in steps: parse the synced ones, narrow by length, narrow by script, then
// take the most typical start. Each narrowing step is dropped if it would leave no candidate, so a
// song with any usable synced upload gets synced lyrics. Uses no member state and so may run on a
// worker.
LyricsResult LyricsService::bestResult(const QJsonArray &results, double duration)
{
    using namespace LyricsText;

    struct Candidate {
        LyricLines lines;
        double firstLine = 0.0;
        double duration = 0.0;
        double offset = 0.0; // its "[offset:]" tag
    };

    std::vector<Candidate> candidates;
    for (const QJsonValue &value : results) {
        const QJsonObject result = value.toObject();
        const QJsonValue synced = result.value(QLatin1String("syncedLyrics"));
        if (!synced.isString())
            continue;
        // An upload beyond one song's bounds is not a candidate.
        std::optional<LyricLines> parsed = parseBoundedLRC(synced.toString());
        if (!parsed)
            continue;
        LyricLines lines = std::move(*parsed);
        // Lines without text are passed over, so the start compared below is the first one with
        // words. An upload made only of empty lines is no candidate.
        const auto first = std::find_if(lines.cbegin(), lines.cend(),
                                        [](const LyricLine &l) { return !l.text.isEmpty(); });
        if (first == lines.cend())
            continue;
        const QJsonValue length = result.value(QLatin1String("duration"));
        const double firstLine = first->time;
        candidates.push_back({std::move(lines), firstLine,
                              length.isDouble() ? length.toDouble() : 0.0,
                              lrcOffset(synced.toString())});
    }

    if (candidates.empty()) {
        // Plain text is used only when no synced upload qualified. The first acceptable one in the
        // server's order wins, whatever its length in seconds.
        for (const QJsonValue &value : results) {
            const QJsonValue plain = value.toObject().value(QLatin1String("plainLyrics"));
            if (plain.isString() && !plain.toString().isEmpty() &&
                plain.toString().size() <= maximumTextLength)
                return LyricsResult::plain(replacingLookalikeLetters(plain.toString()));
        }
        return LyricsResult::none();
    }

    // Uploads for a different cut of the song (radio edit, live take) differ in length.
    if (duration > 0) {
        // For a song of 200 s, uploads of 198 s and 203.9 s stay and one of 207 s goes. An upload
        // without a length counts as 0 s, so it drops out as soon as another one is near.
        std::vector<Candidate> near;
        for (const Candidate &c : candidates) {
            if (std::abs(c.duration - duration) <= 4.0)
                near.push_back(c);
        }
        if (!near.empty())
            candidates = std::move(near);
    }

    // Prefer the original script over a romanisation when both were uploaded.
    {
        std::vector<Candidate> nonLatin;
        for (const Candidate &c : candidates) {
            if (!countCleanedLetters(c.lines).isMostlyLatin())
                nonLatin.push_back(c);
        }
        if (!nonLatin.empty())
            candidates = std::move(nonLatin);
    }

    // The upload whose first sung line starts nearest the median of all first
    // lines wins: one that starts much earlier or later than the others is off.
    std::vector<double> starts;
    starts.reserve(candidates.size());
    for (const Candidate &c : candidates)
        starts.push_back(c.firstLine);
    std::sort(starts.begin(), starts.end());
    // For an even count this is the upper of the two middle values: starts of 10, 12, 14 and 40
    // give index 2, so 14. The value is always the start of a real candidate, so the best distance
    // is 0.
    const double median = starts[starts.size() / 2];

    const Candidate *best = &candidates.front();
    for (const Candidate &c : candidates) {
        const double distance = std::abs(c.firstLine - median);
        const double bestDistance = std::abs(best->firstLine - median);
        // Between equally typical starts the length nearer the song's decides. Both comparisons
        // are strict, so on a full tie the upload listed first stays.
        if (distance < bestDistance ||
            (distance == bestDistance &&
             std::abs(c.duration - duration) < std::abs(best->duration - duration)))
            best = &c;
    }

    // The stamps of one LRC line share its text: clean each text once and
    // keep it shared, so repeated lines cost no more memory than the upload.
    LyricLines lines = best->lines;
    // Keyed by the address of the shared text buffer, not by its content. Only constData() may be
    // used on these strings: a non-const data() would detach them and give each repeated line its
    // own buffer.
    QHash<const QChar *, QString> cleaned;
    for (LyricLine &line : lines) {
        if (line.text.isEmpty())
            continue;
        auto it = cleaned.constFind(line.text.constData());
        if (it == cleaned.cend())
            it = cleaned.insert(line.text.constData(), replacingLookalikeLetters(line.text));
        line.text = *it;
    }
    return LyricsResult::synced(std::move(lines), best->offset);
}

namespace
{

constexpr int previewLines = 3;

// <base>/api/get/<id>
QUrl uploadUrl(const QUrl &base, qint64 id)
{
    QUrl url = searchUrl(base, QString(), QString());
    if (!url.isValid())
        return {};
    QString path = url.path();
    // Borrows the checks and slash handling of searchUrl(), then swaps the last path segment:
    // "/api/search" becomes "/api/", and id 42 gives "/api/get/42".
    path.chop(int(qstrlen("search")));
    url.setPath(path + QLatin1String("get/") + QString::number(id));
    url.setQuery(QString());
    return url;
}

// Uploads are kept under a name no song's key can have (keys hold "::").
QString uploadCacheKey(qint64 id)
{
    return QLatin1String("upload-") + QString::number(id);
}

// Accepts whole numbers from 1 to 2^53, the range in which a double holds every integer exactly;
// 0, -3, 12.5 and ids sent as strings are refused. The range is tested before the cast because
// converting an out-of-range double to an integer is undefined.
std::optional<qint64> integerId(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 1 || number > 9007199254740992.0 || std::floor(number) != number)
        return std::nullopt;
    return qint64(number);
}

// Joins the first few lines that have visible text, up to previewLines, skipping blank ones. Word
// stamps are taken out of synced lines first, so only the words are shown.
QString previewOf(const LyricsResult &lyrics)
{
    QStringList lines;
    if (lyrics.isSynced()) {
        for (const LyricLine &line : lyrics.lines) {
            const QString text = LyricsText::splitWordStamps(line.text).text.trimmed();
            if (!text.isEmpty())
                lines.append(text);
            if (lines.size() == previewLines)
                break;
        }
    } else {
        for (const QString &line : lyrics.text.split(u'\n')) {
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
            if (lines.size() == previewLines)
                break;
        }
    }
    return lines.join(u'\n');
}

} // namespace

// The id goes out as a JSON number, which is exact because integerId() bounded it. Anything not
// synced is called plain; that holds for entries from candidatesFrom(), which drops those without
// lyrics.
QJsonObject LyricsService::Candidate::toJson() const
{
    return QJsonObject{
        {QLatin1String("id"), double(id)},
        {QLatin1String("title"), title},
        {QLatin1String("artist"), artist},
        {QLatin1String("album"), album},
        {QLatin1String("duration"), duration},
        {QLatin1String("kind"),
         lyrics.isSynced() ? QLatin1String("synced") : QLatin1String("plain")},
        {QLatin1String("preview"), preview},
    };
}

// Lists the uploads a listener can choose from, in the server's order. Entries without a valid id
// or usable lyrics are left out. Static, so the worker can call it without the service.
QList<LyricsService::Candidate> LyricsService::candidatesFrom(const QJsonArray &results)
{
    QList<Candidate> candidates;
    for (const QJsonValue &value : results) {
        const QJsonObject object = value.toObject();
        const std::optional<qint64> id = integerId(object.value(QLatin1String("id")));
        if (!id)
            continue;
        // The same judgement as an automatic choice among one upload.
        LyricsResult lyrics = bestResult(QJsonArray{object}, 0);
        if (lyrics.isNone())
            continue;
        Candidate c;
        c.id = *id;
        c.title = object.value(QLatin1String("trackName")).toString();
        c.artist = object.value(QLatin1String("artistName")).toString();
        c.album = object.value(QLatin1String("albumName")).toString();
        const QJsonValue length = object.value(QLatin1String("duration"));
        // A missing or non-finite length becomes 0, so toJson() has an ordinary number to write.
        c.duration = length.isDouble() && std::isfinite(length.toDouble()) ? length.toDouble() : 0;
        c.preview = previewOf(lyrics);
        c.lyrics = std::move(lyrics);
        candidates.append(std::move(c));
    }
    return candidates;
}

HttpClient::Request LyricsService::request(const QUrl &url) const
{
    HttpClient::Request request;
    request.url = url;
    request.headers = {{"User-Agent", "Velloran/1.0"}};
    request.timeout = m_transferTimeout;
    request.maximumBodySize = m_maximumBodySize;
    return request;
}

// Completes with nothing when the search failed and with an empty list when it worked but found
// nothing usable, so a caller can tell the two apart.
void LyricsService::searchCandidates(const QString &artist, const QString &title,
                                     CandidatesCompletion completion)
{
    const QUrl url = searchUrl(m_baseUrl, artist, title);
    if (!url.isValid() || !m_http) {
        // Queued, so that with no request to make the caller still gets its answer after this
        // function has returned.
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(std::nullopt); },
            Qt::QueuedConnection);
        return;
    }
    QPointer<LyricsService> self(this);
    m_http->get(
        request(url), [self, completion = std::move(completion)](HttpClient::Response response) {
            // Stricter than fetchLyrics(): any status but 200 counts as a failure here.
            if (!response.received || response.status != 200) {
                qCDebug(lcLyrics) << "candidate search failed" << response.status << response.error;
                completion(std::nullopt);
                return;
            }
            BackgroundWork::pool()->start([self, completion, body = std::move(response.body)] {
                std::optional<QList<Candidate>> candidates;
                const QJsonDocument doc = QJsonDocument::fromJson(body);
                if (doc.isArray())
                    candidates = candidatesFrom(doc.array());
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, completion, candidates] {
                        if (self && candidates) {
                            // Replaced as a whole, so it holds the lyrics of the latest search
                            // that worked; a failed one leaves the earlier set in place.
                            // fetchUpload() takes a chosen upload from here without another
                            // request.
                            self->m_latestCandidates.clear();
                            for (const Candidate &c : *candidates)
                                self->m_latestCandidates.insert(c.id, c.lyrics);
                        }
                        completion(candidates);
                    },
                    Qt::QueuedConnection);
            });
        });
}

// Tries memory, then the latest candidates, then the disk, and only then the server. The first
// three complete before this returns.
void LyricsService::fetchUpload(qint64 id, Completion completion)
{
    const QString key = uploadCacheKey(id);
    if (const auto it = m_memoryCache.constFind(key); it != m_memoryCache.cend()) {
        completion(*it);
        return;
    }
    if (const auto it = m_latestCandidates.constFind(id); it != m_latestCandidates.cend()) {
        const LyricsResult lyrics = *it;
        // Stored under the upload's own key, because the next successful search clears the
        // candidates and the choice must outlast that.
        store(key, lyrics);
        completion(lyrics);
        return;
    }
    // A none() on disk is passed over and the server asked again, unlike in cachedLyrics(), where
    // it counts as the answer.
    if (std::optional<LyricsResult> cached = readDiskCache(key); cached && !cached->isNone()) {
        m_memoryCache.insert(key, *cached);
        completion(*cached);
        return;
    }
    const QUrl url = uploadUrl(m_baseUrl, id);
    if (!url.isValid() || !m_http) {
        completion(LyricsResult::none());
        return;
    }
    QPointer<LyricsService> self(this);
    m_http->get(request(url), [self, key,
                               completion = std::move(completion)](HttpClient::Response response) {
        if (!response.received || response.status != 200) {
            qCDebug(lcLyrics) << "upload fetch failed" << key << response.status << response.error;
            completion(LyricsResult::none());
            return;
        }
        BackgroundWork::pool()->start([self, key, completion, body = std::move(response.body)] {
            const QJsonDocument doc = QJsonDocument::fromJson(body);
            // The server sends one object here, not a list. It is wrapped in an array of one so
            // bestResult() applies the same bounds and cleaning; the duration of 0 turns off the
            // length filter.
            const LyricsResult lyrics =
                doc.isObject() ? bestResult(QJsonArray{doc.object()}, 0) : LyricsResult::none();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, key, completion, lyrics] {
                    // Only real lyrics are kept. A none() may come from an answer that could not
                    // be read, and leaving it out lets a later call ask again.
                    if (self && !lyrics.isNone())
                        self->store(key, lyrics);
                    completion(lyrics);
                },
                Qt::QueuedConnection);
        });
    });
}
