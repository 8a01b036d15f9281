// The installed tree as a user's system sees it: `cmake --install` into a
// temporary DESTDIR, then what landed where, whether the desktop entries are
// valid, and whether the installed programs run from there and find what
// they run beside their own real path.
#include "fakeplayerprocess.h"
#include "lockcommand.h"
#include "mediafixtures.h"
#include "privatebus.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace
{

// Runs the real install step once into a temporary root, then checks the tree in two ways: as
// files, against the program lists the build passes in, and as programs, started with a user's
// environment that has its own home folders and the installed links first on the PATH.
// initTestCase() has to succeed first, since the tests read the tree it leaves in m_root. Paths
// are kept as configured, and installed() turns them into paths below that root. A program that
// was not built has its tests skipped or its rows left out.
QStringList listOf(const char *commaSeparated)
{
    return QString::fromLatin1(commaSeparated).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The real path of a process's executable, or empty once it is gone.
QString executableOf(qint64 pid)
{
    // The kernel points this link at the real file, so a program started through a symlink on the
    // PATH shows its path in the private folder.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// Direct children only, found by reading the parent id of each process listed in /proc.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // /proc also holds folders that are not processes; only names that are whole numbers are
        // process ids.
        bool isPid = false;
        const qint64 child = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // A process may end between the listing and this open; it is then left out.
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": comm may hold anything, so read after
        // its last ')'.
        const QByteArray text = stat.readAll();
        // The + 2 steps over the bracket and the space, so rest[0] is the state and rest[1] the
        // parent id: "12 (a) b) S 7 1" gives "S", "7", "1".
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == pid)
            children << child;
    }
    return children;
}

} // namespace

class InstallTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void nothingElseInstalled();
    void desktopEntriesAreValid();
    void cliRunsFromPath();
    void settingsApplicationStartsFromItsEntry();
    void nowPlayingHelperRunsBesideItsFetcher();
    void widgetsStartedThroughTheirLinkRunTheirHelper();
    void lockCommandFindsTheInstalledHost();

private:
    // The argument has to start with a slash, as it is joined to the root just as it stands.
    QString installed(const QString &absolutePath) const { return m_root.path() + absolutePath; }
    QProcessEnvironment userEnvironment() const;

    PrivateBus m_bus;
    QTemporaryDir m_root;
    QTemporaryDir m_home;
    QStringList m_started = listOf(VELLORAN_STARTED_PROGRAMS);
    QStringList m_helpers = listOf(VELLORAN_HELPER_PROGRAMS);
    const QString m_bin = QStringLiteral(VELLORAN_INSTALL_BINDIR);
    const QString m_private = QStringLiteral(VELLORAN_INSTALL_PRIVATEDIR);
    const QString m_data = QStringLiteral(VELLORAN_INSTALL_DATADIR);
    const QString m_autostart = QStringLiteral(VELLORAN_INSTALL_AUTOSTARTDIR);
};

void InstallTest::initTestCase()
{
    QVERIFY(m_bus.isValid());
    QVERIFY(m_root.isValid());
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of each absolute install path, so the real system folders stay
    // untouched.
    env.insert(QStringLiteral("DESTDIR"), m_root.path());
    install.setProcessEnvironment(env);
    // Errors and normal output go into one stream, so that readAll() below can show why an install
    // failed.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VELLORAN_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(VELLORAN_BUILD_DIR)});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir(m_home.path()).mkpath(QString::fromLatin1(sub));
    // The XDG rules want the runtime folder open to its owner only, mode 0700.
    QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment InstallTest::userEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
    // The installed links come first, so they win over a copy in the system folders.
    env.insert(QStringLiteral("PATH"), installed(m_bin) + QStringLiteral(":/usr/bin:/bin"));
    // With the display variables removed below as well, the programs draw offscreen and do not
    // open windows on the session that runs the tests.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A local port in place of the public LRCLIB service, so that the tests do not depend on the
    // network.
    env.insert(QStringLiteral("VELLORAN_LRCLIB_URL"), QStringLiteral("http://127.0.0.1:9"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

void InstallTest::layout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("linksTo"); // empty: a plain file
    QTest::addColumn<bool>("executable");

    // The programs users start: links on the PATH to the real programs in
    // the private folder, where their helpers are.
    for (const QString &program : std::as_const(m_started)) {
        // Two rows for one program: the link on the PATH and the plain file it has to lead to.
        QTest::addRow("link %s", qPrintable(program))
            << m_bin + QLatin1Char('/') + program << m_private + QLatin1Char('/') + program << true;
        QTest::addRow("program %s", qPrintable(program))
            << m_private + QLatin1Char('/') + program << QString() << true;
    }
    for (const QString &helper : std::as_const(m_helpers))
        QTest::addRow("helper %s", qPrintable(helper))
            << m_private + QLatin1Char('/') + helper << QString() << true;
    // A library is loaded, not run, so it is expected without the execute bit.
    QTest::newRow("Coverpipe") << m_private + QStringLiteral("/Coverpipe.so") << QString() << false;
    QTest::newRow("icon") << m_data + QStringLiteral(
                                          "/icons/hicolor/scalable/apps/com.brannoway.Velloran.svg")
                          << QString() << false;
    QTest::newRow("widgets entry")
        << m_data + QStringLiteral("/applications/com.brannoway.Velloran.Widgets.desktop")
        << QString() << false;
    QTest::newRow("widgets at login")
        << m_autostart + QStringLiteral("/com.brannoway.Velloran.Widgets.desktop") << QString()
        << false;
    // The entry is expected only together with its program; one installed for a program that was
    // not built would show up in nothingElseInstalled().
    if (m_started.contains(QStringLiteral("velloran-settings")))
        QTest::newRow("settings entry")
            << m_data + QStringLiteral("/applications/com.brannoway.Velloran.desktop") << QString()
            << false;
    if (m_started.contains(QStringLiteral("hotlatch")))
        QTest::newRow("shortcuts at login")
            << m_autostart + QStringLiteral("/com.brannoway.Velloran.Hotlatch.desktop") << QString()
            << false;
}

void InstallTest::layout()
{
    QFETCH(QString, path);
    QFETCH(QString, linksTo);
    QFETCH(bool, executable);
    const QFileInfo file(installed(path));
    // exists() follows links, so a dangling one fails here.
    QVERIFY2(file.exists(), qPrintable(path));
    if (linksTo.isEmpty()) {
        QVERIFY2(!file.isSymLink(), qPrintable(path));
    } else {
        QVERIFY(file.isSymLink());
        // Relative, so the tree still works wherever it is unpacked.
        char target[4096] = {};
        // readlink() does not end the text with a null; the zeroed buffer and the one byte held
        // back do.
        QVERIFY(::readlink(QFile::encodeName(file.filePath()).constData(), target,
                           sizeof target - 1) > 0);
        QVERIFY2(target[0] != '/', target);
        // Both sides are resolved fully, so the temporary root may itself lie behind a link.
        QCOMPARE(file.canonicalFilePath(), QFileInfo(installed(linksTo)).canonicalFilePath());
    }
    // Compared both ways: a desktop entry or icon with the execute bit fails as well.
    QCOMPARE(file.isExecutable(), executable);
}

// A stray header, static library or test program would show up here.
void InstallTest::nothingElseInstalled()
{
    // Built apart from the rows of layout_data(); a newly installed file has to be added to both.
    QSet<QString> expected;
    for (const QString &program : std::as_const(m_started))
        expected << m_bin + QLatin1Char('/') + program << m_private + QLatin1Char('/') + program;
    for (const QString &helper : std::as_const(m_helpers))
        expected << m_private + QLatin1Char('/') + helper;
    expected << m_private + QStringLiteral("/Coverpipe.so")
             << m_data + QStringLiteral("/icons/hicolor/scalable/apps/com.brannoway.Velloran.svg")
             << m_data + QStringLiteral("/applications/com.brannoway.Velloran.Widgets.desktop")
             << m_autostart + QStringLiteral("/com.brannoway.Velloran.Widgets.desktop");
    if (m_started.contains(QStringLiteral("velloran-settings")))
        expected << m_data + QStringLiteral("/applications/com.brannoway.Velloran.desktop");
    if (m_started.contains(QStringLiteral("hotlatch")))
        expected << m_autostart + QStringLiteral("/com.brannoway.Velloran.Hotlatch.desktop");

    QSet<QString> found;
    // System lists broken links too and Hidden the dot files, so neither can slip by. Folders
    // themselves are not compared.
    QDirIterator it(m_root.path(), QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next().mid(m_root.path().size());
    // Two differences instead of one comparison: the first names files too many, the second files
    // missing.
    QCOMPARE(found - expected, QSet<QString>());
    QCOMPARE(expected - found, QSet<QString>());
}

// Every entry in the source tree (the settings application's too, even
// before its program is built), and every installed one, which must also
// name a program that the install put on the PATH.
void InstallTest::desktopEntriesAreValid()
{
    QStringList entries;
    QDirIterator source(QStringLiteral(VELLORAN_SOURCE_DIR "/data"), {QStringLiteral("*.desktop")},
                        QDir::Files, QDirIterator::Subdirectories);
    while (source.hasNext())
        entries << source.next();
    QDirIterator target(m_root.path(), {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
    QStringList installedEntries;
    while (target.hasNext())
        installedEntries << target.next();
    // The widgets entry and its autostart twin are expected whatever was built; without this
    // check, an empty search would let the second loop below pass on nothing.
    QVERIFY(installedEntries.size() >= 2);
    entries << installedEntries;

    for (const QString &entry : std::as_const(entries)) {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(QStringLiteral("desktop-file-validate"), {entry});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray output = validate.readAll();
        QVERIFY2(validate.exitCode() == 0 && !output.contains("error"),
                 qPrintable(entry + QLatin1Char('\n') + QString::fromUtf8(output)));
    }
    for (const QString &entry : std::as_const(installedEntries)) {
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        // The first word only: "program --option" gives "program".
        const QString exec = desktop.value(QStringLiteral("Exec")).toString().section(' ', 0, 0);
        QCOMPARE(desktop.value(QStringLiteral("TryExec")).toString(), exec);
        // Looked up in the installed bin folder, not on this machine's PATH, where another copy
        // could hide a missing one.
        QVERIFY2(QFileInfo(installed(m_bin + QLatin1Char('/') + exec)).isExecutable(),
                 qPrintable(entry + QStringLiteral(": ") + exec));
        // A theme name without folder or suffix; the installed svg carries the same name.
        QCOMPARE(desktop.value(QStringLiteral("Icon")).toString(),
                 QStringLiteral("com.brannoway.Velloran"));
    }
}

void InstallTest::cliRunsFromPath()
{
    if (!m_started.contains(QStringLiteral("velloran")))
        QSKIP("velloran is not built");
    QProcess cli;
    cli.setProcessEnvironment(userEnvironment());
    cli.start(installed(m_bin + QStringLiteral("/velloran")), {QStringLiteral("settings")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 0);
    // The output has to be a single line of JSON, with nothing printed around it.
    const QList<QByteArray> lines = cli.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QJsonParseError error;
    const QJsonDocument settings = QJsonDocument::fromJson(lines.first(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(settings.object().contains(QStringLiteral("showCantorel")));
}

// The installed entry of the settings application names a program on the
// PATH that builds its window (its QML is inside the program).
void InstallTest::settingsApplicationStartsFromItsEntry()
{
    if (!m_started.contains(QStringLiteral("velloran-settings")))
        QSKIP("velloran-settings is not built");
    QSettings entry(
        installed(m_data + QStringLiteral("/applications/com.brannoway.Velloran.desktop")),
        QSettings::IniFormat);
    const QString exec =
        entry.value(QStringLiteral("Desktop Entry/Exec")).toString().section(' ', 0, 0);
    // The name is taken from the entry and then started below, so entry and link are tested
    // together.
    QCOMPARE(exec, QStringLiteral("velloran-settings"));

    QProcess settings;
    QProcessEnvironment env = userEnvironment();
    // The program reports its first frame as a debug message of this category; the loop below
    // waits for that text on standard error.
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("velloran.settingsapp.debug=true"));
    env.insert(QStringLiteral("VELLORAN_LRCLIB_URL"), QStringLiteral("http://127.0.0.1:9"));
    settings.setProcessEnvironment(env);
    settings.setStandardOutputFile(QProcess::nullDevice());
    settings.start(installed(m_bin + QLatin1Char('/') + exec));
    QVERIFY(settings.waitForStarted(10000));
    QByteArray log;
    QDeadlineTimer deadline(60000);
    // Ends on the message, after 60 seconds, or once the program exits; the short waits let the
    // last two be noticed.
    while (!log.contains("first frame") && !deadline.hasExpired() &&
           settings.state() == QProcess::Running) {
        settings.waitForReadyRead(500);
        log += settings.readAllStandardError();
    }
    settings.kill();
    settings.waitForFinished(5000);
    QVERIFY2(log.contains("first frame"), log.constData());
}

// A cover served over http reaches the output only through cantorel-coverfetch,
// which the helper looks for beside its own executable.
void InstallTest::nowPlayingHelperRunsBesideItsFetcher()
{
    QTemporaryDir media;
    const QString cover = media.filePath(QStringLiteral("cover.jpg"));
    QVERIFY(MediaFixtures::makeCover(cover, QStringLiteral("green")));
    FakePlayerProcess player({"--title", "Installed", "--art-http", cover});
    QVERIFY(player.isReady());

    QProcess helper;
    helper.setProcessEnvironment(userEnvironment());
    helper.setStandardErrorFile(QProcess::nullDevice());
    helper.start(installed(m_private + QStringLiteral("/cantorel-nowplaying")));
    QVERIFY(helper.waitForStarted(5000));
    // The helper puts the cover into its lines as base64, so the whole file can be compared byte
    // for byte.
    const QByteArray expected = MediaFixtures::readAll(cover).toBase64();
    bool sawTitle = false;
    bool sawCover = false;
    QDeadlineTimer deadline(20000);
    while (!sawCover && !deadline.hasExpired() && helper.state() == QProcess::Running) {
        // Parses whole lines only; a long line with a cover may come in several pieces.
        if (!helper.canReadLine()) {
            helper.waitForReadyRead(500);
            continue;
        }
        const QJsonObject line = QJsonDocument::fromJson(helper.readLine()).object();
        // Kept once seen, because the title may come in an earlier line than the cover.
        sawTitle =
            sawTitle || line[QLatin1String("title")].toString() == QLatin1String("Installed");
        sawCover = line[QLatin1String("art")].toString().toLatin1() == expected;
    }
    helper.kill();
    helper.waitForFinished(5000);
    // Title first: without it the helper never reported the player, and the missing cover would
    // say nothing about the fetcher.
    QVERIFY2(sawTitle, "no line about the fake player");
    QVERIFY2(sawCover, "the served cover never came: cantorel-coverfetch not found beside it?");
}

// Started through its link on the PATH, cantorel still finds its helper in
// the private folder.
void InstallTest::widgetsStartedThroughTheirLinkRunTheirHelper()
{
    if (!m_started.contains(QStringLiteral("cantorel")))
        QSKIP("cantorel is not built");
    QProcess widgets;
    widgets.setProcessEnvironment(userEnvironment());
    widgets.setStandardOutputFile(QProcess::nullDevice());
    widgets.setStandardErrorFile(QProcess::nullDevice());
    // Its own process group, so the helper it runs goes with it.
    widgets.setChildProcessModifier([] { ::setsid(); });
    widgets.setProgram(installed(m_bin + QStringLiteral("/cantorel")));
    widgets.start();
    QVERIFY(widgets.waitForStarted(10000));
    // Resolved fully, because executableOf() gives the real path.
    const QString wanted = QFileInfo(installed(m_private + QStringLiteral("/cantorel-nowplaying")))
                               .canonicalFilePath();
    bool found = false;
    QDeadlineTimer deadline(30000);
    while (!found && !deadline.hasExpired() && widgets.state() == QProcess::Running) {
        for (qint64 child : childrenOf(widgets.processId()))
            found = found || executableOf(child) == wanted;
        // Looks again every 200 ms, since the helper is started some time after the program
        // itself.
        if (!found)
            QTest::qWait(200);
    }
    // Read before the signals are sent; afterwards the state could not tell an exit of its own
    // from being stopped.
    const bool ranToTheEnd = widgets.state() != QProcess::Running;
    ::kill(-pid_t(widgets.processId()), SIGTERM);
    if (!widgets.waitForFinished(5000)) {
        ::kill(-pid_t(widgets.processId()), SIGKILL);
        widgets.waitForFinished(2000);
    }
    QVERIFY2(!ranToTheEnd, "cantorel exited on its own");
    QVERIFY2(found, "cantorel did not run the installed cantorel-nowplaying");
}

// The tray and hotlatch are started through their links on the PATH; the
// lock command must still find the host in the private folder.
void InstallTest::lockCommandFindsTheInstalledHost()
{
    if (!m_helpers.contains(QLatin1String(lockSceneHostName)))
        QSKIP("the lock-scene host is not built");
    const QString host =
        QFileInfo(installed(m_private + QLatin1Char('/') + QLatin1String(lockSceneHostName)))
            .canonicalFilePath();
    // Neither program is run here; only their real paths count.
    for (const QString &program : {QStringLiteral("cantorel"), QStringLiteral("hotlatch")}) {
        if (!m_started.contains(program))
            continue;
        // Resolving the link is what leads to the private folder; the link's own folder has no
        // host beside it.
        const QString executable =
            QFileInfo(installed(m_bin + QLatin1Char('/') + program)).canonicalFilePath();
        const LockCommand command =
            chooseLockCommand(executable, QStringLiteral("/usr/bin/xsecurelock"),
                              [](const QString &path) { return QFileInfo(path).isExecutable(); });
        QCOMPARE(command.program, QStringLiteral("/usr/bin/xsecurelock"));
        QCOMPARE(command.environment, QStringList{QStringLiteral("XSECURELOCK_SAVER=") + host});
    }
}

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
