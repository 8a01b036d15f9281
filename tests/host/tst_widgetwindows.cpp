// Widget windows on a real X server with a real window manager (Xvfb and
// openbox, started by tools/test.sh): the properties that keep them on the
// desktop, read back with xprop and xwininfo, and moves and resizes driven
// with xdotool, with the frames they leave in the settings, and the frames
// an animated reset puts on the screen, grabbed one by one.
#include "desktopwidgetwindow.h"
#include "renderdefaults.h"
#include "widgetcontent.h"
#include "widgetgeometry.h"
#include "widgetlayout.h"
#include "x11tools.h"

#include <QApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <atomic>
#include <memory>

#include "lyricsmenu.h"
#include "lyricsscenemodel.h"

#include <QAction>
#include <QMenu>

using namespace X11Tools;

namespace
{

// What the screen showed at one moment, with the widget window's place and
// shape as the server had them then: read with the server grabbed, so
// nothing changes between the three.
struct Snapshot {
    QImage image; // of `area`, in root coordinates
    QRect window;
    QRegion shape; // root coordinates
};

// Takes snapshots of `area` on a connection of its own, as fast as the
// server answers, keeping those that differ from the one before.
class ScreenGrabber : public QThread
{
public:
    ScreenGrabber(quint64 window, const QRect &area)
        : m_window(xcb_window_t(window))
        , m_area(area)
    {
    }
    void stop()
    {
        m_stop = true;
        wait();
    }
    // One snapshot, on the caller's thread.
    static Snapshot grabOnce(quint64 window, const QRect &area)
    {
        ScreenGrabber grabber(window, area);
        grabber.m_stop = false;
        grabber.m_once = true;
        grabber.run();
        return grabber.snapshots.value(0);
    }
    QList<Snapshot> snapshots;

protected:
    void run() override
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        while (!m_stop && snapshots.size() < 400) {
            xcb_grab_server(c);
            auto *image = xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(m_area.x()),
                              int16_t(m_area.y()), uint16_t(m_area.width()),
                              uint16_t(m_area.height()), ~0u),
                nullptr);
            auto *place = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, m_window, root, 0, 0), nullptr);
            auto *size = xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr);
            auto *shape = xcb_shape_get_rectangles_reply(
                c, xcb_shape_get_rectangles(c, m_window, XCB_SHAPE_SK_BOUNDING), nullptr);
            xcb_ungrab_server(c);
            xcb_flush(c);
            if (image && place && size && shape) {
                Snapshot snapshot;
                snapshot.window = QRect(place->dst_x, place->dst_y, size->width, size->height);
                const xcb_rectangle_t *r = xcb_shape_get_rectangles_rectangles(shape);
                for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(shape); ++i)
                    snapshot.shape += QRect(r[i].x, r[i].y, r[i].width, r[i].height)
                                          .translated(snapshot.window.topLeft());
                const QImage view(xcb_get_image_data(image), m_area.width(), m_area.height(),
                                  QImage::Format_RGB32);
                if (snapshots.isEmpty() || snapshots.last().window != snapshot.window ||
                    snapshots.last().shape != snapshot.shape || snapshots.last().image != view) {
                    snapshot.image = view.copy();
                    snapshots << snapshot;
                }
            }
            free(image);
            free(place);
            free(size);
            free(shape);
            if (m_once)
                break;
            // Room for the others between two grabs.
            QThread::msleep(2);
        }
        xcb_disconnect(c);
    }

private:
    const xcb_window_t m_window;
    const QRect m_area;
    std::atomic_bool m_stop = false;
    bool m_once = false;
};

// The card of the fixture below: its colour, and the marker it draws inset
// from its bottom-right corner.
constexpr QRgb cardColor = 0x40a060;
constexpr QRgb markerColor = 0xf0c000;
constexpr int cardRadius = 24;
constexpr int markerInset = 24;
constexpr int markerSide = 24;

bool near(QRgb pixel, QRgb color)
{
    return qAbs(qRed(pixel) - qRed(color)) < 24 && qAbs(qGreen(pixel) - qGreen(color)) < 24 &&
           qAbs(qBlue(pixel) - qBlue(color)) < 24;
}

// Bounding rectangle of the pixels near `color`, in root coordinates.
QRect boundsOf(const QImage &image, const QPoint &origin, QRgb color, bool alsoMarker = false)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (near(line[x], color) || (alsoMarker && near(line[x], markerColor))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom)).translated(origin);
}

} // namespace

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

    void animatedResetDrawsEveryFrameWhole_data();
    void animatedResetDrawsEveryFrameWhole();

private:
    QRect serverGeometry() const { return geometry(m_window->quickWindow().winId()); }

    QTemporaryDir m_dir;
    QQmlEngine m_engine;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<WidgetLayout> m_layout;
    std::unique_ptr<DesktopWidgetWindow> m_window;
    // Goes null by itself when the item is destroyed, which cleanup() tests before it reads the
    // presses.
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
    // Data rows share the function name and so the file; the frame stored by the row before must
    // go.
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
    // Has to come before place(), which reads it. The right edge is then at 700 and the bottom
    // edge at 620.
    m_settings->setValue("frame.SystemWidget", "{{300, 200}, {400, 420}}");
    m_layout->place(m_window.get(), WidgetGeometry::systemId);
    m_window->setShown(true);
    QVERIFY(QTest::qWaitForWindowExposed(&m_window->quickWindow(), 10000));
    // Exposed does not yet mean positioned: the window manager may still be moving it.
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(), QRect(300, 200, 400, 420), 10000);
}

void TestWidgetWindows::cleanup()
{
    // The MouseArea covers the whole content, so a count above 0 means that the window let a press
    // through.
    if (m_content)
        QCOMPARE(m_content->property("presses").toInt(), 0);
    m_window.reset();
    m_layout.reset();
    m_settings.reset();
    // Releases a button that a test left held, so that it does not carry over to the next.
    xdotool({"mouseup", "1"});
}

void TestWidgetWindows::desktopPropertiesOnEveryShow()
{
    const quint64 id = m_window->quickWindow().winId();
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            // The window manager drops the states of a withdrawn window.
            m_window->setShown(false);
            // Waits until the window manager has taken the window out of its normal state; shown
            // again sooner, it might keep the old states and the second round would prove nothing.
            QTRY_VERIFY_WITH_TIMEOUT(!xprop(id, "WM_STATE").contains("Normal"), 10000);
            m_window->setShown(true);
            QVERIFY(QTest::qWaitForWindowExposed(&m_window->quickWindow(), 10000));
        }
        QTRY_VERIFY_WITH_TIMEOUT(xprop(id, "_NET_WM_STATE").contains("_NET_WM_STATE_BELOW"), 10000);
        const QString states = xprop(id, "_NET_WM_STATE");
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states));
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), qPrintable(states));
        // All 32 bits set is the EWMH value for a window on every desktop.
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
    // Read at once: setContent() itself has to size the item, without waiting for a resize.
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
    // The pointer went 100 right and 50 down; the position follows, the size does not change.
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
    // The press is 4 inside both edges, so both follow: 400 + 40 and 420 + 60.
    QTest::newRow("bottom-right corner, right and down")
        << QPoint(696, 616) << QPoint(736, 676) << QRect(300, 200, 440, 480);
    // 50 up: the top goes from 200 to 150, and 420 + 50 = 470 keeps the bottom at 620.
    QTest::newRow("top band, up: taller, bottom edge stays")
        << QPoint(500, 203) << QPoint(500, 153) << QRect(300, 150, 400, 470);
    // 300 right would leave a width of 100. It stops at 240 with the right edge still at 700, so x
    // is 700 - 240 = 460.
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
    // Points 3 or 4 inside an edge; where two bands meet the diagonal cursor wins, and opposite
    // corners share one shape.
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
        // The shape changes only once this process has handled the pointer event, so it is
        // awaited.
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


void TestWidgetWindows::animatedResetDrawsEveryFrameWhole_data()
{
    QTest::addColumn<QRect>("from");
    QTest::addColumn<QRect>("to");
    QTest::newRow("smaller, down and right")
        << QRect(200, 150, 560, 600) << QRect(420, 300, 300, 360);
    QTest::newRow("larger, up and left") << QRect(420, 300, 300, 360) << QRect(200, 150, 560, 600);
    QTest::newRow("narrower and taller") << QRect(300, 200, 560, 300) << QRect(300, 150, 300, 600);
}

void TestWidgetWindows::animatedResetDrawsEveryFrameWhole()
{
    // Each frame on the screen during the animation shows the whole card,
    // corners round and the marker where its size puts it, inside a shape
    // that is the card's own: never a card drawn for the size before, cut
    // square by a window (or shape) that has already changed.
    QFETCH(QRect, from);
    QFETCH(QRect, to);
    QQmlComponent component(&m_engine);
    component.setData(QStringLiteral("import QtQuick\n"
                                     "Rectangle { readonly property real cornerRadius: %1;"
                                     " radius: cornerRadius; color: \"#%2\"\n"
                                     "  Rectangle { width: %3; height: %3; color: \"#%4\";"
                                     " anchors { right: parent.right; bottom: parent.bottom;"
                                     " margins: %5 } } }\n")
                          .arg(cardRadius)
                          .arg(cardColor, 6, 16, QLatin1Char('0'))
                          .arg(markerSide)
                          .arg(markerColor, 6, 16, QLatin1Char('0'))
                          .arg(markerInset)
                          .toUtf8(),
                      QUrl());
    auto *card = qobject_cast<QQuickItem *>(component.create());
    QVERIFY2(card, qPrintable(component.errorString()));
    m_window->setContent(card);
    m_window->setFrame(from, false);
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(), from, 10000);
    const QRect area = from.united(to).adjusted(-40, -40, 40, 40);
    const quint64 id = m_window->quickWindow().winId();
    // Drawn at the start frame before anything moves.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage image = ScreenGrabber::grabOnce(id, area).image;
            return boundsOf(image, area.topLeft(), cardColor, true) == from &&
                   boundsOf(image, area.topLeft(), markerColor).isValid();
        }(),
        10000);

    m_settings->setValue("customLayout/SystemWidget", WidgetGeometry::rectText(to));
    ScreenGrabber grabber(id, area);
    grabber.start();
    m_layout->resetPositions();
    QTRY_COMPARE_WITH_TIMEOUT(serverGeometry(), to, 10000);
    QTest::qWait(300);
    grabber.stop();

    int between = 0;
    for (const Snapshot &snapshot : std::as_const(grabber.snapshots)) {
        const QRect bounds = boundsOf(snapshot.image, area.topLeft(), cardColor, true);
        const QRect marker = boundsOf(snapshot.image, area.topLeft(), markerColor);
        const auto where = [&] {
            return qPrintable(QStringLiteral("card %1, marker %2, window %3, shape %4")
                                  .arg(WidgetGeometry::rectText(bounds),
                                       WidgetGeometry::rectText(marker),
                                       WidgetGeometry::rectText(snapshot.window),
                                       WidgetGeometry::rectText(snapshot.shape.boundingRect())));
        };
        QVERIFY2(bounds.isValid(), where());
        if (bounds.size() != from.size() && bounds.size() != to.size())
            ++between;
        // Round corners: the corner pixels of the card's bounds are not its.
        for (const QPoint &corner :
             {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
            QVERIFY2(!near(snapshot.image.pixel(corner - area.topLeft()), cardColor), where());
        // Laid out for the size it shows.
        QVERIFY2(marker.size() == QSize(markerSide, markerSide), where());
        QVERIFY2((marker.bottomRight() + QPoint(markerInset, markerInset) - bounds.bottomRight())
                         .manhattanLength() <= 2,
                 where());
        // Inside a shape with its corners cut, of its own size or, while it
        // grows, of the next (the shape grows first, so that nothing drawn
        // falls outside it).
        const QRect shaped = snapshot.shape.boundingRect();
        QVERIFY2(shaped.topLeft() == bounds.topLeft() && shaped.width() >= bounds.width() - 1 &&
                     shaped.height() >= bounds.height() - 1,
                 where());
        QVERIFY2(!snapshot.shape.contains(snapshot.shape.boundingRect().topLeft()), where());
    }
    // The animation was seen, not only its two ends.
    QVERIFY2(between > 0, qPrintable(QString::number(grabber.snapshots.size())));
    const Snapshot &last = grabber.snapshots.last();
    QCOMPARE(boundsOf(last.image, area.topLeft(), cardColor, true), to);
    QCOMPARE(last.window, to);
}

// Drawn as cantorel draws: the same render loop and, without a GPU, the
// same renderer.
int main(int argc, char *argv[])
{
    RenderDefaults::apply();
    RenderDefaults::preferSoftwareRendererWithoutGpu();
    // A QApplication: the lyrics widget's menu is a QMenu.
    QApplication app(argc, argv);
    TestWidgetWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_widgetwindows.moc"
