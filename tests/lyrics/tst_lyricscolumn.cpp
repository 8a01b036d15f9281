/*
 * Checks how LyricsColumn presents the song that a LyricsSceneModel has on display, as a list
 * model with a kind, a song identity and a text direction. Data flows from the scene to the column
 * whenever the scene is updated; row heights go the other way, collected by reportHeight and
 * written to the scene later, from the event loop. The tests use a real scene model whose lyrics
 * come from the table m_answers, refilled before each test.
 */
#include "lyricscolumn.h"
#include "lyricsscenemodel.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

NowPlayingInfo song(const QString &artist, const QString &title)
{
    NowPlayingInfo info;
    info.artist = artist;
    info.title = title;
    info.duration = 200;
    info.playbackRate = 1;
    return info;
}

} // namespace

class TestLyricsColumn : public QObject
{
    Q_OBJECT

    QHash<QString, LyricsResult> m_answers;

    // The fetcher calls done before it returns, so the lyrics are in place as soon as update is
    // back and no test has to wait for them. A song not in m_answers gets a default LyricsResult.
    // The model holds this object's pointer and must not outlive it.
    std::unique_ptr<LyricsSceneModel> makeModel()
    {
        return std::make_unique<LyricsSceneModel>([this](const QString &artist,
                                                         const QString &title, double,
                                                         LyricsSceneModel::LyricsCompletion done) {
            done(m_answers.value(artist + QStringLiteral("::") + title));
        });
    }

private slots:
    void init()
    {
        m_answers.clear();
        m_answers.insert(
            QStringLiteral("A::One"),
            LyricsResult::synced({{1, QStringLiteral("first")}, {2, QStringLiteral("second")}}));
        m_answers.insert(QStringLiteral("B::Two"),
                         LyricsResult::synced({{1, QString::fromUtf8("שלום עולם")},
                                               {3, QString::fromUtf8("מה שלומך")}}));
        m_answers.insert(QStringLiteral("C::Three"),
                         LyricsResult::plain(QString::fromUtf8("مرحبا بالعالم")));
    }

    void followsTheSongOnDisplay()
    {
        auto model = makeModel();
        // Declared after the model and so destroyed before it; the scene outlives the column at
        // the end of the test.
        LyricsColumn column;
        column.setScene(model.get());
        QCOMPARE(column.kind(), LyricsColumn::Kind::None);
        QCOMPARE(column.songIdentity(), QString());

        model->update(song(QStringLiteral("A"), QStringLiteral("One")));
        QCOMPARE(column.songIdentity(), QStringLiteral("A::One"));
        QCOMPARE(column.kind(), LyricsColumn::Kind::Synced);
        // The model adds a marker line before the first line only for a gap;
        // here the lines are the song's own.
        QCOMPARE(column.rowCount(), int(model->lyricsResult().lines.size()));
        QCOMPARE(column.data(column.index(0), LyricsColumn::TextRole).toString(),
                 model->lyricsResult().lines[0].text);
        QVERIFY(!column.rightToLeft());

        model->update(song(QStringLiteral("B"), QStringLiteral("Two")));
        QCOMPARE(column.songIdentity(), QStringLiteral("B::Two"));
        QVERIFY(column.rightToLeft());

        model->update(song(QStringLiteral("C"), QStringLiteral("Three")));
        QCOMPARE(column.kind(), LyricsColumn::Kind::Plain);
        QVERIFY(column.rightToLeft());
        // Plain lyrics give no rows, only a kind and a direction.
        QCOMPARE(column.rowCount(), 0);

        model->update(std::nullopt);
        QCOMPARE(column.songIdentity(), QString());
        QCOMPARE(column.kind(), LyricsColumn::Kind::None);
    }

    // The rows are reset once per new lyrics and read without copying the
    // lines into variant lists.
    void rowsResetOnlyWhenTheLyricsChange()
    {
        auto model = makeModel();
        LyricsColumn column;
        column.setScene(model.get());
        QSignalSpy resets(&column, &QAbstractItemModel::modelReset);
        model->update(song(QStringLiteral("A"), QStringLiteral("One")));
        // The exact number of resets for a new song is left open; what counts is that it does not
        // grow afterwards.
        const int afterSong = int(resets.size());
        QVERIFY(afterSong >= 1);
        // A new position, a tick and a line height all touch the scene but leave the lyrics as
        // they are.
        NowPlayingInfo later = song(QStringLiteral("A"), QStringLiteral("One"));
        later.elapsedTime = 1.5;
        model->update(later);
        model->tick();
        model->setLineHeight(0, 30);
        QCOMPARE(resets.size(), afterSong);
    }

    void heightReportsAreMergedAndWrittenOnce()
    {
        auto model = makeModel();
        LyricsColumn column;
        column.setScene(model.get());
        model->update(song(QStringLiteral("A"), QStringLiteral("One")));
        QSignalSpy writes(model.get(), &LyricsSceneModel::lineHeightsChanged);
        column.reportHeight(QStringLiteral("A::One"), 0, 30);
        column.reportHeight(QStringLiteral("A::One"), 1, 60);
        column.reportHeight(QStringLiteral("A::One"), 0, 31); // the later report wins
        // No event loop has run since the reports, so they are still pending. The next check runs
        // the loop until the single write arrives.
        QCOMPARE(writes.size(), 0);
        QTRY_COMPARE(writes.size(), 1);
        QCOMPARE(model->lineHeights(), (QMap<int, double>{{0, 31}, {1, 60}}));
        QVERIFY(column.heightsKnown());
        // Each of the two rows above adds its height and one spacing: 31 + 10 + 60 + 10 = 111. A
        // row without a height, such as 5, counts as 0.
        QCOMPARE(column.heightsAbove(2, 10), 31 + 10 + 60 + 10.0);
        QCOMPARE(column.lineHeight(5), 0.0);

        // The same heights again: no write.
        column.reportHeight(QStringLiteral("A::One"), 1, 60);
        // Gives an unwanted write the time to happen before the count is checked.
        QTest::qWait(20);
        QCOMPARE(writes.size(), 1);
    }

    void heightsOfASongNoLongerOnDisplayAreDropped()
    {
        auto model = makeModel();
        LyricsColumn column;
        column.setScene(model.get());
        model->update(song(QStringLiteral("A"), QStringLiteral("One")));
        column.reportHeight(QStringLiteral("A::One"), 0, 30); // pending when the song changes
        model->update(song(QStringLiteral("B"), QStringLiteral("Two")));
        // The new song has a row 1 as well, so the identity sent along is all that keeps this 40
        // from becoming its height.
        column.reportHeight(QStringLiteral("A::One"), 1, 40); // late report of the old list
        QTest::qWait(20);
        QVERIFY(model->lineHeights().isEmpty());
        QVERIFY(!column.heightsKnown());
    }

    void sweepEndsAndClock()
    {
        auto model = makeModel();
        LyricsColumn column;
        QCOMPARE(column.position(), 0.0);
        column.setScene(model.get());
        NowPlayingInfo paused = song(QStringLiteral("A"), QStringLiteral("One"));
        // At rate 0 the position stands still, so it can be compared with exactly 42.
        paused.playbackRate = 0;
        paused.elapsedTime = 42;
        model->update(paused);
        QCOMPARE(column.position(), 42.0);
        QVERIFY(!model->isPlaying());
        const int last = column.rowCount() - 1;
        // No next line ends the last one, so its sweep ends a fixed time after its start: 2 + 5.75
        // = 7.75.
        QCOMPARE(column.sweepEnd(last), column.lineTime(last) + 5.75);
        // Deletes the scene while the column is still attached; the column has to fall back to the
        // values it has without one.
        model.reset();
        QCOMPARE(column.position(), 0.0);
        QCOMPARE(column.kind(), LyricsColumn::Kind::None);
    }
};

QTEST_GUILESS_MAIN(TestLyricsColumn)
#include "tst_lyricscolumn.moc"
