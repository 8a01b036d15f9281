// The type the views draw in: every weight they ask for is a face of its
// own, and emoji in lyrics and titles come out in colour.
#include "typeface.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

class TestTypeface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Typeface::apply(); }

    void everyWeightHasItsOwnFace_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("style");
        // The minimal clock, the date and footers, titles and headings, lyrics.
        QTest::newRow("thin") << int(QFont::Thin) << "Thin";
        QTest::newRow("regular") << int(QFont::Normal) << "Regular";
        QTest::newRow("medium") << int(QFont::Medium) << "Medium";
        QTest::newRow("semibold") << int(QFont::DemiBold) << "SemiBold";
        QTest::newRow("bold") << int(QFont::Bold) << "Bold";
    }
    void everyWeightHasItsOwnFace()
    {
        QFETCH(int, weight);
        QFETCH(QString, style);
        QFont font = QGuiApplication::font();
        QCOMPARE(font.family(), Typeface::preferredFamily);
        font.setPixelSize(40);
        font.setWeight(QFont::Weight(weight));
        const QFontInfo info(font);
        QCOMPARE(info.family(), Typeface::preferredFamily);
        // Without the face, Qt names the nearest one it drew instead.
        QCOMPARE(info.styleName().remove(QLatin1Char(' ')), style);
    }

    // The digits of figures that change in place keep their width.
    void digitsHaveOneWidth()
    {
        QFont font = QGuiApplication::font();
        font.setPixelSize(30);
        font.setBold(true);
        const QFontMetricsF metrics(font);
        for (char digit = '1'; digit <= '9'; ++digit)
            QCOMPARE(metrics.horizontalAdvance(QLatin1Char(digit)),
                     metrics.horizontalAdvance(QLatin1Char('0')));
    }

    // A full moon in a lyric line: DejaVu Sans, which the usual fallbacks
    // reach first, draws it as a grey outline.
    void emojiAreDrawnInColour()
    {
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            QFont font = QGuiApplication::font();
            font.setPixelSize(64);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("\U0001F315"));
        }
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (c.hsvSaturationF() > 0.3 && c.valueF() > 0.3)
                    ++coloured;
            }
        }
        QVERIFY2(coloured > 500, qPrintable(QString::number(coloured)));
    }
};

QTEST_MAIN(TestTypeface)
#include "tst_typeface.moc"
