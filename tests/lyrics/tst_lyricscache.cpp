/*
 * Checks the disk cache of LyricsService: how artist and title become a key, how the key becomes a
 * file name, and what a stored file reads back as. The usual fixture is a new temporary folder
 * with the cache directory one level inside it, so a file that escapes the cache shows up beside
 * it. Results go through writeDiskCache and readDiskCache and are compared as short texts, where
 * "miss" is an empty optional and "none" a stored answer without lyrics. One test works on a
 * MemoryDisk instead, to make writes fail.
 */
#include "lyricsdescription.h"
#include "lyricsservice.h"
#include "memorydisk.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace
{

QString describe(const std::optional<LyricsResult> &r)
{
    return describeLyrics(r, QStringLiteral("miss"));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Comparing the count catches a short write. The file is closed, and its buffer flushed, when
    // f goes out of scope.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty one look the same to the caller.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLyricsCache : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs initTestCase once, but init and cleanup around every row of a data-driven test,
    // so no row sees files left by another.
    void initTestCase();
    void init();
    void cleanup();

    void lyricsKey_data();
    void lyricsKey();
    void cacheFileName_data();
    void cacheFileName();

    void readForms_data();
    void readForms();
    void roundTrip_data();
    void roundTrip();
    void writtenForms();
    void writeReplacesAtomically();
    void folderInPlaceOfFile();
    void fullDiskKeepsTheEarlierFile();
    void keysThatCannotNameAFile_data();
    void keysThatCannotNameAFile();
    void creationMakesTheFolder();

private:
    // Declared before m_service, so it is destroyed after it: the folder has to outlive the
    // service that uses it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LyricsService> m_service;
};

void TestLyricsCache::initTestCase()
{
    // Makes QStandardPaths answer with test locations, so that code asking for a standard folder
    // does not get the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLyricsCache::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // No server: these tests never reach the network.
    m_service = std::make_unique<LyricsService>(m_dir->filePath("Velloran-v3"), QUrl());
}

void TestLyricsCache::cleanup()
{
    // The service goes first, because resetting m_dir deletes the folder its cache directory lies
    // in.
    m_service.reset();
    m_dir.reset();
}

void TestLyricsCache::lyricsKey_data()
{
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");

    // The key is the lower-cased artist, "::" and the lower-cased title. Making it fit for a file
    // name is left to cacheFileName.
    QTest::newRow("slash stays in the key") << "AC/DC"
                                            << "Back In Black"
                                            << "ac/dc::back in black";
    QTest::newRow("nothing trimmed") << " A "
                                     << "B "
                                     << " a ::b ";
    // Case folding would turn the sharp s into "ss"; this row pins plain lower-casing, which
    // existing file names depend on.
    QTest::newRow("sharp s has no lower-case change") << "STRAßE"
                                                      << "Ä"
                                                      << "straße::ä";
    // One character becomes two here, so a key can be longer than the texts it is made from.
    QTest::newRow("capital I with dot above becomes i + combining dot")
        << QString::fromUtf8("\u0130stanbul") << "I" << QString::fromUtf8("i\u0307stanbul::i");
    // The same capital sigma gives one small letter at the end of a word and another when it
    // stands alone, so the result depends on the neighbouring letters.
    QTest::newRow("final sigma")
        << QString::fromUtf8("\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3") << "\u03A3"
        << QString::fromUtf8("\u03BF\u03B4\u03C5\u03C3\u03C3\u03B5\u03C5\u03C2::\u03C3");
    QTest::newRow("title-case digraph")
        << QString::fromUtf8("\u01C5") << "X" << QString::fromUtf8("\u01C6::x");
    // The letter is a surrogate pair in a QString and has to be lowered as one code point. An
    // empty title still leaves the "::" in place.
    QTest::newRow("outside the BMP")
        << QString::fromUtf8("\U00010400") << "" << QString::fromUtf8("\U00010428::");
}

void TestLyricsCache::lyricsKey()
{
    QFETCH(QString, artist);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(LyricsService::lyricsKey(artist, title), expected);
}

void TestLyricsCache::cacheFileName_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("slash replaced") << "ac/dc::back in black"
                                    << "ac_dc::back in black.json";
    // With the slash replaced, nothing in the name separates folders, so the dots cannot climb out
    // of the cache directory.
    QTest::newRow("dots stay one name") << "..::../.."
                                        << "..::.._...json";
    QTest::newRow("other characters kept") << "a\\b?*::c:d"
                                           << "a\\b?*::c:d.json";
    // 250 letters and the 5 of ".json" make 255 bytes, the usual limit for one file name on Linux.
    // A key that cannot name a file gives an empty string.
    QTest::newRow("255 bytes fit") << QString(250, u'x') << QString(250, u'x') + ".json";
    QTest::newRow("256 bytes do not") << QString(251, u'x') << QString();
    // Each of these letters takes two bytes in UTF-8: 126 * 2 + 5 = 257, too long although the
    // name has just 131 characters.
    QTest::newRow("counted in UTF-8 bytes") << QString(126, QChar(0x00E9)) << QString();
    // The explicit length carries the NUL into the key; without it the text would end after the
    // first letter.
    QTest::newRow("NUL") << QString::fromUtf8("a\0::b", 5) << QString();
    // Half a surrogate pair has no UTF-8 form. With a substitute character in its place, different
    // keys could share one file.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "::b" << QString();
}

void TestLyricsCache::cacheFileName()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(LyricsService::cacheFileName(key), expected);
}

void TestLyricsCache::readForms_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    // The lines come back in stored order, 1.5 before 0: reading does not sort them.
    QTest::newRow("synced") << QByteArray(R"({"type":"synced","lines":[{"time":1.5,"text":"a"},)"
                                          R"({"time":0,"text":"b"}]})")
                            << "synced:1.5|a/0|b";
    QTest::newRow("synced with no lines")
        << QByteArray(R"({"type":"synced","lines":[]})") << "synced:";
    QTest::newRow("synced without lines") << QByteArray(R"({"type":"synced"})") << "none";
    QTest::newRow("synced lines not an array")
        << QByteArray(R"({"type":"synced","lines":{}})") << "none";
    // An element that is no object spoils the whole list, while an object with a missing or
    // mistyped field, as in the next row, is dropped on its own.
    QTest::newRow("synced lines not all objects")
        << QByteArray(R"({"type":"synced","lines":[{"time":1,"text":"a"},3]})") << "none";
    QTest::newRow("incomplete line elements skipped")
        << QByteArray(R"({"type":"synced","lines":[{"time":1},{"time":"2","text":"x"},)"
                      R"({"text":"y"},{"time":3,"text":"kept"},{"time":4,"text":null}]})")
        << "synced:3|kept";
    QTest::newRow("plain") << QByteArray(R"({"type":"plain","text":"la la"})") << "plain:la la";
    QTest::newRow("plain without text") << QByteArray(R"({"type":"plain"})") << "plain:";
    QTest::newRow("plain text not a text")
        << QByteArray(R"({"type":"plain","text":5})") << "plain:";
    QTest::newRow("none") << QByteArray(R"({"type":"none"})") << "none";
    QTest::newRow("other letter case") << QByteArray(R"({"type":"Synced","lines":[]})") << "none";
    QTest::newRow("unknown type") << QByteArray(R"({"type":"karaoke"})") << "none";
    // An unknown type that is at least a text reads as "none", an answer; a type that is missing
    // or no text makes the file a miss.
    QTest::newRow("type not a text") << QByteArray(R"({"type":3})") << "miss";
    QTest::newRow("no type") << QByteArray(R"({"lines":[]})") << "miss";
    QTest::newRow("array") << QByteArray("[]") << "miss";
    QTest::newRow("damaged") << QByteArray(R"({"type":"plain","te)") << "miss";
    QTest::newRow("empty file") << QByteArray() << "miss";
    // Beyond what one song's lyrics may hold: looked up again, and replaced.
    QByteArray manyLines = R"({"type":"synced","lines":[)";
    // Counting up to and including 10000 gives 10001 lines. The comma goes before each element but
    // the first, to keep the JSON valid.
    for (int i = 0; i <= 10000; ++i)
        manyLines += (i ? "," : "") + QByteArray(R"({"time":1,"text":"a"})");
    QTest::newRow("more lines than a song holds") << manyLines + "]}"
                                                  << "miss";
    // One byte more than 512 KiB; with ASCII letters, bytes and characters are the same number.
    QTest::newRow("longer text than a song holds")
        << R"({"type":"plain","text":")" + QByteArray(512 * 1024 + 1, 'a') + R"("})"
        << "miss";
    // The byte 0xff never occurs in UTF-8. The file is refused as a whole, not read with a
    // replacement character.
    QTest::newRow("not UTF-8") << QByteArray("{\"type\":\"plain\",\"text\":\"\xff\"}") << "miss";
}

void TestLyricsCache::readForms()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString key = QStringLiteral("artist::title");
    // Puts the file in place without the service, under the name cacheFileName gives this key, so
    // the reader meets contents that writeDiskCache would not produce.
    QVERIFY(writeFile(m_service->cacheDirectory() + "/artist::title.json", content));
    QCOMPARE(describe(m_service->readDiskCache(key)), expected);
}

void TestLyricsCache::roundTrip_data()
{
    QTest::addColumn<LyricsResult>("result");

    // The times are out of order and as small as 1e-9, the texts hold quotes, a backslash, a
    // character outside the BMP and a NUL, and all must come back equal. The length 3 keeps the
    // NUL inside the text.
    QTest::newRow("synced") << LyricsResult::synced(
        {{0.1, "first"},
         {62.005, ""},
         {1e-9, QString::fromUtf8("\"q\" \\ \u266A \U0001F3B5")},
         {6039.999, QString::fromUtf8("a\0b", 3)}});
    QTest::newRow("synced, no lines") << LyricsResult::synced({});
    QTest::newRow("synced with an offset tag") << LyricsResult::synced({{1, "a"}}, -0.25);
    QTest::newRow("plain") << LyricsResult::plain("line one\nline two\n");
    QTest::newRow("plain, empty") << LyricsResult::plain("");
    // Qt's JSON reader drops a raw U+FEFF at the start of a string.
    const QString bom(QChar(0xFEFF));
    QTest::newRow("U+FEFF starting texts")
        << LyricsResult::synced({{1, bom + "line"}, {2, bom}, {3, "a" + bom}});
    QTest::newRow("plain starting with U+FEFF") << LyricsResult::plain(bom + "text");
    QTest::newRow("none") << LyricsResult::none();
}

void TestLyricsCache::roundTrip()
{
    QFETCH(LyricsResult, result);
    const QString key = QStringLiteral("ac/dc::back in black");
    m_service->writeDiskCache(key, result);
    // Shows that the slash became an underscore and did not lead into a folder "ac".
    QVERIFY(QFile::exists(m_service->cacheDirectory() + "/ac_dc::back in black.json"));
    const std::optional<LyricsResult> read = m_service->readDiskCache(key);
    QVERIFY(read);
    QCOMPARE(*read, result);
}

// The stored form is what other tools and earlier runs read: check the bytes.
void TestLyricsCache::writtenForms()
{
    const QString path = m_service->cacheDirectory() + "/k::t.json";
    m_service->writeDiskCache("k::t", LyricsResult::synced({{1.25, "a"}}));
    const QByteArray synced = readFile(path);
    // The stored words hold no space, so a space found here could only come from indented output.
    QVERIFY2(!synced.contains(' ') && !synced.contains('\n'), synced.constData());
    // Comparing objects leaves the order of keys open. It also shows that no "offset" key is
    // written when none was given.
    QCOMPARE(QJsonDocument::fromJson(synced).object(),
             (QJsonObject{{"type", "synced"},
                          {"lines", QJsonArray{QJsonObject{{"time", 1.25}, {"text", "a"}}}}}));

    m_service->writeDiskCache("k::t", LyricsResult::synced({{1.25, "a"}}, 0.5));
    QCOMPARE(QJsonDocument::fromJson(readFile(path)).object().value("offset").toDouble(), 0.5);

    m_service->writeDiskCache("k::t", LyricsResult::plain("words"));
    QCOMPARE(QJsonDocument::fromJson(readFile(path)).object(),
             (QJsonObject{{"type", "plain"}, {"text", "words"}}));

    m_service->writeDiskCache("k::t", LyricsResult::none());
    // With a single key there is no order that could vary, so the raw bytes can be compared.
    QCOMPARE(readFile(path), QByteArray(R"({"type":"none"})"));
}

void TestLyricsCache::writeReplacesAtomically()
{
    const QString path = m_service->cacheDirectory() + "/k::t.json";
    QVERIFY(writeFile(path, "damaged"));
    QCOMPARE(describe(m_service->readDiskCache("k::t")), QStringLiteral("miss"));
    m_service->writeDiskCache("k::t", LyricsResult::plain("new"));
    QCOMPARE(describe(m_service->readDiskCache("k::t")), QStringLiteral("plain:new"));
    // Nothing but the song's file is left behind.
    QCOMPARE(QDir(m_service->cacheDirectory())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"k::t.json"});
}

void TestLyricsCache::folderInPlaceOfFile()
{
    const QString path = m_service->cacheDirectory() + "/k::t.json";
    // A folder under the file's name can be neither read nor replaced as a file. The write has to
    // leave it alone and clear away anything temporary.
    QVERIFY(QDir().mkpath(path));
    QCOMPARE(describe(m_service->readDiskCache("k::t")), QStringLiteral("miss"));
    m_service->writeDiskCache("k::t", LyricsResult::plain("x"));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(describe(m_service->readDiskCache("k::t")), QStringLiteral("miss"));
    QCOMPARE(QDir(m_service->cacheDirectory())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"k::t.json"});
}

// A write that fails for want of space keeps the earlier answer whole.
void TestLyricsCache::fullDiskKeepsTheEarlierFile()
{
    // Locals are destroyed in reverse order, so the service goes first and the disk it writes to
    // last.
    MemoryDisk disk;
    DataFile::UseDisk inMemory(disk);
    LyricsService service(m_dir->filePath("Velloran-v3"), QUrl());
    const QString file = service.cacheDirectory() + "/k::t.json";
    QVERIFY(service.writeDiskCache("k::t", LyricsResult::plain("earlier")));
    const std::optional<QByteArray> earlier = disk.contents(file);
    // Without this check two empty optionals would compare as equal further down, and a lost file
    // would pass.
    QVERIFY(earlier);

    disk.failWrites();
    QVERIFY(!service.writeDiskCache("k::t", LyricsResult::plain("later")));
    QCOMPARE(disk.contents(file), earlier);
    // The failed write may not leave a partial or temporary file next to the earlier one.
    QCOMPARE(disk.paths(), QStringList{file});
    QCOMPARE(describe(service.readDiskCache("k::t")), QStringLiteral("plain:earlier"));
}

// Keys from outside (artist and title tags) must never write outside the
// cache folder or onto another song's file.
void TestLyricsCache::keysThatCannotNameAFile_data()
{
    QTest::addColumn<QString>("key");

    // Cut off at the NUL, the name would be "other::song.json", the file of another key. The test
    // therefore also reads "other::song" and expects a miss.
    QTest::newRow("NUL before .json")
        << LyricsService::lyricsKey("other", QString::fromUtf8("song.json\0x", 11));
    QTest::newRow("too long") << LyricsService::lyricsKey(QString(300, u'a'), "t");
    // With its slashes replaced this key is an ordinary name, ".._.._..::.._escape.json", so it
    // may be stored inside the folder.
    QTest::newRow("climbing up") << LyricsService::lyricsKey("../../..", "../escape");
}

void TestLyricsCache::keysThatCannotNameAFile()
{
    QFETCH(QString, key);
    m_service->writeDiskCache(key, LyricsResult::plain("x"));
    const QStringList outside =
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(outside, QStringList{"Velloran-v3"});
    const QStringList inside =
        QDir(m_service->cacheDirectory())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Two outcomes are allowed: the key was refused and nothing was written, or there is one file
    // under exactly its own name.
    QVERIFY2(inside.isEmpty() || inside == QStringList{LyricsService::cacheFileName(key)},
             qPrintable(inside.join(", ")));
    QCOMPARE(describe(m_service->readDiskCache("other::song")), QStringLiteral("miss"));
    const QString read = describe(m_service->readDiskCache(key));
    // Reading has to agree with the folder: a refused key is a miss, a stored one gives its text
    // back.
    QCOMPARE(read, inside.isEmpty() ? QStringLiteral("miss") : QStringLiteral("plain:x"));
}

void TestLyricsCache::creationMakesTheFolder()
{
    // Neither "a" nor "b" exists yet, so the constructor has to make the whole path.
    const QString nested = m_dir->filePath("a/b/Velloran-v3");
    LyricsService service(nested, QUrl());
    QVERIFY(QFileInfo(nested).isDir());
    // An existing folder is fine too.
    LyricsService again(nested, QUrl());
    QVERIFY(QFileInfo(nested).isDir());
}

QTEST_GUILESS_MAIN(TestLyricsCache)
#include "tst_lyricscache.moc"
