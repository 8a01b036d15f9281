/*
 * Checks the list model that shows a play history, driving it through a real RecentlyPlayed loaded
 * from a generated file. makeHistory() writes the file, builds the history on a fixed clock and
 * leaves cover requests waiting in the fake artwork source. A test then attaches a model, sets its
 * height and reads rows back through roles, while signal spies count what a view would be told.
 * The history must exist before setHistory(), and cleanup() destroys it and drains the writer,
 * because the tests share one file path.
 */
#include "clock.h"
#include "datafile.h"
#include "recentlyplayed.h"
#include "recentlyplayedmodel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The file stores seconds from the reference date, so this moment is 800,000,000 there. Fixing it
// keeps the ages below independent of the real time.
constexpr double now0 = RecentlyPlayed::referenceDateOffset + 800'000'000;

// Records cover requests; delivers covers on demand.
struct FakeArtwork {
    QHash<QString, QList<RecentlyPlayed::ArtworkCompletion>> waiting;

    RecentlyPlayed::ArtworkFetcher fetcher()
    {
        // The lambda holds a pointer to this object, so the object must stay at its address for as
        // long as a history may ask for covers.
        return [this](const QString &artist, const QString &title,
                      RecentlyPlayed::ArtworkCompletion done) {
            waiting[artist + "::" + title].append(std::move(done));
        };
    }
    void deliver(const QString &key, const QImage &image)
    {
        // value() returns a copy and leaves the entry in place, so a request added while a
        // completion runs cannot disturb this loop. A key nobody requested gives an empty list,
        // and nothing is called.
        for (const auto &done : waiting.value(key))
            done(image);
    }
};

// A history file of `count` songs "Song 0" (newest) ... by artist "X",
// played 10 minutes apart, the newest 5 minutes before now0.
QByteArray historyFile(int count)
{
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ',';
        const double playedAt = now0 - 300 - i * 600 - RecentlyPlayed::referenceDateOffset;
        // Fixed notation with one decimal keeps the ten-minute gaps: entry 1 becomes 799999100.0.
        // The default six significant digits would turn it into 8e+08, the same as its neighbours.
        json += "{\"title\":\"Song " + QByteArray::number(i) +
                "\",\"artist\":\"X\",\"playedAt\":" + QByteArray::number(playedAt, 'f', 1) + "}";
    }
    return json + "]";
}

QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

QImage image(int width, int height)
{
    // A new QImage of this size has uninitialised pixels; the fill gives them a defined value.
    QImage result(width, height, QImage::Format_RGB32);
    result.fill(Qt::red);
    return result;
}

} // namespace

class TestRecentlyPlayedModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared before m_history so that it is destroyed after it, since the history holds a
    // fetcher pointing here.
    FakeArtwork m_artwork;
    std::unique_ptr<RecentlyPlayed> m_history;

    void makeHistory(int count)
    {
        const QString path = m_dir.filePath("recently_played.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(historyFile(count));
        // Closing flushes the bytes; the history reads this file in its constructor.
        file.close();
        // Assigning in place drops completions left by the previous test before the new history
        // queues its own.
        m_artwork = {};
        m_history =
            std::make_unique<RecentlyPlayed>(path, m_artwork.fetcher(), [] { return now0; });
        // A failure here returns only from this helper, not from the test that called it.
        QCOMPARE(m_history->tracks().size(), count);
    }

private slots:
    void cleanup()
    {
        m_history.reset();
        // A history file write still queued would land on the next test's
        // file after it was prepared.
        QVERIFY(DataFile::waitForWriter(std::chrono::seconds(20)));
    }

    void rowsThatFitWithTheirOpacities_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<double>("height");
        QTest::addColumn<QList<double>>("opacities");
        QTest::newRow("no history") << 0 << 400.0 << QList<double>{};
        QTest::newRow("168 high, three rows") << 10 << 168.0 << QList<double>{1, 0.575, 0.15};
        // The fade runs from 1 to 0.15 over the rows that fit, not over the entries present. With
        // five rows each step is 0.85 / 4 = 0.2125, so the second row has 0.7875.
        QTest::newRow("five fit, two entries") << 2 << 300.0 << QList<double>{1, 0.7875};
        QTest::newRow("no room still shows one") << 30 << 10.0 << QList<double>{1};
    }
    void rowsThatFitWithTheirOpacities()
    {
        QFETCH(int, entries);
        QFETCH(double, height);
        QFETCH(QList<double>, opacities);
        makeHistory(entries);
        RecentlyPlayedModel model;
        // Attached before the history is set, so it checks the consistency of the model's signals
        // from the first change on.
        QAbstractItemModelTester tester(&model);
        model.setHistory(m_history.get());
        model.setAvailableHeight(height);
        QCOMPARE(model.rowCount(), opacities.size());
        for (int row = 0; row < opacities.size(); ++row)
            QVERIFY(
                qFuzzyCompare(model.index(row).data(RecentlyPlayedModel::RowOpacityRole).toDouble(),
                              opacities[row]));
        // Both sides are cut to at most two titles, so the check also holds for rows of data that
        // show one song or none.
        QCOMPARE(column(model, RecentlyPlayedModel::TitleRole).mid(0, 2),
                 QStringList({"Song 0", "Song 1"}).mid(0, opacities.size()));
    }

    void heightChangesAddAndRemoveRowsAtTheEnd()
    {
        makeHistory(30);
        RecentlyPlayedModel model;
        QAbstractItemModelTester tester(&model);
        model.setHistory(m_history.get());
        model.setAvailableHeight(168);
        // The spies start after the first height is set, so the initial three rows are not
        // counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.setAvailableHeight(290); // 5 rows
        QCOMPARE(model.visibleCount(), 5);
        QCOMPARE(inserted.size(), 1);
        // Arguments 1 and 2 are the first and last new row: going from three rows to five adds
        // rows 3 and 4 in one step.
        QCOMPARE(inserted[0][1].toInt(), 3);
        QCOMPARE(inserted[0][2].toInt(), 4);
        // The rows kept fade in new steps.
        QVERIFY(qFuzzyCompare(model.index(2).data(RecentlyPlayedModel::RowOpacityRole).toDouble(),
                              0.575));
        QCOMPARE(changed.size(), 1);

        model.setAvailableHeight(48);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model.rowCount(), 1);

        changed.clear();
        model.setAvailableHeight(50); // still one row: nothing to tell
        QCOMPARE(changed.size(), 0);
    }

    void songPlayingNowIsNotListed()
    {
        makeHistory(3);
        RecentlyPlayedModel model;
        QAbstractItemModelTester tester(&model);
        model.setHistory(m_history.get());
        model.setAvailableHeight(400);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        m_history->trackStarted("Song 1", "X", 200);
        // One song change must reach the view as one reset, although the history has separate
        // signals for its tracks, current song and previous list.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(column(model, RecentlyPlayedModel::TitleRole), QStringList({"Song 0", "Song 2"}));

        m_history->trackStarted("New", "Y", 200);
        // Song 1 moved to the front of the history when it was played, so it leads the list once
        // New takes over as the current song.
        QCOMPARE(column(model, RecentlyPlayedModel::TitleRole),
                 QStringList({"Song 1", "Song 0", "Song 2"}));
        QCOMPARE(column(model, RecentlyPlayedModel::IdRole).first(), "X::Song 1");
        // It was recorded at now0 by the fixed clock, so its age is zero.
        QCOMPARE(column(model, RecentlyPlayedModel::TimeLabelRole).first(), "Just now");
    }

    void timeLabelsMoveOnWithNow()
    {
        makeHistory(2); // 5 and 15 minutes ago
        RecentlyPlayedModel model;
        model.setHistory(m_history.get());
        model.setAvailableHeight(400);
        QCOMPARE(column(model, RecentlyPlayedModel::TimeLabelRole),
                 QStringList({"5m ago", "15m ago"}));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // An hour later the ages are 65 and 75 minutes, and both round down to one hour.
        model.setNow(now0 + 3600);
        QCOMPARE(changed.size(), 1);
        // Naming just this role tells views that titles, covers and opacities need no new read.
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{RecentlyPlayedModel::TimeLabelRole});
        QCOMPARE(column(model, RecentlyPlayedModel::TimeLabelRole),
                 QStringList({"1h ago", "1h ago"}));
    }

    void coversAppearWhenTheyArrive()
    {
        makeHistory(3);
        RecentlyPlayedModel model;
        model.setHistory(m_history.get());
        model.setAvailableHeight(400);
        QVERIFY(!model.index(1).data(RecentlyPlayedModel::HasCoverRole).toBool());
        QVERIFY(model.index(1).data(RecentlyPlayedModel::CoverRole).value<QImage>().isNull());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Loading the history already requested this cover, so a completion is waiting under the
        // key. The shorter side comes down to 96 with the proportions kept: 600 / 96 = 6.25, and
        // 1200 / 6.25 = 192.
        m_artwork.deliver("X::Song 1", image(1200, 600));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QVERIFY(model.index(1).data(RecentlyPlayedModel::HasCoverRole).toBool());
        // Drawn in a small square: kept no larger than it needs.
        QCOMPARE(model.index(1).data(RecentlyPlayedModel::CoverRole).value<QImage>().size(),
                 QSize(192, 96));

        // A cover for a song not shown (or not in the history) changes no row.
        changed.clear();
        m_artwork.deliver("Nobody::Nothing", image(10, 10));
        QCOMPARE(changed.size(), 0);
    }

    void smallCoversAreKeptAsTheyAre()
    {
        const QImage small = image(64, 64);
        // An equal cache key shows that the image was passed through, not scaled or redrawn.
        QCOMPARE(RecentlyPlayedModel::thumbnail(small).cacheKey(), small.cacheKey());
        QVERIFY(RecentlyPlayedModel::thumbnail(QImage()).isNull());
        // For a tall image the width is the shorter side: 300 becomes 96, and 900 becomes 288 by
        // the same factor.
        QCOMPARE(RecentlyPlayedModel::thumbnail(image(300, 900)).size(), QSize(96, 288));
    }

    void historyGoingAwayEmptiesTheList()
    {
        makeHistory(3);
        RecentlyPlayedModel model;
        model.setHistory(m_history.get());
        model.setAvailableHeight(400);
        QCOMPARE(model.rowCount(), 3);
        // The history is destroyed while the model is still attached, so the model itself has to
        // drop its pointer and its rows.
        m_history.reset();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.history(), nullptr);
    }
};

QTEST_MAIN(TestRecentlyPlayedModel)
#include "tst_recentlyplayedmodel.moc"
