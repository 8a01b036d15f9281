#pragma once

#include "linesweep.h"
#include "lyricsresult.h"
#include "lyricsscenemodel.h"

#include <QAbstractListModel>
#include <QMap>
#include <QPointer>

// What the lyrics column reads from the scene model, in the form a view
// needs: the synced lines as list rows (reset only when the lyrics change,
// never rebuilt on a read), the case and the plain text, the script
// direction, the song identity that rebuilds the list, the current line,
// the measured heights and the playback clock.
//
// Height reports of the lines are merged and written to the scene model's
// line heights once per pass of the event loop, only when the merged map
// differs; a report made for a song no longer on display is dropped.
class LyricsColumn : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(LyricsSceneModel *scene READ scene WRITE setScene NOTIFY sceneChanged)
    Q_PROPERTY(Kind kind READ kind NOTIFY lyricsChanged)
    Q_PROPERTY(QString plainText READ plainText NOTIFY lyricsChanged)
    // The lyrics are still being looked up (the case is None meanwhile).
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    // The joined synced lines, or the plain text, are in a right-to-left script.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY lyricsChanged)
    Q_PROPERTY(int count READ count NOTIFY lyricsChanged)
    // "artist::title" of the song on display; empty when nothing plays.
    Q_PROPERTY(QString songIdentity READ songIdentity NOTIFY songIdentityChanged)
    // -1 while no line is current.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool heightsKnown READ heightsKnown NOTIFY heightsChanged)
    // Grows on every change of the heights; bindings read it to follow them.
    Q_PROPERTY(int heightsRevision READ heightsRevision NOTIFY heightsChanged)

public:
    enum class Kind { None, Synced, Plain };
    Q_ENUM(Kind)
    enum Role { TimeRole = Qt::UserRole + 1, TextRole, MarkerRole };

    explicit LyricsColumn(QObject *parent = nullptr);

    LyricsSceneModel *scene() const { return m_scene; }
    void setScene(LyricsSceneModel *scene);

    Kind kind() const;
    QString plainText() const;
    bool searching() const { return m_scene && m_scene->isSearching(); }
    bool rightToLeft() const { return m_rightToLeft; }
    int count() const { return int(m_lines.size()); }
    QString songIdentity() const { return m_identity; }
    int currentIndex() const;
    bool heightsKnown() const;
    int heightsRevision() const { return m_heightsRevision; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The measured height of a line; 0 when not measured.
    Q_INVOKABLE double lineHeight(int index) const;
    // Sum over the lines before `index` of (height + gap).
    Q_INVOKABLE double heightsAbove(int index, double gap) const;
    // Time of line `index` and the end of its sweep range.
    Q_INVOKABLE double lineTime(int index) const;
    Q_INVOKABLE double sweepEnd(int index) const;
    // Line `index` carries word stamps: its words light on them
    // (wordOpacities) instead of by an estimate over its range.
    Q_INVOKABLE bool hasWordTimes(int index) const;
    // The opacity of each piece of line `index` (its text cut at spaces) at
    // the lyrics' time `now`.
    Q_INVOKABLE QList<qreal> wordOpacities(int index, double now);
    // The song position now in the lyrics' own time (seconds, offsets
    // added); 0 when there is no model or nothing plays.
    Q_INVOKABLE double position() const;
    Q_INVOKABLE void reportHeight(const QString &songIdentity, int index, double height);

signals:
    void sceneChanged();
    void lyricsChanged();
    void searchingChanged();
    // The lyrics moved in time (an offset changed): what is lit changes
    // although the song's clock did not move.
    void offsetChanged();
    void songIdentityChanged();
    void currentIndexChanged();
    void heightsChanged();

private:
    void reloadLyrics();
    void reloadIdentity();
    void flushHeights();
    void reloadAll();

    QPointer<LyricsSceneModel> m_scene;
    LyricLines m_lines;
    // The pieces of the line asked for last (one line sweeps at a time).
    int m_piecesIndex = -1;
    QList<LineSweep::Piece> m_pieces;
    bool m_rightToLeft = false;
    QString m_identity;
    QMap<int, double> m_pendingHeights;
    bool m_flushQueued = false;
    int m_heightsRevision = 0;
};
