// The recently-played and system widgets on a real X display (Xvfb with a
// window manager): texts and geometry found by objectName, fed by a history
// and a sampler driven by hand, and one screenshot per case when
// VELLORAN_SHOT_DIR names a folder.
#include "recentlyplayedmodel.h"
#include "widgetfixture.h"

#include <QPainter>
#include <QtQml/qqmlextensionplugin.h>

// Loads the two QML widget views and compares the items they draw with figures worked out in the
// test. init() builds a new WidgetFixture for each test function and data row, so no history,
// clock or window carries over. A test sets its fake inputs, calls makeHistory() or makeSystem(),
// and only then showHistory() or showSystem(), which hand the object just made to the view.
// Results that come through bindings, layout or animation are polled with the QTRY macros. The
// import lines link in the QML modules when they are built as static plugins.
Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

QImage cover(QColor colour, int w = 600, int h = 600)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(colour.darker(200));
    p.drawEllipse(QRectF(w * 0.2, h * 0.2, w * 0.6, h * 0.6));
    return image;
}

// Each pair is artist first, title second, the order makeHistory() expects; trackStarted() takes
// the title first.
QList<std::pair<QString, QString>> numberedSongs(int count)
{
    QList<std::pair<QString, QString>> songs;
    for (int i = 0; i < count; ++i)
        songs.append({QStringLiteral("Artist %1").arg(i), QStringLiteral("Song %1").arg(i)});
    return songs;
}

QRectF rectIn(QQuickItem *item, QQuickItem *ref)
{
    return item->mapRectToItem(ref, QRectF(0, 0, item->width(), item->height()));
}

} // namespace

class TestWidgetViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<WidgetFixture> f;

    void saveShot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELLORAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QTest::qWait(100); // let the last change reach the screen
        f->view->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    bool showHistory(int w, int h)
    {
        return f->show(QStringLiteral("RecentlyPlayedView.qml"), "history", f->history.get(), w, h);
    }
    bool showSystem(int w, int h)
    {
        return f->show(QStringLiteral("SystemMonitorView.qml"), "system", f->system.get(), w, h);
    }

    // The list's rows in order. A repeater's rows are visual children only,
    // so they are looked for among the items of the "rows" column.
    QList<QQuickItem *> rows() const
    {
        QList<QQuickItem *> found;
        QQuickItem *column = f->item(QStringLiteral("rows"));
        if (!column)
            return found;
        // Looks for row0, row1 and so on until a name is missing, so the order comes from the
        // names and not from the order of the children. A gap in the numbers ends the list early,
        // and a missing column gives the same empty list as no rows.
        for (int i = 0;; ++i) {
            const auto items = column->childItems();
            const auto row = std::find_if(items.begin(), items.end(), [&](QQuickItem *item) {
                return item->objectName() == QStringLiteral("row%1").arg(i);
            });
            if (row == items.end())
                return found;
            found.append(*row);
        }
    }

private slots:
    // QSKIP in initTestCase() skips every test of the class, so a machine without a display
    // reports a skip and not a row of failures.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts one)");
    }
    void init() { f = std::make_unique<WidgetFixture>(); }
    void cleanup() { f.reset(); }

    void placeholderWithoutEarlierSongs_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("firstIsPlaying");
        QTest::newRow("no history") << 0 << false;
        QTest::newRow("only the song playing now") << 1 << true;
    }
    void placeholderWithoutEarlierSongs()
    {
        QFETCH(int, entries);
        QFETCH(bool, firstIsPlaying);
        // numberedSongs(1) holds just Song 0 by Artist 0, the song started next, so in the second
        // case the history has an entry but still no earlier song to list.
        f->makeHistory(numberedSongs(entries));
        if (firstIsPlaying)
            f->history->trackStarted(QStringLiteral("Song 0"), QStringLiteral("Artist 0"), 200);
        QVERIFY(showHistory(350, 413));
        QCOMPARE(f->text(QStringLiteral("heading")), "Recently Played");
        QQuickItem *placeholder = f->item(QStringLiteral("placeholder"));
        QVERIFY(placeholder);
        QTRY_VERIFY(placeholder->isVisible());
        QCOMPARE(placeholder->property("text").toString(), "Songs you play will show up here.");
        QVERIFY(rows().isEmpty());
        saveShot(QStringLiteral("history-empty"));
    }

    void rowsThatFitFadeOut_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        // The smaller of the entries and the rows that fit: with 2 entries the 413 high window has
        // room for 5 but shows 2. One row stays even in a window 100 high.
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("shot");
        // 413 high: 413 - 44 of padding, the heading and 16 leave room for 5.
        QTest::newRow("2 entries") << 2 << 350 << 413 << 2 << "history-2";
        QTest::newRow("30 entries") << 30 << 350 << 413 << 5 << "history-30";
        QTest::newRow("tall") << 30 << 350 << 843 << 12 << "history-tall";
        QTest::newRow("smallest window") << 30 << 240 << 240 << 2 << "history-240";
        QTest::newRow("too low for one row") << 30 << 350 << 100 << 1 << "history-low";
    }
    void rowsThatFitFadeOut()
    {
        QFETCH(int, entries);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, shown);
        QFETCH(QString, shot);
        f->makeHistory(numberedSongs(entries));
        QVERIFY(showHistory(w, h));
        QTRY_COMPARE(rows().size(), shown);
        QQuickItem *content = f->item(QStringLiteral("content"));
        // n rows need 60n - 12 pixels, since no gap follows the last one; adding the 12 back makes
        // the division come out right. A content height of 288 gives 300 / 60 = 5 rows, 287 gives
        // 4, and anything under 48 is raised to 1.
        const int visible = std::max(1, int((content->height() + 12) / 60));
        const QList<QQuickItem *> list = rows();
        for (int i = 0; i < list.size(); ++i) {
            // Rows of 48 with 12 between them, the whole content width.
            QCOMPARE(rectIn(list[i], content), QRectF(0, i * 60.0, content->width(), 48));
            // The fade is spread over the rows that fit, not the rows there are. With room for 5
            // the opacities are 1, 0.7875, 0.575, 0.3625 and 0.15, and with just 2 entries the
            // second is still 0.7875. The inner max keeps a single row from dividing by zero.
            QVERIFY(qFuzzyCompare(list[i]->opacity(), 1 - i * 0.85 / std::max(visible - 1, 1)));
        }
        // The newest song was played one default spacing, 300 seconds, before now0.
        QCOMPARE(list.first()->findChild<QQuickItem *>("time")->property("text").toString(),
                 "5m ago");
        QVERIFY(f->item(QStringLiteral("placeholder"))->isVisible() == false);
        saveShot(shot);
    }

    void longTitlesStayOnOneLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::newRow("latin")
            << QStringLiteral(
                   "A Very Long Title That Goes On And On (Extended Live Version, Remastered 2024)")
            << QStringLiteral("Somebody, Somebody Else and the Long Band Name");
        QTest::newRow("cjk") << QStringLiteral(
                                    "夜に駆ける、そして朝が来るまで歌い続けるための長い曲名")
                             << QStringLiteral("長いアーティスト名の楽団とその仲間たち");
        QTest::newRow("right-to-left")
            << QStringLiteral("אהבה ישנה שלא נגמרת לעולם גם אחרי שנים רבות מאוד")
            << QStringLiteral("فرقة الموسيقى العربية الطويلة الاسم");
    }
    void longTitlesStayOnOneLine()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        // The time label of the short second song is the reference that the long row is measured
        // against.
        f->makeHistory({{artist, title}, {QStringLiteral("B"), QStringLiteral("Short")}});
        QVERIFY(showHistory(350, 413));
        QTRY_COMPARE(rows().size(), 2);
        QQuickItem *row = rows().first();
        auto *titleText = row->findChild<QQuickItem *>("title");
        auto *artistText = row->findChild<QQuickItem *>("artist");
        auto *time = row->findChild<QQuickItem *>("time");
        // Proves that the texts are really too long for the row; without this the checks below
        // could pass with text that fits.
        QVERIFY(titleText->property("truncated").toBool());
        QVERIFY(artistText->property("truncated").toBool());
        QCOMPARE(titleText->property("lineCount").toInt(), 1);
        // The time label keeps its place at the right edge, clear of the text.
        QCOMPARE(rectIn(time, row).right(), row->width());
        QVERIFY(rectIn(titleText, row).right() + 8 <= rectIn(time, row).left());
        // The same place as for a short title.
        QCOMPARE(rectIn(time, row).right(),
                 rectIn(rows()[1]->findChild<QQuickItem *>("time"), rows()[1]).right());
        saveShot(QStringLiteral("history-long-") + QTest::currentDataTag());
    }

    void coversAppearWhenTheyArrive()
    {
        f->makeHistory(numberedSongs(3));
        QVERIFY(showHistory(350, 413));
        QTRY_COMPARE(rows().size(), 3);
        // Song 1 and Song 2 get a cover and Song 0 does not, so the last check can show that its
        // row kept the placeholder.
        QQuickItem *row = rows()[1];
        QVERIFY(row->findChild<QQuickItem *>("coverPlaceholder")->isVisible());
        QVERIFY(!row->findChild<QQuickItem *>("cover")->property("hasImage").toBool());

        f->deliverCover(QStringLiteral("Artist 1::Song 1"), cover(QColor(220, 80, 40)));
        f->deliverCover(QStringLiteral("Artist 2::Song 2"), cover(QColor(40, 120, 220), 900, 500));
        QTRY_VERIFY(row->findChild<QQuickItem *>("cover")->property("hasImage").toBool());
        QVERIFY(!row->findChild<QQuickItem *>("coverPlaceholder")->isVisible());
        QCOMPARE(rows()[0]->findChild<QQuickItem *>("coverPlaceholder")->isVisible(), true);
        saveShot(QStringLiteral("history-covers"));
    }

    void timeLabelsMoveOn()
    {
        // 59 * 60 is 3540 seconds, which puts the first song one minute short of the hour, so a
        // single minute's step changes its label.
        f->makeHistory(numberedSongs(2), 59 * 60); // 59 and 118 minutes ago
        QVERIFY(showHistory(350, 413));
        QTRY_COMPARE(rows().size(), 2);
        auto label = [&](int i) {
            return rows()[i]->findChild<QQuickItem *>("time")->property("text").toString();
        };
        QCOMPARE(label(0), "59m ago");
        QCOMPARE(label(1), "1h ago");

        // What the view's minute clock does on its next tick.
        f->now = WidgetFixture::now0 + 60;
        auto *model = f->view->rootObject()->findChild<RecentlyPlayedModel *>();
        QVERIFY(model);
        // Changing f->now sends no signal, since the clock is just a function that returns it, so
        // the model has to be told to read it again.
        model->tick();
        QTRY_COMPARE(label(0), "1h ago");
        QCOMPARE(label(1), "1h ago"); // 119 minutes

        // A song recorded now moves in as "Just now".
        f->history->trackStarted(QStringLiteral("New"), QStringLiteral("Z"), 200);
        // A song still playing is not listed, as the placeholder test shows, so it takes this
        // second start to turn New into an earlier song. The clock stands still between the two
        // calls, so its age is zero.
        f->history->trackStarted(QStringLiteral("Newer"), QStringLiteral("Z"), 200);
        QTRY_COMPARE(label(0), "Just now");
    }

    void systemBeforeTheFirstSample()
    {
        f->proc.meminfo(16 * 1024 * 1024, 8 * 1024 * 1024);
        // The test takes no sample, so the figures are starting values: zeros for the rates, and
        // for the graph an empty list rather than a zero point.
        f->makeSystem();
        QVERIFY(showSystem(350, 413));
        QCOMPARE(f->text(QStringLiteral("heading")), "System");
        QCOMPARE(f->text(QStringLiteral("cpuValue")), "0%");
        QCOMPARE(f->text(QStringLiteral("networkValue")), "\u2193 0 KB/s");
        QCOMPARE(f->text(QStringLiteral("networkDetail")), "\u2191 0 KB/s");
        QCOMPARE(f->item(QStringLiteral("cpuGraph"))->property("values").value<QList<double>>(),
                 QList<double>{});
        QVERIFY(!f->item(QStringLiteral("cpuDetail"))->isVisible());
    }

    void systemFiguresOnScreen_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        // What shows, in the order of the card; "+" marks a section's picture.
        QTest::addColumn<QStringList>("shown");
        // The default frames on screens of 1920x1080, 1440x900 and 1280x720.
        QTest::newRow("350x502") << 350 << 502
                                 << QStringList{"cpu+", "memory+", "disk+", "network"};
        QTest::newRow("350x413") << 350 << 413 << QStringList{"cpu", "memory+", "disk", "network"};
        QTest::newRow("350x336") << 350 << 336 << QStringList{"cpu", "memory+", "network"};
        // From the tallest card down, the network picture goes first, then those of cpu and disk,
        // then the whole disk section, and at this size the memory picture and the network
        // section.
        QTest::newRow("240x240") << 240 << 240 << QStringList{"cpu", "memory"};
        QTest::newRow("500x843") << 500 << 843
                                 << QStringList{"cpu+", "memory+", "disk+", "network+"};
    }
    void systemFiguresOnScreen()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QStringList, shown);
        f->proc.stat(100, 900);
        f->proc.meminfo(16 * 1024 * 1024, 12 * 1024 * 1024);
        f->proc.netDev(1'000'000, 2'000'000);
        f->makeSystem();
        // This sample is the baseline: load and traffic are differences between two readings, so
        // the 61 samples below give 61 values, one more than the graph is expected to hold.
        f->system->sample(); // no timer: only these samples
        // A minute of samples: the load wobbling and ending at 0.426, traffic
        // rising to 3 MB/s.
        quint64 busy = 100, idle = 900, received = 1'000'000;
        for (int i = 1; i <= 61; ++i) {
            // The wobble moves time between busy and idle, so each step adds 1000 in total and the
            // load is (426 - wobble) / 1000, from 0.186 to 0.426. The last step has none; without
            // that exception 61 % 7 = 5 would give a wobble of 200 and a load of 0.226.
            const quint64 wobble = i == 61 ? 0 : (i % 7) * 40;
            busy += 426 - wobble;
            idle += 574 + wobble;
            // The last step adds 61 * 50,000 = 3,050,000 bytes, shown as 3.1 MB/s. Sending adds
            // 512 bytes a step, shown as 1 KB/s.
            received += quint64(i) * 50'000;
            f->proc.stat(busy, idle);
            f->proc.netDev(received, 2'000'000 + quint64(i) * 512);
            // Traffic is bytes over elapsed time, so the clock has to move before the sample;
            // exactly one second makes the byte steps equal to the rates.
            f->monotonic += 1;
            f->system->sample();
        }
        QVERIFY(showSystem(w, h));
        QCOMPARE(f->text(QStringLiteral("uptime")), "up 3h 12m");
        QCOMPARE(f->text(QStringLiteral("cpuValue")), "43%");
        QCOMPARE(f->text(QStringLiteral("memoryValue")), "25%");
        QCOMPARE(f->text(QStringLiteral("memoryDetail")), "4.00 GB of 16.00 GB");
        QCOMPARE(f->text(QStringLiteral("diskValue")), "500 GB free");
        QCOMPARE(f->text(QStringLiteral("diskDetail")), "of 1000 GB");
        QCOMPARE(f->text(QStringLiteral("networkValue")), "\u2193 3.1 MB/s");
        QCOMPARE(f->text(QStringLiteral("networkDetail")), "\u2191 1 KB/s");
        QCOMPARE(
            f->item(QStringLiteral("cpuGraph"))->property("values").value<QList<double>>().size(),
            60);

        // A short card leaves out pictures, then sections, rather than
        // drawing its text smaller.
        QQuickItem *root = f->view->rootObject();
        QCOMPARE(f->item(QStringLiteral("sections"))->scale(), 1.0);
        const QHash<QString, QString> pictures{{"cpu", "cpuGraph"},
                                               {"memory", "memoryBar"},
                                               {"disk", "diskBar"},
                                               {"network", "networkGraph"}};
        QStringList drawn;
        for (const QString section : {"cpu", "memory", "disk", "network"}) {
            if (f->item(section)->isVisible())
                drawn << section + (f->item(pictures[section])->isVisible() ? "+" : "");
        }
        QCOMPARE(drawn, shown);

        // The bars' levels, once their 0.8 s ease-out has run.
        for (const auto &[bar, fraction] : {std::pair{"memoryBar", 0.25}, {"diskBar", 0.50004}}) {
            QQuickItem *item = f->item(QString::fromLatin1(bar));
            if (!item->isVisible())
                continue;
            QCOMPARE(item->height(), 8.0);
            // The level is rounded to whole pixels: in a bar 300 wide the memory level is 75, and
            // the disk level is 150.012, so 150. The fraction 0.50004 is the used part of the
            // fixture's disk, 500.04 of 1000 GB.
            QTRY_COMPARE(item->findChild<QQuickItem *>("level")->width(),
                         qRound(fraction * item->width()));
        }
        if (shown.first() == "cpu+")
            QCOMPARE(f->item(QStringLiteral("cpuGraph"))->height(), 44.0);

        // What shows spreads over the card: the first section below the
        // header, gaps of at least 12, the last ending at the bottom padding.
        QStringList order{"heading"};
        for (const QString &section : shown)
            order << QString(section).remove(QLatin1Char('+'));
        for (int i = 1; i < order.size(); ++i) {
            const double gap = rectIn(f->item(order[i]), root).top() -
                               rectIn(f->item(order[i - 1]), root).bottom();
            QVERIFY2(gap >= 12 - 0.5, qPrintable(order[i] + QString::number(gap)));
        }
        // With a bottom padding of 22, the last section of a card 502 high ends at 480, give or
        // take half a pixel.
        QVERIFY(qAbs(rectIn(f->item(order.last()), root).bottom() - (h - 22.0)) < 0.5);
        saveShot(QStringLiteral("system-%1x%2").arg(w).arg(h));
    }

    void valueShrinksBeforeItIsCut()
    {
        f->proc.meminfo(1024, 512);
        f->proc.netDev(0, 0);
        f->makeSystem();
        f->system->sample();                  // no timer: only these samples
        f->proc.netDev(9'000'000'000'000, 0); // 9 TB in a second: a very wide value
        f->monotonic += 1;
        f->system->sample();
        QVERIFY(showSystem(240, 413));
        QQuickItem *value = f->item(QStringLiteral("networkValue"));
        QCOMPARE(value->property("text").toString(), "\u2193 9000.00 GB/s");
        // The text property keeps the whole string however it is drawn, so the fit is read from
        // contentWidth, the width of the text as laid out.
        QTRY_VERIFY(value->property("contentWidth").toDouble() <= value->width());
        QCOMPARE(value->property("lineCount").toInt(), 1);
        saveShot(QStringLiteral("system-wide-value"));
    }
};

QTEST_MAIN(TestWidgetViews)
#include "tst_widgetviews.moc"
