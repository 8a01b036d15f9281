// JSON strings and Base64 as the now-playing lines and Coverpipe write them.
#include "base64.h"
#include "jsonwriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name without that
// ending once per row, so the two names must stay paired. Inputs and expectations are QByteArray
// values, which keeps ill-formed UTF-8 and NUL bytes intact on their way through the table.
class TextCodecsTest : public QObject
{
    Q_OBJECT

private slots:
    void jsonString_data();
    void jsonString();
    void jsonNumber_data();
    void jsonNumber();
    void jsonObjectKeepsOrder();
    void base64RoundTrip_data();
    void base64RoundTrip();
    void base64Rejects_data();
    void base64Rejects();
};

void TextCodecsTest::jsonString_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected"); // the JSON text, quotes included

    QTest::newRow("plain") << QByteArray("Song") << QByteArray(R"("Song")");
    QTest::newRow("quote and backslash")
        << QByteArray(R"(a "b" \c)") << QByteArray(R"("a \"b\" \\c")");
    QTest::newRow("named controls") << QByteArray("\b\f\n\r\t") << QByteArray(R"("\b\f\n\r\t")");
    QTest::newRow("other controls")
        << QByteArray("\x01\x1f\x7f", 3) << QByteArray("\"\\u0001\\u001f\x7f\"");
    QTest::newRow("slash stays") << QByteArray("AC/DC") << QByteArray(R"("AC/DC")");
    QTest::newRow("emoji and accents") << QByteArray("caf\xC3\xA9 \xF0\x9F\x8E\xB5")
                                       << QByteArray("\"caf\xC3\xA9 \xF0\x9F\x8E\xB5\"");
    // Ill-formed UTF-8: each maximal ill-formed subpart becomes one U+FFFD.
    QTest::newRow("lone continuation") << QByteArray("a\x80z") << QByteArray("\"a\xEF\xBF\xBDz\"");
    // E2 82 is the start of a three-byte sequence, so the two bytes form one subpart and give one
    // replacement, not two.
    QTest::newRow("truncated at end") << QByteArray("a\xE2\x82") << QByteArray("\"a\xEF\xBF\xBD\"");
    // F0 9F 8E lacks its fourth byte. The z that interrupts it is not swallowed but comes out
    // after the single replacement.
    QTest::newRow("truncated before ascii")
        << QByteArray("\xF0\x9F\x8Ez") << QByteArray("\"\xEF\xBF\xBDz\"");
    // C0 can't begin a valid sequence and AF is then a stray continuation byte, hence two
    // replacements.
    QTest::newRow("overlong slash")
        << QByteArray("\xC0\xAF") << QByteArray("\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // After ED only 80 to 9F may follow, so A0 already breaks the sequence and each of the three
    // bytes is replaced by itself.
    QTest::newRow("encoded surrogate")
        << QByteArray("\xED\xA0\x80") << QByteArray("\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // After F4 the second byte may be at most 8F. 90 is too high, so the four bytes are replaced
    // one by one.
    QTest::newRow("beyond U+10FFFF")
        << QByteArray("\xF4\x90\x80\x80")
        << QByteArray("\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // E9 would open a three-byte sequence, but the exclamation mark can't continue it. Only E9 is
    // replaced.
    QTest::newRow("latin-1 title")
        << QByteArray("Beyonc\xE9!") << QByteArray("\"Beyonc\xEF\xBF\xBD!\"");
    // The length 3 is needed because QByteArray would otherwise stop at the NUL and hold just the
    // a.
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3) << QByteArray(R"("a\u0000b")");
    // Escaped, because Qt's JSON reader drops it raw at the start of a string.
    QTest::newRow("U+FEFF") << QByteArray("\xEF\xBB\xBF" "a\xEF\xBB\xBF")
                            << QByteArray(R"("\ufeffa\ufeff")");
}

void TextCodecsTest::jsonString()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    std::string out;
    // Pointer and size are passed together so that a NUL inside the input reaches the writer.
    mpris::JsonWriter::appendString(out, std::string_view(input.constData(), input.size()));
    QCOMPARE(QByteArray::fromStdString(out), expected);

    // Whatever came in, the result is a JSON string Qt reads back.
    QJsonParseError error;
    // Parsing expected is as good as parsing out, because the comparison above has already ended
    // the row if they differ. The brackets make an array of it, as a QJsonDocument holds an array
    // or object.
    const auto doc = QJsonDocument::fromJson("[" + expected + "]", &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

void TextCodecsTest::jsonNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("whole") << 187.0 << QByteArray("187");
    QTest::newRow("fraction") << 12.5 << QByteArray("12.5");
    // Thirteen significant digits: a default six-digit format would give 1.718e+09 and lose the
    // fraction.
    QTest::newRow("time stamp") << 1718000000.125 << QByteArray("1718000000.125");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    // JSON has no spelling for NaN or infinity, so both are expected as 0 to keep the surrounding
    // text parseable.
    QTest::newRow("nan") << qQNaN() << QByteArray("0");
    QTest::newRow("infinity") << qInf() << QByteArray("0");
}

void TextCodecsTest::jsonNumber()
{
    QFETCH(double, value);
    QFETCH(QByteArray, expected);
    std::string out;
    mpris::JsonWriter::appendNumber(out, value);
    QCOMPARE(QByteArray::fromStdString(out), expected);
}

// The keys go in as b, a, c and the raw text is compared, because reading it into a QJsonObject
// would sort them and hide the order. The last member shows that an empty string is written, not
// skipped.
void TextCodecsTest::jsonObjectKeepsOrder()
{
    mpris::JsonWriter w;
    w.add("b", "x");
    w.add("a", 1.5);
    w.add("c", "");
    QCOMPARE(QByteArray::fromStdString(w.finish()), QByteArray(R"({"b":"x","a":1.5,"c":""})"));
}

// Lengths 0 to 3 cover each padding case: f gives Zg==, fo gives Zm8= and foo gives Zm9v.
void TextCodecsTest::base64RoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one") << QByteArray("f");
    QTest::newRow("two") << QByteArray("fo");
    QTest::newRow("three") << QByteArray("foo");
    // The literal holds a NUL, hence the explicit length. Its bytes also bring out the two
    // characters that are neither letters nor digits: FF D8 FF encodes to /9j/ and FB EF BE to
    // ++++.
    QTest::newRow("binary") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10\xFB\xEF\xBE", 9);
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    QTest::newRow("all bytes") << all;
}

void TextCodecsTest::base64RoundTrip()
{
    QFETCH(QByteArray, bytes);
    const std::string encoded =
        mpris::base64Encode(std::string_view(bytes.constData(), bytes.size()));
    // Qt's own encoder is the reference, so a mistake shared by encoder and decoder can't cancel
    // itself out in the round trip.
    QCOMPARE(QByteArray::fromStdString(encoded), bytes.toBase64());
    const auto decoded = mpris::base64Decode(encoded);
    QVERIFY(decoded);
    QCOMPARE(QByteArray::fromStdString(*decoded), bytes);
}

// Every row breaks one rule of strict, padded Base64. Zm9 lacks its final pad, Zm9v and YmFy would
// each be valid without the line break, and -_-_ has a proper length but the wrong characters. In
// Zg==Zm9v the padding isn't in the last group, and the lone Z of Z=== carries 6 bits, too few for
// a byte.
void TextCodecsTest::base64Rejects_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("missing padding") << QByteArray("Zm9");
    QTest::newRow("line break") << QByteArray("Zm9v\nYmFy");
    QTest::newRow("url alphabet") << QByteArray("-_-_");
    QTest::newRow("padding inside") << QByteArray("Zg==Zm9v");
    QTest::newRow("three pads") << QByteArray("Z===");
}

void TextCodecsTest::base64Rejects()
{
    QFETCH(QByteArray, text);
    QVERIFY(!mpris::base64Decode(text.toStdString()));
}

QTEST_GUILESS_MAIN(TextCodecsTest)
#include "tst_textcodecs.moc"
