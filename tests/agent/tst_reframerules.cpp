/*
 * Checks the pure geometry and window-type rules behind the reframer, with no desktop or fake
 * window system involved. Each rule has a pair of slots: Qt Test runs the _data slot first to fill
 * a table, then calls the slot of the same name once for each row. The rules follow one another as
 * in a fit: the visible area of a screen, the target frame between the widgets, whether a window
 * already sits there, and which windows count as standard. Frames are written as x, y, width,
 * height.
 */
#include "reframerules.h"

#include <QTest>

// addColumn and QFETCH pass values through Qt's meta-type system, so these declarations must come
// before the first test that uses the types as columns.
Q_DECLARE_METATYPE(WindowFrame)
Q_DECLARE_METATYPE(std::vector<WindowFrame>)
Q_DECLARE_METATYPE(std::optional<WindowFrame>)
Q_DECLARE_METATYPE(WindowKind)

class TestReframeRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void target_data()
    {
        QTest::addColumn<WindowFrame>("visible");
        QTest::addColumn<std::vector<WindowFrame>>("widgets");
        QTest::addColumn<WindowFrame>("expected");

        // A 1440 x 900 screen with a 25 pixel panel on top, widgets at their
        // default places (two stacked on the left, the lyrics on the right).
        const WindowFrame laptop{0, 25, 1440, 875};
        // The right-hand widget comes first in the list: sides follow from each widget's centre,
        // not from list order. The left edge is 16 + 350 + 6 = 372 and the right edge 1074 - 6 =
        // 1068, which leaves a width of 696.
        const std::vector<WindowFrame> defaults = {
            {1074, 41, 350, 843}, {16, 41, 350, 413}, {16, 470, 350, 413}};
        QTest::newRow("default widgets") << laptop << defaults << WindowFrame{372, 28, 696, 869};
        // With no widget on a side, the frame keeps 3 pixels from the visible edge: 0 + 3 across,
        // 25 + 3 = 28 down, and 6 less than the area in both width and height.
        QTest::newRow("no widgets")
            << laptop << std::vector<WindowFrame>{} << WindowFrame{3, 28, 1434, 869};
        QTest::newRow("one widget on the right")
            << laptop << std::vector<WindowFrame>{{1000, 500, 200, 100}}
            << WindowFrame{3, 28, 991, 869};
        // Only the horizontal extent counts: a widget far below the screen
        // still narrows the space.
        QTest::newRow("widget off screen vertically")
            << laptop << std::vector<WindowFrame>{{100, 5000, 200, 100}}
            << WindowFrame{306, 28, 1131, 869};
        // The widget's centre is 620 + 100 = 720, half of 1440. As a right-hand widget it ends the
        // frame at 614, so the width is 614 - 3 = 611.
        QTest::newRow("centre exactly in the middle counts as right")
            << laptop << std::vector<WindowFrame>{{620, 0, 200, 100}}
            << WindowFrame{3, 28, 611, 869};
        // Nearest means the edge closest to the middle: 50 + 300 = 350 beats 110 on the left, and
        // 900 beats 1200 on the right.
        QTest::newRow("the nearest widget on each side wins")
            << laptop
            << std::vector<WindowFrame>{{10, 0, 100, 10},
                                        {50, 0, 300, 10},
                                        {900, 0, 100, 10},
                                        {1200, 0, 100, 10}}
            << WindowFrame{356, 28, 538, 869};
        // Widgets 311 pixels apart leave 299: the frame stays 300 wide
        // and reaches over the right-hand widget.
        QTest::newRow("too narrow: at least 300")
            << laptop << std::vector<WindowFrame>{{0, 0, 500, 10}, {811, 0, 500, 10}}
            << WindowFrame{506, 28, 300, 869};
        QTest::newRow("work area beside a left panel")
            << WindowFrame{48, 0, 1872, 1080} << std::vector<WindowFrame>{}
            << WindowFrame{51, 3, 1866, 1074};
    }

    void target()
    {
        QFETCH(WindowFrame, visible);
        QFETCH(std::vector<WindowFrame>, widgets);
        QFETCH(WindowFrame, expected);
        QCOMPARE(targetFrame(visible, widgets), expected);
    }

    void visible_data()
    {
        QTest::addColumn<std::optional<WindowFrame>>("workArea");
        QTest::addColumn<WindowFrame>("expected");
        const WindowFrame screen{0, 0, 1920, 1080};
        QTest::newRow("no work area") << std::optional<WindowFrame>() << screen;
        // The result is the part of the work area that lies on the screen; where nothing is left
        // of it, as in the last two rows, the whole screen is used.
        QTest::newRow("panel on top") << std::optional<WindowFrame>(WindowFrame{0, 30, 1920, 1050})
                                      << WindowFrame{0, 30, 1920, 1050};
        // Two monitors: the work area spans both, the primary is the first.
        QTest::newRow("spans a second monitor")
            << std::optional<WindowFrame>(WindowFrame{0, 0, 3840, 1080}) << screen;
        QTest::newRow("does not meet the screen")
            << std::optional<WindowFrame>(WindowFrame{2000, 0, 100, 100}) << screen;
        QTest::newRow("empty") << std::optional<WindowFrame>(WindowFrame{0, 0, 0, 0}) << screen;
    }

    void visible()
    {
        QFETCH(std::optional<WindowFrame>, workArea);
        QFETCH(WindowFrame, expected);
        QCOMPARE(visibleFrame(WindowFrame{0, 0, 1920, 1080}, workArea), expected);
    }

    void atTarget_data()
    {
        QTest::addColumn<WindowFrame>("frame");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("expected");
        QTest::newRow("exact") << WindowFrame{372, 3, 1176, 1074} << 1 << true;
        QTest::newRow("one pixel short, no steps") << WindowFrame{372, 3, 1175, 1074} << 1 << false;
        // The size may differ by less than one step in either direction: here 6 and 12 pixels
        // against a step of 13. A difference of exactly 13 no longer passes, and a step of 1
        // demands an exact size.
        QTest::newRow("within a step short") << WindowFrame{372, 3, 1170, 1062} << 13 << true;
        QTest::newRow("within a step over") << WindowFrame{372, 3, 1188, 1086} << 13 << true;
        QTest::newRow("a whole step short") << WindowFrame{372, 3, 1163, 1074} << 13 << false;
        // The step gives no leeway for position.
        QTest::newRow("moved by one pixel") << WindowFrame{373, 3, 1176, 1074} << 13 << false;
    }

    void atTarget()
    {
        QFETCH(WindowFrame, frame);
        QFETCH(int, step);
        QFETCH(bool, expected);
        // The one step value serves for both width and height.
        QCOMPARE(isAtTarget(frame, {372, 3, 1176, 1074}, {step, step}), expected);
    }

    void standardWindow_data()
    {
        QTest::addColumn<WindowKind>("kind");
        QTest::addColumn<bool>("transient");
        QTest::addColumn<bool>("standard");
        QTest::newRow("normal") << WindowKind::Normal << false << true;
        // The transient flag decides only for untyped windows; a window that declares itself
        // normal stays standard.
        QTest::newRow("normal, transient") << WindowKind::Normal << true << true;
        QTest::newRow("untyped") << WindowKind::Unspecified << false << true;
        QTest::newRow("untyped, transient: a dialog") << WindowKind::Unspecified << true << false;
        QTest::newRow("dialog") << WindowKind::Dialog << false << false;
        QTest::newRow("utility") << WindowKind::Utility << false << false;
        QTest::newRow("dock") << WindowKind::Dock << false << false;
        QTest::newRow("desktop") << WindowKind::Desktop << false << false;
    }

    void standardWindow()
    {
        QFETCH(WindowKind, kind);
        QFETCH(bool, transient);
        QFETCH(bool, standard);
        QCOMPARE(isStandardWindow(kind, transient), standard);
    }
};

QTEST_GUILESS_MAIN(TestReframeRules)
#include "tst_reframerules.moc"
