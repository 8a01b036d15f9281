// Where the drifting backdrop's discs stand at a time: the one rule both
// faces of the backdrop draw from, checked at chosen times against poses
// worked out by hand, and as QML sees it.
#include "discposes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <memory>

Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9 * std::max(1.0, std::abs(b));
}

} // namespace

class TestDiscPoses : public QObject
{
    Q_OBJECT

private slots:
    void poseAtTime_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<int>("disc");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("rotation");
        QTest::addColumn<double>("opacity");
        // The 350x843 widget: the largest disc is 1.8 x 843 = 1517.4 wide,
        // the others 0.75 and 0.55 of it, each centred on the box and
        // pushed off the centre by its sine and cosine terms.
        const double c = std::cos(1.0), s = std::sin(1.0);
        QTest::newRow("t 0, first")
            << 0.0 << 0 << QRectF(-541.7, -337.2, 1517.4, 1517.4) << 0.0 << 1.0;
        QTest::newRow("t 0, second")
            << 0.0 << 1 << QRectF(-394.025, 63.225, 1138.05, 1138.05) << 120.0 << 0.8;
        QTest::newRow("t 0, third")
            << 0.0 << 2 << QRectF(-137.285, 4.215, 834.57, 834.57) << 240.0 << 0.65;
        // A quarter of the first disc's x period: back over the centre.
        QTest::newRow("quarter turn of the first's drift")
            << 11 * M_PI / 2 << 0
            << QRectF(-583.7, -337.2 + std::sin(11 * M_PI / 26) * 843 * 0.12, 1517.4, 1517.4)
            << std::fmod(3 * 11 * M_PI / 2, 360) << 1.0;
        // One radian of each term.
        QTest::newRow("t 9, second")
            << 9.0 << 1
            << QRectF(-394.025 + s * 350 * 0.25, -147.525 + std::cos(0.75) * 843 * 0.25, 1138.05,
                      1138.05)
            << 84.0 << 0.8;
        QTest::newRow("t 7, third")
            << 7.0 << 2
            << QRectF(-242.285 + c * 350 * 0.3, 4.215 + std::sin(0.7) * 843 * 0.3, 834.57, 834.57)
            << 282.0 << 0.65;
        // Turning wraps at a full turn, keeping the sign of the angle (a
        // backwards turn stays negative), as the scene graph takes it.
        QTest::newRow("first wraps at 360") << 130.0 << 0 << QRectF() << 30.0 << 1.0;
        QTest::newRow("second turns backwards") << 60.0 << 1 << QRectF() << -120.0 << 0.8;
        QTest::newRow("third wraps twice") << 100.0 << 2 << QRectF() << 120.0 << 0.65;
        QTest::newRow("negative time (negative speed)") << -50.0 << 0 << QRectF() << -150.0 << 1.0;
    }

    void poseAtTime()
    {
        QFETCH(double, t);
        QFETCH(int, disc);
        QFETCH(QRectF, rect);
        QFETCH(double, rotation);
        QFETCH(double, opacity);
        const DiscPose pose = discPose(disc, t, QSizeF(350, 843));
        if (!rect.isNull()) {
            QVERIFY2(near(pose.rect.x(), rect.x()) && near(pose.rect.y(), rect.y()) &&
                         near(pose.rect.width(), rect.width()) &&
                         near(pose.rect.height(), rect.height()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(pose.rect.x())
                                    .arg(pose.rect.y())
                                    .arg(pose.rect.width())
                                    .arg(pose.rect.height())));
        }
        QVERIFY2(near(pose.rotation, rotation), qPrintable(QString::number(pose.rotation)));
        QCOMPARE(pose.opacity, opacity);
        QCOMPARE(discPoses(t, QSizeF(350, 843)).value(disc), pose);
    }

    // Each disc comes back to where it was after the periods of its drift;
    // the box's longer side sets their sides.
    void periodsAndBoxes()
    {
        const QSizeF box(1920, 1080);
        const double t = 8.5e8; // about now, at speed 1
        const double period[] = {2 * M_PI * 11 * 13, 2 * M_PI * 9 * 4, 2 * M_PI * 7 * 10};
        for (int disc = 0; disc < discCount; ++disc) {
            const DiscPose now = discPose(disc, t, box);
            const DiscPose later = discPose(disc, t + period[disc], box);
            QVERIFY(std::abs(now.rect.x() - later.rect.x()) < 1e-3);
            QVERIFY(std::abs(now.rect.y() - later.rect.y()) < 1e-3);
            QVERIFY(std::abs(now.rotation) < 360);
            QCOMPARE(now.rect.width(), (disc == 0 ? 1 : disc == 1 ? 0.75 : 0.55) * 1.8 * 1920);
            QCOMPARE(now.rect.height(), now.rect.width());
        }
        QCOMPARE(discPoses(t, box).size(), discCount);
        QCOMPARE(discPose(discCount, t, box).opacity, 0.0);
    }

    // QML gets the same poses through the singleton, as a value it can
    // bind to.
    void fromQml()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQml
import Velloran.Views
QtObject {
    readonly property discPose pose: DiscPoses.at(1, 9, Qt.size(350, 843))
    readonly property real x: pose.rect.x
    readonly property real y: pose.rect.y
    readonly property real side: pose.rect.width
    readonly property real rotation: pose.rotation
    readonly property real opacity: pose.opacity
    readonly property int count: DiscPoses.count
})",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        const DiscPose pose = discPose(1, 9, QSizeF(350, 843));
        QCOMPARE(object->property("x").toDouble(), pose.rect.x());
        QCOMPARE(object->property("y").toDouble(), pose.rect.y());
        QCOMPARE(object->property("side").toDouble(), pose.rect.width());
        QCOMPARE(object->property("rotation").toDouble(), pose.rotation);
        QCOMPARE(object->property("opacity").toDouble(), 0.8);
        QCOMPARE(object->property("count").toInt(), discCount);
    }
};

QTEST_GUILESS_MAIN(TestDiscPoses)
#include "tst_discposes.moc"
