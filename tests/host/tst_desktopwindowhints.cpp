/*
 * Calls setDesktopWindowHints on an in-memory store of window properties and reads back what it
 * left there. Tests that need earlier values put them into the fake's map first, then make the
 * call once and compare types, atom names and raw bytes. The state property gets the closest look,
 * because others may already have written to it: its entries must survive, unless the property is
 * not a list of atoms. No window is created, so a main without a GUI is enough.
 */
#include "desktopwindowhints.h"
#include "fakewindowproperties.h"

#include <QTest>

// The hints that make a widget window a desktop widget, as written to the
// window's properties.
class TestDesktopWindowHints : public QObject
{
    Q_OBJECT

    static constexpr WindowProperties::Window window = 0x400001;

private slots:
    void writesTheDesktopWidgetHints()
    {
        FakeWindowProperties properties;
        // Put there beforehand, so that finding it gone below shows the call removed it.
        properties.properties[{window, WindowProperties::wmTransientFor}] =
            WindowProperties::items32(WindowProperties::pixmapType, {0x400009});
        setDesktopWindowHints(properties, window);

        const auto type = properties.named(window, "_NET_WM_WINDOW_TYPE");
        QVERIFY(type);
        QCOMPARE(properties.atomNames(*type), QByteArrayList{"_NET_WM_WINDOW_TYPE_NORMAL"});
        QVERIFY(!properties.properties.count({window, WindowProperties::wmTransientFor}));
        const auto desktop = properties.named(window, "_NET_WM_DESKTOP");
        QVERIFY(desktop);
        QCOMPARE(desktop->type, WindowProperties::cardinalType);
        // All bits set is the window manager convention for "on every desktop", not a desktop
        // number.
        QCOMPARE(desktop->values32(), std::vector<quint32>{0xFFFFFFFF});
        const auto wmClass = properties.properties.at({window, WindowProperties::wmClass});
        QCOMPARE(wmClass.format, 8);
        // The length is given because the data holds NULs: 8 letters, a NUL, 8 letters and a NUL
        // make 18. Without it the array would end at the first NUL.
        QCOMPARE(wmClass.data, QByteArray("cantorel\0Cantorel\0", 18));
        QCOMPARE(properties.flushes, 1);
    }

    void keepsTheStatesThereAndAddsOurs_data()
    {
        QTest::addColumn<QByteArrayList>("before");
        QTest::addColumn<QByteArrayList>("after");
        const QByteArrayList ours{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                                  "_NET_WM_STATE_STICKY"};
        QTest::newRow("none") << QByteArrayList{} << ours;
        // Qt puts _NET_WM_STATE_BELOW there for a window that stays on the bottom.
        QTest::newRow("Qt's below kept") << QByteArrayList{"_NET_WM_STATE_BELOW"}
                                         << QByteArrayList{"_NET_WM_STATE_BELOW"} + ours;
        // What was there stays in front, in its order, and only the missing ones are appended: two
        // before, sticky among them, plus two of ours make four.
        QTest::newRow("ours not doubled")
            << QByteArrayList{"_NET_WM_STATE_STICKY", "_NET_WM_STATE_BELOW"}
            << QByteArrayList{"_NET_WM_STATE_STICKY", "_NET_WM_STATE_BELOW",
                              "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
    }
    void keepsTheStatesThereAndAddsOurs()
    {
        QFETCH(QByteArrayList, before);
        QFETCH(QByteArrayList, after);
        FakeWindowProperties properties;
        std::vector<quint32> atoms;
        for (const QByteArray &name : before)
            atoms.push_back(properties.atom(name));
        // With no names the property stays absent rather than empty, so the "none" row covers a
        // window that has no state property yet.
        if (!before.isEmpty())
            properties.properties[{window, properties.atom("_NET_WM_STATE")}] =
                WindowProperties::items32(WindowProperties::atomType, atoms);
        setDesktopWindowHints(properties, window);
        const auto states = properties.named(window, "_NET_WM_STATE");
        QVERIFY(states);
        QCOMPARE(states->type, WindowProperties::atomType);
        QCOMPARE(properties.atomNames(*states), after);
    }

    // A state property of another type is no list of atoms: ours replace it.
    void statesOfAnotherTypeAreReplaced()
    {
        FakeWindowProperties properties;
        properties.properties[{window, properties.atom("_NET_WM_STATE")}] =
            WindowProperties::items32(WindowProperties::cardinalType, {7});
        setDesktopWindowHints(properties, window);
        QCOMPARE(properties.atomNames(*properties.named(window, "_NET_WM_STATE")).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestDesktopWindowHints)
#include "tst_desktopwindowhints.moc"
