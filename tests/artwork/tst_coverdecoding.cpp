// Judging the output of a cover run.
#include "coverdecoding.h"
#include "testimages.h"

#include <QTest>

namespace
{
QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"').replace("ART", solidPngBase64(Qt::red, 4));
}
} // namespace

class CoverDecodingTest : public QObject
{
    Q_OBJECT
private slots:
    void runOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("cover") << json("{'title':'T','artist':'A','art':'ART'}\n") << true;
        QTest::newRow("no line feed") << json("{'title':'T','artist':'A','art':'ART'}") << true;
        QTest::newRow("artist not compared")
            << json("{'title':'T','artist':'Z','art':'ART'}") << true;
        QTest::newRow("no artist") << json("{'title':'T','art':'ART'}") << true;
        QTest::newRow("escaped slashes")
            << json("{'title':'T','art':'ART'}").replace("/", "\\/") << true;
        QTest::newRow("nothing") << QByteArray() << false;
        QTest::newRow("other song") << json("{'title':'U','artist':'A','art':'ART'}") << false;
        QTest::newRow("title differs in case") << json("{'title':'t','art':'ART'}") << false;
        QTest::newRow("no title") << json("{'artist':'A','art':'ART'}") << false;
        QTest::newRow("not JSON") << json("title=T art=ART") << false;
        QTest::newRow("cut short") << json("{'title':'T','art':'ART") << false;
        QTest::newRow("array") << json("[{'title':'T','art':'ART'}]") << false;
        QTest::newRow("a member not a text")
            << json("{'title':'T','art':'ART','size':12}") << false;
        QTest::newRow("no art") << json("{'title':'T','artist':'A'}") << false;
        QTest::newRow("empty art") << json("{'title':'T','art':''}") << false;
        QTest::newRow("art with a line break")
            << json("{'title':'T','art':'ART'}").replace("AAAA", "AA\\nAA") << false;
        QTest::newRow("art outside the alphabet")
            << json("{'title':'T','art':'ART'}").replace("AAAA", "AA-A") << false;
        QTest::newRow("art not padded") << json("{'title':'T','art':'QTo6Qg'}") << false;
        QTest::newRow("art not an image") << json("{'title':'T','art':'QTo6Qg=='}") << false;
        QTest::newRow("two lines")
            << json("{'title':'T','art':'ART'}\n{'title':'T','art':'ART'}") << false;
    }
    void runOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, accepted);
        const QImage image = CoverDecoding::coverFromRunOutput(output, QStringLiteral("T"));
        QCOMPARE(!image.isNull(), accepted);
        if (accepted)
            QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
    }
};

QTEST_GUILESS_MAIN(CoverDecodingTest)
#include "tst_coverdecoding.moc"
