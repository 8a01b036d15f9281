#pragma once

#include "httpclient.h"
#include "lyricsresult.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Finds the words of a song: memory cache, then disk cache, then one search on
// an LRCLIB server, whose uploads are judged by bestResult().
//
// Main thread only. The completion of fetchLyrics() is called exactly once:
// before fetchLyrics() returns when a cache answers (or no request can be
// built), later on the main thread when the answer comes from the network.
class LyricsService : public QObject
{
    Q_OBJECT

public:
    using Completion = std::function<void(const LyricsResult &)>;

    // One upload of a search answer, as the listener chooses among them.
    struct Candidate {
        qint64 id = 0;
        QString title, artist, album;
        double duration = 0; // seconds; 0: unknown
        LyricsResult lyrics; // synced or plain, never none
        QString preview;     // its first lines, one a line

        // {"id","title","artist","album","duration","kind":"synced"|"plain","preview"}
        QJsonObject toJson() const;
    };
    // The candidates in the answer's order; nothing when the lookup failed
    // (as opposed to an empty list: the server has none).
    using CandidatesCompletion = std::function<void(std::optional<QList<Candidate>>)>;

    // cacheDirectory: folder of the disk cache, created here when missing.
    // baseUrl: scheme, host and optional path prefix of the LRCLIB server.
    // http: how requests are sent, the program's network by default (null: no
    // lookups, as with an invalid baseUrl).
    LyricsService(const QString &cacheDirectory, const QUrl &baseUrl,
                  std::shared_ptr<HttpClient> http = HttpClient::network(),
                  QObject *parent = nullptr);
    ~LyricsService() override;

    // What the widget program uses: cache in $XDG_CACHE_HOME/Velloran-v3,
    // server from VELLORAN_LRCLIB_URL or https://lrclib.net.
    static QString defaultCacheDirectory();
    static QUrl defaultBaseUrl();

    void fetchLyrics(const QString &artist, const QString &title, double duration,
                     Completion completion);
    // Every upload the server has for these words that carries lyrics, asking
    // the server each time. The completion runs once, on the main thread,
    // after this returns.
    void searchCandidates(const QString &artist, const QString &title,
                          CandidatesCompletion completion);
    // The lyrics of one upload by its id: from the latest candidates, the
    // disk (an upload once fetched is kept, so a chosen one shows offline),
    // or the server's /api/get/ID. None when there is no such upload or it
    // cannot be had now. Completes once, possibly before returning.
    void fetchUpload(qint64 id, Completion completion);
    // The candidates of one answer's objects, without those lacking an
    // integer id or any lyrics. Pure; any thread.
    static QList<Candidate> candidatesFrom(const QJsonArray &results);

    // What the memory or disk cache holds for the song, asking no server.
    std::optional<LyricsResult> cachedLyrics(const QString &artist, const QString &title);

    // Chooses among the objects of an LRCLIB search answer, for a song of the
    // given duration in seconds (0 or less: unknown). Pure; any thread.
    static LyricsResult bestResult(const QJsonArray &results, double duration);

    // Lower-cased artist, "::", lower-cased title (full Unicode lower-casing).
    static QString lyricsKey(const QString &artist, const QString &title);
    // The key's file name in the cache folder ("/" becomes "_", then ".json"),
    // or an empty string for a key that cannot name a file there.
    static QString cacheFileName(const QString &key);

    std::optional<LyricsResult> readDiskCache(const QString &key) const;
    // Writes at once, on the calling thread; false when it failed. Answers
    // from the network are written on the writer thread instead
    // (diskCacheWritten).
    bool writeDiskCache(const QString &key, const LyricsResult &result) const;

    QString cacheDirectory() const { return m_cacheDirectory; }
    QUrl baseUrl() const { return m_baseUrl; }

    // Request transfer timeout (60 s by default) and the largest reply body
    // accepted (8 MiB by default; a larger one counts as a failed transfer).
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }
    void setMaximumBodySize(qint64 bytes) { m_maximumBodySize = bytes; }

signals:
    // A network answer's cache file was written, or failed to be (any
    // earlier file is then unchanged).
    void diskCacheWritten(const QString &key, bool success);

private:
    void store(const QString &key, const LyricsResult &result);

    QHash<QString, LyricsResult> m_memoryCache;
    QHash<qint64, LyricsResult> m_latestCandidates; // of the latest search only
    HttpClient::Request request(const QUrl &url) const;
    QString m_cacheDirectory;
    QUrl m_baseUrl;
    std::shared_ptr<HttpClient> m_http;
    std::chrono::milliseconds m_transferTimeout{60000};
    qint64 m_maximumBodySize = 8 * 1024 * 1024;
};
