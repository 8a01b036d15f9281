// Widget windows on a real X server with a real window manager (Xvfb and
// openbox, started by tools/test.sh): the properties that keep them on the
// desktop, read back with xprop and xwininfo, and moves and resizes driven
// with xdotool, with the frames they leave in the settings.
#include "desktopwidgetwindow.h"
#include "widgetcontent.h"
#include "widgetgeometry.h"
#include "widgetlayout.h"
#include "x11tools.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "lyricsmenu.h"
#include "lyricsscenemodel.h"

#include <QAction>
#include <QMenu>

using namespace X11Tools;

class TestWidgetWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void desktopPropertiesOnEveryShow();
    void placeholderContentFillsTheWindow();
    void pressInsideMovesTheWindow();
    void shortClickMovesNothing();
    void edgeBandsResize_data();
    void edgeBandsResize();
    void cursorsOverTheBands();
    void rightClickOpensTheLyricsMenu();

private:
    QRect serverGeometry() const { return geometry(m_window->quickWindow().winId()); }

    QTemporaryDir m_dir;
    QQmlEngine m_engine;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<WidgetLayout> m_layout;
    std::unique_ptr<DesktopWidgetWindow> m_window;
    QPointer<QQuickItem> m_content;
};

void TestWidgetWindows::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (tools/test.sh starts one)");
}

void TestWidgetWindows::init()
{
    m_settings = std::make_unique<QSettings>(
        m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentTestFunction())),
        QSettings::IniFormat);
    m_settings->clear();
    m_layout = std::make_unique<WidgetLayout>(
        *m_settings, QGuiApplication::primaryScreen()->availableGeometry());
    m_window = std::make_unique<DesktopWidgetWindow>();
    // Content that would count any press it got.
    QQmlComponent component(&m_engine);
    component.setData("import QtQuick\n"
                      "Rectangle { property int presses: 0; color: \"#c0306090\"; radius: 20\n"
                      "  MouseArea { anchors.fill: parent; hoverEnabled: true;"
                      " onPressed: parent.presses++ } }\n",
                      QUrl());
    m_content = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(m_content, qPrintable(component.errorString()));
    m_window->setContent(m_content);
    m_settings->setValue("frame.SystemWidget", "{{300, 200}, {400, 420}}");
    m_layout->place(m_window.get(), WidgetGeometry::systemId);
    m_window->setShown(true);
    QVERIFY(QTest::qWaitForWindowExposed(&m_window->quickWindow(), 10000));
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(), QRect(300, 200, 400, 420), 10000);
}

void TestWidgetWindows::cleanup()
{
    if (m_content)
        QCOMPARE(m_content->property("presses").toInt(), 0);
    m_window.reset();
    m_layout.reset();
    m_settings.reset();
    xdotool({"mouseup", "1"});
}

void TestWidgetWindows::desktopPropertiesOnEveryShow()
{
    const quint64 id = m_window->quickWindow().winId();
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // The window manager drops the states of a withdrawn window.
            m_window->setShown(false);
            QTRY_VERIFY_WITH_TIMEOUT(!xprop(id, "WM_STATE").contains("Normal"), 10000);
            m_window->setShown(true);
            QVERIFY(QTest::qWaitForWindowExposed(&m_window->quickWindow(), 10000));
        }
        QTRY_VERIFY_WITH_TIMEOUT(xprop(id, "_NET_WM_STATE").contains("_NET_WM_STATE_BELOW"), 10000);
        const QString states = xprop(id, "_NET_WM_STATE");
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states));
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states));
        QCOMPARE(xprop(id, "_NET_WM_DESKTOP"),
                 QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
    }
    QVERIFY2(xprop(id, "WM_CLASS").endsWith("\"Cantorel\""), qPrintable(xprop(id, "WM_CLASS")));
    QCOMPARE(xprop(id, "_NET_FRAME_EXTENTS"),
             QStringLiteral("_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0"));
    const QString hints = xprop(id, "WM_NORMAL_HINTS");
    QVERIFY2(hints.contains("program specified minimum size: 240 by 240"), qPrintable(hints));
    // An ARGB visual: the desktop shows through.
    QCOMPARE(depth(id), 32);
    // It does not take the keyboard focus.
    QVERIFY2(xprop(id, "WM_HINTS").contains("False"), qPrintable(xprop(id, "WM_HINTS")));
}

void TestWidgetWindows::placeholderContentFillsTheWindow()
{
    QQuickItem *placeholder = createWidgetContent(m_engine, "NoSuchView", {}, "No.Such.Module");
    QVERIFY(placeholder);
    m_window->setContent(placeholder);
    QCOMPARE(placeholder->size(), QSizeF(400, 420));
    m_window->setFrame(QRectF(300, 200, 500, 300), false);
    QTRY_COMPARE_WITH_TIMEOUT(placeholder->size(), QSizeF(500, 300), 10000);
}

void TestWidgetWindows::pressInsideMovesTheWindow()
{
    // Exactly one grip from the left edge is inside: a move. It starts once
    // the pointer has gone the drag distance, and the window follows the
    // pointer from the press.
    drag(QPoint(310, 400), QPoint(410, 450));
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(), QRect(400, 250, 400, 420), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_settings->value("frame.SystemWidget").toString(),
                              QStringLiteral("{{400, 250}, {400, 420}}"), 10000);
}

void TestWidgetWindows::shortClickMovesNothing()
{
    // Press and release at once, then the pointer goes on with no button
    // down: a window manager that was asked to move on the press would
    // move the window with it.
    movePointer(QPoint(500, 400));
    QTest::qWait(150);
    xdotool({"click", "1"});
    QTest::qWait(300);
    movePointer(QPoint(600, 500));
    QTest::qWait(500);
    movePointer(QPoint(650, 550));
    QTest::qWait(1000);
    QCOMPARE(serverGeometry(), QRect(300, 200, 400, 420));
}

void TestWidgetWindows::edgeBandsResize_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QRect>("frame");
    // The window starts at 300, 200, 400 x 420.
    QTest::newRow("left band, 30 right: narrower, right edge stays")
        << QPoint(305, 400) << QPoint(335, 400) << QRect(330, 200, 370, 420);
    QTest::newRow("bottom-right corner, right and down")
        << QPoint(696, 616) << QPoint(736, 676) << QRect(300, 200, 440, 480);
    QTest::newRow("top band, up: taller, bottom edge stays")
        << QPoint(500, 203) << QPoint(500, 153) << QRect(300, 150, 400, 470);
    QTest::newRow("left band past the minimum: stops at 240")
        << QPoint(305, 400) << QPoint(605, 400) << QRect(460, 200, 240, 420);
    QTest::newRow("press and release in a band: nothing")
        << QPoint(697, 400) << QPoint(697, 400) << QRect(300, 200, 400, 420);
}

void TestWidgetWindows::edgeBandsResize()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(QRect, frame);
    drag(press, release);
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(), frame, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_settings->value("frame.SystemWidget").toString(),
                              WidgetGeometry::rectText(frame), 10000);
}

void TestWidgetWindows::cursorsOverTheBands()
{
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {{500, 400}, Qt::ArrowCursor},     {{303, 400}, Qt::SizeHorCursor},
        {{697, 400}, Qt::SizeHorCursor},   {{500, 203}, Qt::SizeVerCursor},
        {{500, 616}, Qt::SizeVerCursor},   {{303, 203}, Qt::SizeFDiagCursor},
        {{697, 616}, Qt::SizeFDiagCursor}, {{697, 203}, Qt::SizeBDiagCursor},
        {{303, 616}, Qt::SizeBDiagCursor},
    };
    for (const auto &c : cases) {
        movePointer(c.at);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->quickWindow().cursor().shape(), c.shape, 10000);
    }
}

// The lyrics widget's timing menu opens where the right button was pressed,
// and the press neither moves the window nor reaches the content.
void TestWidgetWindows::rightClickOpensTheLyricsMenu()
{
    LyricsSceneModel model({});
    NowPlayingInfo info;
    info.title = QStringLiteral("T");
    info.artist = QStringLiteral("A");
    model.update(info);
    LyricsMenu menu(model);
    connect(m_window.get(), &DesktopWidgetWindow::contextMenuRequested, &menu, &LyricsMenu::popup);

    movePointer(QPoint(500, 400));
    xdotool({"click", "3"});
    QTRY_VERIFY_WITH_TIMEOUT(menu.menu()->isVisible(), 10000);
    QVERIFY2(
        (menu.menu()->geometry().topLeft() - QPoint(500, 400)).manhattanLength() <= 2,
        qPrintable(QString::number(menu.menu()->x()) + "," + QString::number(menu.menu()->y())));
    QCOMPARE(menu.menu()->actions().first()->text(), QStringLiteral("Timing: 0.0 s"));
    // "Lyrics Earlier" is the first item that can be chosen.
    const QAction *earlier = menu.menu()->actions().at(2);
    const QRect item = menu.menu()->actionGeometry(const_cast<QAction *>(earlier));
    movePointer(menu.menu()->mapToGlobal(item.center()));
    xdotool({"click", "1"});
    QTRY_COMPARE_WITH_TIMEOUT(model.songOffset(), 0.1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!menu.menu()->isVisible(), 10000);
    QCOMPARE(serverGeometry(), QRect(300, 200, 400, 420));
}

QTEST_MAIN(TestWidgetWindows)
#include "tst_widgetwindows.moc"
