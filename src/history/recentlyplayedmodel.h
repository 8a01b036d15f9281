#pragma once

#include "playedtrack.h"
#include "recentlyplayed.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QPointer>

// The rows of the recently-played list as a list model: the songs heard
// before the current one that fit `availableHeight`, each with its time
// label for `now`, its opacity and its cover.
//
// The view sets `availableHeight` from its layout and moves `now` on once a
// minute; the rows follow the history's `previous` list and its covers as
// they arrive. Covers are handed out as thumbnails no larger than a row
// needs, made when a row first asks for one. Main thread only.
class RecentlyPlayedModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(RecentlyPlayed *history READ history WRITE setHistory NOTIFY historyChanged)
    Q_PROPERTY(double availableHeight READ availableHeight WRITE setAvailableHeight NOTIFY
                   availableHeightChanged)
    // Seconds since 1970-01-01 UTC; the time labels are written for it.
    Q_PROPERTY(double now READ now WRITE setNow NOTIFY nowChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY visibleCountChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        PlayedAtRole, // seconds since 1970-01-01 UTC
        TimeLabelRole,
        RowOpacityRole,
        CoverRole,    // QImage, null while the cover has not arrived
        HasCoverRole, // bool
    };
    Q_ENUM(Role)

    // Longest side of a cover thumbnail, pixels: a 48-point square at twice
    // the density.
    static constexpr int thumbnailSide = RecentlyPlayed::coverSide;

    explicit RecentlyPlayedModel(QObject *parent = nullptr);

    RecentlyPlayed *history() const { return m_history; }
    void setHistory(RecentlyPlayed *history);
    double availableHeight() const { return m_availableHeight; }
    void setAvailableHeight(double height);
    double now() const { return m_now; }
    void setNow(double now);
    // Moves `now` to the present by the history's clock (the system's
    // without a history): the view's minute clock.
    Q_INVOKABLE void tick();
    int visibleCount() const { return m_visibleCount; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A cover scaled so its shorter side is thumbnailSide (never enlarged).
    static QImage thumbnail(const QImage &cover);

signals:
    void historyChanged();
    void availableHeightChanged();
    void nowChanged();
    void visibleCountChanged();
    void countChanged();

private:
    void reload();
    void coverArrived(const QString &id);
    int shownCount() const;

    QPointer<RecentlyPlayed> m_history;
    QList<PlayedTrack> m_previous; // all of the history's `previous`
    double m_availableHeight = 0;
    double m_now = 0;
    int m_visibleCount = 1;
    struct Thumbnail {
        qint64 sourceKey = 0;
        QImage image;
    };
    mutable QHash<QString, Thumbnail> m_thumbnails; // by song key
};
