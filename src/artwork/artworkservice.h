#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

// Cover art of songs, keyed by artist and title: kept in memory and as JPEG
// files, handed over by the now-playing source, and fetched when missing by
// running /usr/bin/perl with Coverpipe.so. Main thread only.
class ArtworkService : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage &)>;

    // The program-wide instance: covers in $XDG_DATA_HOME/Velloran/Artwork,
    // the library beside the running executable.
    static ArtworkService &shared();

    ArtworkService(const QString &folder, const QString &libraryPath,
                   const QString &perlPath = QStringLiteral("/usr/bin/perl"),
                   QObject *parent = nullptr);

    // artist + "::" + title, no case folding or trimming.
    static QString key(const QString &artist, const QString &title);
    // The cover file of a key inside `folder`.
    QString file(const QString &key) const;

    // The known cover, from memory or from its file; a null image if none.
    QImage cached(const QString &artist, const QString &title);
    // Keeps the first cover given for a song, in memory and on disk, and
    // calls everyone waiting for it.
    void store(const QImage &image, const QString &artist, const QString &title);
    // Starts one cover run for the song unless one is under way or done.
    void requestCover(const QString &artist, const QString &title);
    // Calls `completion` with the cover now if known, else once it is stored.
    void fetch(const QString &artist, const QString &title, Completion completion = {});

    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QString m_libraryPath;
    QString m_perlPath;
    QHash<QString, QImage> m_cache;
    QHash<QString, std::vector<Completion>> m_waiting;
    QSet<QString> m_real;
    QSet<QString> m_requested;
};
