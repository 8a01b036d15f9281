// The now-playing line as the helper writes it and the widget program reads
// it: one parse function, strict JSON, members of the wrong type as missing.
#include "nowplayingline.h"
#include "songkey.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTest>

#include <optional>

// Lets QTest columns and QFETCH carry the optional as a QVariant value.
Q_DECLARE_METATYPE(std::optional<NowPlayingLine>)

namespace
{

// JSON written with ' for " reads better in a table.
QByteArray json(const char *text)
{
    // Every ' is replaced, also one behind a backslash, so \' in a row turns into the JSON escape
    // \". Rows that need a real single quote must bypass this helper.
    return QByteArray(text).replace('\'', '"');
}

// All other members keep their defaults, so comparing with this also proves that parsing set
// nothing else.
NowPlayingLine titled(const std::string &title)
{
    NowPlayingLine line;
    line.title = title;
    return line;
}

std::string_view view(const QByteArray &bytes)
{
    // The view doesn't own the bytes: the array has to outlive it, which a temporary would do only
    // until the end of the full expression.
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

} // namespace

// Three concerns are covered: which texts the parser accepts and what it reads from them, whether
// written lines survive a round trip, and how song keys are joined. The parse table holds accepted
// rows first, then refused ones.
class NowPlayingLineTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<NowPlayingLine>>("expected");

        NowPlayingLine full;
        full.app = "com.spotify.client";
        full.title = "Song";
        full.artist = "A, B";
        full.album = "Record";
        full.duration = 215.3;
        full.elapsed = 12.5;
        full.rate = 1;
        full.timestamp = 1718000000.25;
        full.art = "QTo6Qg==";
        full.player = "org.mpris.MediaPlayer2.spotify";
        QTest::newRow("every member")
            << json("{'app':'com.spotify.client','title':'Song','artist':'A, B','album':'Record',"
                    "'duration':215.3,'elapsed':12.5,'rate':1,'ts':1718000000.25,'art':'QTo6Qg==',"
                    "'player':'org.mpris.MediaPlayer2.spotify'}")
            << std::optional(full);
        // An empty object is a successful parse with default members. Nothing playing is thereby
        // distinct from a refused text, which gives an empty optional.
        QTest::newRow("nothing playing") << QByteArray("{}") << std::optional(NowPlayingLine{});
        QTest::newRow("white space around") << QByteArray(" \t{ \"title\" : \"T\" }\r ")
                                            << std::optional(titled("T"));

        // Left at its defaults: a wrong type neither fails the line nor gets converted, so '215'
        // in quotes does not become a duration of 215.
        NowPlayingLine missing;
        QTest::newRow("members of other types count as missing")
            << json("{'title':7,'artist':null,'album':['x'],'app':true,'duration':'215',"
                    "'elapsed':'3','rate':false,'ts':'17','art':{},'player':1}")
            << std::optional(missing);
        QTest::newRow("unknown members, nested, are skipped")
            << json("{'x':{'y':[1,-2.5e3,{'z':null}],'w':'\\u00e9'},'title':'T','v':[]}")
            << std::optional(titled("T"));
        QTest::newRow("a repeated member: the last one counts")
            << json("{'title':'A','title':'B'}") << std::optional(titled("B"));
        // The second value resets the title instead of leaving "A" in place, so the last member
        // counts even when its type is wrong.
        QTest::newRow("a repeated member of another type") << json("{'title':'A','title':5}")
                                                           << std::optional(titled(""));

        QTest::newRow("escapes") << json("{'title':'q\\'\\\\\\/\\b\\f\\n\\r\\t\\u0001\\u00e9'}")
                                 << std::optional(titled("q\"\\/\b\f\n\r\t\x01\xC3\xA9"));
        // The halves combine as 0x10000 + (0xD83C - 0xD800) × 0x400 + (0xDFB5 - 0xDC00) = 0x1F3B5,
        // which takes the four UTF-8 bytes expected here.
        QTest::newRow("surrogate pair") << json("{'title':'\\ud83c\\udfb5'}")
                                        << std::optional(titled("\xF0\x9F\x8E\xB5"));
        QTest::newRow("U+FEFF raw at the start is kept")
            << json("{'title':'\xEF\xBB\xBFSong'}") << std::optional(titled("\xEF\xBB\xBFSong"));
        QTest::newRow("U+FEFF escaped is kept")
            << json("{'title':'\\ufeffSong'}") << std::optional(titled("\xEF\xBB\xBFSong"));
        // Sequences of two, three and four bytes in a row; the one-byte case is plain ASCII in the
        // other rows.
        QTest::newRow("UTF-8 of every length")
            << json("{'title':'\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB5'}")
            << std::optional(titled("\xC3\xA9\xE2\x99\xAA\xF0\x9F\x8E\xB5"));

        // An empty optional stands for a refused line. One error anywhere refuses the whole text,
        // even when a title was already read before it.
        const std::optional<NowPlayingLine> refused;
        QTest::newRow("empty") << QByteArray() << refused;
        QTest::newRow("not JSON") << QByteArray("osascript: error") << refused;
        QTest::newRow("array") << json("[{'title':'A'}]") << refused;
        // A bare number or string is valid JSON, but only an object is accepted at the top level.
        QTest::newRow("scalar") << QByteArray("42") << refused;
        QTest::newRow("a string") << json("'T'") << refused;
        QTest::newRow("two objects") << QByteArray("{}{}") << refused;
        QTest::newRow("trailing text") << json("{'title':'T'} x") << refused;
        QTest::newRow("unclosed") << json("{'title':'T'") << refused;
        QTest::newRow("trailing comma") << json("{'title':'T',}") << refused;
        // Built without json(), so the single quotes really reach the parser.
        QTest::newRow("single quotes") << QByteArray("{'title':'T'}") << refused;
        // The same three bytes are kept inside a string but refused here, since they are not JSON
        // white space.
        QTest::newRow("byte order mark before the object")
            << json("\xEF\xBB\xBF{'title':'T'}") << refused;
        QTest::newRow("raw control character") << json("{'title':'a\x01z'}") << refused;
        QTest::newRow("raw tab") << json("{'title':'a\tz'}") << refused;
        // Values of unknown members are skipped but still checked, so bad content there refuses
        // the line too.
        QTest::newRow("raw control character in an unknown member")
            << json("{'title':'T','x':'\x1f'}") << refused;
        QTest::newRow("raw control character in a key") << json("{'ti\x02tle':'T'}") << refused;
        QTest::newRow("ill-formed UTF-8") << json("{'title':'a\xFFz'}") << refused;
        // C0 AF would decode to 0x2F, a slash, which must be written as one byte.
        QTest::newRow("overlong UTF-8") << json("{'title':'\xC0\xAF'}") << refused;
        // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 may not encode.
        QTest::newRow("encoded surrogate") << json("{'title':'\xED\xA0\x80'}") << refused;
        // E2 announces three bytes, but the closing quote comes where the third should be.
        QTest::newRow("cut UTF-8 at the end") << json("{'title':'\xE2\x99'}") << refused;
        QTest::newRow("lone high surrogate") << json("{'title':'\\ud800x'}") << refused;
        QTest::newRow("lone low surrogate") << json("{'title':'\\udc00'}") << refused;
        QTest::newRow("unknown escape") << json("{'title':'\\x41'}") << refused;
        QTest::newRow("short unicode escape") << json("{'title':'\\u12'}") << refused;
        QTest::newRow("leading zero") << json("{'duration':01}") << refused;
        QTest::newRow("bare dot") << json("{'duration':1.}") << refused;
        QTest::newRow("plus sign") << json("{'duration':+1}") << refused;
        // The syntax is fine, but the largest double is about 1.8e308, so the value would become
        // infinity.
        QTest::newRow("number out of range") << json("{'duration':1e999}") << refused;
        QTest::newRow("NaN") << json("{'duration':NaN}") << refused;
        QTest::newRow("bad literal") << json("{'x':tru}") << refused;
        // The brackets balance and the JSON is well formed, so depth alone is the reason for
        // refusal. Without a limit, a recursive reader could run out of stack on deeper input.
        QTest::newRow("nested 100 deep")
            << "{\"x\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}" << refused;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<NowPlayingLine>, expected);
        const auto parsed = NowPlayingLine::parse(view(text));
        // Comparing presence first makes the dereferences below valid: past the return, both
        // optionals hold a line.
        QCOMPARE(parsed.has_value(), expected.has_value());
        if (!expected)
            return;
        // Titles are compared as byte arrays first because QCOMPARE prints both values on failure,
        // while the QVERIFY of the whole line only says that something differs.
        QCOMPARE(QByteArray::fromStdString(parsed->title), QByteArray::fromStdString(expected->title));
        QVERIFY(*parsed == *expected);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::newRow("plain") << QByteArray("Song");
        QTest::newRow("quotes and slashes") << QByteArray("a \"b\" \\ c / d");
        // Holds a raw newline, which format() has to escape for the one-line check to pass.
        QTest::newRow("control characters") << QByteArray("a\x01\x1f\b\f\n\r\tz");
        QTest::newRow("U+FEFF at the start") << QByteArray("\xEF\xBB\xBFSong");
        QTest::newRow("U+FEFF alone") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("non-ASCII") << QByteArray("Ünïcødé ♪ 🎵 אב");
        QTest::newRow("empty") << QByteArray();
    }
    // What the helper writes reads back the same, here and through Qt's own
    // JSON reader, which drops a raw U+FEFF at the start of a string.
    void roundTrip()
    {
        // The same text goes into title and artist, so escaping is exercised in two members of one
        // line.
        QFETCH(QByteArray, title);
        NowPlayingLine line;
        line.app = spotifyAppId;
        line.title = title.toStdString();
        line.artist = title.toStdString();
        // 0.1, 1e-7 and the timestamp have no exact binary form, so the writer must print enough
        // digits. With six significant digits the timestamp would shrink to 1.718e9 and lose its
        // fraction.
        line.duration = 0.1;
        line.elapsed = 1e-7;
        line.rate = 1.5;
        line.timestamp = 1718000000.123456;
        line.player = "org.mpris.MediaPlayer2.spotify";
        const std::string text = line.format();
        // One record is one line of text, so a raw line break inside it would split the record for
        // a line-based reader.
        QVERIFY2(text.find('\n') == std::string::npos, text.c_str());
        const auto back = NowPlayingLine::parse(text);
        QVERIFY(back);
        QVERIFY(*back == line);

        // A second, independent reader catches mistakes that format() and parse() might share. The
        // row starting with U+FEFF passes here only if that character is written as an escape.
        const QJsonObject qt = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
        // QString::fromUtf8 would drop a leading U+FEFF too.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        QCOMPARE(qt.value(QLatin1String("title")).toString(), QString(utf8(title)));
    }

    void songKeys()
    {
        // The key is artist, "::", title, joined as they are: spaces at the ends stay and case is
        // kept. An empty artist still leaves the separator, giving "::T". The same template serves
        // std::string and QString.
        QCOMPARE(songKey<std::string>("A", "B"), std::string("A::B"));
        QCOMPARE(songKey(QStringLiteral("Ab "), QStringLiteral(" Cd")), QStringLiteral("Ab :: Cd"));
        QCOMPARE(songKey(QString(), QStringLiteral("T")), QStringLiteral("::T"));
    }
};

QTEST_GUILESS_MAIN(NowPlayingLineTest)
#include "tst_nowplayingline.moc"
