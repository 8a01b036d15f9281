// The tray icon and its menu in real tray panels under Xvfb: each panel
// starts after cantorel (as at login, or a panel restarted) and must get the
// icon from its own StatusNotifierWatcher; the panel reads the menu through
// dbusmenu, a left click on the icon opens a menu that stays open, and the
// layout the panel sized the menu by never changes while it is shown.
#include "privatebus.h"
#include "privatehome.h"
#include "x11tools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace X11Tools;

namespace
{

// Viewable override-redirect windows (menus and other popups) and their class.
QList<std::pair<quint64, QByteArray>> popups()
{
    QList<std::pair<quint64, QByteArray>> found;
    // Each call opens its own connection to the display named by DISPLAY. xcb_connect never
    // returns null, and a failed connection must be disconnected as well.
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return found;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Only direct children of the root are looked at. Window managers leave override-redirect
    // windows alone, so menus stay there and aren't moved into a frame.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, children[i]), nullptr);
            // A window can vanish between the query of the tree and this request; it then has no
            // attributes and is skipped.
            if (!a)
                continue;
            if (a->map_state == XCB_MAP_STATE_VIEWABLE && a->override_redirect) {
                xcb_get_property_reply_t *cls = xcb_get_property_reply(
                    c,
                    xcb_get_property(c, false, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0,
                                     256),
                    nullptr);
                QByteArray name;
                if (cls) {
                    // WM_CLASS holds two strings that each end in a zero byte, the instance and
                    // then the class: "cantorel\0Cantorel\0" gives "Cantorel". If there is no
                    // second part, value() returns an empty name instead of reading past the list.
                    name = QByteArray(static_cast<const char *>(xcb_get_property_value(cls)),
                                      xcb_get_property_value_length(cls))
                               .split('\0')
                               .value(1);
                    // xcb allocates replies with malloc and leaves them to the caller, so each one
                    // is freed with free().
                    free(cls);
                }
                // Tooltips are popups too; only menus count here.
                const QRect box = geometry(children[i]);
                if (box.height() > 100)
                    found.append({children[i], name});
            }
            free(a);
        }
        free(tree);
    }
    xcb_disconnect(c);
    return found;
}

QList<quint64> windowsOfClass(const QString &className)
{
    QList<quint64> windows;
    // xdotool prints one decimal window id per line; skipping empty parts drops the piece after
    // the last line break.
    for (const QString &id : run("xdotool", {"search", "--onlyvisible", "--class", className})
                                 .split('\n', Qt::SkipEmptyParts))
        windows << id.toULongLong();
    return windows;
}

void write(const QString &path, const QByteArray &contents)
{
    // Opening a file doesn't create its folders, and the panels' settings lie several folders
    // deep.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

} // namespace

// Runs cantorel, a panel and, where needed, the panel's settings daemon on one private bus and in
// one private home. The test follows them from outside, through cantorel's log, the bus and the X
// server. The processes are declared after the bus and the home, so they are destroyed before
// them.
class TestTrayPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void panelGetsIconAndMenu_data();
    void panelGetsIconAndMenu();

public slots:
    // Qt connects this slot to the bus signal by name. It takes no arguments, which Qt allows for
    // a signal that carries some, as only the number of signals matters.
    void layoutUpdated() { ++m_layoutUpdates; }

private:
    void startProcess(QProcess &process, const QString &program, const QStringList &arguments,
                      const QString &log);
    static void stopProcess(QProcess &process);
    QByteArray cantorelLog() const;

    PrivateBus m_bus;
    QTemporaryDir m_home;
    QProcess m_cantorel;
    QProcess m_panel;
    QProcess m_settingsDaemon;
    int m_layoutUpdates = 0;
};

void TestTrayPanels::initTestCase()
{
    // A skip in initTestCase() skips all the tests of the class.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (tools/test.sh starts one)");
    if (!QFile::exists(VELLORAN_BIN_DIR "/cantorel"))
        QSKIP("cantorel is not built");
    QVERIFY(m_bus.isValid());
    QFile::setPermissions(m_home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestTrayPanels::cleanup()
{
    // The logs lie in the temporary home, which the next row empties, so a failure prints their
    // last 3000 characters now.
    if (QTest::currentTestFailed()) {
        qWarning().noquote() << "cantorel's tray log:\n" << cantorelLog().right(3000);
        QFile panelLog(m_home.filePath("panel.log"));
        if (panelLog.open(QIODevice::ReadOnly))
            qWarning().noquote() << "the panel's log:\n" << panelLog.readAll().right(3000);
    }
    // This also runs after a failed or skipped row, so processes are stopped wherever the test
    // returned.
    stopProcess(m_panel);
    stopProcess(m_settingsDaemon);
    stopProcess(m_cantorel);
}

void TestTrayPanels::startProcess(QProcess &process, const QString &program,
                                  const QStringList &arguments, const QString &log)
{
    QProcessEnvironment env = privateHomeEnvironment(m_home);
    // The test waits for lines of this logging category, so they must be switched on; without them
    // the waits would time out.
    env.insert("QT_LOGGING_RULES", "velloran.host.tray.debug=true;velloran.host.tray.info=true");
    env.insert("QT_MESSAGE_PATTERN", "%{time process} %{category}: %{message}");
    process.setProcessEnvironment(env);
    process.setProgram(program);
    process.setArguments(arguments);
    // Makes the child the leader of a new session and process group, whose id is then its process
    // id. stopProcess() relies on this to reach the helpers the child starts as well.
    process.setChildProcessModifier([] { ::setsid(); });
    process.setStandardOutputFile(m_home.filePath(log));
    // Appends, because opening the same file a second time to write from the start would cut off
    // what is there.
    process.setStandardErrorFile(m_home.filePath(log), QIODevice::Append);
    process.start();
    QVERIFY(process.waitForStarted(10000));
}

void TestTrayPanels::stopProcess(QProcess &process)
{
    // Needed for more than speed: processId() is 0 for a process that isn't running, and a signal
    // to group 0 goes to the test's own group.
    if (process.state() == QProcess::NotRunning)
        return;
    // Read once up front, as QProcess forgets the id when the process ends. The minus sign in the
    // kill calls addresses the whole group.
    const pid_t group = pid_t(process.processId());
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        // Collects the killed process, so QProcess sees it as finished before the next row starts
        // it again.
        process.waitForFinished(2000);
    }
}

// Reads the log afresh on each call, so it can be polled. A file that doesn't exist yet counts as
// empty.
QByteArray TestTrayPanels::cantorelLog() const
{
    QFile log(m_home.filePath("cantorel.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

void TestTrayPanels::panelGetsIconAndMenu_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("configFile");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("panelClass");
    // Started first with the test's settings folder (bus activation would
    // start it with the bus's own).
    QTest::addColumn<QString>("settingsDaemon");
    // Whether the panel draws the menu from dbusmenu on a left click (it
    // honours ItemIsMenu), or activates the item and cantorel draws it.
    QTest::addColumn<bool>("hostDrawsMenu");

    // One panel along the top with nothing but the tray on it.
    QTest::newRow("lxqt-panel")
        << "lxqt-panel" << QStringList() << "lxqt/panel.conf"
        << QByteArray("[General]\n__userfile__=true\npanels=panel1\n\n"
                      "[panel1]\nplugins=statusnotifier\nposition=Top\npanelSize=32\n"
                      "iconSize=22\nalignment=-1\n\n[statusnotifier]\ntype=statusnotifier\n")
        << "lxqt-panel" << QString() << false;
    // The option keeps the panel from waiting for a window manager when it starts.
    QTest::newRow("xfce4-panel") << "xfce4-panel" << QStringList{"--disable-wm-check"}
                                 << "xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"
                                 << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)") << "xfce4-panel"
                                 << "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd" << true;
}

void TestTrayPanels::panelGetsIconAndMenu()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, configFile);
    QFETCH(QByteArray, config);
    QFETCH(QString, panelClass);
    QFETCH(QString, settingsDaemon);
    QFETCH(bool, hostDrawsMenu);
    if (QStandardPaths::findExecutable(program).isEmpty())
        QSKIP("the panel is not installed (tools/deps.sh installs it)");
    // Each row starts from an empty home. This removes the logs too, or lines from the previous
    // row would satisfy the waits below at once.
    QDir(m_home.path()).removeRecursively();
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir(m_home.path()).mkpath(sub);
    // A runtime folder in the XDG sense must be open to its owner only, while mkpath leaves the
    // rights to the umask.
    QFile::setPermissions(m_home.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Written before the panel starts, so the panel doesn't come up with its default layout.
    write(m_home.filePath("config/" + configFile), config);

    // cantorel first, with no tray anywhere.
    startProcess(m_cantorel, VELLORAN_BIN_DIR "/cantorel", {}, "cantorel.log");
    // This line proves that cantorel looked for a watcher and found none. Starting the panel
    // earlier could let it win the race, and the late arrival would go untested.
    QTRY_VERIFY_WITH_TIMEOUT(
        cantorelLog().contains("no StatusNotifierWatcher on the session bus yet"), 30000);

    // Then the panel: its watcher appears and the icon registers with it.
    if (!settingsDaemon.isEmpty()) {
        if (!QFile::exists(settingsDaemon))
            QSKIP("the panel's settings daemon is not installed");
        startProcess(m_settingsDaemon, settingsDaemon, {}, "panel.log");
        // A running process isn't enough: until the daemon owns its name, a request from the panel
        // would make the bus start another one.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered("org.xfce.Xfconf"),
            20000);
    }
    startProcess(m_panel, program, arguments, "panel.log");
    QTRY_VERIFY_WITH_TIMEOUT(
        cantorelLog().contains("tray icon registered with the StatusNotifierWatcher"), 30000);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asks the watcher itself which items it knows, so registration is checked from the panel's
    // side as well as in cantorel's log.
    const auto registeredItems = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher",
                                                          "/StatusNotifierWatcher",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierWatcher")
            << QStringLiteral("RegisteredStatusNotifierItems");
        const QDBusMessage reply = bus.call(get, QDBus::Block, 10000);
        // An error reply has no such value and ends as an empty string, so the wait below simply
        // tries again.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toStringList().join(' ');
    };
    QTRY_VERIFY_WITH_TIMEOUT(registeredItems().contains("org.kde.StatusNotifierItem-"), 20000);
    // The panel reads the menu of its own accord once it has the icon.
    QTRY_VERIFY_WITH_TIMEOUT(cantorelLog().contains("reads the menu's layout"), 20000);

    // Takes the first entry and cuts off the object path:
    // "org.kde.StatusNotifierItem-1234-1/StatusNotifierItem" leaves the service name before the
    // slash.
    const QString service = registeredItems().section(' ', 0, 0).section('/', 0, 0);
    // The unique name of the connection behind the service, so that only signals from this one
    // process are counted.
    const QString owner = bus.interface()->serviceOwner(service);
    QVERIFY(bus.connect(owner, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated", this,
                        SLOT(layoutUpdated())));
    // Updates while the panel was reading the menu don't count, only those from just before the
    // click.
    m_layoutUpdates = 0;

    // A left click on the icon: the panel is a strip along the top with
    // the tray's one icon at its start.
    QList<quint64> panels;
    // The condition is evaluated again on each try, so the assignment in it leaves the windows of
    // the last search in the list.
    QTRY_VERIFY_WITH_TIMEOUT(!(panels = windowsOfClass(panelClass)).isEmpty(), 20000);
    QRect strip;
    for (quint64 window : panels) {
        const QRect box = geometry(window);
        // The panel may own small helper windows of the same class; the widest one is taken as the
        // strip.
        if (box.width() > strip.width())
            strip = box;
    }
    // A height of 0 means that no geometry was found, and 100 or more that the window isn't the
    // narrow strip the settings ask for.
    QVERIFY2(strip.height() > 0 && strip.height() < 100,
             qPrintable(QString::number(strip.height())));
    // The icon is taken to fill a square at the left end: a strip 32 high at 0,0 gives a click at
    // 16,16.
    const QPoint icon(strip.x() + strip.height() / 2, strip.y() + strip.height() / 2);
    QTest::qWait(1000); // the panel lays its icon out
    xdotool({"mousemove", QString::number(icon.x()), QString::number(icon.y()), "click", "1"});
    QTRY_VERIFY_WITH_TIMEOUT(!popups().isEmpty(), 10000);
    const auto menu = popups().first();
    if (hostDrawsMenu) {
        // The panel draws the menu itself here, so the window must not belong to cantorel.
        QVERIFY2(menu.second != "Cantorel", menu.second.constData());
    } else {
        QCOMPARE(menu.second, QByteArray("Cantorel"));
        // The window's class shows who drew the menu; the log line shows that the panel's call
        // opened it.
        QVERIFY(cantorelLog().contains("a host activates the icon"));
    }

    // It stays open, with the layout it was sized by.
    QTest::qWait(1500);
    QVERIFY(!popups().isEmpty());
    // The window id must be the same too, as another menu in its place would also leave the list
    // not empty.
    QCOMPARE(popups().first().first, menu.first);
    // The wait above runs the event loop, which delivers bus signals, so an update sent in that
    // time has been counted.
    QCOMPARE(m_layoutUpdates, 0);
    // The menu must still take keys and close; the wait ends the row with no popup left.
    xdotool({"key", "Escape"});
    QTRY_VERIFY_WITH_TIMEOUT(popups().isEmpty(), 10000);
}

// The test opens no windows of its own and works through xcb, xdotool and the bus. Without a GUI
// application object, a missing display leads to the skip in initTestCase() and not to a failure
// at startup.
QTEST_GUILESS_MAIN(TestTrayPanels)
#include "tst_traypanels.moc"
