// The frames Qt Quick windows draw under the program's render defaults (Xvfb
// with a window manager): a window draws at most one frame per tick of the
// frame clock, and none is lost; everything in the lyrics widget that moves
// steps on the clock, so it draws no more frames than the clock ticks, plus
// one for each change of the model; a still picture draws none.
#include "frametimeline.h"
#include "renderdefaults.h"
#include "viewfixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

QImage cover()
{
    QImage image(400, 400, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 400, 400);
    g.setColorAt(0, QColor(220, 70, 50));
    g.setColorAt(1, QColor(40, 90, 220));
    p.fillRect(image.rect(), g);
    return image;
}

LyricLines lines(double first, double step)
{
    LyricLines out;
    for (int i = 0; i < 30; ++i)
        out.append({first + i * step, QStringLiteral("Line %1 goes on and on for a while").arg(i)});
    return out;
}

} // namespace

class TestWidgetFrames : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewFixture> f;

    struct Counts {
        int frames = 0;
        quint64 ticks = 0;
        int seconds = 0;    // changes of the model's whole seconds
        qint64 elapsed = 0; // ms
        // Frames the clock's grid allows in that time.
        int allowed() const { return int(elapsed * FrameTimeline::framesPerSecond / 1000 + 1); }
    };

    // Frames swapped, clock ticks and changes of the model's seconds over
    // `ms` milliseconds.
    Counts count(int ms)
    {
        Counts c;
        const auto frames =
            connect(f->view.get(), &QQuickWindow::frameSwapped, this, [&c] { ++c.frames; });
        const auto seconds = connect(&f->model, &LyricsSceneModel::elapsedSecondsChanged, this,
                                     [&c] { ++c.seconds; });
        const quint64 ticks = FrameTimeline::tickCount();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(ms);
        c.elapsed = wall.elapsed();
        c.ticks = FrameTimeline::tickCount() - ticks;
        disconnect(frames);
        disconnect(seconds);
        return c;
    }

    // Shown, lines measured and faded in, and the first glides over.
    bool settle()
    {
        // The list is made asynchronously: looked up until it is there.
        if (!QTest::qWaitFor(
                [this] {
                    QQuickItem *list = f->item(QStringLiteral("syncedLyrics"));
                    return list && list->opacity() == 1;
                },
                10000))
            return false;
        QTest::qWait(1200);
        return true;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts one)");
    }

    void init() { f = std::make_unique<ViewFixture>(); }
    void cleanup() { f.reset(); }

    // Changes every 4 ms: drawn at most once per tick, and the last change
    // is drawn too.
    void windowDrawsOncePerTick()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nRectangle { color: \"black\" }\n", QUrl());
        std::unique_ptr<QObject> rect(component.create());
        auto *item = qobject_cast<QQuickItem *>(rect.get());
        QVERIFY(item);
        QQuickWindow window;
        window.resize(200, 200);
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(200, 200));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 10000));

        // Which change a frame shows is counted, not timed: a frame can be
        // drawn in the same millisecond as the change it shows.
        QElapsedTimer wall;
        int frames = 0;
        int changes = 0;
        int synced = -1;
        int shown = -1;
        connect(
            &window, &QQuickWindow::beforeSynchronizing, this, [&] { synced = changes; },
            Qt::DirectConnection);
        connect(&window, &QQuickWindow::frameSwapped, this, [&] {
            ++frames;
            shown = synced;
        });
        QTimer changer;
        changer.setInterval(4);
        connect(&changer, &QTimer::timeout, this, [&] {
            item->setProperty("color", QColor::fromHsv(changes % 360, 200, 200));
            ++changes;
        });
        wall.start();
        changer.start();
        QTest::qWait(1000);
        changer.stop();
        const qint64 elapsed = wall.elapsed();
        const int framesWhileChanging = frames;
        QVERIFY(framesWhileChanging > 0);
        QVERIFY2(framesWhileChanging <= elapsed * FrameTimeline::framesPerSecond / 1000 + 1,
                 qPrintable(QStringLiteral("%1 frames for %2 changes in %3 ms")
                                .arg(framesWhileChanging)
                                .arg(changes)
                                .arg(elapsed)));
        QTRY_COMPARE(shown, changes);
    }

    // Default look: the backdrop drifts, the current line is swept, the
    // lines glide (their layer asking for a frame of its own after each)
    // and the bar moves; lines change and seconds pass: still at most a
    // frame per tick.
    void movingWidgetDrawsOnTheClock()
    {
        f->answers.insert(QStringLiteral("A::T"), LyricsResult::synced(lines(1, 1.5)));
        QVERIFY(f->show(350, 843));
        f->model.startTicking();
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 0.5, 200, 1, cover()));
        QVERIFY(settle());
        const Counts c = count(3000);
        QVERIFY2(c.ticks > 0 && c.frames > 0 && c.frames <= c.allowed(),
                 qPrintable(QStringLiteral("%1 frames, %2 ticks in %3 ms")
                                .arg(c.frames)
                                .arg(c.ticks)
                                .arg(c.elapsed)));
    }

    // A still backdrop, a line already fully lit and a bar that moves far
    // less than a pixel a second: only the seconds label redraws. Half a
    // line later the same widget draws the sweep.
    void stillPictureDrawsOnlyTheSeconds()
    {
        f->setLook([](AppSettings &s) { s.widgets.backgroundSpeed = 0; });
        // Lines 20 s apart: each is lit over its first 10 s.
        f->answers.insert(QStringLiteral("A::T"), LyricsResult::synced(lines(1, 20)));
        QVERIFY(f->show(350, 843));
        f->model.startTicking();
        f->play(
            ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 11.5, 100000, 1, cover()));
        QVERIFY(settle());
        const Counts still = count(2000);
        QVERIFY2(still.frames <= still.seconds + 1,
                 qPrintable(
                     QStringLiteral("%1 frames, %2 seconds").arg(still.frames).arg(still.seconds)));

        // Back to mid-sweep of line 1 (at 21 s): the sweep draws.
        f->play(
            ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 23, 100000, 1, cover()));
        QTest::qWait(1200);
        const Counts sweeping = count(1500);
        QVERIFY2(sweeping.frames > still.frames + 2,
                 qPrintable(QStringLiteral("%1 frames").arg(sweeping.frames)));
        QVERIFY(sweeping.frames <= sweeping.allowed());
    }

    // The drifting backdrop redraws only as often as its veil lets the
    // motion show: at 30 a second with nothing over it, about a third of
    // that under the default veil, a few times a second behind glass.
    void backdropRedrawsAsOftenAsItShows_data()
    {
        QTest::addColumn<bool>("glass");
        QTest::addColumn<double>("darkness");
        QTest::addColumn<int>("atLeast"); // per second
        QTest::addColumn<int>("atMost");
        QTest::newRow("no veil") << false << 0.0 << 15 << 31;
        QTest::newRow("default veil") << false << 0.7 << 5 << 14;
        QTest::newRow("behind glass") << true << 0.7 << 1 << 5;
    }

    void backdropRedrawsAsOftenAsItShows()
    {
        QFETCH(bool, glass);
        QFETCH(double, darkness);
        QFETCH(int, atLeast);
        QFETCH(int, atMost);
        f->setLook([glass, darkness](AppSettings &s) {
            s.setLiquidGlass(glass);
            s.widgets.backgroundDarkness = darkness;
            s.widgets.backgroundSpeed = 4;
        });
        f->answers.insert(QStringLiteral("A::T"), LyricsResult::synced(lines(1, 20)));
        QVERIFY(f->show(350, 843));
        f->model.startTicking();
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 5, 1000, 1, cover()));
        QVERIFY(settle());
        QQuickItem *backdrop = f->item(QStringLiteral("cardBackdrop"));
        QVERIFY(backdrop);
        // The rate it asks the clock for follows the veil...
        const double rate = backdrop->property("frameRate").toDouble();
        QVERIFY2(rate >= atLeast && rate <= atMost,
                 qPrintable(QStringLiteral("asks for %1 poses a second").arg(rate)));
        // ...and it never poses more often than that. A busy machine can
        // only make it pose less often, so the floor is only that it moves.
        QSignalSpy poses(backdrop, SIGNAL(tChanged()));
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(2000);
        const double perSecond = poses.count() * 1000.0 / wall.elapsed();
        QVERIFY2(perSecond <= atMost,
                 qPrintable(QStringLiteral("%1 poses a second").arg(perSecond)));
        QTRY_VERIFY_WITH_TIMEOUT(poses.count() >= 2, 10000);
    }
};

int main(int argc, char **argv)
{
    RenderDefaults::apply();
    QGuiApplication app(argc, argv);
    TestWidgetFrames test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_widgetframes.moc"
