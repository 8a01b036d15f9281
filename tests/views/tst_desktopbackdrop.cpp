// The glass's own blur of the wallpaper on a real X display: the wallpaper a
// desktop publishes on the root window (set here by hsetroot, as light
// desktops set it), read behind the window, blurred, followed when the
// wallpaper changes and when the window moves; left to the window manager
// where KWin announces its blur. The root window is left as it was found.
#include "desktopbackdrop.h"

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void forgetWallpaper()
{
    run(QStringLiteral("hsetroot"), {QStringLiteral("-solid"), QStringLiteral("#000000")});
    run(QStringLiteral("xprop"),
        {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("_XROOTPMAP_ID")});
    run(QStringLiteral("xprop"),
        {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("ESETROOT_PMAP_ID")});
    run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"),
                                  QStringLiteral("_KDE_NET_WM_BLUR_BEHIND_REGION")});
}

QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestDesktopBackdrop : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickView> m_view;
    DesktopBackdrop *m_backdrop = nullptr;

    // A wallpaper of the screen's size: red on the left half, blue on the
    // right, with a band of fine black and white stripes across the middle.
    bool setWallpaper(QColor left, QColor right)
    {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QImage image(screen, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool band = y >= 200 && y < 500;
                image.setPixelColor(x, y,
                                    band                     ? ((x / 4) % 2 ? Qt::white : Qt::black)
                                    : x < screen.width() / 2 ? left
                                                             : right);
            }
        }
        const QString file = m_dir.filePath(QStringLiteral("wallpaper.png"));
        return image.save(file) && run(QStringLiteral("hsetroot"), {QStringLiteral("-fill"), file});
    }

    bool show(QPoint at)
    {
        m_view = std::make_unique<QQuickView>(&m_engine, nullptr);
        m_view->setFlags(Qt::FramelessWindowHint);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(&m_engine);
        component.setData("import Velloran.Views\nDesktopBackdrop { active: true }", QUrl());
        auto *item = qobject_cast<DesktopBackdrop *>(component.create());
        if (!item)
            return false;
        item->setParentItem(m_view->contentItem());
        item->setSize(QSizeF(300, 300));
        m_backdrop = item;
        m_view->resize(300, 300);
        m_view->setPosition(at);
        m_view->show();
        return QTest::qWaitForWindowExposed(m_view.get(), 10000);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts one)");
        QVERIFY(m_dir.isValid());
        forgetWallpaper();
    }
    void cleanup()
    {
        m_view.reset();
        forgetWallpaper();
    }

    void wallpaperBehindTheWindowIsBlurred()
    {
        QVERIFY(setWallpaper(Qt::red, Qt::blue));
        QVERIFY(show(QPoint(100, 100)));
        QTRY_VERIFY_WITH_TIMEOUT(m_backdrop->hasImage(), 10000);
        const QImage image = m_backdrop->image();
        // The window's pixels, opaque throughout.
        QCOMPARE(image.size(), QSize(300, 300));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 255);
        }
        // The stripes of the band (window rows 100 to 400) are blurred into
        // grey; above them the red shows.
        const int bandRow = image.height() * 2 / 3;
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x) {
            const QColor c = image.pixelColor(x, bandRow);
            QVERIFY2(c.red() > 90 && c.red() < 165, qPrintable(QString::number(c.red())));
        }
        const QColor top = image.pixelColor(image.width() / 2, 2);
        QVERIFY(top.red() > 200 && top.blue() < 60);
    }

    void followsAMoveAndANewWallpaper()
    {
        QVERIFY(setWallpaper(Qt::red, Qt::blue));
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        QVERIFY(show(QPoint(100, 600)));
        QTRY_VERIFY_WITH_TIMEOUT(m_backdrop->hasImage() && centre(m_backdrop->image()).red() > 200,
                                 10000);
        // Moved over the blue half.
        m_view->setPosition(screenWidth - 400, 600);
        QTRY_VERIFY_WITH_TIMEOUT(centre(m_backdrop->image()).blue() > 200, 10000);
        const int reads = m_backdrop->reads();
        // Another wallpaper: green on both halves.
        QVERIFY(setWallpaper(Qt::green, Qt::green));
        QTRY_VERIFY_WITH_TIMEOUT(centre(m_backdrop->image()).green() > 200, 10000);
        QCOMPARE(m_backdrop->reads(), reads + 1);
        // Standing still, it reads nothing more.
        QTest::qWait(3 * DesktopBackdrop::settleMs);
        QCOMPARE(m_backdrop->reads(), reads + 1);
    }

    void leftToKWinWhereItBlurs()
    {
        QVERIFY(setWallpaper(Qt::red, Qt::blue));
        QVERIFY(run(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("-f"),
                     QStringLiteral("_KDE_NET_WM_BLUR_BEHIND_REGION"), QStringLiteral("32c"),
                     QStringLiteral("-set"), QStringLiteral("_KDE_NET_WM_BLUR_BEHIND_REGION"),
                     QStringLiteral("0")}));
        QVERIFY(show(QPoint(100, 100)));
        QTRY_COMPARE_WITH_TIMEOUT(m_backdrop->reads(), 1, 10000);
        QTest::qWait(1000);
        QVERIFY(!m_backdrop->hasImage());
    }

    void nothingWithoutAPublishedWallpaper()
    {
        QVERIFY(show(QPoint(100, 100)));
        QTRY_COMPARE_WITH_TIMEOUT(m_backdrop->reads(), 1, 10000);
        QTest::qWait(1000);
        QVERIFY(!m_backdrop->hasImage());
    }
};

QTEST_MAIN(TestDesktopBackdrop)
#include "tst_desktopbackdrop.moc"
