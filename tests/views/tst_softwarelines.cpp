// The lyric lines and the drifting backdrop drawn on the processor for
// renderers without shaders (QT_QUICK_BACKEND=software), against the shader
// path drawn by OpenGL. Registered twice: each case runs under the renderer
// it is about and skips itself under the other.
#include "blurredtext.h"
#include "gaussianblur.h"
#include "renderpath.h"
#include "flatteneddiscs.h"
#include "textureimage.h"
#include "viewfixture.h"

#include <QDir>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

// The renderer the whole program draws with (QT_QUICK_BACKEND chooses it).
bool softwareRenderer()
{
    return RenderPath::software();
}

struct Difference {
    double mean = 0; // per channel, 0 to 255
    int max = 0;
};

Difference compare(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    Difference d;
    if (x.size() != y.size() || x.isNull())
        return {255, 255};
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (int diff : {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                             qBlue(p[col]) - qBlue(q[col]), qAlpha(p[col]) - qAlpha(q[col])}) {
                sum += std::abs(diff);
                d.max = std::max(d.max, std::abs(diff));
            }
        }
    }
    d.mean = sum / (4.0 * x.width() * x.height());
    return d;
}

// Of the pixels lit (grey above half) in either image, the share lit in
// only one: about 0 for the same glyphs at the same places, about half or
// more for text moved by a pixel.
double litMismatch(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1;
    int either = 0;
    int one = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool p = qGray(a.pixel(x, y)) > 128;
            const bool q = qGray(b.pixel(x, y)) > 128;
            either += p || q;
            one += p != q;
        }
    return either ? double(one) / either : 0;
}

void saveShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELLORAN_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString tagName()
{
    QString name = QString::fromLatin1(QTest::currentDataTag());
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return name;
}

// An opaque black window showing a QML snippet that imports the views.
// Twelve lines, one every 4 s from 5 s.
LyricLines twelveLines()
{
    LyricLines lines;
    for (int i = 0; i < 12; ++i)
        lines.append({5.0 + 4 * i, QStringLiteral("Line %1 of the song goes here").arg(i)});
    return lines;
}

struct Scene {
    QQuickView view;

    bool show(const QByteArray &qml, QSize size)
    {
        view.setColor(Qt::black);
        view.setFlags(Qt::FramelessWindowHint | Qt::Window);
        // The module's QML files are found through its qmldir in the resources.
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velloran.Views\n" + qml, QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create());
        if (!root) {
            qWarning() << component.errors();
            return false;
        }
        view.setContent(QUrl(), &component, root);
        view.resize(size);
        view.setPosition(40, 40);
        view.show();
        return QTest::qWaitForWindowExposed(&view, 10000);
    }

    QQuickItem *item(const QString &name) const
    {
        return ViewFixture::find(view.rootObject(), name);
    }

    // A wrapping Text "label" at (20, 20), 306 wide, in the lyrics' font,
    // white, with `labelText` (its text and format), beside `copy` (QML of
    // an item drawn 280 lower, in which %1 stands for the alignment).
    // The root has the properties `lyric` and `progress`.
    bool showBesideLabel(const QString &alignment, const QString &labelText,
                         const QString &copy)
    {
        const QString qml = QStringLiteral(R"(
Item {
    property string lyric
    property real progress
    Text {
        id: label
        objectName: "label"
        x: 20; y: 20; width: 306
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 23
        font.bold: true
        horizontalAlignment: %1
        %2
    }
%3
})")
                                .arg(alignment, labelText, QString(copy).arg(alignment));
        return show(qml.toUtf8(), QSize(350, 600));
    }

    // The label's place (4 pixels around it) and the same place 280 lower.
    bool grabLabelAndCopy(QImage &label, QImage &copy, const QString &shotName)
    {
        QQuickItem *text = item(QStringLiteral("label"));
        if (!text || text->height() <= 0)
            return false;
        QTest::qWait(200);
        const QImage shot = view.grabWindow();
        label = shot.copy(rectOf(text, 4));
        copy = shot.copy(rectOf(text, 4).translated(0, 280));
        saveShot(shot, shotName);
        return true;
    }

    QRect rectOf(QQuickItem *it, int margin = 0) const
    {
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()))
            .toAlignedRect()
            .adjusted(-margin, -margin, margin, margin);
    }
};

const char *const english = "Down the long road where the river bends and the night comes slowly";
const char *const arabic = "قلبي معك في كل مكان والنجوم تضيء الطريق حتى الصباح";
const char *const cjk = "君の名前を呼んでいる夜空に光る星のように我们一起走过的路";

// The software renderer's log of what it renders, over `ms` of the event loop:
// a message a frame.
QList<QString> renderedRegions(int ms)
{
    static QList<QString> regions;
    regions.clear();
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.scenegraph.softwarecontext.renderer.debug=true"));
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &m) {
            if (qstrcmp(c.category, "qt.scenegraph.softwarecontext.renderer") == 0)
                regions.append(m);
        });
    QTest::qWait(ms);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    return regions;
}

// The rectangles of one of those messages: "render QRegion(x,y wxh) ..." or
// "render QRegion(size=n, bounds=(x,y wxh) - [(x,y wxh), ...]) ...", the
// bounds left out.
QList<QRect> renderedRects(const QString &message)
{
    static const QRegularExpression rect(QStringLiteral("(-?\\d+),(-?\\d+) (\\d+)x(\\d+)"));
    const QString list = message.contains(QLatin1String("bounds="))
                             ? message.section(QLatin1String(" - ["), 1)
                             : message;
    QList<QRect> out;
    auto matches = rect.globalMatch(list);
    while (matches.hasNext()) {
        const auto m = matches.next();
        out.append(QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                         m.captured(4).toInt()));
    }
    return out;
}

} // namespace

class TestSoftwareLines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts one)");
    }

    // The blur: a normalised Gaussian out to its radius, symmetric, nothing
    // wraps around the edges, the result stays premultiplied.
    void gaussianBlur_data()
    {
        QTest::addColumn<double>("sigma");
        QTest::addColumn<int>("radius");
        QTest::newRow("0.8") << 0.8 << 2;
        QTest::newRow("1.6") << 1.6 << 4;
        QTest::newRow("2.4") << 2.4 << 6;
    }

    void gaussianBlur()
    {
        QFETCH(double, sigma);
        QFETCH(int, radius);
        QCOMPARE(BlurredText::spread(sigma), radius);
        // A half-transparent orange dot in the middle, a white one on the
        // left edge.
        QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setPixel(20, 20, qRgba(128, 64, 0, 128));
        image.setPixel(0, 10, qRgba(255, 255, 255, 255));
        QImage blurred = image;
        ::gaussianBlur(blurred, sigma, radius);

        int alphaSum = 0;
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 41; ++x) {
                const QRgb p = blurred.pixel(x, y);
                QVERIFY(qRed(p) <= qAlpha(p) && qGreen(p) <= qAlpha(p) && qBlue(p) <= qAlpha(p));
                if (x >= 10)
                    alphaSum += qAlpha(p);
                // Beyond the radius of both dots: nothing.
                const bool nearMiddle = std::abs(x - 20) <= radius && std::abs(y - 20) <= radius;
                const bool nearEdge = x <= radius && std::abs(y - 10) <= radius;
                if (!nearMiddle && !nearEdge)
                    QCOMPARE(qAlpha(p), 0);
            }
        // Spread, not lost (rounding of each of (2r + 1)^2 pixels aside).
        QVERIFY2(std::abs(alphaSum - 128) <= (2 * radius + 1) * (2 * radius + 1) / 2 + 2,
                 qPrintable(QString::number(alphaSum)));
        QVERIFY(qAlpha(blurred.pixel(20, 20)) < 128);
        for (int d = 1; d <= radius; ++d) {
            QCOMPARE(blurred.pixel(20 + d, 20), blurred.pixel(20 - d, 20));
            QCOMPARE(blurred.pixel(20, 20 + d), blurred.pixel(20, 20 - d));
            QCOMPARE(blurred.pixel(20 + d, 20), blurred.pixel(20, 20 + d));
            QVERIFY(qAlpha(blurred.pixel(20 + d, 20)) <= qAlpha(blurred.pixel(20 + d - 1, 20)));
        }
        // Nothing of the edge dot reaches the right edge.
        QCOMPARE(qAlpha(blurred.pixel(40, 10)), 0);

        QImage untouched = image;
        ::gaussianBlur(untouched, 0, radius);
        QCOMPARE(untouched, image);
    }

    // Unblurred, the item lays the text out exactly as a wrapping Text of
    // the same width, font and alignment: same lines, same places.
    void layoutMatchesText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("alignment");
        QTest::newRow("English wrapped left") << QString::fromUtf8(english) << "Text.AlignLeft";
        QTest::newRow("English centred") << QString::fromUtf8(english) << "Text.AlignHCenter";
        QTest::newRow("Arabic right") << QString::fromUtf8(arabic) << "Text.AlignRight";
        QTest::newRow("Arabic left") << QString::fromUtf8(arabic) << "Text.AlignLeft";
        QTest::newRow("CJK wrapped anywhere") << QString::fromUtf8(cjk) << "Text.AlignLeft";
        QTest::newRow("one very long word")
            << QStringLiteral("Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa")
            << "Text.AlignLeft";
    }

    void layoutMatchesText()
    {
        if (!softwareRenderer())
            QSKIP("Text draws through distance fields under OpenGL");
        QFETCH(QString, text);
        QFETCH(QString, alignment);
        Scene s;
        QVERIFY(s.showBesideLabel(alignment, QStringLiteral("text: parent.lyric"), QStringLiteral(R"(
    BlurredText {
        objectName: "copy"
        x: 20; y: 300; width: 306; height: label.height
        font: label.font
        color: "white"
        horizontalAlignment: %1
        text: parent.lyric
    })")));
        s.view.rootObject()->setProperty("lyric", text);
        QQuickItem *copy = s.item(QStringLiteral("copy"));
        QImage a, b;
        QVERIFY(s.grabLabelAndCopy(a, b, QStringLiteral("layout-") + tagName()));
        // CJK glyphs come out a little lighter through the layout than
        // through the scene graph's glyph node: compare where text is.
        const double mismatch = litMismatch(a, b);
        QVERIFY2(mismatch < 0.25, qPrintable(QString::number(mismatch)));
        QVERIFY(copy->isVisible());
    }

    // The swept line drawn by its own glyphs against the styled text a Text
    // item shows for the same progress: the same words lit, at the same
    // places, in every script.
    void sweepMatchesStyledText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<double>("progress");
        QTest::newRow("English before") << QString::fromUtf8(english) << "Text.AlignLeft" << -0.1;
        QTest::newRow("English halfway") << QString::fromUtf8(english) << "Text.AlignLeft" << 0.5;
        QTest::newRow("English centred, a third")
            << QString::fromUtf8(english) << "Text.AlignHCenter" << 0.33;
        QTest::newRow("English done") << QString::fromUtf8(english) << "Text.AlignLeft" << 1.0;
        QTest::newRow("Arabic halfway") << QString::fromUtf8(arabic) << "Text.AlignRight" << 0.5;
        QTest::newRow("CJK halfway") << QString::fromUtf8(cjk) << "Text.AlignLeft" << 0.5;
        QTest::newRow("double spaces")
            << QStringLiteral("one  two   three four five six seven") << "Text.AlignLeft" << 0.6;
    }

    void sweepMatchesStyledText()
    {
        if (!softwareRenderer())
            QSKIP("the glyphs are drawn by QPainter under the software renderer only");
        QFETCH(QString, text);
        QFETCH(QString, alignment);
        QFETCH(double, progress);
        Scene s;
        QVERIFY(s.showBesideLabel(alignment, QStringLiteral(R"(
        textFormat: Text.StyledText
        text: LyricsSweep.styledText(parent.lyric, parent.progress))"),
                                  QStringLiteral(R"(
    SweptText {
        objectName: "swept"
        x: 20; y: 300; width: 306; height: label.height
        font: label.font
        horizontalAlignment: %1
        text: parent.lyric
        progress: parent.progress
    })")));
        s.view.rootObject()->setProperty("lyric", text);
        s.view.rootObject()->setProperty("progress", progress);
        QImage a, b;
        QVERIFY(s.grabLabelAndCopy(a, b, QStringLiteral("sweep-") + tagName()));
        QQuickItem *label = s.item(QStringLiteral("label"));
        const Difference d = compare(a, b);
        QVERIFY2(d.mean < 1.0, qPrintable(QStringLiteral("mean %1 max %2").arg(d.mean).arg(d.max)));
        QVERIFY2(litMismatch(a, b) < 0.05, qPrintable(QString::number(litMismatch(a, b))));

        // Moving on lights more: the picture follows the progress.
        if (progress > 0 && progress < 1) {
            s.view.rootObject()->setProperty("progress", 1.0);
            QTest::qWait(100);
            QVERIFY(s.view.grabWindow().copy(s.rectOf(label, 4).translated(0, 280)) != b);
        }
    }

    // The line blurred on the processor against the same line blurred by
    // the shader (OpenGL): the same picture within rounding.
    void blurMatchesShader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("distance");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("English distance 2") << QString::fromUtf8(english) << 2 << false;
        QTest::newRow("English distance 3") << QString::fromUtf8(english) << 3 << false;
        QTest::newRow("English distance 4") << QString::fromUtf8(english) << 4 << false;
        QTest::newRow("Arabic distance 4") << QString::fromUtf8(arabic) << 4 << true;
        QTest::newRow("CJK distance 3") << QString::fromUtf8(cjk) << 3 << false;
    }

    void blurMatchesShader()
    {
        if (softwareRenderer())
            QSKIP("the shader's picture is drawn under OpenGL only");
        QFETCH(QString, text);
        QFETCH(int, distance);
        QFETCH(bool, rightToLeft);
        Scene s;
        const QByteArray qml = QStringLiteral(R"(
Item {
    property string lyric
    LyricLineView {
        id: line
        objectName: "line"
        x: 20; y: 20; width: 306
        text: parent.lyric
        fontSize: 23
        rightToLeft: %2
        distance: %1
        opacity: 1
    }
    BlurredText {
        objectName: "copy"
        x: 20; y: 300; width: 306; height: line.height
        font.pixelSize: 23
        font.bold: true
        color: "white"
        horizontalAlignment: line.alignment
        blurRadius: line.blurRadius
        text: parent.lyric
    }
})")
                                   .arg(distance)
                                   .arg(rightToLeft ? "true" : "false")
                                   .toUtf8();
        QVERIFY(s.show(qml, QSize(350, 600)));
        s.view.rootObject()->setProperty("lyric", text);
        QQuickItem *line = s.item(QStringLiteral("line"));
        QVERIFY(line->property("blurRadius").toDouble() > 0);
        QVERIFY(!line->property("blurredOnProcessor").toBool());
        QTest::qWait(300);
        const QImage shot = s.view.grabWindow();
        const int margin = BlurredText::spread(line->property("blurRadius").toDouble()) + 2;
        const QRect area = s.rectOf(line, margin);
        const Difference d = compare(shot.copy(area), shot.copy(area.translated(0, 280)));
        saveShot(shot, QStringLiteral("blur-") + tagName());
        qInfo("%s: mean difference %.2f, largest %d", QTest::currentDataTag(), d.mean, d.max);
        // OpenGL draws the text through distance fields, so the glyphs
        // themselves differ a little at their edges (a mean of 1 to 4 here);
        // a missing blur, a wrong radius or a misplaced line gives far more.
        QVERIFY2(d.mean < 6 && d.max < 160,
                 qPrintable(QStringLiteral("mean %1 max %2").arg(d.mean).arg(d.max)));
    }

    // Blurred lines share the pictures they made lately: a line that
    // differs from one drawn before in one thing only shows its own
    // picture, and a line alike in everything shows the same one.
    void blurredLinesKeepTheirOwnPictures_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("value");
        QFont smaller;
        smaller.setPixelSize(22);
        smaller.setBold(true);
        QTest::newRow("nothing") << QByteArray() << QVariant();
        QTest::newRow("colour") << QByteArray("color") << QVariant(QColor(Qt::red));
        QTest::newRow("blur") << QByteArray("blurRadius") << QVariant(2.4);
        QTest::newRow("width") << QByteArray("width") << QVariant(250.0);
        QTest::newRow("alignment")
            << QByteArray("horizontalAlignment") << QVariant(int(Qt::AlignRight));
        QTest::newRow("font") << QByteArray("font") << QVariant(smaller);
        QTest::newRow("text") << QByteArray("text")
                              << QVariant(QStringLiteral("Down the long road"));
    }

    void blurredLinesKeepTheirOwnPictures()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, value);
        Scene s;
        const QString line = QStringLiteral(R"(
    BlurredText {
        objectName: "%1"
        x: 20; y: %2; width: 306; height: 40
        font.pixelSize: 23
        font.bold: true
        color: "white"
        blurRadius: 1.6
        text: "Down the long road where the river bends"
        visible: %3
    })");
        const QByteArray qml =
            (QStringLiteral("Item {") +
             line.arg(QStringLiteral("first"), QStringLiteral("20"), QStringLiteral("true")) +
             line.arg(QStringLiteral("second"), QStringLiteral("300"), QStringLiteral("false")) +
             QStringLiteral("\n}"))
                .toUtf8();
        QVERIFY(s.show(qml, QSize(350, 600)));
        QTest::qWait(200);
        // The second line is made after the first has drawn.
        QQuickItem *second = s.item(QStringLiteral("second"));
        if (!property.isEmpty())
            QVERIFY(second->setProperty(property.constData(), value));
        second->setVisible(true);
        QTest::qWait(200);
        const QImage shot = s.view.grabWindow();
        const QRect area(0, 0, 350, 100);
        const Difference d = compare(shot.copy(area), shot.copy(area.translated(0, 280)));
        if (property.isEmpty())
            QCOMPARE(d.max, 0);
        else
            QVERIFY2(d.max > 0, "the second line shows the first line's picture");
    }

    // A scaled image is drawn the same whether it was scaled to its pixels
    // once (upright, under the software renderer) or is filtered by the
    // renderer on every frame (turned): turning an upright one shows it as
    // one turned from the start, and turning it back as one never turned.
    void scaledImageTurnsLikeAnother()
    {
        Scene s;
        const QByteArray qml = R"(
Item {
    property var picture
    TextureImage { objectName: "upright"; x: 40; y: 40; width: 150; height: 150; image: parent.picture }
    TextureImage { objectName: "turned"; x: 40; y: 340; width: 150; height: 150; image: parent.picture; rotation: 30 }
    TextureImage { objectName: "still"; x: 240; y: 40; width: 150; height: 150; image: parent.picture }
})";
        QVERIFY(s.show(qml, QSize(400, 600)));
        QImage picture(300, 300, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256));
        s.view.rootObject()->setProperty("picture", QVariant::fromValue(picture));
        QTest::qWait(200);
        QQuickItem *upright = s.item(QStringLiteral("upright"));
        upright->setRotation(30);
        QTest::qWait(200);
        QImage shot = s.view.grabWindow();
        const QRect around(0, 0, 230, 230);
        // (OpenGL rounds a level apart at two places; a picture scaled once
        // and then turned without filtering is far off at every edge.)
        QVERIFY(compare(shot.copy(around), shot.copy(around.translated(0, 300))).max <= 2);
        upright->setRotation(0);
        QTest::qWait(200);
        shot = s.view.grabWindow();
        const QRect own(40, 40, 150, 150);
        QVERIFY(compare(shot.copy(own), shot.copy(own.translated(200, 0))).max <= 2);
    }

    // The backdrop flattened at a fraction of its size against the three
    // discs drawn at full size (OpenGL), at the frozen pose.
    void flattenedBackdropMatchesFullSize_data()
    {
        QTest::addColumn<double>("downscale");
        QTest::addColumn<double>("meanLimit");
        QTest::newRow("1/1") << 1.0 << 1.5;
        QTest::newRow("1/4") << 4.0 << 2.0;
        QTest::newRow("1/6") << 6.0 << 2.5;
        QTest::newRow("1/8") << 8.0 << 3.0;
    }

    void flattenedBackdropMatchesFullSize()
    {
        if (softwareRenderer())
            QSKIP("the full-size discs are compared as OpenGL draws them");
        QFETCH(double, downscale);
        QFETCH(double, meanLimit);
        ViewFixture f;
        f.setLook([](AppSettings &s) {
            s.setLiquidGlass(false);
            s.widgets.backgroundSpeed = 0;
            s.widgets.backgroundDarkness = 0;
        });
        QVERIFY(f.show(350, 843));
        f.play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 0, 200, 0,
                                 colourfulCover()));
        QQuickItem *backdrop = f.item(QStringLiteral("cardBackdrop"));
        QVERIFY(backdrop);
        QTRY_VERIFY(backdrop->property("hasImage").toBool());
        QVERIFY(!backdrop->property("flattenedOnProcessor").toBool());
        QTest::qWait(300);
        const QImage full = f.view->grabWindow();
        backdrop->setProperty("downscale", downscale);
        backdrop->setProperty("flattenedOnProcessor", true);
        QVERIFY(f.item(QStringLiteral("flatDiscs"))->isVisible());
        QTest::qWait(300);
        const QImage flat = f.view->grabWindow();
        const Difference d = compare(full, flat);
        saveShot(full, QStringLiteral("backdrop-full"));
        saveShot(flat, QStringLiteral("backdrop-flat-") + tagName().replace('/', '-'));
        qInfo("backdrop at %s of its size: mean difference %.2f, largest %d",
              QTest::currentDataTag(), d.mean, d.max);
        QVERIFY2(d.mean < meanLimit,
                 qPrintable(QStringLiteral("mean %1 max %2").arg(d.mean).arg(d.max)));
    }

    // Under the software renderer the backdrop is the flattened picture: it
    // holds still at speed 0 and turns black at darkness 1.
    void backdropOnProcessor()
    {
        if (!softwareRenderer())
            QSKIP("the processor's backdrop is used under the software renderer");
        ViewFixture f;
        f.setLook([](AppSettings &s) {
            s.setLiquidGlass(false);
            s.widgets.backgroundSpeed = 0;
        });
        QVERIFY(f.show(350, 843));
        f.play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 0, 200, 1,
                                 colourfulCover()));
        QQuickItem *flat = nullptr;
        QTRY_VERIFY((flat = f.item(QStringLiteral("flatDiscs"))) && flat->isVisible());
        QVERIFY(!f.item(QStringLiteral("discs"))->isVisible());
        QTest::qWait(300);
        const QImage a = f.view->grabWindow();
        QTest::qWait(400);
        const QImage b = f.view->grabWindow();
        saveShot(a, QStringLiteral("backdrop-software-speed-0"));
        QCOMPARE(qAlpha(a.pixel(175, 421)), 255);
        QVERIFY(qRed(a.pixel(175, 700)) + qGreen(a.pixel(175, 700)) + qBlue(a.pixel(175, 700)) > 0);
        QVERIFY2(a == b, "the backdrop moved at speed 0");

        f.setLook([](AppSettings &s) { s.widgets.backgroundDarkness = 1; });
        QTest::qWait(300);
        const QRgb p = f.view->grabWindow().pixel(175, 836);
        QCOMPARE(qRed(p) + qGreen(p) + qBlue(p), 0);
    }

    // In the widget, the lines are drawn by their copies made on the
    // processor.
    void farLinesBlurredOnProcessor()
    {
        if (!softwareRenderer())
            QSKIP("lines are blurred by the shader under OpenGL");
        ViewFixture f;
        f.answers.insert(QStringLiteral("A::T"), LyricsResult::synced(twelveLines()));
        f.setLook([](AppSettings &s) { s.widgets.backgroundSpeed = 0; });
        QVERIFY(f.show(350, 843));
        f.play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 5 + 4 * 2 + 1, 200));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = f.item(QStringLiteral("syncedLyrics"))) && list->opacity() == 1.0);
        const int current = f.model.currentLineIndexOrNone();
        QVERIFY(current >= 0);
        // Lines two above and four below are outside this box.
        for (int distance : {-1, 1, 2, 3}) {
            QQuickItem *line = f.item(QStringLiteral("lyricLine%1").arg(current + distance));
            QVERIFY(line);
            QQuickItem *copy = ViewFixture::find(line, QStringLiteral("blurredText"));
            QVERIFY(copy);
            QVERIFY(line->property("inView").toBool());
            // Every line but the swept one is an image made on the
            // processor, sharp next to the current line, blurred further out.
            QVERIFY(copy->isVisible());
            QVERIFY(line->property("blurredOnProcessor").toBool());
            QCOMPARE(copy->property("blurRadius").toDouble() > 0, std::abs(distance) >= 2);
            // No layer (its effect would draw nothing here).
            auto *layer = line->property("layer").value<QObject *>();
            QVERIFY(layer);
            QCOMPARE(layer->property("enabled").toBool(), false);
        }
        // The line two below the current one is drawn: something lit in
        // its place.
        QQuickItem *far = f.item(QStringLiteral("lyricLine%1").arg(current + 2));
        QTRY_COMPARE(far->opacity(), 0.28);
        const QImage shot = f.view->grabWindow();
        saveShot(shot, QStringLiteral("far-lines-software"));
        const QRect r = far->mapRectToScene(QRectF(0, 0, far->width(), far->height())).toRect();
        int lit = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                lit += qGray(shot.pixel(x, y)) > 60;
        QVERIFY2(lit > 50, qPrintable(QString::number(lit)));

        // The next line: the lines glide up and the picture follows them.
        f.play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 5 + 4 * 3 + 1, 200));
        QCOMPARE(f.model.currentLineIndexOrNone(), current + 1);
        QTest::qWait(1300);
        const QImage after = f.view->grabWindow();
        QVERIFY(shot.copy(r) != after.copy(r));
    }

    // While the current line is swept and nothing else moves, each frame
    // repaints that line's place (and the progress bar), not the column.
    // The drifting backdrop under the cover: its frames repaint the card
    // around the cover, not the cover's opaque middle (nor what lies under
    // it), and the picture there stays as it was.
    void backdropFramesLeaveTheCoverAlone()
    {
        if (!softwareRenderer())
            QSKIP("partial repaints are the software renderer's");
        ViewFixture f;
        f.answers.insert(QStringLiteral("A::T"), LyricsResult::synced(twelveLines()));
        f.setLook([](AppSettings &s) { s.widgets.setSingAlong(false); });
        QVERIFY(f.show(350, 843));
        f.play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 5 + 4 * 3 + 0.1, 200, 1,
                                 colourfulCover()));
        QQuickItem *cover = nullptr;
        QTRY_VERIFY((cover = f.item(QStringLiteral("coverArt"))) && cover->isVisible());
        QTest::qWait(1300); // the song's glides are over
        const QRect art =
            cover->mapRectToScene(QRectF(0, 0, cover->width(), cover->height())).toAlignedRect();
        // Its middle, clear of the rounded corners.
        const QRect middle = art.adjusted(2, art.height() / 5, -2, -art.height() / 5);
        const QImage before = f.view->grabWindow().copy(middle);

        const QList<QString> regions = renderedRegions(1000);

        int wholeCard = 0;
        QStringList touching;
        for (const QString &message : std::as_const(regions)) {
            QRegion region;
            for (const QRect &r : renderedRects(message))
                region += r;
            if (region.boundingRect().contains(art))
                ++wholeCard;
            if (region.intersects(middle))
                touching.append(message);
        }
        // The backdrop drifts at several frames a second.
        QVERIFY2(wholeCard >= 3, qPrintable(regions.join(QLatin1Char('\n'))));
        QVERIFY2(touching.isEmpty(), qPrintable(touching.value(0)));
        QCOMPARE(f.view->grabWindow().copy(middle), before);
    }

    void sweepRepaintsOnlyItsLine()
    {
        if (!softwareRenderer())
            QSKIP("partial repaints are the software renderer's");
        ViewFixture f;
        f.answers.insert(QStringLiteral("A::T"), LyricsResult::synced(twelveLines()));
        f.setLook([](AppSettings &s) { s.widgets.backgroundSpeed = 0; });
        QVERIFY(f.show(350, 843));
        f.play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 5 + 4 * 3 + 0.1, 200, 1,
                                 colourfulCover()));
        QQuickItem *swept = nullptr;
        QTRY_VERIFY((swept = f.item(QStringLiteral("sweptLine"))) && swept->isVisible());
        QQuickItem *list = f.item(QStringLiteral("syncedLyrics"));
        QTRY_COMPARE(list->opacity(), 1.0);
        QTest::qWait(1300); // the glide to the line is over

        const QList<QString> regions = renderedRegions(1000);

        QVERIFY2(regions.size() >= 5, qPrintable(QString::number(regions.size())));
        const QRect line = swept->mapRectToScene(QRectF(0, 0, swept->width(), swept->height()))
                               .toAlignedRect()
                               .adjusted(-2, -2, 2, 2);
        QQuickItem *progress = f.item(QStringLiteral("progress"));
        const QRect bar =
            progress->mapRectToScene(QRectF(0, 0, progress->width(), progress->height()))
                .toAlignedRect()
                .adjusted(-2, -2, 2, 2);
        int sweepFrames = 0;
        QStringList outside;
        for (const QString &message : std::as_const(regions)) {
            bool touchesLine = false;
            bool beyond = false;
            for (const QRect &r : renderedRects(message)) {
                touchesLine = touchesLine || r.intersects(line);
                beyond = beyond || !(line.contains(r) || bar.contains(r));
            }
            sweepFrames += touchesLine;
            if (beyond)
                outside.append(message);
        }
        QVERIFY2(sweepFrames >= 5, qPrintable(regions.join(QLatin1Char('\n'))));
        QVERIFY2(outside.isEmpty(), qPrintable(outside.value(0)));
    }
};

QTEST_MAIN(TestSoftwareLines)
#include "tst_softwarelines.moc"
