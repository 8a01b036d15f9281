// The lyrics widget on a real X display (Xvfb with a window manager): the
// geometry, texts and states its views derive from the model and the
// settings, and a few pixel checks where only pixels show the behaviour.
#include "frametimeline.h"
#include "viewfixture.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// References the statically linked QML plugins by symbol; without that the linker may drop them
// and the QML imports fail at run time.
Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

// Line i starts at first + i * step, so the defaults give 5, 9, 13 and so on. The number in each
// text makes neighbouring lines distinguishable.
LyricLines numberedLines(int count, double first = 5, double step = 4)
{
    LyricLines lines;
    for (int i = 0; i < count; ++i)
        lines.append({first + i * step, QStringLiteral("Line %1 of the song goes here").arg(i)});
    return lines;
}

// Where an item's top edge is, in the coordinates of `ref`.
double topIn(QQuickItem *item, QQuickItem *ref)
{
    // Mapping takes scrolling and transforms of the items in between into account, so this is
    // where the item shows and not its plain y.
    return item->mapToItem(ref, QPointF(0, 0)).y();
}

} // namespace

// Tests run against a live view: they put lyrics into the fixture's answers under "artist::title",
// set the look, show the window, play a song and then read properties of items found by object
// name. Answers have to be in place before the song is played. What settles over later frames is
// awaited with the QTRY macros; what follows within the call is compared at once.
class TestViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewFixture> f;

    // Does nothing unless the shot directory is set, so the tests that call it still check their
    // states in an ordinary run.
    void saveShot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELLORAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        f->view->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the class, not just this function.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts one)");
    }

    // Runs before each test and each data row, so answers, settings and the playing song do not
    // leak from one case to the next.
    void init() { f = std::make_unique<ViewFixture>(); }
    void cleanup() { f.reset(); }

    void coverSide_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("coverSize");
        QTest::addColumn<double>("side");
        QTest::newRow("300x600") << 300 << 600 << 1.0 << 240.0;
        QTest::newRow("300x200: 40 % of the height") << 300 << 200 << 1.0 << 80.0;
        // The height would give 240 and the narrow card less than 80; the minimum wins over both.
        QTest::newRow("100 wide: never below 80") << 100 << 600 << 1.0 << 80.0;
        // 843 * 0.4 * 2 is 674.4, held at the 256 that a 300 wide card leaves inside its margins.
        QTest::newRow("cover size 2 limited by the inner width") << 300 << 843 << 2.0 << 256.0;
    }

    void coverSide()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, coverSize);
        QFETCH(double, side);
        // Set before the window is shown, so the first layout already uses this cover size.
        f->setLook([&](AppSettings &s) { s.widgets.setCoverSize(coverSize); });
        QVERIFY(f->show(w, h));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T")));
        QQuickItem *cover = f->item(QStringLiteral("cover"));
        QVERIFY(cover);
        // The width is awaited because layout follows the song change; once it is right, the
        // height has to match without further waiting, as the cover is square.
        QTRY_COMPARE(cover->width(), side);
        QCOMPARE(cover->height(), side);
    }

    void progressLabels_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<double>("fill");
        // 200 - 75 leaves 125 s, shown as 2:05, and the bar is filled to 0.375.
        QTest::newRow("1:15") << 75.0 << 200.0 << "1:15"
                              << "-2:05" << 75 / 200.0;
        QTest::newRow("an hour is 60:00") << 3600.0 << 4000.0 << "60:00"
                                          << "-6:40" << 0.9;
        // The remaining time counts from the whole second: 7200 - 3665 is 3535 s, or 58:55.
        // Subtracting 3665.9 and cutting afterwards would show 58:54.
        QTest::newRow("61:05") << 3665.9 << 7200.0 << "61:05"
                               << "-58:55" << 3665 / 7200.0;
        // Without a duration there is nothing to divide by: the bar stays empty and the remaining
        // time is held at zero.
        QTest::newRow("no duration") << 10.0 << 0.0 << "0:10"
                                     << "-0:00" << 0.0;
        // Remaining time does not go below zero and the bar does not grow past its track, even
        // with 100 s too many.
        QTest::newRow("past the end") << 300.0 << 200.0 << "5:00"
                                      << "-0:00" << 1.0;
    }

    void progressLabels()
    {
        QFETCH(double, elapsed);
        QFETCH(double, duration);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(double, fill);
        QVERIFY(f->show(350, 843));
        // A report past a known duration is held at the duration by the
        // record's clock; "past the end" needs the model's whole seconds
        // beyond it, so it comes from a song without a duration first.
        if (elapsed > duration && duration > 0) {
            f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), elapsed, 0));
            QQuickItem *progress = f->item(QStringLiteral("progress"));
            // Written on the item alone; the model still has a song without a duration and so
            // keeps its 300 s, beyond the 200 set here.
            progress->setProperty("duration", duration);
        } else {
            f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), elapsed, duration));
        }
        QQuickItem *progress = f->item(QStringLiteral("progress"));
        QTRY_COMPARE(f->item(QStringLiteral("elapsedLabel"))->property("text").toString(), left);
        QCOMPARE(f->item(QStringLiteral("remainingLabel"))->property("text").toString(), right);
        // The fill is compared in pixels of the bar's own width, with one pixel of tolerance for
        // rounding.
        QTRY_VERIFY(qAbs(f->item(QStringLiteral("progressFill"))->width() -
                         progress->width() * fill) <= 1.0);
    }

    void contentCases()
    {
        f->answers.insert(QStringLiteral("A::Synced"), LyricsResult::synced(numberedLines(5)));
        f->answers.insert(QStringLiteral("A::Plain"),
                          LyricsResult::plain(QStringLiteral("Some words\nMore words")));
        QVERIFY(f->show(350, 843));
        // Looks the item up anew at each call, since the lyrics views come and go with the song.
        // An item that does not exist counts as not visible.
        auto visible = [this](const char *name) {
            QQuickItem *item = f->item(QString::fromLatin1(name));
            return item && item->isVisible();
        };
        // No song has been played yet, so the placeholder stands in for the whole layout.
        QVERIFY(visible("nothingPlaying"));
        QVERIFY(!visible("playingLayout"));

        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Synced")));
        // The list may appear some frames after the song change, hence the wait; the checks after
        // it rely on that wait.
        QTRY_VERIFY(visible("syncedLyrics"));
        QVERIFY(!visible("plainLyrics"));
        QVERIFY(!visible("noLyrics"));
        QVERIFY(!visible("nothingPlaying"));

        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Plain")));
        QTRY_VERIFY(visible("plainLyrics"));
        // The synced list has to be gone, not merely hidden: the lookup itself must return null.
        QTRY_VERIFY(!f->item(QStringLiteral("syncedLyrics")));
        QVERIFY(!visible("noLyrics"));

        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Unknown")));
        // This title has no entry in the answers, which counts as a finished search without a
        // result.
        QTRY_VERIFY(visible("noLyrics"));
        QVERIFY(!visible("plainLyrics"));
        QCOMPARE(f->item(QStringLiteral("noLyrics"))->property("text").toString(),
                 QStringLiteral("No lyrics found"));

        // While the answer is on its way nothing is claimed yet.
        f->slowSongs.insert(QStringLiteral("A::Slow"));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Slow")));
        QTRY_COMPARE(f->item(QStringLiteral("noLyrics"))->property("text").toString(),
                     QString::fromUtf8("Searching for lyrics…"));
        QVERIFY(visible("noLyrics"));
        // Releases the held answer. No lyrics were registered for this song, so the text moves
        // from searching to not found while the same item stays visible.
        f->answer(QStringLiteral("A::Slow"));
        QTRY_COMPARE(f->item(QStringLiteral("noLyrics"))->property("text").toString(),
                     QStringLiteral("No lyrics found"));

        // An empty song means that nothing plays, and the view has to return to its first state.
        f->play(std::nullopt);
        QTRY_VERIFY(visible("nothingPlaying"));
        QVERIFY(!visible("playingLayout"));
    }

    // A frame never pairs one song's title with another song's lyrics: the
    // title and the lyrics change in the same frame, whatever the lyrics
    // were and are (synced, plain, none), with the answer arriving inside
    // the song change as it does from the cache.
    void songChangeChangesTitleAndLyricsInOneFrame()
    {
        // The kinds repeat as synced, synced, none, plain. Twelve songs go through that cycle
        // three times, covering synced to synced, synced to none, none to plain and plain to
        // synced.
        const int songs = 12;
        for (int i = 0; i < songs; ++i) {
            const QString key = QStringLiteral("A::Song %1").arg(i);
            // The trailing space matters: without it "S1" would also match the lines of songs 10
            // and 11, and a mix-up between them would pass.
            const QString prefix = QStringLiteral("S%1 ").arg(i);
            if (i % 4 == 3) {
                f->answers.insert(key, LyricsResult::plain(prefix + QStringLiteral("plain words")));
            } else if (i % 4 != 2) {
                LyricLines lines;
                for (int k = 0; k < 30; ++k)
                    lines.append({1.0 + 3 * k, prefix + QStringLiteral("line %1").arg(k)});
                f->answers.insert(key, LyricsResult::synced(lines));
            } // i % 4 == 2: no lyrics
        }
        QVERIFY(f->show(350, 843));
        QQuickItem *title = f->item(QStringLiteral("title"));
        int frames = 0;
        QStringList mixed;
        // Emitted on the GUI thread after the animations have advanced and before the scene is
        // synchronised for rendering, so the properties read here are the ones the frame will
        // show.
        QObject::connect(f->view.get(), &QQuickWindow::afterAnimating, f->view.get(), [&] {
            // The state the coming frame is drawn from.
            ++frames;
            const QString shownTitle = title->property("text").toString();
            // Before the first song the title does not have this form, and there is nothing to
            // compare.
            if (!shownTitle.startsWith(QLatin1String("Song ")))
                return;
            // Dropping the five characters of "Song " leaves the number: "Song 7" expects lyrics
            // that start with "S7 ".
            const QString prefix = QStringLiteral("S%1 ").arg(shownTitle.mid(5));
            // Mismatches are collected and not asserted here, because a failing check inside the
            // lambda would leave just the lambda. The note sign belongs to no song and is let
            // through.
            for (const QString &text : f->shownLyrics())
                if (!text.startsWith(prefix) && text != QStringLiteral("\u266A"))
                    mixed.append(shownTitle + QStringLiteral(" over ") + text);
        });
        for (int i = 0; i < songs; ++i) {
            // Position 7 falls on the third line of a synced song (1, 4, 7), and the cover arrives
            // together with the new title.
            f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Song %1").arg(i), 7, 200,
                                      1, colourfulCover(64)));
            // Some changes while the previous list is still being built,
            // most once it shows.
            if (i % 3 == 1) {
                // Songs 1, 4, 7 and 10 are replaced after about 20 ms, which catches the view in
                // the middle of a change.
                QTest::qWait(20);
                continue;
            }
            // At least four more frames have to be drawn, so the handler also sees those just
            // after the change and not only the first.
            const int before = frames;
            QTRY_VERIFY(frames > before + 3);
            // Remainders 0 and 1 are the synced songs; waiting for full opacity makes the next
            // change start from a list that has finished fading in.
            if (i % 4 < 2) {
                QQuickItem *list = nullptr;
                QTRY_VERIFY((list = f->item(QStringLiteral("syncedLyrics"))) &&
                            list->opacity() == 1.0);
            }
        }
        // Prints all the pairs found, so a failure names the titles and the foreign lines.
        QVERIFY2(mixed.isEmpty(), qPrintable(mixed.join(QLatin1String("; "))));
    }

    // Before the first line: the list is placed as for line 0, whose top
    // stays at 3 % of the height; later the current line's middle is held
    // at 30 %. Every line shows at 0.34 without blur until a line is current.
    void placementAndStyleByDistance()
    {
        // The first line at 2 s: no marker line is put before it.
        f->answers.insert(QStringLiteral("A::Long"), LyricsResult::synced(numberedLines(30, 2, 4)));
        QVERIFY(f->show(350, 843));
        // At 1 s the first line, due at 2 s, has not begun, so no line is current.
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Long"), 1));
        QQuickItem *list = nullptr;
        // The list is not there at once after the song change: it is looked up until it exists,
        // then awaited until it has faded in.
        QTRY_VERIFY((list = f->item(QStringLiteral("syncedLyrics"))));
        QTRY_COMPARE(list->opacity(), 1.0);
        QQuickItem *first = f->item(QStringLiteral("lyricLine0"));
        QVERIFY(first);
        QTRY_VERIFY(qAbs(topIn(first, list) - 0.03 * list->height()) < 0.5);
        // Near and far lines are sampled, as distance must not matter yet.
        for (int i : {0, 1, 5}) {
            QQuickItem *line = f->item(QStringLiteral("lyricLine%1").arg(i));
            QCOMPARE(line->property("lineOpacity").toDouble(), 0.34);
            QCOMPARE(line->property("blurRadius").toDouble(), 0.0);
            QVERIFY(!line->property("swept").toBool());
        }
        QVERIFY(!f->item(QStringLiteral("sweptLine"))->isVisible());

        // Line 12 current (a marker line may have been added before line 0:
        // find the index by the model's own lines).
        const int current = 12;
        const double at = f->model.lyricsResult().lines[current].time + 0.1;
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Long"), at));
        QCOMPARE(f->model.currentLineIndexOrNone(), current);
        QQuickItem *line = f->item(QStringLiteral("lyricLine%1").arg(current));
        // Polled, since the list glides to its new place; the line's middle and not its top is
        // held, so taller wrapped lines stay centred on the same spot.
        QTRY_VERIFY(qAbs(topIn(line, list) + line->height() / 2 - 0.3 * list->height()) < 0.5);

        // Beyond a distance of 1 the opacity drops by 0.06 and the blur grows by 0.8 per line,
        // until both stop at distance 4: 0.34, 0.28, 0.22, 0.16. The row for 10 checks the stop,
        // the negative rows that lines above are treated like lines below.
        const struct {
            int distance;
            double opacity;
            double blur;
        } table[] = {{0, 1, 0},      {1, 0.34, 0},    {-1, 0.34, 0},
                     {2, 0.28, 0.8}, {-2, 0.28, 0.8}, {3, 0.22, 1.6},
                     {4, 0.16, 2.4}, {-4, 0.16, 2.4}, {10, 0.16, 2.4}};
        for (const auto &row : table) {
            QQuickItem *l = f->item(QStringLiteral("lyricLine%1").arg(current + row.distance));
            QVERIFY(l);
            QVERIFY2(qAbs(l->property("lineOpacity").toDouble() - row.opacity) < 1e-9,
                     qPrintable(QString::number(row.distance)));
            QVERIFY2(qAbs(l->property("blurRadius").toDouble() - row.blur) < 1e-9,
                     qPrintable(QString::number(row.distance)));
            QCOMPARE(l->property("swept").toBool(), row.distance == 0);
        }
        // The current line is drawn by the swept copy, at the line's place.
        QQuickItem *swept = f->item(QStringLiteral("sweptLine"));
        QVERIFY(swept->isVisible());
        QVERIFY(swept->property("sweeping").toBool());
        // The line hides its own text while the copy draws it; otherwise the text would be drawn
        // twice, one over the other.
        QVERIFY(!line->property("textVisible").toBool());
        // The copy has to follow the line while the list glides, so the two tops are compared in
        // the same coordinates.
        QTRY_VERIFY(qAbs(topIn(swept, list) - topIn(line, list)) < 0.5);
        // The item's own opacity is separate from lineOpacity checked above, and it too has to end
        // at 1.
        QTRY_COMPARE(line->opacity(), 1.0);
    }

    void sweepOnlyWithSingAlongAndNeverOnAMarker()
    {
        // The note sign at 3 s stands for a stretch without words that lasts until 9 s.
        LyricLines lines{{1, QStringLiteral("hello there")},
                         {3, QStringLiteral("\u266A")},
                         {9, QStringLiteral("again")}};
        f->answers.insert(QStringLiteral("A::S"), LyricsResult::synced(lines));
        QVERIFY(f->show(350, 843));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("S"), 1.2));
        QQuickItem *swept = nullptr;
        QTRY_VERIFY((swept = f->item(QStringLiteral("sweptLine"))));
        QTRY_VERIFY(swept->isVisible());
        QVERIFY(swept->property("sweeping").toBool());
        QCOMPARE(swept->property("text").toString(), QStringLiteral("hello there"));
        // The sweep starts with the line at 1 s and ends at 2.75 s, before the marker takes over
        // at 3 s.
        QCOMPARE(swept->property("sweepLower").toDouble(), 1.0);
        QCOMPARE(swept->property("sweepUpper").toDouble(), 2.75);

        // 4 s lies between 3 and 9, so the marker is current. It draws its own text, and the copy
        // that showed the line before has to disappear.
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("S"), 4));
        QQuickItem *marker = f->item(QStringLiteral("lyricLine1"));
        // Read straight after play without waiting: the new current line reaches the list's items
        // within the call.
        QCOMPARE(marker->property("distance").toInt(), 0);
        QVERIFY(!marker->property("swept").toBool());
        QVERIFY(marker->property("textVisible").toBool());
        QVERIFY(!swept->isVisible());

        // With singing along off, the last line is current at 9.5 s but stays an ordinary line
        // that draws itself.
        f->setLook([](AppSettings &s) { s.widgets.setSingAlong(false); });
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("S"), 9.5));
        QCOMPARE(f->item(QStringLiteral("lyricLine2"))->property("distance").toInt(), 0);
        QVERIFY(!swept->isVisible());
        QVERIFY(f->item(QStringLiteral("lyricLine2"))->property("textVisible").toBool());
    }

    // Words with stamps light on them, under either renderer, and the
    // stamps are never shown.
    void wordStampsLightEachWordOnItsStamp()
    {
        f->answers.insert(
            QStringLiteral("A::W"),
            LyricsResult::synced({{1, QStringLiteral("<00:01.00>hello <00:02.00>there")},
                                  {9, QStringLiteral("again")}}));
        QVERIFY(f->show(350, 843));
        // 1.5 s is halfway between the stamps of the first and the second word.
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("W"), 1.5));
        QQuickItem *swept = nullptr;
        QTRY_VERIFY((swept = f->item(QStringLiteral("sweptLine"))));
        QTRY_VERIFY(swept->isVisible());
        // Both the copy and the line beneath have to show the text without its stamps.
        QCOMPARE(swept->property("text").toString(), QStringLiteral("hello there"));
        QCOMPARE(f->item(QStringLiteral("lyricLine0"))->property("text").toString(),
                 QStringLiteral("hello there"));
        // "hello " lights from 1 to 2: at 1.5 three of its letters are lit.
        QTRY_COMPARE(swept->property("sweepOpacities").toList().size(), 2);
        const QVariantList opacities = swept->property("sweepOpacities").toList();
        // Opacity runs from 0.32 unlit to 1 lit. Three of the five letters of "hello" are lit, so
        // the word stands at 0.32 + 0.68 * 0.6 = 0.728.
        QVERIFY2(qAbs(opacities[0].toDouble() - (0.32 + 0.68 * 0.6)) < 1e-9,
                 qPrintable(opacities[0].toString()));
        // The second word starts at 2 s and is still unlit.
        QCOMPARE(opacities[1].toDouble(), 0.32);
        // Paused, the words follow a change of timing at once.
        f->model.setSongOffset(0.5);
        // The offset moves the lyrics' time from 1.5 to 2.0, the end of the first word, which is
        // then fully lit.
        QTRY_COMPARE(swept->property("sweepOpacities").toList().value(0).toDouble(), 1.0);
        f->model.setSongOffset(0);
        // Which item draws the words depends on the renderer: a separate item that takes one
        // opacity per word or, where that is absent or hidden, styled text on the copy itself.
        if (QQuickItem *drawn = ViewFixture::find(swept, QStringLiteral("sweptText"));
            drawn && drawn->isVisible())
            QCOMPARE(drawn->property("opacities").toList().size(), 2);
        else {
            // Lit even though no frame comes: the words are in the styled text.
            QVERIFY(!swept->property("sweptText").toString().isEmpty());
            // The styled text is built from the line's words, so the digits of a stamp would turn
            // up here if one slipped through.
            QVERIFY(!swept->property("sweptText").toString().contains(QStringLiteral("00:0")));
        }
    }

    // Plain lyrics longer than the box can all be read: they scroll with
    // the song, top at its start, end at its end.
    void plainLyricsScrollWithTheSong()
    {
        // Eighty lines are far more than the box holds, which the check on the range below
        // confirms.
        QStringList verses;
        for (int i = 0; i < 80; ++i)
            verses << QStringLiteral("verse line %1").arg(i);
        f->answers.insert(QStringLiteral("A::Long"), LyricsResult::plain(verses.join(u'\n')));
        QVERIFY(f->show(350, 843));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Long"), 0, 200));
        QQuickItem *plain = nullptr;
        QTRY_VERIFY((plain = f->item(QStringLiteral("plainLyrics"))) && plain->isVisible());
        // The furthest the text can scroll: its full height less the part that is visible at one
        // time.
        const double range = plain->property("contentHeight").toDouble() - plain->height();
        QVERIFY2(range > plain->height(), qPrintable(QString::number(range)));
        QCOMPARE(plain->property("contentY").toDouble(), 0.0);
        // At half, the end and a quarter of 200 s the offset has to be the same share of the
        // range. The last step goes backwards, as after a seek.
        for (const double at : {100.0, 200.0, 50.0}) {
            f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Long"), at, 200));
            QTRY_VERIFY2(qAbs(plain->property("contentY").toDouble() - range * at / 200) < 1,
                         qPrintable(plain->property("contentY").toString()));
        }
        // Qt Quick's software renderer does not run shader effects, so the fade at the edges is
        // expected to be hidden there and visible otherwise.
        const bool software =
            f->view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        QCOMPARE(f->item(QStringLiteral("plainFade"))->isVisible(), !software);
    }

    void alignment()
    {
        f->answers.insert(QStringLiteral("A::Hebrew"),
                          LyricsResult::synced({{1, QString::fromUtf8("שלום לך עולם")},
                                                {5, QString::fromUtf8("בוקר טוב")}}));
        f->answers.insert(QStringLiteral("A::Arabic"),
                          LyricsResult::plain(QString::fromUtf8("مرحبا بالعالم\nكيف حالك")));
        QVERIFY(f->show(350, 843));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Hebrew"), 2));
        QQuickItem *line = nullptr;
        QTRY_VERIFY((line = f->item(QStringLiteral("lyricLine0"))));
        // The side follows the script of the lyrics, while the artist's name is in Latin letters.
        QCOMPARE(line->property("alignment").toInt(), int(Qt::AlignRight));
        QQuickItem *lyrics = f->item(QStringLiteral("lyrics"));
        // Centring takes precedence over the direction of the text, and the line follows the
        // change without a new song.
        lyrics->setProperty("centered", true);
        QCOMPARE(line->property("alignment").toInt(), int(Qt::AlignHCenter));
        lyrics->setProperty("centered", false);

        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Arabic")));
        QQuickItem *plain = f->item(QStringLiteral("plainLyrics"));
        QTRY_VERIFY(plain->isVisible());
        // The alignment belongs to the text inside the scrolling item, so it is looked up from
        // there.
        QQuickItem *text = ViewFixture::find(plain, QStringLiteral("plainText"));
        QVERIFY(text);
        QCOMPARE(text->property("horizontalAlignment").toInt(), int(Qt::AlignRight));

        // "No lyrics found" stays leading for a right-to-left song.
        f->play(ViewFixture::song(QStringLiteral("A"), QString::fromUtf8("שיר")));
        // The message is English even though the title is Hebrew, so it must not take its side
        // from the title.
        QQuickItem *none = f->item(QStringLiteral("noLyrics"));
        QTRY_VERIFY(none->isVisible());
        QCOMPARE(none->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
    }

    void coverGlowFollowsTheSetting()
    {
        QVERIFY(f->show(350, 843));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 0, 200, 0,
                                  colourfulCover()));
        QQuickItem *halo = f->item(QStringLiteral("halo"));
        // The glow has to be there first; otherwise its absence further down would prove nothing.
        QTRY_VERIFY(halo->property("hasImage").toBool());
        f->setLook([](AppSettings &s) { s.widgets.coverGlow = false; });
        QTRY_VERIFY(!halo->property("hasImage").toBool());
        // Switching the glow off drops the halo's image alone; the cover itself stays.
        QVERIFY(f->item(QStringLiteral("coverArt"))->property("hasImage").toBool());
    }

    // The widget runs all day: no timeline ticks while its window is hidden
    // or while nothing moves.
    void timelinesStopWhenHiddenOrNothingPlays()
    {
        f->answers.insert(QStringLiteral("A::T"), LyricsResult::synced(numberedLines(40, 0.5, 3)));
        QVERIFY(f->show(350, 843));
        // The count is shared by the whole process, so it also shows that no timeline from an
        // earlier test is still running.
        QCOMPARE(FrameTimeline::runningCount(), 0);
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 2, 200, 1,
                                  colourfulCover()));
        QTRY_VERIFY(FrameTimeline::runningCount() >= 2); // backdrop and sweep
        // Hidden while the song plays on: visibility alone has to stop the timelines, and showing
        // the window again has to restart them.
        f->view->hide();
        QTRY_COMPARE(FrameTimeline::runningCount(), 0);
        f->view->show();
        QTRY_VERIFY(FrameTimeline::runningCount() >= 2);
        // The same song and position at rate 0: a pause stops both the sweep and the backdrop.
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 2, 200, 0,
                                  colourfulCover()));
        QTRY_COMPARE(FrameTimeline::runningCount(), 0);
        f->play(std::nullopt);
        // A short wait before the check, so a timeline that starts late after the song has gone
        // would still be counted.
        QTest::qWait(100);
        QCOMPARE(FrameTimeline::runningCount(), 0);
    }

    // Pixels: transparent rounded corners, a backdrop frozen at speed 0, a
    // black backdrop at darkness 1.
    void pixels()
    {
        // Set before the window shows, so the backdrop does not move even at the start.
        f->setLook([](AppSettings &s) {
            s.setLiquidGlass(false);
            s.widgets.backgroundSpeed = 0;
        });
        QVERIFY(f->show(350, 843));
        // The song plays at rate 1, so a still backdrop is due to the speed setting and not to a
        // pause.
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 0, 200, 1,
                                  colourfulCover()));
        // Gives the cover and the backdrop time to arrive; a change after the first grab would
        // look like motion.
        QTest::qWait(300);
        const QImage a = f->view->grabWindow();
        QTest::qWait(400);
        const QImage b = f->view->grabWindow();
        // The grab is in device pixels, so this size and the coordinates below assume a scale
        // factor of 1.
        QCOMPARE(a.size(), QSize(350, 843));
        QCOMPARE(qAlpha(a.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(a.pixel(349, 842)), 0);
        // The discs fade out towards their rims, so only the middle is
        // sure to be opaque; the edges are covered but may be translucent.
        QCOMPARE(qAlpha(a.pixel(175, 421)), 255);
        QVERIFY(qAlpha(a.pixel(175, 835)) > 200);
        QVERIFY(qAlpha(a.pixel(2, 420)) > 200);
        // Inside the shape near a corner, outside it right at the corner.
        QVERIFY(qAlpha(a.pixel(12, 12)) > 200);
        // Together with the pixel at (12, 12) this brackets the corner's curve: (4, 4) lies
        // outside it, (12, 12) inside.
        QCOMPARE(qAlpha(a.pixel(4, 4)), 0);
        // Whole pictures are compared, so nothing else in the card may change between the two
        // grabs either.
        QVERIFY2(a == b, "the backdrop moved at speed 0");

        f->setLook([](AppSettings &s) { s.widgets.backgroundDarkness = 1; });
        QTest::qWait(300);
        const QImage dark = f->view->grabWindow();
        // Taken near the bottom edge, where the backdrop shows without text over it; a sum of 0
        // means all three colour channels are black.
        const QRgb p = dark.pixel(175, 836);
        QCOMPARE(qRed(p) + qGreen(p) + qBlue(p), 0);
    }

    // Screenshots to look at (VELLORAN_SHOT_DIR): the sizes of the widget,
    // long titles, right-to-left and CJK lyrics, glass on and off.
    void screenshots_data()
    {
        // A row needs at least four texts, because the test starts the song on the fourth line;
        // the Hebrew row has exactly four.
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("glass");
        const QStringList english{"Down the long road where the river bends",
                                  "I hear the echo of your name",
                                  "And every light along the water",
                                  "Is burning softly all the same",
                                  "\u266A",
                                  "Hold on, hold on to the morning",
                                  "We were never meant to stay",
                                  "Carry me home over the mountains",
                                  "Till the night gives way to day"};
        const QStringList arabic{"يا ليل يا عين", "قلبي معك في كل مكان", "والنجوم تضيء الطريق",
                                 "سأبقى هنا حتى الصباح", "لا تتركني وحدي"};
        const QStringList hebrew{"שיר של יום חדש", "הלב שלי איתך", "בכל מקום ובכל זמן",
                                 "אל תלכי ממני"};
        const QStringList cjk{"君の名前を呼んでいる", "夜空に光る星のように", "我们一起走过的路",
                              "사랑해요 영원히", "明日もきっと晴れるから"};
        QTest::newRow("350x843 English long title")
            << 350 << 843 << "A Remarkably Long Song Title That Cannot Possibly Fit On One Line"
            << english << false;
        // The row names also become the file names of the screenshots, so they have to stay
        // distinct.
        QTest::newRow("350x843 glass") << 350 << 843 << "Glass" << english << true;
        QTest::newRow("300x600 Arabic")
            << 300 << 600 << "أغنية طويلة جدا عن الليل والنجوم" << arabic << false;
        QTest::newRow("300x600 Hebrew") << 300 << 600 << "שיר" << hebrew << true;
        QTest::newRow("300x200 CJK") << 300 << 200 << "夜空の歌" << cjk << false;
    }

    void screenshots()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, title);
        QFETCH(QStringList, texts);
        QFETCH(bool, glass);
        LyricLines lines;
        for (int i = 0; i < texts.size(); ++i)
            lines.append({5.0 + 4 * i, texts[i]});
        // The key has to equal the artist and title played below, or the view would show that no
        // lyrics were found.
        f->answers.insert(QStringLiteral("Some Artist With A Long Name::") + title,
                          LyricsResult::synced(lines));
        f->setLook([&](AppSettings &s) { s.setLiquidGlass(glass); });
        QVERIFY(f->show(w, h));
        // The fourth line starts at 5 + 4 * 3 = 17 s, so the position is 18.5 s, partway into the
        // line. Rate 0 keeps the picture the same from run to run.
        f->play(ViewFixture::song(QStringLiteral("Some Artist With A Long Name"), title,
                                  lines[3].time + 1.5, 200, 0, colourfulCover()));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = f->item(QStringLiteral("syncedLyrics"))));
        QTRY_COMPARE(list->opacity(), 1.0);
        // Leaves time for the list to finish gliding before the picture is taken.
        QTest::qWait(1200);
        // The tag "350x843 glass" becomes 350x843-glass, a file name without spaces.
        QString name = QString::fromLatin1(QTest::currentDataTag());
        name.replace(QLatin1Char(' '), QLatin1Char('-'));
        saveShot(name);
    }

    void nothingPlayingShot()
    {
        // No song is played, so this is the card as it stands right after the start.
        QVERIFY(f->show(350, 843));
        QTest::qWait(300);
        saveShot(QStringLiteral("nothing-playing"));
        // The corner has to be transparent in the empty state too, and this check runs even when
        // no screenshot is saved.
        QCOMPARE(qAlpha(f->view->grabWindow().pixel(0, 0)), 0);
    }
};

// Unlike an appless test, this creates the application object that windows and the event loop
// need.
QTEST_MAIN(TestViews)
#include "tst_views.moc"
