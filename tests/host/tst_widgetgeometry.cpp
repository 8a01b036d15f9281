// The pure geometry of the widgets: default frames, the clamp at start-up,
// the stored rectangle text, and the resize rule of the drag overlay.
#include "widgetgeometry.h"

#include <QTest>

using namespace WidgetGeometry;

// The macro specialises a Qt template, so it has to stand outside any namespace. It lets an Edges
// value travel in the test table, where resizedFrame_data() adds a column of that type and
// resizedFrame() fetches it again.
Q_DECLARE_METATYPE(WidgetGeometry::Edges)

class TestWidgetGeometry : public QObject
{
    Q_OBJECT

private slots:
    // QTest fills the table by calling the slot with the _data suffix, then runs the plain slot
    // once per row. The slots carry the names of the functions they test and hide them inside the
    // class, which is why the bodies spell out WidgetGeometry:: despite the using directive.
    void defaultFrames_data();
    void defaultFrames();
    void clampedFrame_data();
    void clampedFrame();
    void rectText_data();
    void rectText();
    void rectFromText_data();
    void rectFromText();
    void edgesAt_data();
    void edgesAt();
    void resizedFrame_data();
    void resizedFrame();
};

void TestWidgetGeometry::defaultFrames_data()
{
    // The margin is 16 and the widgets are 350 wide. For 1440 x 875 the lyrics start at 1440 - 16
    // - 350 = 1074 and are 875 - 32 = 843 high. The left column shares that height less one gap,
    // (843 - 16) / 2 = 413.5, so the system widget starts at 16 + 413.5 + 16 = 445.5.
    QTest::addColumn<QRectF>("visible");
    QTest::addColumn<QRectF>("lyrics");
    QTest::addColumn<QRectF>("history");
    QTest::addColumn<QRectF>("system");
    // Lyrics on the right at full height; recently played above system in
    // the left column, one margin apart.
    QTest::newRow("1440x875") << QRectF(0, 0, 1440, 875) << QRectF(1074, 16, 350, 843)
                              << QRectF(16, 16, 350, 413.5) << QRectF(16, 445.5, 350, 413.5);
    // A top panel of 24 and a left dock of 48: everything shifts with the
    // work area.
    QTest::newRow("panels") << QRectF(48, 24, 1872, 1056) << QRectF(1554, 40, 350, 1024)
                            << QRectF(64, 40, 350, 504) << QRectF(64, 560, 350, 504);
    // These numbers hold for a fallback screen of 1440 x 900 at the origin: 900 - 32 = 868, and
    // (868 - 16) / 2 = 426. They have to change together with that constant.
    QTest::newRow("fallback screen") << fallbackScreen << QRectF(1074, 16, 350, 868)
                                     << QRectF(16, 16, 350, 426) << QRectF(16, 458, 350, 426);
}

void TestWidgetGeometry::defaultFrames()
{
    QFETCH(QRectF, visible);
    const auto frames = WidgetGeometry::defaultFrames(visible);
    // The count catches an extra entry, which the three lookups below would not notice.
    QCOMPARE(frames.size(), 3);
    QTEST(frames.value(lyricsId), "lyrics");
    QTEST(frames.value(historyId), "history");
    QTEST(frames.value(systemId), "system");
}

void TestWidgetGeometry::clampedFrame_data()
{
    QTest::addColumn<QRectF>("stored");
    QTest::addColumn<QRectF>("visible");
    QTest::addColumn<QRectF>("placed");
    const QRectF work(0, 0, 1440, 875);
    QTest::newRow("inside stays") << QRectF(100, 100, 350, 400) << work
                                  << QRectF(100, 100, 350, 400);
    // The size is raised to 240 each way while the origin stays where it was.
    QTest::newRow("too small grows")
        << QRectF(100, 100, 150, 150) << work << QRectF(100, 100, 240, 240);
    // The frame is pushed back, not cut: 1440 - 350 = 1090 becomes its left edge, and the size is
    // kept.
    QTest::newRow("past the right edge")
        << QRectF(1300, 100, 350, 400) << work << QRectF(1090, 100, 350, 400);
    QTest::newRow("below the bottom")
        << QRectF(100, 800, 350, 400) << work << QRectF(100, 475, 350, 400);
    QTest::newRow("above and left")
        << QRectF(-500, -20, 350, 400) << work << QRectF(0, 0, 350, 400);
    // Here the width is cut to the 1440 available, which leaves 0 as the only possible x. The y of
    // 10 and the height already fit and stay.
    QTest::newRow("wider than the screen")
        << QRectF(300, 10, 3000, 400) << work << QRectF(0, 10, 1440, 400);
    // The lower bound is the work area's own origin, 48 and 24, not zero.
    QTest::newRow("work area offset by panels")
        << QRectF(0, 0, 350, 400) << QRectF(48, 24, 1872, 1056) << QRectF(48, 24, 350, 400);
    // The upper bound is applied last and wins over the minimum.
    QTest::newRow("work area smaller than the minimum")
        << QRectF(0, 0, 100, 100) << QRectF(10, 10, 200, 150) << QRectF(10, 10, 200, 150);
    QTest::newRow("all zero (unreadable text)") << QRectF() << work << QRectF(0, 0, 240, 240);
}

void TestWidgetGeometry::clampedFrame()
{
    QFETCH(QRectF, stored);
    QFETCH(QRectF, visible);
    QTEST(WidgetGeometry::clampedFrame(stored, visible), "placed");
}

void TestWidgetGeometry::rectText_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << QRectF(1074, 16, 350, 843) << "{{1074, 16}, {350, 843}}";
    QTest::newRow("halves") << QRectF(16, 445.5, 350, 413.5) << "{{16, 445.5}, {350, 413.5}}";
    QTest::newRow("negative") << QRectF(-20, -3.25, 240, 240) << "{{-20, -3.25}, {240, 240}}";
    // Numbers are written with as few digits as identify them, so 0.1 does not become a long
    // decimal, and a small value takes an exponent of two digits.
    QTest::newRow("shortest form") << QRectF(0.1, 0, 1e-7, 2) << "{{0.1, 0}, {1e-07, 2}}";
}

void TestWidgetGeometry::rectText()
{
    QFETCH(QRectF, rect);
    QFETCH(QString, text);
    // The text is compared as a string, since it is the stored form, and then parsed back, so that
    // writer and reader cannot drift apart.
    QCOMPARE(WidgetGeometry::rectText(rect), text);
    QCOMPARE(WidgetGeometry::rectFromText(text), rect);
}

void TestWidgetGeometry::rectFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("no spaces") << "{{1,2},{3,4}}" << QRectF(1, 2, 3, 4);
    QTest::newRow("exponent") << "{{1e2, -2.5E1}, {3, 4}}" << QRectF(100, -25, 3, 4);
    QTest::newRow("garbage") << "not a frame" << QRectF();
    QTest::newRow("empty") << "" << QRectF();
    // Numbers are taken in order as x, y, width and height, and those that are not there count as
    // 0.
    QTest::newRow("two numbers") << "{{5, 6}}" << QRectF(5, 6, 0, 0);
    QTest::newRow("extra numbers ignored") << "{{1, 2}, {3, 4}, {5, 6}}" << QRectF(1, 2, 3, 4);
    // 1e999 does not fit a double. Only that number turns into 0; the others keep their places.
    QTest::newRow("out of range is zero") << "{{1e999, 2}, {3, 4}}" << QRectF(0, 2, 3, 4);
}

void TestWidgetGeometry::rectFromText()
{
    QFETCH(QString, text);
    QTEST(WidgetGeometry::rectFromText(text), "rect");
}

void TestWidgetGeometry::edgesAt_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("top");
    QTest::addColumn<bool>("bottom");
    QTest::addColumn<double>("radius");
    // A 300 x 400 window, square unless a row says otherwise.
    QTest::newRow("middle") << QPointF(150, 200) << false << false << false << false << 0.0;
    // The bands are 10 wide: 5 is less than 10 from the left, and in the next row 300 - 295 = 5 is
    // as near to the right.
    QTest::newRow("left band") << QPointF(5, 200) << true << false << false << false << 0.0;
    QTest::newRow("right band") << QPointF(295, 200) << false << true << false << false << 0.0;
    QTest::newRow("top band") << QPointF(150, 3) << false << false << true << false << 0.0;
    QTest::newRow("bottom band") << QPointF(150, 395) << false << false << false << true << 0.0;
    QTest::newRow("bottom-right corner")
        << QPointF(295, 395) << false << true << false << true << 0.0;
    QTest::newRow("top-left corner") << QPointF(0, 0) << true << false << true << false << 0.0;
    // Strict comparisons: exactly one grip from an edge is inside.
    QTest::newRow("exactly 10 from left")
        << QPointF(10, 200) << false << false << false << false << 0.0;
    QTest::newRow("exactly 10 from right")
        << QPointF(290, 200) << false << false << false << false << 0.0;
    QTest::newRow("exactly 10 from bottom")
        << QPointF(150, 390) << false << false << false << false << 0.0;
    // Corners cut round with a radius of 36: along the arc, both edges;
    // the straight bands as before.
    QTest::newRow("round: along the bottom-right arc")
        << QPointF(286, 386) << false << true << false << true << 36.0;
    // The point is 14 from both straight sides, so the square rule would find no edge. From the
    // arc's centre at 36, 36 it is about 31.1 away, which leaves 4.9 to the arc.
    QTest::newRow("round: along the top-left arc")
        << QPointF(14, 14) << true << false << true << false << 36.0;
    // About 22.6 from the same centre, this point is 13.4 short of the arc, more than one grip.
    QTest::newRow("round: inside the arc's band")
        << QPointF(20, 20) << false << false << false << false << 36.0;
    // At y = 40 the point is past the 36 of the corner, so the straight band decides alone and top
    // is not reported.
    QTest::newRow("round: right band next to the corner")
        << QPointF(295, 40) << false << true << false << false << 36.0;
}

void TestWidgetGeometry::edgesAt()
{
    QFETCH(QPointF, point);
    QFETCH(double, radius);
    const Edges edges = WidgetGeometry::edgesAt(point, QSizeF(300, 400), radius);
    QTEST(edges.left, "left");
    QTEST(edges.right, "right");
    QTEST(edges.top, "top");
    QTEST(edges.bottom, "bottom");
}

void TestWidgetGeometry::resizedFrame_data()
{
    QTest::addColumn<Edges>("edges");
    // The offset counts from the press. Only the grabbed edges follow it: the first row moves 7
    // down as well, and the height stays 400.
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<QRectF>("frame");
    // The frame at the press: 100, 100, 300 x 400.
    QTest::newRow("left, 30 to the right narrows, right edge stays")
        << Edges{.left = true} << QPointF(30, 7) << QRectF(130, 100, 270, 400);
    QTest::newRow("right, 50 out widens")
        << Edges{.right = true} << QPointF(50, 0) << QRectF(100, 100, 350, 400);
    QTest::newRow("bottom-right, right and down")
        << Edges{.right = true, .bottom = true} << QPointF(40, 60) << QRectF(100, 100, 340, 460);
    QTest::newRow("top, up grows upwards, bottom edge stays")
        << Edges{.top = true} << QPointF(0, -50) << QRectF(100, 50, 300, 450);
    // The right edge stays at 400 and the bottom at 500, so the minimum of 240 stops the origin at
    // 400 - 240 = 160 and 500 - 240 = 260.
    QTest::newRow("top-left, shrink past the minimum stops both edges")
        << Edges{.left = true, .top = true} << QPointF(500, 500) << QRectF(160, 260, 240, 240);
    QTest::newRow("right, shrink past the minimum")
        << Edges{.right = true} << QPointF(-1000, 0) << QRectF(100, 100, 240, 400);
    QTest::newRow("no movement, no change")
        << Edges{.bottom = true} << QPointF(0, 0) << QRectF(100, 100, 300, 400);
    // Not clamped to any screen.
    QTest::newRow("grows far past the screen")
        << Edges{.right = true, .bottom = true} << QPointF(5000, 5000)
        << QRectF(100, 100, 5300, 5400);
}

void TestWidgetGeometry::resizedFrame()
{
    QFETCH(Edges, edges);
    QFETCH(QPointF, offset);
    QTEST(WidgetGeometry::resizedFrame(QRectF(100, 100, 300, 400), edges, offset), "frame");
}

// No application object is created, which is enough for plain calculations. A test that needs an
// event loop or a screen would need another main.
QTEST_APPLESS_MAIN(TestWidgetGeometry)
#include "tst_widgetgeometry.moc"
