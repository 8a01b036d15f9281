/*
 * Checks a store that keeps each preference value as a file named after its key. init() gives
 * every test function and data row a fresh folder below one temporary home, so leftovers cannot
 * influence the next case. Reads must tell a missing value from an unreadable one and change
 * nothing on disk. Writes must replace a value completely, leave no extra files and fail without
 * damage where they cannot succeed. Keys that are not plain file names must be refused for both.
 */
#include "preferencesfolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Status = Preferences::Status;

class TestPreferencesFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_folder;
    const QString m_key = QStringLiteral("com.example.key");

    QString keyPath() const { return m_folder + QLatin1Char('/') + m_key; }

    // A failing QVERIFY in here leaves just this helper: the test is marked as failed, but the
    // caller carries on.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Only the key files: no temporary file may be left behind.
    QStringList folderEntries() const
    {
        // Hidden shows temporary files that start with a dot, and System is needed for Qt to list
        // FIFOs and dangling symlinks, which some fixtures create.
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                        QDir::System);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Makes QStandardPaths return test locations, so standardPath() does not point into the
        // user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
    }

    void init()
    {
        // The data tag keeps rows apart: the row "no file" of read() gets "prefs-read-no_file".
        // Tests without rows have no tag, and their name ends in the dash.
        m_folder = m_home.path() + QStringLiteral("/prefs-") + QTest::currentTestFunction() +
                   QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
        m_folder.replace(QLatin1Char(' '), QLatin1Char('_'));
        QVERIFY(QDir().mkpath(m_folder));
    }

    void standardPathIsTheGlobalPreferencesFolder()
    {
        QVERIFY(PreferencesFolder::standardPath().endsWith(
            QLatin1String("/brannoway/GlobalPreferences")));
        QVERIFY(PreferencesFolder::standardPath().startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
    }

    void read_data()
    {
        QTest::addColumn<QString>("fixture");
        // Carried as an int, so the enum needs no registration with Qt's meta types.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no file") << "none" << int(Status::Absent) << QByteArray();
        QTest::newRow("no folder") << "no folder" << int(Status::Absent) << QByteArray();
        QTest::newRow("file") << "file" << int(Status::Present) << QByteArray("{\"a\":1}");
        // An empty file is a value of its own. The bytes equal those of a missing file, so callers
        // have to look at the status.
        QTest::newRow("empty file") << "empty" << int(Status::Present) << QByteArray();
        // The limit itself is still allowed. One byte more is Unreadable with no bytes, rather
        // than a value cut short.
        QTest::newRow("exactly the size limit") << "at limit" << int(Status::Present)
                                                << QByteArray(PreferencesFolder::maxValueSize, 'x');
        QTest::newRow("over the size limit")
            << "over limit" << int(Status::Unreadable) << QByteArray();
        QTest::newRow("folder in its place") << "folder" << int(Status::Unreadable) << QByteArray();
        QTest::newRow("no read permission")
            << "no permission" << int(Status::Unreadable) << QByteArray();
        // Reading a FIFO would block until a writer appears.
        QTest::newRow("fifo in its place") << "fifo" << int(Status::Unreadable) << QByteArray();
        QTest::newRow("symlink to a file")
            << "symlink" << int(Status::Present) << QByteArray("linked");
        // The link exists but leads nowhere, which counts as Absent, as if there were no file.
        QTest::newRow("dangling symlink") << "dangling" << int(Status::Absent) << QByteArray();
    }

    void read()
    {
        QFETCH(QString, fixture);
        QFETCH(int, status);
        QFETCH(QByteArray, bytes);

        // The POSIX calls below take bytes in the file system's encoding, not a QString.
        const QByteArray path = QFile::encodeName(keyPath());
        if (fixture == QLatin1String("file") || fixture == QLatin1String("empty") ||
            fixture == QLatin1String("at limit")) {
            // The expected bytes serve as the content too, so these rows need no data of their
            // own.
            writeFile(keyPath(), bytes);
        } else if (fixture == QLatin1String("over limit")) {
            writeFile(keyPath(), QByteArray(PreferencesFolder::maxValueSize + 1, 'x'));
        } else if (fixture == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(keyPath()));
        } else if (fixture == QLatin1String("no permission")) {
            // Permission bits do not stop root from reading, so the row would fail there for a
            // reason unrelated to the code under test.
            if (geteuid() == 0)
                QSKIP("root reads every file");
            writeFile(keyPath(), "{}");
            QVERIFY(::chmod(path.constData(), 0) == 0);
        } else if (fixture == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        } else if (fixture == QLatin1String("symlink")) {
            writeFile(m_folder + QStringLiteral("/target"), bytes);
            QVERIFY(QFile::link(m_folder + QStringLiteral("/target"), keyPath()));
        } else if (fixture == QLatin1String("dangling")) {
            QVERIFY(QFile::link(m_folder + QStringLiteral("/nowhere"), keyPath()));
        } else if (fixture == QLatin1String("no folder")) {
            QVERIFY(QDir(m_folder).removeRecursively());
        }
        // Taken after the fixture is built and just before the read, so any difference afterwards
        // was caused by the read itself.
        const QStringList before = QDir(m_folder).exists() ? folderEntries() : QStringList();

        const Preferences::Value value = PreferencesFolder(m_folder).read(m_key);
        QCOMPARE(int(value.status), status);
        QCOMPARE(value.bytes, bytes);
        // Reading never repairs or removes anything.
        if (QDir(m_folder).exists())
            QCOMPARE(folderEntries(), before);
    }

    void writeCreatesTheFolderAndReadsBack()
    {
        // With the parent gone as well, write() has to create two levels, the folder and "nested"
        // inside it.
        QVERIFY(QDir(m_folder).removeRecursively());
        PreferencesFolder prefs(m_folder + QStringLiteral("/nested"));
        QVERIFY(prefs.write(m_key, "first"));
        QVERIFY(prefs.write(m_key, "second"));
        QCOMPARE(prefs.read(m_key).bytes, QByteArray("second"));
        // After two writes the key must be the sole entry: the second replaced the first and no
        // temporary file remains.
        QCOMPARE(
            QDir(prefs.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{m_key});
    }

    // The user may have made the file private; a rewrite must not widen it.
    void writeKeepsTheModeOfTheFileItReplaces()
    {
        writeFile(keyPath(), "old");
        // 0600 is narrower than what a usual umask gives a new file, so a write that replaces the
        // file without carrying over its mode would show up below.
        QVERIFY(::chmod(QFile::encodeName(keyPath()).constData(), 0600) == 0);
        QVERIFY(PreferencesFolder(m_folder).write(m_key, "new"));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(keyPath()).constData(), &st) == 0);
        // The mask drops the file type bits that stat() puts in the same field.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    void writeOverAFolderFailsAndLeavesIt()
    {
        // The folder has content, so the test can see whether write() cleared it away to make room
        // for the file.
        QVERIFY(QDir().mkpath(keyPath() + QStringLiteral("/inside")));
        QVERIFY(!PreferencesFolder(m_folder).write(m_key, "value"));
        QVERIFY(QFileInfo(keyPath() + QStringLiteral("/inside")).isDir());
        // The failed write must also take back any temporary file it made beside the folder.
        QCOMPARE(folderEntries(), QStringList{m_key});
    }

    void writeWhereNoFolderCanBeMadeFails()
    {
        // A plain file as the parent makes creating the folder impossible for root too, which
        // removing permissions would not.
        writeFile(m_folder + QStringLiteral("/plain"), "x");
        QVERIFY(!PreferencesFolder(m_folder + QStringLiteral("/plain/prefs")).write(m_key, "v"));
    }

    void keysCannotLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("separator") << "a/b";
        // From "inner" this leads to the file "escaped" one level up, which exists. A read that
        // followed the path would report Present, and a write would replace it.
        QTest::newRow("climbing") << "../escaped";
        QTest::newRow("absolute") << "/tmp/escaped";
        // A C path string ends at the NUL, so "a", NUL, "b" would silently become the file "a".
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    }

    void keysCannotLeaveTheFolder()
    {
        QFETCH(QString, key);
        const QString inner = m_folder + QStringLiteral("/inner");
        writeFile(m_folder + QStringLiteral("/escaped"), "outside");
        PreferencesFolder prefs(inner);
        QVERIFY(!prefs.write(key, "value"));
        // A refused key is Unreadable, not Absent, so callers can tell it from a value that was
        // never set.
        QCOMPARE(int(prefs.read(key).status), int(Status::Unreadable));
        // Not even "inner" may exist: a refused key has to be caught before write() creates the
        // folder.
        QCOMPARE(QDir(m_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"escaped"});
    }
};

QTEST_GUILESS_MAIN(TestPreferencesFolder)
#include "tst_preferencesfolder.moc"
