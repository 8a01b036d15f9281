// The real cantorel on an X display with a window manager (tools/test.sh
// starts Xvfb and openbox) and a private session bus: the three widget
// windows at their default places, moved by hand and remembered across a
// restart, the layout commands sent with dbus-send, and the tray menu read
// and clicked through dbusmenu from a stand-in StatusNotifierWatcher that
// appears after cantorel has started.
#include "fakestatusnotifierwatcher.h"
#include "privatebus.h"
#include "privatehome.h"
#include "x11tools.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace X11Tools;

namespace
{

// One entry of a dbusmenu layout with its submenu. A default one has no children, which is also
// what a failed read of the menu yields.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

// Reads the D-Bus structure of id, properties and children. The argument is read strictly in
// sequence, so the calls must follow the wire order, and each begin needs its end before reading
// goes on.
MenuNode readNode(const QDBusArgument &argument)
{
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each child is a variant around another structure of the same shape, which QtDBus leaves
        // as an unread QDBusArgument. The recursion unpacks it.
        node.children << readNode(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// One line per item, as a person reads the menu: "-" for a separator,
// "[x] Lyrics" for a switch, "(Widgets)" for a disabled row.
QStringList describe(const MenuNode &root)
{
    QStringList lines;
    for (const MenuNode &item : root.children) {
        const QVariantMap &p = item.properties;
        // dbusmenu may leave out a property that has its default value, so a missing "visible" or
        // "enabled" counts as true.
        if (!p.value("visible", true).toBool())
            continue;
        if (p.value("type").toString() == "separator") {
            lines << "-";
            continue;
        }
        // The switch is tested before the disabled state, so a disabled switch would still show
        // its box and get no parentheses.
        QString line = p.value("label").toString();
        if (p.value("toggle-type").toString() == "checkmark")
            line = (p.value("toggle-state").toInt() == 1 ? "[x] " : "[ ] ") + line;
        else if (!p.value("enabled", true).toBool())
            line = "(" + line + ")";
        lines << line;
    }
    return lines;
}

} // namespace

class TestCantorelDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void windowsMoveAndComeBackAfterRestart();
    void layoutCommands();
    void trayMenuSwitchesWidgets();

public slots:
    void layoutUpdated() { ++m_layoutUpdates; }
    void propertiesUpdated() { ++m_propertyUpdates; }

private:
    void start();
    void stop();
    qsizetype framesDrawn() const;
    // The mapped widget windows, by their class.
    QList<quint64> widgetWindows() const;
    // Only the corner of `near` counts, so callers may pass an empty size.
    QRect frameOf(const QRect &near) const;
    QString storedFrame(const QString &key) const;
    void post(const QString &notification);
    QString globalSettings() const;

    PrivateBus m_bus;
    QTemporaryDir m_home;
    QProcess m_cantorel;
    StatusNotifierWatcher *m_watcher = nullptr;
    int m_layoutUpdates = 0;
    int m_propertyUpdates = 0;
};

void TestCantorelDesktop::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (tools/test.sh starts one)");
    if (!QFile::exists(VELLORAN_BIN_DIR "/cantorel"))
        QSKIP("cantorel is not built");
    QVERIFY(m_bus.isValid());
    auto *holder = new QObject(this);
    m_watcher = new StatusNotifierWatcher(holder);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.registerObject("/StatusNotifierWatcher", holder));
    for (const char *sub : {"config", "data", "cache", "runtime"})
        QDir(m_home.path()).mkpath(sub);
    QFile::setPermissions(m_home.filePath("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestCantorelDesktop::cleanup()
{
    // Reported before stop(), while the windows are still mapped. The log gathers the output of
    // every run, so its last 4000 bytes are the ones that matter.
    if (QTest::currentTestFailed()) {
        QFile log(m_home.filePath("stderr.log"));
        if (log.open(QIODevice::ReadOnly))
            qWarning().noquote() << "cantorel's standard error:\n" << log.readAll().right(4000);
        qWarning() << "mapped widget windows:" << widgetWindows().size();
    }
    stop();
}

void TestCantorelDesktop::start()
{
    // No lyrics are looked up in this test.
    QProcessEnvironment env = privateHomeEnvironment(m_home);
    // Shown when a case fails: where start-up spent its time.
    env.insert("QT_LOGGING_RULES",
               "velloran.host*.debug=true;velloran.host.tray.info=true;qt.qpa.*=false");
    env.insert("QT_MESSAGE_PATTERN", "%{time process} %{category}: %{message}");
    m_cantorel.setProcessEnvironment(env);
    m_cantorel.setProgram(VELLORAN_BIN_DIR "/cantorel");
    m_cantorel.setChildProcessModifier([] { ::setsid(); });
    m_cantorel.setStandardOutputFile(m_home.filePath("stdout.log"));
    m_cantorel.setStandardErrorFile(m_home.filePath("stderr.log"), QIODevice::Append);
    const qsizetype drawnBefore = framesDrawn();
    m_cantorel.start();
    QVERIFY(m_cantorel.waitForStarted(10000));
    // All three widgets on screen and drawn: ready for the pointer.
    QTRY_VERIFY_WITH_TIMEOUT(framesDrawn() >= drawnBefore + 3, 60000);
}

// Counts in the whole log, not per run, so a single value means little without one taken earlier.
// 0 while there is no log.
qsizetype TestCantorelDesktop::framesDrawn() const
{
    QFile log(m_home.filePath("stderr.log"));
    return log.open(QIODevice::ReadOnly) ? log.readAll().count("first frame drawn") : 0;
}

void TestCantorelDesktop::stop()
{
    if (m_cantorel.state() == QProcess::NotRunning)
        return;
    // As the end of a session would: a signal, no shutdown path.
    const pid_t group = pid_t(m_cantorel.processId());
    ::kill(-group, SIGTERM);
    if (!m_cantorel.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        m_cantorel.waitForFinished(2000);
    }
    // The X server drops the windows a little after the process is gone. Without this wait the
    // next start() could count old windows among its three.
    QTRY_VERIFY_WITH_TIMEOUT(widgetWindows().isEmpty(), 10000);
}

QList<quint64> TestCantorelDesktop::widgetWindows() const
{
    return clientWindows("Cantorel");
}

// The frame of the widget window whose top-left corner is nearest `near`.
QRect TestCantorelDesktop::frameOf(const QRect &near) const
{
    // Stays a null rectangle when no window is mapped, which makes the polling comparisons try
    // again.
    QRect best;
    int bestDistance = INT_MAX;
    for (quint64 window : widgetWindows()) {
        const QRect frame = clientGeometry(window);
        // Horizontal plus vertical distance between the corners. On a tie the window listed first
        // wins.
        const int distance = (frame.topLeft() - near.topLeft()).manhattanLength();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = frame;
        }
    }
    return best;
}

QString TestCantorelDesktop::storedFrame(const QString &key) const
{
    // Opened anew for each poll, since another process writes the file. A missing key gives an
    // empty string, which is how a dropped layout is recognised.
    QSettings stored(m_home.filePath("config/brannoway/Cantorel.conf"), QSettings::IniFormat);
    return stored.value(key).toString();
}

void TestCantorelDesktop::post(const QString &notification)
{
    // Returns when dbus-send has exited, not when cantorel has acted on the signal, so callers
    // poll for the effect.
    QProcess::execute("dbus-send",
                      {"--session", "--type=signal", "/com/brannoway/DistributedNotificationCenter",
                       "com.brannoway.DistributedNotificationCenter.Post",
                       "string:" + notification});
}

// The raw text, or an empty string before the file exists. Callers search for exact spellings such
// as "showCantorel":false, without a space after the colon.
QString TestCantorelDesktop::globalSettings() const
{
    QFile file(
        m_home.filePath("config/brannoway/GlobalPreferences/com.brannoway.Velloran.settings"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Defaults on the 1920 x 1080 display without panels.
static const QRect lyricsDefault(1554, 16, 350, 1048);
// Margins and gaps are 16: the two left widgets share the height as 16 + 516 + 16 + 516 + 16 =
// 1080. The lyrics widget sits at 1920 - 16 - 350 = 1554 and is 1080 - 32 = 1048 high.
static const QRect historyDefault(16, 16, 350, 516);
static const QRect systemDefault(16, 548, 350, 516);

void TestCantorelDesktop::windowsMoveAndComeBackAfterRestart()
{
    start();
    QTRY_COMPARE_WITH_TIMEOUT(widgetWindows().size(), 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(lyricsDefault), lyricsDefault, 10000);
    QCOMPARE(frameOf(historyDefault), historyDefault);
    QCOMPARE(frameOf(systemDefault), systemDefault);

    // Move the recently-played widget by hand, resize the system widget.
    drag(QPoint(200, 200), QPoint(500, 260));
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(QRect(316, 76, 0, 0)), QRect(316, 76, 350, 516), 10000);
    // Along the rounded corner's arc: its shape takes no input outside it.
    drag(QPoint(352, 1050), QPoint(452, 990));
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(systemDefault), QRect(16, 548, 450, 456), 10000);
    // On disk within seconds, with no shutdown path to write it.
    QTRY_COMPARE_WITH_TIMEOUT(storedFrame("frame.RecentlyPlayedWidget"),
                              QStringLiteral("{{316, 76}, {350, 516}}"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(storedFrame("frame.SystemWidget"),
                              QStringLiteral("{{16, 548}, {450, 456}}"), 10000);
    stop();

    start();
    QTRY_COMPARE_WITH_TIMEOUT(widgetWindows().size(), 3, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(QRect(316, 76, 0, 0)), QRect(316, 76, 350, 516), 10000);
    QCOMPARE(frameOf(systemDefault), QRect(16, 548, 450, 456));
    QCOMPARE(frameOf(lyricsDefault), lyricsDefault);
}

void TestCantorelDesktop::layoutCommands()
{
    start();
    QTRY_COMPARE_WITH_TIMEOUT(widgetWindows().size(), 3, 20000);
    // From the previous test, or the defaults: whatever it is, save it.
    QTRY_VERIFY_WITH_TIMEOUT(frameOf(lyricsDefault) == lyricsDefault, 10000);
    // Finds the right window even if the previous case moved it: (316, 76) is 360 away from the
    // default corner, while the system widget at (16, 548) is 532 away.
    const QRect history = frameOf(historyDefault);
    post("com.brannoway.Velloran.saveWidgetLayout");
    // The save has to be on disk before the drag below, or the moved frame could be the one that
    // is saved.
    QTRY_COMPARE_WITH_TIMEOUT(storedFrame("customLayout/Cantorel"),
                              QStringLiteral("{{1554, 16}, {350, 1048}}"), 10000);

    drag(QPoint(1700, 500), QPoint(1500, 600));
    // 200 left and 100 down from (1554, 16).
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(QRect(1354, 116, 0, 0)), QRect(1354, 116, 350, 1048), 10000);
    post("com.brannoway.Velloran.resetWidgetPositions");
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(lyricsDefault), lyricsDefault, 10000);
    // The recently played widget was not dragged and must stay where the saved layout has it,
    // wherever that was.
    QCOMPARE(frameOf(history), history);

    // Original layout: the saved one is dropped, all three at the defaults.
    post("com.brannoway.Velloran.originalWidgetLayout");
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(historyDefault), historyDefault, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(systemDefault), systemDefault, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(storedFrame("customLayout/Cantorel").isEmpty(), 10000);
    // The return to the defaults is stored too, so a restart would not bring back the dragged
    // frame.
    QTRY_COMPARE_WITH_TIMEOUT(storedFrame("frame.RecentlyPlayedWidget"),
                              QStringLiteral("{{16, 16}, {350, 516}}"), 10000);
}

void TestCantorelDesktop::trayMenuSwitchesWidgets()
{
    m_watcher->m_items.clear();
    start();
    QTRY_COMPARE_WITH_TIMEOUT(widgetWindows().size(), 3, 20000);
    // The tray starts after cantorel, as a panel that starts late does.
    QTest::qWait(500);
    QVERIFY(m_watcher->m_items.isEmpty());
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.registerService("org.kde.StatusNotifierWatcher"));
    const auto dropWatcher = qScopeGuard(
        [] { QDBusConnection::sessionBus().unregisterService("org.kde.StatusNotifierWatcher"); });
    QTRY_VERIFY_WITH_TIMEOUT(!m_watcher->m_items.isEmpty(), 20000);
    const QString item = m_watcher->m_items.last();
    QVERIFY(bus.connect(item, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated", this,
                        SLOT(layoutUpdated())));
    QVERIFY(bus.connect(item, "/MenuBar", "com.canonical.dbusmenu", "ItemsPropertiesUpdated", this,
                        SLOT(propertiesUpdated())));
    m_layoutUpdates = m_propertyUpdates = 0;

    // The icon: a themed symbolic name, the application's own as pixels,
    // and a menu that hosts open on a left click too.
    const auto itemProperty = [&](const QString &name) {
        QDBusMessage get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem",
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = bus.call(get, QDBus::Block, 10000);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    QCOMPARE(itemProperty("IconName").toString(), QStringLiteral("audio-x-generic-symbolic"));
    QCOMPARE(itemProperty("ItemIsMenu").toBool(), true);
    QCOMPARE(itemProperty("Menu").value<QDBusObjectPath>().path(), QStringLiteral("/MenuBar"));
    {
        const QDBusArgument pixmaps = itemProperty("IconPixmap").value<QDBusArgument>();
        int count = 0;
        pixmaps.beginArray();
        while (!pixmaps.atEnd()) {
            int width = 0, height = 0;
            QByteArray argb;
            pixmaps.beginStructure();
            pixmaps >> width >> height >> argb;
            pixmaps.endStructure();
            QCOMPARE(argb.size(), width * height * 4);
            ++count;
        }
        pixmaps.endArray();
        QVERIFY(count > 0);
    }
    // The log says what is true: first no watcher, then registered.
    QFile log(m_home.filePath("stderr.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY(logged.contains("no StatusNotifierWatcher on the session bus yet"));
    QVERIFY(logged.contains("tray icon registered with the StatusNotifierWatcher"));

    const auto layout = [&] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage show = QDBusMessage::createMethodCall(item, "/MenuBar",
                                                           "com.canonical.dbusmenu", "AboutToShow");
        show << 0;
        bus.call(show, QDBus::Block, 10000);
        QDBusMessage get =
            QDBusMessage::createMethodCall(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout");
        get << 0 << -1 << QStringList();
        const QDBusMessage reply = bus.call(get, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return MenuNode();
        return readNode(reply.arguments().at(1).value<QDBusArgument>());
    };
    const auto click = [&](const MenuNode &root, const QString &label) {
        for (const MenuNode &node : root.children) {
            if (node.properties.value("label").toString() != label)
                continue;
            QDBusMessage event =
                QDBusMessage::createMethodCall(item, "/MenuBar", "com.canonical.dbusmenu", "Event");
            event << node.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
                  << 0u;
            QDBusConnection::sessionBus().call(event, QDBus::Block, 10000);
            return true;
        }
        return false;
    };

    const QStringList expected = {"(Nothing playing)",
                                  "-",
                                  "(Widgets)",
                                  "[x] Lyrics",
                                  "[x] Recently Played",
                                  "[x] System",
                                  "[x] Liquid Glass",
                                  "-",
                                  "Lock with Lyrics",
                                  "Fit Windows Between Widgets",
                                  "-",
                                  "Velloran Settings\u2026"};
    MenuNode root = layout();
    QCOMPARE(describe(root), expected);
    // Shortcut keys and icons travel with the items.
    for (const MenuNode &node : root.children) {
        if (node.properties.value("label").toString() == "Lock with Lyrics") {
            QVERIFY(node.properties.contains("shortcut"));
            QCOMPARE(node.properties.value("icon-name").toString(),
                     QStringLiteral("system-lock-screen-symbolic"));
        }
    }

    // Lyrics off: written to the shared settings, announced, and the
    // program's own store hides the window.
    QVERIFY(click(root, "Lyrics"));
    QTRY_VERIFY_WITH_TIMEOUT(globalSettings().contains("\"showCantorel\":false"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(widgetWindows().size(), 2, 10000);
    root = layout();
    QVERIFY(describe(root).contains("[ ] Lyrics"));

    QVERIFY(click(root, "Liquid Glass"));
    QTRY_VERIFY_WITH_TIMEOUT(globalSettings().contains("\"liquidGlassSetting\":false"), 10000);
    QVERIFY(globalSettings().contains("\"showCantorel\":false"));

    root = layout();
    QVERIFY(click(root, "Lyrics"));
    QTRY_COMPARE_WITH_TIMEOUT(widgetWindows().size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(lyricsDefault), lyricsDefault, 10000);
    QVERIFY(describe(layout()).contains("[ ] Liquid Glass"));
    // Every change reached the host as property updates of the same rows;
    // the layout a host sized the menu by never changed.
    QTRY_VERIFY_WITH_TIMEOUT(m_propertyUpdates >= 3, 10000);
    QCOMPARE(m_layoutUpdates, 0);

    // A host that asks the item to activate gets the menu drawn here.
    const auto mappedWindows = [] {
        return run("xdotool", {"search", "--onlyvisible", "--class", "Cantorel"})
            .split('\n', Qt::SkipEmptyParts)
            .size();
    };
    const qsizetype before = mappedWindows();
    QDBusMessage activate = QDBusMessage::createMethodCall(
        item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    activate << 200 << 200;
    bus.call(activate, QDBus::Block, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(mappedWindows(), before + 1, 10000);
    xdotool({"key", "Escape"});
    QTRY_COMPARE_WITH_TIMEOUT(mappedWindows(), before, 10000);
}

// The test process draws nothing itself. It works the windows from outside, through the X server
// and the bus.
QTEST_GUILESS_MAIN(TestCantorelDesktop)
#include "tst_cantorel_desktop.moc"
