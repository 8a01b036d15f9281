/*
 * Feeds hand-built search answers to LyricsService::bestResult and checks which upload it picks.
 * Small helpers build the records as JSON and flatten the returned LyricsResult into one string,
 * so a data row holds just its input and an expected text. Two table-driven tests cover the
 * fallback from synced to plain to none and the choice among several synced uploads, and two
 * single tests look at the exact lines and the offset of the winner. No state is shared, as
 * bestResult gets all it needs as arguments.
 */
#include "lyricsservice.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace
{

// One search result as the server sends it; syncedLyrics may be null.
QJsonObject record(const QJsonValue &synced, const QJsonValue &duration = 200.0,
                   const QJsonValue &plain = QJsonValue::Null)
{
    QJsonObject o{{"id", 1},
                  {"trackName", "Song"},
                  {"artistName", "Artist"},
                  {"albumName", "Album"},
                  {"instrumental", false},
                  {"plainLyrics", plain},
                  {"syncedLyrics", synced}};
    // Undefined leaves the key out altogether, which a JSON null would not do.
    if (!duration.isUndefined())
        o.insert("duration", duration);
    return o;
}

// Synced text whose first sung line starts at `start`, with a marker word to tell uploads apart.
QString lrcStartingAt(double start, const QString &word)
{
    // A start of 10.5 gives whole 10 and cents 50, hence [00:10.50]. The start must not be
    // negative, and a fraction that rounds up to 100 hundredths would print three digits.
    const int whole = int(start);
    const int cents = qRound((start - whole) * 100);
    // The wordless line at 0 must be skipped by whatever looks for the first sung line. The last
    // stamp is the next full minute, so it lies after the start: 60 s for a start of 10.
    return QStringLiteral("[00:00.00]\n[%1:%2.%3]%4 1\n[%5:00.00]%4 2")
        .arg(whole / 60, 2, 10, QChar(u'0'))
        .arg(whole % 60, 2, 10, QChar(u'0'))
        .arg(cents, 2, 10, QChar(u'0'))
        .arg(word)
        .arg(whole / 60 + 1, 2, 10, QChar(u'0'));
}

QString describe(const LyricsResult &r)
{
    switch (r.kind) {
    case LyricsResult::Kind::None:
        return QStringLiteral("none");
    case LyricsResult::Kind::Plain:
        return QStringLiteral("plain:") + r.text;
    case LyricsResult::Kind::Synced: {
        QStringList parts;
        // Format 'g' drops trailing zeros, so a time of 5.0 prints as 5 in the expected texts.
        for (const LyricLine &l : r.lines)
            parts << QString::number(l.time, 'g', 10) + u'|' + l.text;
        return QStringLiteral("synced:") + parts.join(u'/');
    }
    }
    return {};
}

// The word of the chosen upload's first sung line.
QString chosenWord(const LyricsResult &r)
{
    for (const LyricLine &l : r.lines) {
        if (!l.text.isEmpty())
            return l.text.section(u' ', 0, 0);
    }
    // Without a sung line the whole description is returned, so that a failed comparison shows
    // what came back.
    return describe(r);
}

} // namespace

class TestLyricsBestResult : public QObject
{
    Q_OBJECT

private slots:
    void fallbacks_data();
    void fallbacks();
    void choice_data();
    void choice();
    void chosenLinesAreCleaned();
    void chosenUploadKeepsItsOffsetTag();
};

void TestLyricsBestResult::fallbacks_data()
{
    QTest::addColumn<QJsonArray>("results");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty answer") << QJsonArray{} << "none";
    QTest::newRow("nothing usable") << QJsonArray{record(QJsonValue::Null), record(42)} << "none";
    // The first record fails in both roles, with stamps but no words and an empty plain text. Of
    // the two plain texts left, the earlier one in the answer is taken.
    QTest::newRow("stamps without words are no candidate, plain is used")
        << QJsonArray{record("[00:01.00]\n[00:02.00] ", 200, ""),
                      record(QJsonValue::Null, 200, "first plain"),
                      record(QJsonValue::Null, 200, "second plain")}
        << "plain:first plain";
    QTest::newRow("white space alone is plain text")
        << QJsonArray{record(QJsonValue::Null, 200, " ")} << "plain: ";
    QTest::newRow("plain text is cleaned")
        << QJsonArray{record(QJsonValue::Null, 200, QString::fromUtf8("\u157C\uFF49"))}
        << "plain:Hi";
    QTest::newRow("plain is never used when a candidate exists")
        << QJsonArray{record(QJsonValue::Null, 200, "plain"), record("[00:05.00]sung")}
        << "synced:5|sung";
    // The only upload is kept either way, since a filter that nothing passes is ignored.
    QTest::newRow("a synced upload without duration still counts")
        << QJsonArray{record("[00:05.00]x", QJsonValue::Undefined)} << "synced:5|x";
    QTest::newRow("empty lines stay, no markers added")
        << QJsonArray{record("[00:00.00]\n[00:20.00]a\n[00:40.00]")} << "synced:0|/20|a/40|";
}

void TestLyricsBestResult::fallbacks()
{
    QFETCH(QJsonArray, results);
    QFETCH(QString, expected);
    QCOMPARE(describe(LyricsService::bestResult(results, 200)), expected);
}

void TestLyricsBestResult::choice_data()
{
    QTest::addColumn<QJsonArray>("results");
    QTest::addColumn<double>("duration");
    QTest::addColumn<QString>("expected");

    const auto at = [](double start, const QString &word, const QJsonValue &duration = 200.0) {
        return record(lrcStartingAt(start, word), duration);
    };

    // With the starts in order, the pick sits at count / 2, counted from 0: for 10 and 12 that is
    // index 1, so B.
    QTest::newRow("median of two is the upper value")
        << QJsonArray{at(10, "A"), at(12, "B")} << 200.0 << "B";
    QTest::newRow("median of two, other order")
        << QJsonArray{at(12, "B"), at(10, "A")} << 200.0 << "B";
    QTest::newRow("median of three")
        << QJsonArray{at(10, "A"), at(30, "C"), at(10.5, "B")} << 200.0 << "B";
    // The median cannot separate equal starts, so the distances to 200 s decide: 10 for A, 1 for
    // B.
    QTest::newRow("equal starts: nearer duration wins")
        << QJsonArray{at(10, "A", 190), at(10, "B", 199)} << 200.0 << "B";
    QTest::newRow("equal starts and distances: earlier wins")
        << QJsonArray{at(10, "A", 190), at(10, "B", 210)} << 200.0 << "A";
    // A is exactly 4 s off and is the only one left. Without the filter the median of 10, 30 and
    // 31 would be B.
    QTest::newRow("duration filter: 4 s passes")
        << QJsonArray{at(10, "A", 204), at(30, "B", 250), at(31, "C", 260)} << 200.0 << "A";
    QTest::newRow("duration filter: 4.5 s does not")
        << QJsonArray{at(10, "A", 204.5), at(30, "B", 196), at(31, "C", 260)} << 200.0 << "B";
    QTest::newRow("nothing passes the filter: all stay")
        << QJsonArray{at(10, "A", 180), at(12, "B", 230)} << 200.0 << "B";
    QTest::newRow("unknown song length: no filter")
        << QJsonArray{at(10, "A", 50), at(12, "B", 400)} << 0.0 << "B";
    // The length is used as it stands: 9 - (-1) = 10 for A and 3 - (-1) = 4 for B, so B is nearer.
    QTest::newRow("unknown length still breaks ties by |duration - D|")
        << QJsonArray{at(10, "A", 9), at(10, "B", 3)} << -1.0 << "B";
    QTest::newRow("duration given as text counts as 0")
        << QJsonArray{at(10, "A", "200"), at(10, "B", 200)} << 200.0 << "B";
    // The median of all three would be Latin2 at 11. The Cyrillic upload wins only because the
    // script is looked at before the start.
    QTest::newRow("Cyrillic beats romanised Latin whatever the start")
        << QJsonArray{at(10, "Latin"), at(11, "Latin2"),
                      at(40, QString::fromUtf8("\u041F\u0440\u0438"))}
        << 200.0 << QString::fromUtf8("\u041F\u0440\u0438");
    // The first word is written in Canadian syllabics shaped like Latin letters. Counted as a
    // script of its own it would win; counted as Latin it leaves a median of two, so B.
    QTest::newRow("lookalike letters count as Latin")
        << QJsonArray{at(10, QString::fromUtf8("\u157C\u15F4\u14AA\u14AA")), at(12, "B")} << 200.0
        << "B";
    QTest::newRow("script preference after the duration filter")
        << QJsonArray{at(10, QString::fromUtf8("\u041F\u0440\u0438"), 300), at(12, "B")} << 200.0
        << "B";
}

void TestLyricsBestResult::choice()
{
    QFETCH(QJsonArray, results);
    QFETCH(double, duration);
    QFETCH(QString, expected);
    const LyricsResult result = LyricsService::bestResult(results, duration);
    QVERIFY(result.isSynced());
    QCOMPARE(chosenWord(result), expected);
}

// The chosen lines keep their times and order, texts are cleaned and not trimmed again.
void TestLyricsBestResult::chosenLinesAreCleaned()
{
    // Two stamps on one line make two lines, sorted by time. At 1 s both Way and b remain, in the
    // order of the text.
    const QJsonArray results{
        record(QString::fromUtf8("[00:02.00][00:01.00]\u15EF\uFF41y\n[00:03.00]\n[00:01.00]b"))};
    QCOMPARE(describe(LyricsService::bestResult(results, 200)),
             QStringLiteral("synced:1|Way/1|b/2|Way/3|"));
}

// The tag of the upload chosen, not of another one: and its stamps stay.
void TestLyricsBestResult::chosenUploadKeepsItsOffsetTag()
{
    // The starts 10, 11 and 30 make the untagged upload the median, so an offset other than 0
    // would have come from a losing upload.
    const QJsonArray results{record("[offset:-700]\n" + lrcStartingAt(30, "far")),
                             record("[offset:+400]\n" + lrcStartingAt(10, "near")),
                             record(lrcStartingAt(11, "close"))};
    const LyricsResult chosen = LyricsService::bestResult(results, 200);
    QCOMPARE(describe(chosen), QStringLiteral("synced:0|/11|close 1/60|close 2"));
    QCOMPARE(chosen.offset, 0.0);
    // The tag counts milliseconds and the field seconds: +400 becomes 0.4, while the line stays at
    // 10.
    const LyricsResult tagged = LyricsService::bestResult(
        QJsonArray{record("[offset:+400]\n" + lrcStartingAt(10, "near"))}, 200);
    QCOMPARE(describe(tagged), QStringLiteral("synced:0|/10|near 1/60|near 2"));
    QCOMPARE(tagged.offset, 0.4);
}

QTEST_GUILESS_MAIN(TestLyricsBestResult)
#include "tst_lyricsbestresult.moc"
