// Judging the output of a cover run, and decoding covers no larger than any
// view draws them, whatever their source.
#include "coverdecoding.h"
#include "testimages.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace
{
// Single quotes become double quotes first, then every ART becomes the Base64 of a red PNG. The
// match is case-sensitive, so the keys 'art' and 'artist' stay as written: {'art':'ART'} turns
// into {"art":"<Base64>"}.
QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"').replace("ART", solidPngBase64(Qt::red, 4));
}
} // namespace

class CoverDecodingTest : public QObject
{
    Q_OBJECT
private slots:
    // The song asked for is always T, see runOutput(). A refused row should break a single rule,
    // so that its failure points at that rule.
    void runOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("cover") << json("{'title':'T','artist':'A','art':'ART'}\n") << true;
        QTest::newRow("no line feed") << json("{'title':'T','artist':'A','art':'ART'}") << true;
        QTest::newRow("artist not compared")
            << json("{'title':'T','artist':'Z','art':'ART'}") << true;
        QTest::newRow("no artist") << json("{'title':'T','art':'ART'}") << true;
        // JSON reads \/ as a plain slash, so the art must come out as the same Base64 text.
        QTest::newRow("escaped slashes")
            << json("{'title':'T','art':'ART'}").replace("/", "\\/") << true;
        QTest::newRow("nothing") << QByteArray() << false;
        QTest::newRow("other song") << json("{'title':'U','artist':'A','art':'ART'}") << false;
        QTest::newRow("title differs in case") << json("{'title':'t','art':'ART'}") << false;
        QTest::newRow("no title") << json("{'artist':'A','art':'ART'}") << false;
        QTest::newRow("not JSON") << json("title=T art=ART") << false;
        QTest::newRow("cut short") << json("{'title':'T','art':'ART") << false;
        QTest::newRow("array") << json("[{'title':'T','art':'ART'}]") << false;
        // The title and art are good here; the number in size alone is enough to refuse the whole
        // object.
        QTest::newRow("a member not a text")
            << json("{'title':'T','art':'ART','size':12}") << false;
        QTest::newRow("no art") << json("{'title':'T','artist':'A'}") << false;
        QTest::newRow("empty art") << json("{'title':'T','art':''}") << false;
        // The text gets a backslash and an n, which is valid JSON; the line feed appears inside
        // the art after parsing. The replacement relies on the run AAAA, which a PNG's zero bytes
        // give in Base64.
        QTest::newRow("art with a line break")
            << json("{'title':'T','art':'ART'}").replace("AAAA", "AA\\nAA") << false;
        // Four characters replace four, so length and padding stay right and the '-' is the sole
        // fault.
        QTest::newRow("art outside the alphabet")
            << json("{'title':'T','art':'ART'}").replace("AAAA", "AA-A") << false;
        QTest::newRow("art not padded") << json("{'title':'T','art':'QTo6Qg'}") << false;
        // Valid Base64, properly padded, for the four bytes A::B: it has to fail at the image
        // decoding, one step later than the row above.
        QTest::newRow("art not an image") << json("{'title':'T','art':'QTo6Qg=='}") << false;
        // One line feed at the end is fine, as in the first row, but a second object after it is
        // not.
        QTest::newRow("two lines")
            << json("{'title':'T','art':'ART'}\n{'title':'T','art':'ART'}") << false;
    }
    void runOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(bool, accepted);
        const QImage image = CoverDecoding::coverFromRunOutput(output, QStringLiteral("T"));
        QCOMPARE(!image.isNull(), accepted);
        // PNG is lossless, so the colour can be compared exactly.
        if (accepted)
            QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
    }

    // Large covers are decoded scaled to the longest side a view draws, the
    // aspect kept; small ones as they are; formats that must be decoded in
    // full are refused beyond the pixel limit (an image bomb).
    void decodedSize_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected"); // invalid: refused

        QTest::newRow("small PNG") << encoded(patternImage(300, 200), "PNG") << QSize(300, 200);
        QTest::newRow("exactly the limit")
            << encoded(patternImage(1100, 1100), "JPG") << QSize(1100, 1100);
        QTest::newRow("JPEG 3000x3000")
            << encoded(patternImage(3000, 3000), "JPG") << QSize(1100, 1100);
        // The longer side goes to 1100 and the other follows: 2000 * 1100 / 3000 = 733.3, held as
        // 733.
        QTest::newRow("JPEG 3000x2000")
            << encoded(patternImage(3000, 2000), "JPG") << QSize(1100, 733);
        QTest::newRow("PNG 2000x3000")
            << encoded(patternImage(2000, 3000), "PNG") << QSize(733, 1100);
        // 17,640,000 pixels, more than the refused 4097x4097 PNG below has (16,785,409). The pixel
        // limit must therefore not be applied to JPEG.
        QTest::newRow("JPEG 4200x4200 (beyond the full-decode limit)")
            << encoded(patternImage(4200, 4200), "JPG", 50) << QSize(1100, 1100);
        QTest::newRow("PNG bomb 5700x5700") << blackPngBomb(5700) << QSize();
        QTest::newRow("PNG 4097x4097 just over") << blackPngBomb(4097) << QSize();
        QTest::newRow("not an image") << QByteArray("\x89PNG\r\n but no more") << QSize();
        QTest::newRow("nothing") << QByteArray() << QSize();
    }
    void decodedSize()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        const QString base64Art = QString::fromLatin1(bytes.toBase64());

        // The three sources: a cover file, the helper's line, a cover run.
        QTemporaryDir dir;
        // The name ends in .jpg for the PNG rows too, so loading must go by the content and not by
        // the suffix.
        const QString path = dir.filePath("cover.jpg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes QFile's buffer; the loader opens the path on its own and would otherwise
        // miss bytes.
        file.close();
        // The title must be T, the one asked for below, or the run output would be refused
        // whatever its image.
        const QByteArray runOutput =
            "{\"title\":\"T\",\"artist\":\"A\",\"art\":\"" + base64Art.toLatin1() + "\"}";
        const QList<QImage> images = {
            CoverDecoding::decodeCover(bytes),
            CoverDecoding::loadCoverFile(path),
            CoverDecoding::imageFromBase64(base64Art.toLatin1()),
            CoverDecoding::coverFromRunOutput(runOutput, "T"),
        };
        for (const QImage &image : images) {
            // QSize() is invalid, which marks a row where all four results must be null; there is
            // no size or corner to check then.
            if (!expected.isValid()) {
                QVERIFY(image.isNull());
                continue;
            }
            QCOMPARE(image.size(), expected);
            // Scaled, not cropped: the far corner keeps its colour.
            const QColor corner = image.pixelColor(image.width() - 1, image.height() - 1);
            // The limits are loose because JPEG and scaling shift colours a little.
            QVERIFY2(corner.red() > 200 && corner.green() > 200, qPrintable(corner.name()));
        }
    }

    // What one decode may take is read from the header: a sequential JPEG
    // of any size up to 16384 is decoded at a fraction of its size, but a
    // progressive one holds its whole picture while it is read (a 1.5 MB
    // file of 16384 x 16384 took over 500 MB), so it is bounded by that.
    void decodeMemory_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QSize>("decoded"); // only for whole files

        const QByteArray sequential = encoded(patternImage(64, 64), "JPG");
        const QByteArray progressive = progressiveJpeg(patternImage(64, 64));
        const QByteArray grey = progressiveJpeg(
            patternImage(64, 64).convertToFormat(QImage::Format_Grayscale8));
        QTest::newRow("progressive 3000x2000")
            << progressiveJpeg(patternImage(3000, 2000)) << true << QSize(1100, 733);
        QTest::newRow("progressive 16384x16384")
            << jpegAnnouncing(progressive, 16384, 16384) << false << QSize();
        QTest::newRow("progressive grey 16384x16384")
            << jpegAnnouncing(grey, 16384, 16384) << false << QSize();
        QTest::newRow("progressive 7000x7000")
            << jpegAnnouncing(progressive, 7000, 7000) << false << QSize();
        QTest::newRow("progressive 4000x4000")
            << jpegAnnouncing(progressive, 4000, 4000) << true << QSize();
        QTest::newRow("sequential 16384x16384")
            << jpegAnnouncing(sequential, 16384, 16384) << true << QSize();
        QTest::newRow("sequential 16384x16385")
            << jpegAnnouncing(sequential, 16384, 16385) << false << QSize();
        QTest::newRow("JPEG without a frame header")
            << QByteArray("\xff\xd8\xff\xe0\x00\x04ab\xff\xd9") << false << QSize();
        QTest::newRow("PNG 4096x4096") << blackPngBomb(4096) << true << QSize();
    }
    void decodeMemory()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QFETCH(QSize, decoded);
        QVERIFY(!bytes.isEmpty());
        const auto memory = CoverDecoding::decodeMemory(bytes);
        QCOMPARE(memory.has_value(), accepted);
        if (memory)
            QVERIFY(*memory <= CoverDecoding::maxDecodeBytes);
        if (!accepted)
            QVERIFY(CoverDecoding::decodeCover(bytes).isNull());
        if (decoded.isValid())
            QCOMPARE(CoverDecoding::decodeCover(bytes).size(), decoded);
    }

    // Many covers decoded at once all come out whole: the decodes that wait
    // for their share of memory run when others are done.
    void manyDecodesAtOnce()
    {
        const QByteArray bytes = encoded(patternImage(3500, 3500), "PNG");
        const auto memory = CoverDecoding::decodeMemory(bytes);
        QVERIFY(memory && *memory * 3 > CoverDecoding::maxDecodeBytes);
        QList<QFuture<QImage>> decodes;
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        for (int i = 0; i < 8; ++i)
            decodes << QtConcurrent::run(&pool, [bytes] { return CoverDecoding::decodeCover(bytes); });
        for (auto &decode : decodes)
            QCOMPARE(decode.result().size(), QSize(1100, 1100));
    }

    // Only regular files are read: a FIFO in a cover's place would block.
    void fifoIsNotRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("cover.jpg");
        // execute() returns the exit code, or a negative value if mkfifo could not run, so 0 means
        // the FIFO exists. Nothing opens its writing end: a plain blocking open for reading would
        // hang the test here.
        QVERIFY(QProcess::execute("mkfifo", {path}) == 0);
        QVERIFY(CoverDecoding::loadCoverFile(path).isNull());
    }
};

// QImage works without a QGuiApplication, so no display is needed.
QTEST_GUILESS_MAIN(CoverDecodingTest)
#include "tst_coverdecoding.moc"
