// The lock-scene host's two rules: which window a locker names, and what
// input ends the scene shown on its own.
#include "inputdismissal.h"
#include "saverembedding.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

// Two tables drive the tests: one pairs text with the window id it should parse to, the other
// pairs a list of input events with whether they dismiss the scene. Input is written as short
// strings, which event() turns into Qt events that go straight into eventFilter(), so neither a
// real window nor event delivery is involved. The metatype declared here lets an optional id be a
// column of a test table.
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

class TestLockSceneRules : public QObject
{
    Q_OBJECT

    static constexpr QPoint start{500, 400};

    // "key", "repeat" (an auto-repeated press), "release", "click", "wheel",
    // "move dx dy" (the pointer's offset from where it was at the start).
    static std::unique_ptr<QEvent> event(const QString &text)
    {
        const QStringList words = text.split(u' ');
        const QString &kind = words.first();
        // The two kinds differ only in the auto-repeat flag, so the filter has nothing else to
        // tell a held key from a fresh press.
        if (kind == QLatin1String("key") || kind == QLatin1String("repeat"))
            return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier,
                                               QStringLiteral("a"),
                                               kind == QLatin1String("repeat"));
        if (kind == QLatin1String("release"))
            return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
        // Clicks and wheel turns happen exactly at the start point, so distance cannot be what
        // dismisses the scene.
        if (kind == QLatin1String("click"))
            return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(start),
                                                 QPointF(start), QPointF(start), Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier);
        if (kind == QLatin1String("wheel"))
            return std::make_unique<QWheelEvent>(QPointF(start), QPointF(start), QPoint(),
                                                 QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                 Qt::NoScrollPhase, false);
        // Any other kind is read as a move and must carry two numbers. "move 0 0" gives the global
        // point (500, 400) and the local point (400, 300); a filter measuring the local one would
        // see a jump of about 141 pixels and dismiss wrongly.
        const QPointF at = QPointF(start + QPoint(words.at(1).toInt(), words.at(2).toInt()));
        // The window-local position differs from the global one on purpose:
        // only the global one says where the pointer is on the screen.
        return std::make_unique<QMouseEvent>(QEvent::MouseMove, at - QPointF(100, 100), at, at,
                                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    }

private slots:
    void windowId_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<std::uint32_t>>("id");
        // An empty optional stands for refused text, which keeps a refusal distinct from an id of
        // 0.
        const std::optional<std::uint32_t> none;
        // The same id as 0x800006 in the next row, so both notations must lead to one value.
        QTest::newRow("decimal") << QByteArray("8388614") << std::optional<std::uint32_t>(8388614);
        QTest::newRow("hexadecimal")
            << QByteArray("0x800006") << std::optional<std::uint32_t>(0x800006);
        QTest::newRow("upper-case prefix")
            << QByteArray("0X1a") << std::optional<std::uint32_t>(26);
        QTest::newRow("surrounding white space")
            << QByteArray(" 42\n") << std::optional<std::uint32_t>(42);
        // All 29 low bits set, the top of the accepted range; 0x20000000 below is the next number
        // and is refused.
        QTest::newRow("largest id")
            << QByteArray("0x1fffffff") << std::optional<std::uint32_t>(0x1fffffff);
        QTest::newRow("empty") << QByteArray("") << none;
        QTest::newRow("zero is no window") << QByteArray("0") << none;
        QTest::newRow("beyond the id bits") << QByteArray("0x20000000") << none;
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << none;
        QTest::newRow("negative") << QByteArray("-5") << none;
        // The whole text must be a number: reading the leading 12 and ignoring the rest would be
        // wrong.
        QTest::newRow("trailing junk") << QByteArray("12abc") << none;
        QTest::newRow("prefix only") << QByteArray("0x") << none;
        QTest::newRow("a word") << QByteArray("root") << none;
    }

    void windowId()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<std::uint32_t>, id);
        QCOMPARE(SaverEmbedding::parseWindowId(text), id);
    }

    void dismissal_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("the window appearing under the pointer") << QStringList{"move 0 0"} << false;
        QTest::newRow("a resting mouse jitters")
            << QStringList{"move 1 0", "move 2 -1", "move -3 2", "move 0 1"} << false;
        // A distance of exactly 8 is still tolerated, so the comparison has to be strictly
        // greater.
        QTest::newRow("at the threshold") << QStringList{"move 8 0"} << false;
        // Neither axis exceeds 8, yet the straight-line distance is about 8.49, so checking each
        // axis by itself would miss this move.
        QTest::newRow("past the threshold") << QStringList{"move 6 6"} << true;
        QTest::newRow("a real move") << QStringList{"move 0 0", "move 120 -40"} << true;
        // Each step is only 3 pixels, but the last lies 9 from the start: distance counts from the
        // starting point, not from the previous event.
        QTest::newRow("jitter drifting away")
            << QStringList{"move 3 0", "move 6 0", "move 9 0"} << true;
        QTest::newRow("a key press") << QStringList{"key"} << true;
        QTest::newRow("the shortcut's key still held repeats")
            << QStringList{"repeat", "repeat"} << false;
        QTest::newRow("the shortcut's key let go") << QStringList{"release"} << false;
        QTest::newRow("a click") << QStringList{"click"} << true;
        QTest::newRow("a wheel turn") << QStringList{"wheel"} << true;
    }

    void dismissal()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, dismissed);
        InputDismissal dismissal(start);
        QSignalSpy spy(&dismissal, &InputDismissal::dismissed);
        // A plain QObject is enough as the watched object, because the filter is called directly
        // rather than installed.
        QObject window;
        for (const QString &text : events) {
            const std::unique_ptr<QEvent> e = event(text);
            // Watching only: the window still gets every event.
            QVERIFY(!dismissal.eventFilter(&window, e.get()));
        }
        // The flag and the signal must agree, and a row with several events still gives at most
        // one signal.
        QCOMPARE(dismissal.isDismissed(), dismissed);
        QCOMPARE(spy.count(), dismissed ? 1 : 0);
    }

    void dismissedOnlyOnce()
    {
        InputDismissal dismissal(start);
        QSignalSpy spy(&dismissal, &InputDismissal::dismissed);
        QObject window;
        // The first key already dismisses, and each later event would do so on its own, so a count
        // of 1 shows that the signal is not repeated. The temporary event lives until the call has
        // returned.
        for (const char *text : {"key", "click", "move 200 200", "key"})
            dismissal.eventFilter(&window, event(QString::fromLatin1(text)).get());
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(TestLockSceneRules)
#include "tst_lockscenerules.moc"
