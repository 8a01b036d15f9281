// Which lock command runs, from where the host is and whether xsecurelock is
// installed.
#include "lockcommand.h"

#include <QSet>
#include <QTest>

class LockCommandTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each test slot with the slot of the same name ending in _data: the table is
    // filled first, then the test runs once per row.
    void choice_data();
    void choice();
    void lockSessionArguments_data();
    void lockSessionArguments();
};

void LockCommandTest::lockSessionArguments_data()
{
    QTest::addColumn<QString>("sessionId");
    QTest::addColumn<QStringList>("arguments");
    // An id in plain form follows the verb as its own argument. The rows below give an id that is
    // empty, starts with a dash or holds a space, and expect the bare verb.
    QTest::newRow("the session named") << "c2" << QStringList{"lock-session", "c2"};
    QTest::newRow("no session id: the caller's") << "" << QStringList{"lock-session"};
    QTest::newRow("an option is never passed") << "--all" << QStringList{"lock-session"};
    QTest::newRow("nor a second argument") << "2 3" << QStringList{"lock-session"};
}

void LockCommandTest::lockSessionArguments()
{
    QFETCH(QString, sessionId);
    QFETCH(QStringList, arguments);
    // The leading :: is needed because this slot has the same name as the function under test and
    // would hide it.
    QCOMPARE(::lockSessionArguments(sessionId), arguments);
}

void LockCommandTest::choice_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("executables"); // what exists and can be run
    QTest::addColumn<QString>("xsecurelock");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("lockerMissing");

    const QString host = "/usr/lib/velloran/cantorel-lockscene";
    QTest::newRow("host and xsecurelock: a real lock showing the scenes")
        << "/usr/lib/velloran/cantorel" << QStringList{host} << "/usr/bin/xsecurelock"
        << "/usr/bin/xsecurelock" << QStringList{} << QStringList{"XSECURELOCK_SAVER=" + host}
        << false;
    QTest::newRow("host without xsecurelock: the host on its own")
        << "/usr/lib/velloran/cantorel" << QStringList{host} << "" << host << QStringList{}
        << QStringList{} << true;
    // Only the directory of the running program counts, not its file name: /opt/build/bin/hotlatch
    // leads to /opt/build/bin/cantorel-lockscene.
    QTest::newRow("the host is looked for beside the running program")
        << "/opt/build/bin/hotlatch" << QStringList{"/opt/build/bin/cantorel-lockscene"}
        << "/usr/bin/xsecurelock"
        << "/usr/bin/xsecurelock" << QStringList{}
        << QStringList{"XSECURELOCK_SAVER=/opt/build/bin/cantorel-lockscene"} << false;
    QTest::newRow("no host: the desktop's screen saver")
        << "/usr/lib/velloran/cantorel" << QStringList{} << "/usr/bin/xsecurelock"
        << "xdg-screensaver" << QStringList{"activate"} << QStringList{} << false;
    // The host in /usr/bin is not beside /usr/lib/velloran/cantorel, so the result is that of no
    // host at all. lockerMissing stays false here even without xsecurelock; it is expected only
    // where the host runs alone.
    QTest::newRow("a host elsewhere does not count")
        << "/usr/lib/velloran/cantorel" << QStringList{"/usr/bin/cantorel-lockscene"} << ""
        << "xdg-screensaver" << QStringList{"activate"} << QStringList{} << false;
}

void LockCommandTest::choice()
{
    QFETCH(QString, executable);
    QFETCH(QStringList, executables);
    QFETCH(QString, xsecurelock);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(bool, lockerMissing);

    // The predicate passed below answers from this set, so a path can be run exactly when the row
    // lists it.
    const QSet<QString> present(executables.begin(), executables.end());
    const LockCommand command = chooseLockCommand(
        executable, xsecurelock, [&](const QString &path) { return present.contains(path); });
    QCOMPARE(command.program, program);
    QCOMPARE(command.arguments, arguments);
    QCOMPARE(command.environment, environment);
    QCOMPARE(command.lockerMissing, lockerMissing);
}

// Q_OBJECT sits in a source file here, so the generated moc code has to be included after the
// class.
QTEST_GUILESS_MAIN(LockCommandTest)
#include "tst_lockcommand.moc"
