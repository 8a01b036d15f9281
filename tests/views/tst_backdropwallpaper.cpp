#include "blurbehind.h"
#include "desktopbackdrop.h"
#include "fakewindowproperties.h"

#include <QTest>

// What the glass reads from and writes to window properties: which root
// pixmap is the wallpaper, and the blur region asked of the window manager.
class TestBackdropWallpaper : public QObject
{
    Q_OBJECT

    using P = WindowProperties;

private slots:
    void wallpaperChoice_data()
    {
        QTest::addColumn<QList<QByteArray>>("published"); // name=pixmap, in order
        QTest::addColumn<bool>("kwinBlurs");
        QTest::addColumn<int>("expected"); // 0: none
        QTest::newRow("newer") << QList<QByteArray>{"_XROOTPMAP_ID=11"} << false << 11;
        QTest::newRow("older only") << QList<QByteArray>{"ESETROOT_PMAP_ID=12"} << false << 12;
        // Both are published with different ids, so the result shows which one was taken.
        QTest::newRow("newer wins")
            << QList<QByteArray>{"_XROOTPMAP_ID=11", "ESETROOT_PMAP_ID=12"} << false << 11;
        // An entry of the wrong type is passed over and the older property gets its turn.
        QTest::newRow("newer not a pixmap")
            << QList<QByteArray>{"_XROOTPMAP_ID=cardinal", "ESETROOT_PMAP_ID=12"} << false << 12;
        // Pixmap id 0 means no pixmap, so this too falls back to the older property.
        QTest::newRow("newer is none")
            << QList<QByteArray>{"_XROOTPMAP_ID=0", "ESETROOT_PMAP_ID=12"} << false << 12;
        QTest::newRow("nothing published") << QList<QByteArray>{} << false << 0;
        // A usable pixmap is published, yet none is returned.
        QTest::newRow("the window manager blurs")
            << QList<QByteArray>{"_XROOTPMAP_ID=11"} << true << 0;
    }
    void wallpaperChoice()
    {
        QFETCH(QList<QByteArray>, published);
        QFETCH(bool, kwinBlurs);
        QFETCH(int, expected);
        FakeWindowProperties properties;
        const P::Window root = properties.root();
        for (const QByteArray &entry : published) {
            const QList<QByteArray> parts = entry.split('=');
            // The cardinal entry holds 13, a number no row expects, so ignoring the type would
            // show up as a wrong id.
            properties.properties[{root, properties.atom(parts[0])}] =
                parts[1] == "cardinal" ? P::items32(P::cardinalType, {13})
                                       : P::items32(P::pixmapType, {parts[1].toUInt()});
        }
        // The value is left empty: the presence of the property on the root window is what counts.
        if (kwinBlurs)
            properties.properties[{root, properties.atom("_KDE_NET_WM_BLUR_BEHIND_REGION")}] =
                P::items32(P::cardinalType, {});
        const std::optional<quint32> pixmap = DesktopBackdrop::wallpaperPixmap(properties);
        QCOMPARE(pixmap.value_or(0), quint32(expected));
        // Choosing a wallpaper only reads; it must leave the properties as they were.
        QVERIFY(properties.changes.empty());
    }

    void blurRegionIsSetAndRemoved()
    {
        FakeWindowProperties properties;
        const P::Window window = 0x400001;
        BlurBehind::setRegion(properties, window, {QRect(2, 0, 6, 1), QRect(0, 1, 10, 4)});
        const auto region = properties.named(window, "_KDE_NET_WM_BLUR_BEHIND_REGION");
        QVERIFY(region);
        QCOMPARE(region->type, P::cardinalType);
        // Each rectangle becomes four numbers, x, y, width and height, in the order given.
        QCOMPARE(region->values32(), (std::vector<quint32>{2, 0, 6, 1, 0, 1, 10, 4}));

        // An empty region removes the property instead of storing an empty list.
        BlurBehind::setRegion(properties, window, {});
        QVERIFY(!properties.named(window, "_KDE_NET_WM_BLUR_BEHIND_REGION"));
        using C = FakeWindowProperties::Change;
        QCOMPARE(properties.changes,
                 (std::vector<C>{{C::Set, window, "_KDE_NET_WM_BLUR_BEHIND_REGION"},
                                 {C::Remove, window, "_KDE_NET_WM_BLUR_BEHIND_REGION"}}));
        // One flush for each setRegion() call, the removal included.
        QCOMPARE(properties.flushes, 2);
    }
};

QTEST_GUILESS_MAIN(TestBackdropWallpaper)
#include "tst_backdropwallpaper.moc"
