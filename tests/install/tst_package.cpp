// The Debian package as tools/package.sh makes it: its name, its file list
// and what it declares it needs, read back with dpkg-deb.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Gives back the program's standard output, or an empty array when it does not start, overruns the
// timeout, crashes or exits with a code other than 0. Callers can't tell a failure from a silent
// success, so they check for emptiness or compare with a value that is not empty. Errors go to the
// test's own stderr, which keeps them out of the parsed text.
QByteArray run(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Empty pieces are dropped: "a,,b" gives two names, and an empty macro gives no names and so no
// rows.
QStringList listOf(const char *commaSeparated)
{
    return QString::fromLatin1(commaSeparated).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

// The package is built once, in initTestCase(), and the tests then read m_deb and m_entries
// without changing them. If that first step fails, Qt Test runs none of the others.
class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void name();
    void files_data();
    void files();
    void nothingOutsideItsFolders();
    void dependencies_data();
    void dependencies();
    void autostartEntriesAreConffiles();

private:
    QString field(const QString &name) const;

    // Holds the built package and is deleted with the test object, so m_deb is not valid after the
    // run.
    QTemporaryDir m_out;
    QString m_deb;
    QMap<QString, QString> m_entries; // path in the package -> "-> target" for links, or ""
};

void PackageTest::initTestCase()
{
    QVERIFY(m_out.isValid());
    QProcess package;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLORAN_SKIP_DEPS"), QStringLiteral("1"));
    // Kept between runs; an existing package build folder may be named instead.
    if (!env.contains(QStringLiteral("VELLORAN_PACKAGE_BUILD_DIR")))
        env.insert(QStringLiteral("VELLORAN_PACKAGE_BUILD_DIR"),
                   QStringLiteral(VELLORAN_BUILD_DIR "/package-build"));
    package.setProcessEnvironment(env);
    package.setProcessChannelMode(QProcess::MergedChannels);
    package.start(QStringLiteral("/bin/bash"),
                  {QStringLiteral(VELLORAN_SOURCE_DIR "/tools/package.sh"), m_out.path()});
    // Up to 50 minutes, since a first run may have to compile everything; the default wait of 30
    // seconds would cut it off.
    QVERIFY(package.waitForFinished(3000000));
    const QByteArray output = package.readAll();
    // A failure shows the last 4000 bytes of the build output, where the error most likely stands.
    QVERIFY2(package.exitStatus() == QProcess::NormalExit && package.exitCode() == 0,
             output.right(4000).constData());
    // The script has to print the package's path as its last line, and stderr is merged in, so a
    // late warning would be taken for the path. Trimming comes first because a final newline would
    // otherwise leave an empty last piece.
    m_deb = QString::fromUtf8(output.trimmed().split('\n').last());
    QVERIFY2(QFileInfo(m_deb).isFile(), qPrintable(m_deb));

    // "lrwxrwxrwx root/root 0 2026-01-01 00:00 ./usr/bin/cantorel -> ../lib/velloran/cantorel"
    const QByteArray contents =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    QVERIFY(!contents.isEmpty());
    // For the line above it captures "/usr/bin/cantorel" and "../lib/velloran/cantorel". The
    // leading dot stays outside the group, and the lazy match leaves out a folder's closing slash.
    // A path with a space in it does not match and never reaches m_entries.
    static const QRegularExpression entry(
        QStringLiteral(R"(^\S+\s+\S+\s+\d+\s+\S+\s+\S+\s+\.(/\S*?)/?(?:\s+->\s+(\S+))?$)"));
    for (const QByteArray &line : contents.split('\n')) {
        const auto match = entry.match(QString::fromUtf8(line));
        // The first letter of the mode tells the kind: '-' is a file, 'l' a link. Folders ('d')
        // are left out on purpose, or "/usr" itself would fail nothingOutsideItsFolders().
        if (match.hasMatch() && line.startsWith('-'))
            m_entries.insert(match.captured(1), QString());
        else if (match.hasMatch() && line.startsWith('l'))
            m_entries.insert(match.captured(1), match.captured(2));
    }
    QVERIFY(!m_entries.isEmpty());
}

// Empty when dpkg-deb fails, so comparing with a fixed text fails too.
QString PackageTest::field(const QString &name) const
{
    return QString::fromUtf8(
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, name}).trimmed());
}

void PackageTest::name()
{
    const QString arch = QString::fromUtf8(
        run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).trimmed());
    QCOMPARE(QFileInfo(m_deb).fileName(),
             QStringLiteral("velloran_%1_%2.deb").arg(QStringLiteral(VELLORAN_VERSION), arch));
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("velloran"));
    QCOMPARE(field(QStringLiteral("Version")), QStringLiteral(VELLORAN_VERSION));
    QCOMPARE(field(QStringLiteral("Architecture")), arch);
}

void PackageTest::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("linksTo"); // empty: a plain file
    // Two rows for a program: for cantorel, the link /usr/bin/cantorel and the real file
    // /usr/lib/velloran/cantorel. The target is relative to /usr/bin, so it leads to that file.
    for (const QString &program : listOf(VELLORAN_STARTED_PROGRAMS)) {
        QTest::addRow("link %s", qPrintable(program))
            << QStringLiteral("/usr/bin/") + program
            << QStringLiteral("../lib/velloran/") + program;
        QTest::addRow("program %s", qPrintable(program))
            << QStringLiteral("/usr/lib/velloran/") + program << QString();
    }
    for (const QString &helper : listOf(VELLORAN_HELPER_PROGRAMS))
        QTest::addRow("helper %s", qPrintable(helper))
            << QStringLiteral("/usr/lib/velloran/") + helper << QString();
    QTest::newRow("Coverpipe") << QStringLiteral("/usr/lib/velloran/Coverpipe.so") << QString();
    QTest::newRow("icon")
        << QStringLiteral("/usr/share/icons/hicolor/scalable/apps/com.brannoway.Velloran.svg")
        << QString();
    QTest::newRow("widgets entry")
        << QStringLiteral("/usr/share/applications/com.brannoway.Velloran.Widgets.desktop")
        << QString();
    QTest::newRow("widgets at login")
        << QStringLiteral("/etc/xdg/autostart/com.brannoway.Velloran.Widgets.desktop") << QString();
}

void PackageTest::files()
{
    QFETCH(QString, path);
    QFETCH(QString, linksTo);
    // Asked first because value() gives an empty string for a missing path, which is also what a
    // plain file has.
    QVERIFY2(m_entries.contains(path), qPrintable(path));
    QCOMPARE(m_entries.value(path), linksTo);
}

void PackageTest::nothingOutsideItsFolders()
{
    // The closing slashes matter: without them "/usr/bin" would also let "/usr/binary" through.
    static const QStringList folders{
        QStringLiteral("/usr/bin/"), QStringLiteral("/usr/lib/velloran/"),
        QStringLiteral("/usr/share/applications/"), QStringLiteral("/usr/share/icons/hicolor/"),
        QStringLiteral("/etc/xdg/autostart/")};
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const bool inside = std::any_of(folders.cbegin(), folders.cend(),
                                        [&](const QString &f) { return it.key().startsWith(f); });
        QVERIFY2(inside, qPrintable(it.key()));
    }
}

// Libraries come from the programs' own links (dpkg-shlibdeps); what is loaded
// by name at run time (QML modules, the platform plugin, perl, fonts) is
// declared by hand.
void PackageTest::dependencies_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("package"); // a pattern
    // These go into a regular expression as they are, so libicu[0-9]+ accepts whichever ICU
    // version the build linked.
    for (const char *name :
         {"libqt6core6", "libqt6dbus6", "libdbus-1-3", "libcurl4", "libicu[0-9]+",
          "qt6-qpa-plugins", "qml6-module-qtquick", "qml6-module-qtquick-window",
          "qml6-module-qtquick-controls", "qml6-module-qt5compat-graphicaleffects", "perl", "dbus",
          "fonts-noto-core", "fonts-noto-cjk", "fonts-noto-color-emoji"})
        QTest::addRow("depends on %s", name)
            << QStringLiteral("Depends") << QString::fromLatin1(name);
    QTest::newRow("recommends xsecurelock")
        << QStringLiteral("Recommends") << QStringLiteral("xsecurelock");
}

void PackageTest::dependencies()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, package);
    const QString value = field(fieldName);
    // A name in a comma list, maybe with a version or alternatives after it.
    const QRegularExpression named(QStringLiteral(R"((^|[,|]\s*)%1(\s|,|\||$))").arg(package));
    // The name must be whole: "perl" is found in "dbus, perl (>= 5)" but not in "perl-base", as a
    // hyphen may not follow it.
    QVERIFY2(named.match(value).hasMatch(), qPrintable(fieldName + QStringLiteral(": ") + value));
}

// Files under /etc must be conffiles, or an upgrade would overwrite an
// administrator's edits and a removal would leave them unowned.
void PackageTest::autostartEntriesAreConffiles()
{
    const QByteArray conffiles = run(
        QStringLiteral("dpkg-deb"), {QStringLiteral("--info"), m_deb, QStringLiteral("conffiles")});
    QStringList etc;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.key().startsWith(QLatin1String("/etc/")))
            etc << it.key();
    // Without this, two empty lists would compare equal and the test would prove nothing.
    QVERIFY(!etc.isEmpty());
    QStringList listed;
    for (const QByteArray &line : conffiles.trimmed().split('\n'))
        if (!line.isEmpty())
            listed << QString::fromUtf8(line);
    // Both lists are sorted, so the order inside conffiles does not matter. The comparison works
    // both ways: a conffile that is not in the package fails as well.
    etc.sort();
    listed.sort();
    QCOMPARE(listed, etc);
}

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
