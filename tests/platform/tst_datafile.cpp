// The one writer and reader of the files the programs keep.

#include "datafile.h"
#include "fullfilesystem.h"
#include "memorydisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{

// Gives a marker text when the file cannot be opened, so a missing file does not compare equal to
// an empty one in the tests below.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Sets up a file without going through DataFile, so the starting state doesn't depend on the code
// being tested. It must return void, because QVERIFY and QCOMPARE expand to a bare return on
// failure. That return leaves this helper only: the calling test is marked as failed but runs on.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Lists hidden names too, since the temporary files of a write start with a dot. Comparing the
// whole list therefore also shows that no such file was left behind.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Sets a file's times into the past, as if left there by an earlier run.
void age(const QString &path, std::chrono::seconds by)
{
    // Whole seconds are enough here: with 2h the file's times become the current time minus 7200
    // seconds.
    const timespec old{::time(nullptr) - by.count(), 0};
    const timespec times[2] = {old, old};
    // Access and modification time are both set, and a symbolic link would have its own times
    // changed rather than those of its target.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW),
             0);
}

} // namespace

// Each test works in a temporary folder of its own, so neither files nor numbered backups carry
// over from one test to the next. Slots ending in _data supply the rows for the slot of the same
// name.
class TestDataFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private Q_SLOTS:
    // QTest calls this before each test function and again before each data row. Assigning the new
    // folder destroys the previous QTemporaryDir, which removes its files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void writeCreatesFoldersAndReplaces()
    {
        // Neither a nor b exists yet, so the first write has to create both levels.
        const QString path = m_dir->filePath("a/b/file.json");
        QVERIFY(DataFile::write(path, "first"));
        QCOMPARE(readAll(path), QByteArray("first"));
        QVERIFY(DataFile::write(path, "second, longer"));
        QCOMPARE(readAll(path), QByteArray("second, longer"));
        // Empty content is a valid write: it must leave a file of size 0, not keep the longer text
        // or remove the file.
        QVERIFY(DataFile::write(path, QByteArray()));
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(entries(m_dir->filePath("a/b")), QStringList{"file.json"});
    }

    void writeKeepsTheModeOfTheFileItReplaces()
    {
        const QString path = m_dir->filePath("file");
        writePlain(path, "old");
        // chmod is not subject to the umask, so the file has exactly 0640 before it is replaced.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        QVERIFY(DataFile::write(path, "new"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask drops the file type bits from st_mode and keeps the permission, set-id and
        // sticky bits.
        QCOMPARE(st.st_mode & 07777, 0640u);
    }

    // The fault this writer exists for: on a full disk a write must fail and
    // keep the old file whole, for files below and above Qt's 16 KiB buffer.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("small, like the history") << 300;
        QTest::newRow("larger than one buffer") << 100 * 1024;
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(int, size);
        // Needs a small file system of its own that can be filled up. Where that cannot be mounted
        // the test is skipped with the reason, not failed.
        FullFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        const QString path = disk.filePath("Velloran/recently_played.json");
        const QByteArray old = "[{\"title\":\"kept\"}]";
        // The old file and its folder must be in place before the disk is filled; afterwards there
        // would be no room to create them.
        QVERIFY(DataFile::write(path, old));
        QVERIFY(disk.fill());

        QString error;
        QVERIFY(!DataFile::write(path, QByteArray(size, 'n'), &error));
        // Running out of space may be reported while writing or only when the data is flushed, so
        // an error naming either step is accepted.
        QVERIFY2(error.contains("write") || error.contains("fsync"), qPrintable(error));
        QCOMPARE(readAll(path), old);
        QCOMPARE(entries(disk.filePath("Velloran")), QStringList{"recently_played.json"});

        // A new file on the full disk is not left behind empty either.
        QVERIFY(!DataFile::write(disk.filePath("Velloran/new.jpg"), "x"));
        QVERIFY(!QFile::exists(disk.filePath("Velloran/new.jpg")));

        // With space available again the same path and the same content must succeed, so a failed
        // write may leave nothing behind that blocks a later one.
        QVERIFY(disk.drain());
        QVERIFY(DataFile::write(path, QByteArray(size, 'n')));
        QCOMPARE(readAll(path), QByteArray(size, 'n'));
    }

    void writeOverAFolderFailsAndLeavesIt()
    {
        // The folder has something in it, so a writer that cleared the way first would be caught
        // by the check on "inside". The listing then shows that the failed write left no temporary
        // file next to it.
        const QString path = m_dir->filePath("taken");
        QVERIFY(QDir().mkpath(path + "/inside"));
        QVERIFY(!DataFile::write(path, "x"));
        QVERIFY(QFileInfo(path + "/inside").isDir());
        QCOMPARE(entries(m_dir->path()), QStringList{"taken"});
    }

    void read_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("file") << "file" << int(DataFile::Status::Present) << QByteArray("abc");
        QTest::newRow("empty file") << "empty" << int(DataFile::Status::Present) << QByteArray();
        QTest::newRow("missing") << "missing" << int(DataFile::Status::Absent) << QByteArray();
        QTest::newRow("missing folder")
            << "missing folder" << int(DataFile::Status::Absent) << QByteArray();
        // The test writes 101 bytes and reads with a limit of 100, so the file is one byte too
        // long. The result is Unreadable with no bytes, not the first 100.
        QTest::newRow("too large") << "large" << int(DataFile::Status::Unreadable) << QByteArray();
        QTest::newRow("folder") << "folder" << int(DataFile::Status::Unreadable) << QByteArray();
        // A FIFO with no writer: a blocking open would never return.
        QTest::newRow("fifo") << "fifo" << int(DataFile::Status::Unreadable) << QByteArray();
        QTest::newRow("link to a file")
            << "link" << int(DataFile::Status::Present) << QByteArray("abc");
    }

    void read()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, bytes);
        // The row's kind decides what is put at this path. "missing" matches no branch, so nothing
        // is created and the path stays free.
        QString path = m_dir->filePath("target");
        if (kind == "file" || kind == "link")
            writePlain(m_dir->filePath("target"), "abc");
        else if (kind == "empty")
            writePlain(path, QByteArray());
        else if (kind == "large")
            writePlain(path, QByteArray(101, 'x'));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "missing folder")
            path = m_dir->filePath("none/target");
        // The target was written above with "abc"; the link is made to it and then read in its
        // place, so the read has to follow links.
        if (kind == "link") {
            QVERIFY(QFile::link(path, m_dir->filePath("link")));
            path = m_dir->filePath("link");
        }
        // On a worker, so that a hang fails the test instead of stopping it.
        auto future = QtConcurrent::run([path] { return DataFile::read(path, 100); });
        // Must come before result(), which blocks until the worker is done and would hang along
        // with it.
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 10000);
        const DataFile::Contents contents = future.result();
        QCOMPARE(int(contents.status), status);
        QCOMPARE(contents.bytes, bytes);
    }

    void keepAsideNeverReplaces()
    {
        const QString path = m_dir->filePath("history.json");
        QStringList kept;
        // Each round needs the file to be gone after the previous one: keepAside moves it away,
        // and writePlain then creates it anew.
        for (const char *content : {"one", "two", "three"}) {
            writePlain(path, content);
            const auto aside = DataFile::keepAside(path, ".unreadable");
            QVERIFY(aside);
            kept << QFileInfo(*aside).fileName();
            QVERIFY(!QFile::exists(path));
        }
        // The first copy takes the plain suffix and numbering starts at 2, so there is no ".1".
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(kept, (QStringList{"history.json.unreadable", "history.json.unreadable.2",
                                    "history.json.unreadable.3"}));
        // Right names alone would not show that the contents survived: the oldest copy must still
        // hold "one" after two more were set aside.
        QCOMPARE(readAll(m_dir->filePath("history.json.unreadable")), QByteArray("one"));
        QCOMPARE(readAll(m_dir->filePath("history.json.unreadable.2")), QByteArray("two"));
        QCOMPARE(readAll(m_dir->filePath("history.json.unreadable.3")), QByteArray("three"));
        QVERIFY(!DataFile::keepAside(m_dir->filePath("missing"), ".unreadable"));
    }

    // The stores' tests run on the disk in memory, so it must answer as the
    // real one does: the same steps on both give the same results.
    void memoryDiskAnswersAsTheRealOne_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("real disk") << false;
        QTest::newRow("in memory") << true;
    }

    void memoryDiskAnswersAsTheRealOne()
    {
        QFETCH(bool, inMemory);
        MemoryDisk memory;
        DataFile::Disk &disk =
            inMemory ? static_cast<DataFile::Disk &>(memory) : DataFile::realDisk();
        const QString path = m_dir->filePath("Velloran/history.json");
        // Reads afresh at each call, so the same helper reports the state after each later step.
        const auto status = [&](qint64 maxSize) { return disk.read(path, maxSize).status; };

        QCOMPARE(status(10), DataFile::Status::Absent);
        QVERIFY(disk.write(path, "first", nullptr));
        // The "." makes this a different spelling of the same file. A disk that used the raw text
        // as its key would store a second file, and the read below would still give "first".
        QVERIFY(disk.write(m_dir->filePath("Velloran/./history.json"), "second", nullptr));
        // "second" is 6 bytes long, so a limit of 6 must still accept it, while the limit of 5
        // below must not.
        const DataFile::Contents read = disk.read(path, 6);
        QCOMPARE(read.status, DataFile::Status::Present);
        QCOMPARE(read.bytes, QByteArray("second"));
        QCOMPARE(status(5), DataFile::Status::Unreadable); // over the limit

        QStringList kept;
        for (const char *content : {"a", "b"}) {
            QVERIFY(disk.write(path, content, nullptr));
            // If nothing was set aside, value_or puts an empty name in the list, and the
            // comparison after the loop fails.
            kept << QFileInfo(disk.keepAside(path, ".unreadable").value_or("")).fileName();
            QCOMPARE(status(10), DataFile::Status::Absent);
        }
        QCOMPARE(kept, (QStringList{"history.json.unreadable", "history.json.unreadable.2"}));
        QCOMPARE(disk.read(path + ".unreadable.2", 10).bytes, QByteArray("b"));
        // The last round moved the file away, so there is nothing left to set aside and no name is
        // returned.
        QVERIFY(!disk.keepAside(path, ".unreadable"));
    }

    void temporaryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ours");
        // Rows marked true are names a sweep may delete. The false rows differ from them in small
        // ways: no leading dot, another ending, another program's prefix or too few digits. A
        // looser match would delete files that must stay.
        QTest::newRow("ours") << ".velloran-0123456789abcdef.tmp" << true;
        QTest::newRow("earlier lyrics writer") << ".lyrics-aB3xY9" << true;
        QTest::newRow("earlier settings writer")
            << ".com.brannoway.Velloran.settings.k2j4h.tmp" << true;
        QTest::newRow("a setting") << "com.brannoway.Velloran.settings" << false;
        QTest::newRow("the settings lock") << ".com.brannoway.Velloran.settings.lock" << false;
        QTest::newRow("another program's temporary file") << ".com.other.key.k2j4h.tmp" << false;
        QTest::newRow("short") << ".velloran-0123.tmp" << false;
        QTest::newRow("a lyrics file") << ".lyrics-abcdef.json" << false;
        QTest::newRow("a cover") << "QTo6Qg==.jpg" << false;
        QTest::newRow("a history backup") << "recently_played.json.unreadable.2" << false;
    }

    void temporaryNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, ours);
        QCOMPARE(DataFile::isTemporaryFileName(name), ours);
    }

    // Temporary files of killed writes go, at the folder's next write; a
    // write in progress (locked, or just begun) and other files stay.
    void staleTemporaryFilesAreRemoved()
    {
        const QString folder = m_dir->filePath("folder");
        QVERIFY(QDir().mkpath(folder));
        const QStringList abandoned{".velloran-00000000000000aa.tmp", ".lyrics-Ab12Cd",
                                    ".com.brannoway.Velloran.settings.zz9.tmp"};
        const QStringList kept{".velloran-00000000000000bb.tmp", // too recent
                               ".velloran-00000000000000cc.tmp", // locked by a writer
                               "song.json",
                               ".hidden",
                               ".com.other.key.k2j4h.tmp",
                               ".com.brannoway.Velloran.settings.lock"};
        for (const QString &name : abandoned + kept) {
            writePlain(folder + '/' + name, "x");
            // Everything else is made two hours old, so age protects just the recent file. The
            // locked one is old as well and stays because of its lock, and the remaining kept
            // files stay because of their names.
            if (name != ".velloran-00000000000000bb.tmp")
                age(folder + '/' + name, 2h);
        }
        // Stands in for another writer. A flock lock belongs to the open file description, so it
        // also conflicts with a separate open of the same file within this process, and a
        // read-only descriptor is enough to take it.
        const int writer = ::open(
            QFile::encodeName(folder + "/.velloran-00000000000000cc.tmp").constData(), O_RDONLY);
        QVERIFY(writer >= 0);
        QCOMPARE(::flock(writer, LOCK_EX | LOCK_NB), 0);

        // The first write into a folder in a run sweeps it.
        QVERIFY(DataFile::write(folder + "/new.json", "n"));
        ::close(writer);
        QStringList expected = kept;
        expected << "new.json";
        // entries() returns names in sorted order, so the expected list has to be sorted before
        // the two are compared.
        expected.sort();
        QCOMPARE(entries(folder), expected);

        // Unlocked now, and old: the next sweep takes it.
        QCOMPARE(DataFile::removeStaleTemporaryFiles(folder), 1);
        QVERIFY(!QFile::exists(folder + "/.velloran-00000000000000cc.tmp"));
        QVERIFY(QFile::exists(folder + "/.velloran-00000000000000bb.tmp"));
    }

    // Writes queued on the writer thread run one after another, in order.
    void writerThreadKeepsOrder()
    {
        // All 50 writes go to one path, so the final content tells which ran last. It must be
        // "49", from the write queued last.
        const QString path = m_dir->filePath("ordered");
        QList<QFuture<bool>> writes;
        for (int i = 0; i < 50; ++i)
            writes << DataFile::run(
                [path, i] { return DataFile::write(path, QByteArray::number(i)); });
        // result() waits for each write, so the file is read only after the whole queue has
        // finished.
        for (auto &w : writes)
            QVERIFY(w.result());
        QCOMPARE(readAll(path), QByteArray("49"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
