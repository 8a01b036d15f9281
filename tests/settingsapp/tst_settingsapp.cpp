// The settings window on a real display, a private bus and private folders,
// driven by keyboard as a user would: what it writes, what it announces,
// what it shows of changes made elsewhere, and the login entries.

#include "appsettings.h"
#include "desktopentry.h"
#include "fakeplayerprocess.h"
#include "loginitems.h"
#include "lyricsscenemodel.h"
#include "lyricsservice.h"
#include "mediafixtures.h"
#include "notificationcenter.h"
#include "notificationprobe.h"
#include "preferencesfolder.h"
#include "preview.h"
#include "privatebus.h"
#include "settingsapplication.h"
#include "settingseditor.h"
#include "typeface.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Drives the real settings window inside the test process with keys and clicks, then compares the
// stored JSON, the bus announcements, the login entry files and what the items show. init() gives
// each test a fresh temporary folder, start() builds a window whose editor, login items and
// preview work on it, and cleanup() destroys that window. Files a test wants the window to find at
// its start must be written before start(). Saves come later than the key press, so tests poll the
// file or call waitForSaves() before reading it. The bus and the probe live through the whole run,
// so announcements are counted as differences.
Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_SettingsPlugin)

namespace
{

// Depth first through the visual children, a parent before its children, so the first match in
// that order wins. A null root gives null, which lets one search start from the result of another
// without a check between them.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Lists the root and everything below it, hidden and disabled items included; callers filter.
// Unlike findItem() it needs a root that is not null.
void collect(QQuickItem *root, QList<QQuickItem *> &out)
{
    out << root;
    for (QQuickItem *child : root->childItems())
        collect(child, out);
}

// The value at a dotted path of a JSON object ("widgets.lyricsSize").
QJsonValue at(const QJsonObject &object, const QString &path)
{
    // A missing member, or a step into something that is not an object, ends as an undefined value
    // rather than an error, because toObject() then gives an empty object. Undefined equals
    // neither false nor a number, so a member that was not written cannot pass for one that was
    // switched off.
    const QStringList parts = path.split(QLatin1Char('.'));
    QJsonValue value = object;
    for (const QString &part : parts)
        value = value.toObject().value(part);
    return value;
}

} // namespace

class TestSettingsApp : public QObject
{
    Q_OBJECT

    PrivateBus m_bus; // before anything touches the session bus
    // Replaced by init(), which deletes the folder before it. Declared ahead of m_app, so at
    // destruction the window goes first and its folder after it.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<SettingsApplication> m_app;
    std::unique_ptr<NotificationProbe> m_probe;

    // The five paths below hang on m_home, so they are valid from init() on and differ from test
    // to test.
    QString preferencesFolder() const { return m_home->filePath(QStringLiteral("preferences")); }
    QString storedFile() const { return preferencesFolder() + QLatin1Char('/') + AppSettings::key; }
    QString userAutostart() const { return m_home->filePath(QStringLiteral("autostart")); }
    QString systemAutostart() const { return m_home->filePath(QStringLiteral("xdg/autostart")); }
    // The space in the name matters: a login entry that did not quote its command would read back
    // as two arguments in startAtLogin().
    QString programFolder() const { return m_home->filePath(QStringLiteral("my programs")); }

    // A file that is absent or cannot be opened reads as empty bytes, and stored() then gives an
    // empty object. Tests can therefore poll for a member before the first save has created the
    // file.
    QByteArray storedBytes() const
    {
        QFile f(storedFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QJsonObject stored() const { return QJsonDocument::fromJson(storedBytes()).object(); }

    void writeStored(const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(preferencesFolder()));
        QFile f(storedFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    // Another program's change, made as the settings tool makes it (under
    // the settings lock), and announced when `announce`.
    void changeElsewhere(const AppSettings::Change &change, bool announce = true)
    {
        PreferencesFolder preferences(preferencesFolder());
        // No connection of this name was ever opened, so posting through it fails. The change
        // still reaches the file, but the window is not told.
        NotificationCenter silent(QDBusConnection(QStringLiteral("test-no-bus")));
        NotificationCenter &center = announce ? NotificationCenter::distributed() : silent;
        const auto result = AppSettings::update(preferences, center, change);
        // NotAnnounced is the wanted result in the silent case: it shows that the file was written
        // and that the announcement did not go out.
        QCOMPARE(result,
                 announce ? AppSettings::SaveResult::Saved : AppSettings::SaveResult::NotAnnounced);
    }

    // True once the window is both exposed and active. The second part is needed by press(), since
    // an item has active focus only while its window is the active one. May be called again within
    // a test once m_app is reset.
    bool start(QSize size = QSize(980, 720))
    {
        m_app = std::make_unique<SettingsApplication>(SettingsApplication::Parts{
            std::make_unique<SettingsEditor>(preferencesFolder(),
                                             NotificationCenter::distributed()),
            std::make_unique<LoginItems>(userAutostart(), QStringList{systemAutostart()},
                                         programFolder()),
            std::make_unique<Preview>(),
        });
        if (!m_app->load())
            return false;
        QQuickWindow *w = m_app->window();
        w->resize(size);
        w->setPosition(20, 20);
        w->show();
        w->requestActivate();
        return QTest::qWaitForWindowExposed(w, 10000) && QTest::qWaitForWindowActive(w, 10000);
    }

    // Searches afresh on each call and gives null for an unknown name. Needs a successful start()
    // first, as it goes through m_app's window.
    QQuickItem *item(const QString &name) const
    {
        return findItem(m_app->window()->contentItem(), name);
    }

    // Gives `name` the keyboard focus and presses `key` `times` times.
    bool press(const QString &name, Qt::Key key, int times = 1)
    {
        QQuickItem *control = item(name);
        if (!control)
            return false;
        // The Tab reason makes the focus count as coming from the keyboard, which Qt Quick
        // Controls tell apart from focus by mouse.
        control->forceActiveFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([control] { return control->hasActiveFocus(); }, 5000))
            return false;
        // Keys go to the window, which hands them to the item holding the focus, hence the wait
        // above. True means that the keys were sent, not that they changed anything; callers check
        // the effect themselves.
        for (int i = 0; i < times; ++i)
            QTest::keyClick(m_app->window(), key);
        return true;
    }

    // A running total since initTestCase(), so a test takes it before and after its action.
    int announcements() const { return m_probe->count(AppSettings::changedNotification); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bus.isValid());
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts one)");
        // Points the writable standard locations at folders kept for tests, so it has to come
        // before anything asks for one.
        QStandardPaths::setTestModeEnabled(true);
        // Lyrics lookups of the preview go nowhere.
        qputenv("VELLORAN_LRCLIB_URL", "http://127.0.0.1:9");
        // Qt Quick Controls takes its style when the first QML using it is loaded, so this has to
        // precede any start().
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        Typeface::apply();
        // One probe for the whole run, listening before the first window exists.
        m_probe = std::make_unique<NotificationProbe>(NotificationCenter::distributed());
        m_probe->watch(AppSettings::changedNotification);
    }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir().mkpath(programFolder()));
    }

    // Runs after a failed test too. The window is gone before init() replaces the folder it reads
    // and writes.
    void cleanup() { m_app.reset(); }

    // "control" is an item's objectName and "member" the dotted path of its value in the stored
    // JSON. The two may differ: showMenuBarIcon is stored as menuBarIconSetting, and
    // lockScreen.singAlong as lockScreen.singAlongSetting.
    void controlChangesAreSavedAndAnnouncedOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QJsonValue>("expected");

        const int space = Qt::Key_Space, right = Qt::Key_Right, left = Qt::Key_Left,
                  down = Qt::Key_Down;
        // Each test starts in an empty folder, so the window shows the defaults. One Space on a
        // switch is expected to store false, which means that the switches listed here are on by
        // default.
        QTest::newRow("widget switch")
            << "showCantorel" << space << 1 << "showCantorel" << QJsonValue(false);
        QTest::newRow("tray icon")
            << "showMenuBarIcon" << space << 1 << "menuBarIconSetting" << QJsonValue(false);
        QTest::newRow("glass") << "liquidGlass" << space << 1 << "liquidGlassSetting"
                               << QJsonValue(false);
        QTest::newRow("lock shortcut")
            << "hotlatchEnabled" << space << 1 << "hotlatchEnabled" << QJsonValue(false);
        QTest::newRow("spotify only")
            << "spotifyOnly" << space << 1 << "spotifyOnly" << QJsonValue(false);
        QTest::newRow("widgets' cover glow")
            << "widgets.coverGlow" << space << 1 << "widgets.coverGlow" << QJsonValue(false);
        QTest::newRow("lock screen sing-along")
            << "lockScreen.singAlong" << space << 1 << "lockScreen.singAlongSetting"
            << QJsonValue(false);
        // Several steps of a slider in a row: one write, one announcement.
        QTest::newRow("widgets' lyrics size")
            << "widgets.lyricsSize" << right << 3 << "widgets.lyricsSize" << QJsonValue(1.15);
        // JSON numbers are compared exactly, so a slider has to store the round value. Adding 0.05
        // to 1 three times gives 1.1500000000000001 in floating point, which would not match the
        // 1.15 of the row above.
        QTest::newRow("lock screen darkness") << "lockScreen.backgroundDarkness" << left << 2
                                              << "lockScreen.backgroundDarkness" << QJsonValue(0.6);
        QTest::newRow("lock screen cover size")
            << "lockScreen.coverSize" << right << 1 << "lockScreen.coverSizeSetting"
            << QJsonValue(1.05);
        QTest::newRow("widgets' backdrop speed") << "widgets.backgroundSpeed" << left << 2
                                                 << "widgets.backgroundSpeed" << QJsonValue(3.0);
        QTest::newRow("glass clarity")
            << "glassClarity" << right << 1 << "glassClaritySetting" << QJsonValue(0.55);
        // The scene picker is moved by arrow keys like a slider, but stores a name instead of a
        // number.
        QTest::newRow("lock scene") << "lockScene" << down << 1 << "lockSceneSetting"
                                    << QJsonValue(QStringLiteral("spotlight"));
    }

    void controlChangesAreSavedAndAnnouncedOnce()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(QString, member);
        QFETCH(QJsonValue, expected);

        QVERIFY(start());
        // Lets announcements still under way arrive before the count is taken, so that they are
        // not charged to the key presses below.
        QVERIFY(m_probe->settle());
        const int before = announcements();
        QVERIFY(press(control, Qt::Key(key), presses));
        QTRY_COMPARE_WITH_TIMEOUT(at(stored(), member), expected, 10000);
        // The expected value may already be in the file while another save is pending. Finishing
        // the saves first and settling the probe after them makes a surplus announcement show up
        // in the count.
        m_app->editor().waitForSaves();
        QVERIFY(m_probe->settle());
        // Three presses of a slider key must end as one announcement: a difference of 3 would mean
        // a save for each step, 0 a save nobody heard of.
        QCOMPARE(announcements() - before, 1);
        // The rest of the record is whole: it reads back, and the window
        // shows what is stored.
        const auto back = AppSettings::fromStoredForm(storedBytes());
        QVERIFY(back);
        // Compares the whole record, so a save that changed or dropped some other setting fails
        // here even though the member looked right.
        QCOMPARE(m_app->editor().settings(), *back);
    }

    void changesMadeElsewhereShowAndAreKept()
    {
        QVERIFY(start());
        changeElsewhere([](AppSettings &s) {
            s.showSystemWidget = false;
            s.lockScreen.lyricsSize = 1.6;
            s.setLockScene(LockScene::vinyl);
        });
        // Nothing in the window was touched, so the new values can only come from the announcement
        // and a fresh read of the file.
        QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("showSystemWidget"))->property("checked"),
                                  QVariant(false), 10000);
        QTRY_COMPARE(item(QStringLiteral("lockScreen.lyricsSize"))->property("value").toDouble(),
                     1.6);
        QTRY_COMPARE(item(QStringLiteral("lockScene"))->property("currentText").toString(),
                     QStringLiteral("Vinyl"));

        // A change the window has not heard of yet is kept when the window
        // saves its own.
        changeElsewhere([](AppSettings &s) { s.showRecentlyPlayed = false; }, false);
        QVERIFY(press(QStringLiteral("showCantorel"), Qt::Key_Space));
        QTRY_COMPARE_WITH_TIMEOUT(at(stored(), QStringLiteral("showCantorel")), QJsonValue(false),
                                  10000);
        // At the key press the file says false for showRecentlyPlayed while the window still holds
        // true. A save that wrote the window's own copy would bring back true; it has to apply its
        // one change to what is stored.
        QCOMPARE(at(stored(), QStringLiteral("showRecentlyPlayed")), QJsonValue(false));
        QCOMPARE(at(stored(), QStringLiteral("showSystemWidget")), QJsonValue(false));
        // The save also taught the window about the silent change: the switch follows although no
        // announcement of it was sent.
        QTRY_COMPARE(item(QStringLiteral("showRecentlyPlayed"))->property("checked"),
                     QVariant(false));

        // An announcement while a slider change waits to be saved: the
        // slider keeps its new value, and both changes end up stored.
        QVERIFY(press(QStringLiteral("widgets.lyricsSize"), Qt::Key_Right));
        changeElsewhere([](AppSettings &s) { s.hotlatchEnabled = false; });
        // Once this switch has moved, the window has taken in the other program's record, so the
        // slider check below looks at the moment when a plain reload would have put it back to 1.
        QTRY_COMPARE(item(QStringLiteral("hotlatchEnabled"))->property("checked"), QVariant(false));
        QCOMPARE(item(QStringLiteral("widgets.lyricsSize"))->property("value").toDouble(), 1.05);
        // Writes the slider change that was still waiting. Both members are then read from the
        // file to see that neither save undid the other.
        m_app->editor().waitForSaves();
        QCOMPARE(at(stored(), QStringLiteral("widgets.lyricsSize")), QJsonValue(1.05));
        QCOMPARE(at(stored(), QStringLiteral("hotlatchEnabled")), QJsonValue(false));
    }

    void layoutButtonsPostTheirNotifications()
    {
        QProcess monitor;
        // A separate process watches the bus, so the test sees the signals as other programs get
        // them, with their path and string argument. The match is by interface, which lets a
        // settings announcement be noticed as well.
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--address"), m_bus.address(),
                       QStringLiteral("type='signal',interface='") + NotificationCenter::interface +
                           QStringLiteral("'")});
        QVERIFY(monitor.waitForStarted(5000));
        // Listening once it prints a notification posted after its start.
        QByteArray seen;
        // A started process is not yet a listening one, and signals sent before its match is in
        // place are lost to it. So a marker is posted again on each retry until one comes back.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                NotificationCenter::distributed().post(QStringLiteral("test.monitorReady"));
                monitor.waitForReadyRead(200);
                seen += monitor.readAll();
                return seen.contains("test.monitorReady");
            }(),
            10000);
        // Markers still under way may arrive after this; they do no harm, as they match none of
        // the lines looked for below.
        seen.clear();

        QVERIFY(start());
        const QStringList buttons = {QStringLiteral("saveLayout"),
                                     QStringLiteral("restoreSavedLayout"),
                                     QStringLiteral("restoreOriginalLayout")};
        for (const QString &button : buttons)
            QVERIFY(press(button, Qt::Key_Space));

        // dbus-monitor prints a text argument as: string "name". With both quotes in the pattern,
        // a name that merely begins with another one is not taken for it.
        const QList<QByteArray> expected = {
            "string \"" + AppSettings::saveLayoutNotification.toUtf8() + '"',
            "string \"" + AppSettings::resetPositionsNotification.toUtf8() + '"',
            "string \"" + AppSettings::originalLayoutNotification.toUtf8() + '"',
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                monitor.waitForReadyRead(50);
                seen += monitor.readAll();
                // Waiting for the last button is enough: the bus keeps the order of messages from
                // one sender, so the first two have been printed by then, or were never sent.
                return seen.contains(expected.last());
            }(),
            10000);
        monitor.kill();
        monitor.waitForFinished(5000);
        // In the order pressed, each once, on the notification path, and no
        // settings were written.
        qsizetype from = 0;
        for (const QByteArray &line : expected) {
            // The search goes on from the previous hit, so a notification that came too early is
            // not found and gives -1. The count below looks at the whole output, which catches one
            // sent twice.
            const qsizetype i = seen.indexOf(line, from);
            QVERIFY2(i >= 0, seen.constData());
            QCOMPARE(seen.count(line), 1);
            from = i;
        }
        QVERIFY(seen.contains("path=" + NotificationCenter::path.toUtf8()));
        QVERIFY(!seen.contains(AppSettings::changedNotification.toUtf8()));
        // Holds for opening the window as well: with no file in the folder, start() must not write
        // the defaults.
        QVERIFY(!QFile::exists(storedFile()));
    }

    void damagedSettingsShowDefaultsAndStayUntilAChange_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        // Breaks off in the middle of a value, as a file cut short would.
        QTest::newRow("not JSON") << QByteArray("{\"spotifyOnly\": fal");
        QTest::newRow("a required member missing")
            << QByteArray("{\"spotifyOnly\":false,\"hotlatchEnabled\":false}");
        // Takes a complete valid record and turns one boolean into a number, so the type is the
        // single thing wrong with it. If the text to replace were not found, the record would stay
        // valid and the notice expected below would not show.
        QTest::newRow("a member of the wrong type")
            << AppSettings().storedForm()->replace("\"spotifyOnly\":true", "\"spotifyOnly\":1");
    }

    void damagedSettingsShowDefaultsAndStayUntilAChange()
    {
        QFETCH(QByteArray, damaged);
        writeStored(damaged);
        QVERIFY(start());
        // One unreadable member discards the whole record: the last row's other members are valid,
        // yet the defaults are compared in full.
        QCOMPARE(m_app->editor().settings(), AppSettings());
        QVERIFY(item(QStringLiteral("unreadableNotice"))->isVisible());
        QCOMPARE(item(QStringLiteral("spotifyOnly"))->property("checked"), QVariant(true));

        // Showing, announcements and layout commands leave the file alone.
        QVERIFY(NotificationCenter::distributed().post(AppSettings::changedNotification));
        QVERIFY(press(QStringLiteral("saveLayout"), Qt::Key_Space));
        // Gives the window time to hear the announcement, then finishes any save it led to, so
        // that a write would already be in the file when the bytes are compared.
        QVERIFY(m_probe->settle());
        m_app->editor().waitForSaves();
        QCOMPARE(storedBytes(), damaged);

        // The first change writes the defaults with that change.
        QVERIFY(press(QStringLiteral("spotifyOnly"), Qt::Key_Space));
        m_app->editor().waitForSaves();
        // The defaults with one change, not the damaged file with one change. In the row with the
        // missing members the file has hotlatchEnabled false, but the new record must have the
        // default, true.
        AppSettings expected;
        expected.spotifyOnly = false;
        const auto back = AppSettings::fromStoredForm(storedBytes());
        QVERIFY(back);
        QCOMPARE(*back, expected);
        // The notice goes without a restart, as the save has made the stored record readable
        // again.
        QTRY_VERIFY(!item(QStringLiteral("unreadableNotice"))->isVisible());
    }

    void aFailedSaveIsShownAndUndone()
    {
        // A folder where the settings file should be: nothing can be written.
        QVERIFY(QDir().mkpath(storedFile()));
        QVERIFY(start());
        // A folder in place of the file is no error while it is merely read; error() has to stay
        // empty until a save fails.
        QVERIFY(m_app->editor().error().isEmpty());
        QVERIFY(press(QStringLiteral("showCantorel"), Qt::Key_Space));
        m_app->editor().waitForSaves();
        QVERIFY(!m_app->editor().error().isEmpty());
        // Polled, because the item follows the editor's error by way of the QML bindings.
        QTRY_VERIFY(item(QStringLiteral("errorNotice"))->isVisible());
        // The switch shows what is stored, not the change that was lost.
        QTRY_COMPARE(item(QStringLiteral("showCantorel"))->property("checked"), QVariant(true));
    }

    void startAtLogin_data()
    {
        QTest::addColumn<bool>("systemEntries");
        QTest::newRow("user entries only") << false;
        QTest::newRow("over the package's system-wide entries") << true;
    }

    // Turns the login entries on and off through the switch and judges them by the files left in
    // the user's folder. The two rows differ in what "off" means: no file, or a file that
    // overrules the system-wide one of the same name.
    void startAtLogin()
    {
        QFETCH(bool, systemEntries);
        if (systemEntries) {
            QVERIFY(QDir().mkpath(systemAutostart()));
            // Copies the entries the package ships, under their own file names. The names matter,
            // since a user's autostart entry replaces the system-wide one with the same file name.
            for (const auto &entry : LoginItems::entries()) {
                QFile::copy(QStringLiteral(VELLORAN_SOURCE_DIR "/data/autostart/") + entry.fileName,
                            systemAutostart() + QLatin1Char('/') + entry.fileName);
            }
        }
        QVERIFY(start());
        QQuickItem *toggle = item(QStringLiteral("startAtLogin"));
        // System-wide entries count as on before the user has any of their own. That is why this
        // row needs two presses to have the user's entries written, and the other row one.
        QCOMPARE(toggle->property("checked").toBool(), systemEntries);

        // On: the user's entries start the programs beside this one.
        if (systemEntries)
            QVERIFY(press(QStringLiteral("startAtLogin"), Qt::Key_Space)); // off first
        QVERIFY(press(QStringLiteral("startAtLogin"), Qt::Key_Space));
        QTRY_COMPARE(toggle->property("checked"), QVariant(true));
        for (const auto &entry : LoginItems::entries()) {
            const QString path = userAutostart() + QLatin1Char('/') + entry.fileName;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const auto command = DesktopEntry::command(file.readAll(), path);
            QVERIFY(command);
            // One argument and no more: the path contains "my programs", so a missing quote would
            // split it in two.
            QCOMPARE(*command, QStringList{programFolder() + QLatin1Char('/') + entry.program});
        }

        // Off: gone, or hiding the system-wide entry that would still start it.
        QVERIFY(press(QStringLiteral("startAtLogin"), Qt::Key_Space));
        QTRY_COMPARE(toggle->property("checked"), QVariant(false));
        QVERIFY(!m_app->loginItems().enabled());
        for (const auto &entry : LoginItems::entries()) {
            const QString path = userAutostart() + QLatin1Char('/') + entry.fileName;
            // Deleting the user's file would let the system-wide entry start the program again, so
            // in that row the file must remain.
            QCOMPARE(QFile::exists(path), systemEntries);
            if (systemEntries) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                // The remaining file gives no command at all, so a login has nothing to start from
                // it.
                QVERIFY(!DesktopEntry::command(file.readAll(), path)); // hidden
            }
        }
        // Temporary files of the atomic writes are gone.
        QDir user(userAutostart());
        // QDir::Hidden is needed to see names that begin with a dot. A user folder that does not
        // exist lists as empty and passes.
        QCOMPARE(user.entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
                 QStringList());
    }

    void execKeepsAnyProgramPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "/usr/lib/velloran";
        QTest::newRow("spaces") << "/home/me/my programs";
        // Characters that are special inside the quotes of an Exec value, and some that would mean
        // something to a shell.
        QTest::newRow("quotes and shell characters") << "/tmp/a\"b$c`d;e&f|g'h";
        // In an Exec line "%f" stands for a file and "%%" for one percent sign, so a literal
        // percent has to be doubled when written. The folder here ends in "%f %%u" and must come
        // back with those same characters.
        QTest::newRow("backslashes and percent") << "/tmp/x\\y\\\\z %f %%u";
        QTest::newRow("tab and newline") << "/tmp/t\tn\nr";
    }

    void execKeepsAnyProgramPath()
    {
        QFETCH(QString, folder);
        // Works in memory, without a window or files: contents() makes the text of an entry and
        // DesktopEntry::command() takes it apart again. Whatever one escapes the other must undo,
        // so the path comes back unchanged.
        LoginItems items(userAutostart(), {}, folder);
        const auto &entry = LoginItems::entries().first();
        const auto command = DesktopEntry::command(items.contents(entry, true), QString());
        QVERIFY(command);
        QCOMPARE(*command, QStringList{folder + QLatin1Char('/') + entry.program});
    }

    void everyControlHasANameAndTakesTheKeyboard()
    {
        QVERIFY(start(QSize(980, 720)));
        QList<QQuickItem *> items;
        collect(m_app->window()->contentItem(), items);
        QList<QQuickItem *> controls;
        for (QQuickItem *i : items) {
            // What counts as a control is what a user could reach by Tab right now. Hidden or
            // disabled items are left out, since Tab skips them.
            if (i->isVisible() && i->isEnabled() && i->activeFocusOnTab())
                controls << i;
        }
        // Guards the loops below, which would pass without checking anything if the filter found
        // nothing.
        QVERIFY(controls.size() >= 25);

        QStringList names;
        for (QQuickItem *control : controls) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
            QVERIFY(a);
            const QString name = a->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), control->metaObject()->className());
            names << name;
        }
        // Names tell the controls apart (the two looks have the same ones).
        QStringList unique = names;
        // Two controls with one name leave the shorter list shorter than the full one, for example
        // 24 names for 25 controls.
        unique.removeDuplicates();
        QCOMPARE(unique.size(), names.size());

        // Tab walks through every control and back to the first.
        controls.first()->forceActiveFocus(Qt::TabFocusReason);
        // Collects where the focus has been without regard to order, so a change of tab order
        // passes and an unreachable control does not.
        QSet<QQuickItem *> reached;
        // Notes the focus before each Tab. With 25 controls it takes 26 notes, the first of them
        // at the starting control, so the walk goes once round and back to its start.
        for (qsizetype i = 0; i < controls.size() + 1; ++i) {
            reached << m_app->window()->activeFocusItem();
            QTest::keyClick(m_app->window(), Qt::Key_Tab);
        }
        for (QQuickItem *control : controls)
            QVERIFY2(reached.contains(control), qPrintable(control->objectName()));
    }

    // The scenes are pictures to pick: by keys or a click, each a radio
    // button to screen readers; the focus ring sits around the control
    // the keyboard is on.
    void lockScenesArePickedFromPictures()
    {
        QVERIFY(start());
        QVERIFY(press(QStringLiteral("lockScene"), Qt::Key_End));
        QTRY_COMPARE_WITH_TIMEOUT(at(stored(), QStringLiteral("lockSceneSetting")),
                                  QJsonValue(QStringLiteral("shuffle")), 10000);

        QQuickItem *picker = item(QStringLiteral("lockScene"));
        QQuickItem *ring = item(QStringLiteral("focusRing"));
        QVERIFY(ring);
        // The ring and the picker may have different parents, so both rectangles are brought into
        // scene coordinates before they are compared.
        const QRectF pickerRect =
            picker->mapRectToScene(QRectF(0, 0, picker->width(), picker->height()));
        QTRY_VERIFY(ring->isVisible());
        // The ring has to enclose the whole picker, not just touch it. Polled, so that a ring
        // still on its way has time to arrive.
        QTRY_VERIFY(
            ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height())).contains(pickerRect));

        for (const QString scene : {"classic", "spotlight", "vinyl", "minimal", "shuffle"}) {
            QAccessibleInterface *tile =
                QAccessible::queryAccessibleInterface(item(QStringLiteral("scene-") + scene));
            QVERIFY(tile);
            QCOMPARE(tile->role(), QAccessible::RadioButton);
            QVERIFY(!tile->text(QAccessible::Name).isEmpty());
            // Exactly one tile is checked: the four others must say false, which shows that
            // picking a scene also clears the choice before it.
            QTRY_COMPARE(tile->state().checked, scene == QLatin1String("shuffle"));
        }

        QQuickItem *vinyl = item(QStringLiteral("scene-vinyl"));
        // The click is given in window coordinates, so the tile's centre is mapped to the scene
        // first.
        QTest::mouseClick(
            m_app->window(), Qt::LeftButton, {},
            vinyl->mapToScene(QPointF(vinyl->width() / 2, vinyl->height() / 2)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(at(stored(), QStringLiteral("lockSceneSetting")),
                                  QJsonValue(QStringLiteral("vinyl")), 10000);
    }

    // Hidden, minimised or behind another window that has the focus, the
    // previews rest: nothing polled, no clock, the song shown paused where
    // it stood, so no view animates; back in front, they play on.
    void previewShowsThePlayingSongOnlyWhileShown()
    {
        FakePlayerProcess player({QStringLiteral("--name"), QStringLiteral("spotify"),
                                  QStringLiteral("--title"), QStringLiteral("Preview Song"),
                                  QStringLiteral("--artist"), QStringLiteral("Someone"),
                                  QStringLiteral("--length"), QStringLiteral("200000000")});
        QVERIFY(player.isReady());
        QVERIFY(start());
        Preview &preview = m_app->preview();
        // Checked at once: start() returned with the window active, and that is what the previews
        // play on.
        QVERIFY(preview.active());
        QTRY_VERIFY_WITH_TIMEOUT(preview.model()->hasSong(), 10000);
        QQuickItem *title = item(QStringLiteral("title"));
        QVERIFY(title);
        QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Preview Song"));

        // Hidden, nothing is polled and the clock stands still.
        m_app->window()->hide();
        QTRY_VERIFY(!preview.active());
        // Not polled, unlike the line above: by the time the preview says it is inactive, its
        // polling and both clocks must have stopped already.
        QVERIFY(!preview.polling());
        QVERIFY(!preview.model()->isTicking());
        QVERIFY(!preview.lockSceneModel()->isTicking());
        m_app->window()->show();
        m_app->window()->requestActivate();
        QTRY_VERIFY(preview.polling());
        QVERIFY(preview.model()->isTicking());
        QVERIFY(preview.lockSceneModel()->isTicking());
        // Given time of its own, since whether the song plays is learned from the player, after
        // polling has begun again.
        QTRY_VERIFY_WITH_TIMEOUT(preview.model()->isPlaying(), 10000);

        // Checks one way of being out of sight or out of focus. The song must stay on show, paused
        // at its place: the title is kept and the position is the same after 300 ms, where a
        // running clock would have moved on.
        const auto rests = [&](const char *how) {
            QTRY_VERIFY2(!preview.active(), how);
            QVERIFY2(!preview.polling(), how);
            QVERIFY2(!preview.model()->isTicking() && !preview.lockSceneModel()->isTicking(), how);
            QVERIFY2(!preview.model()->isPlaying() && !preview.lockSceneModel()->isPlaying(), how);
            QCOMPARE(title->property("text").toString(), QStringLiteral("Preview Song"));
            const double stood = preview.model()->position();
            QTest::qWait(300);
            QCOMPARE(preview.model()->position(), stood);
        };
        // The order matters: polling returns first, and its answer from the player ends the paused
        // display in the widget's model. The lock scene's model must follow without further
        // waiting.
        const auto playsOn = [&](const char *how) {
            QTRY_VERIFY2(preview.polling(), how);
            QTRY_VERIFY2_WITH_TIMEOUT(preview.model()->isPlaying(), how, 10000);
            QVERIFY2(preview.lockSceneModel()->isPlaying(), how);
        };

        // Belongs to this same process, so it is the settings window's own focus that counts and
        // not whether the application is active. The settings window remains visible as far as Qt
        // is concerned.
        QWindow other;
        other.resize(200, 200);
        other.show();
        other.requestActivate();
        rests("another window has the focus");
        m_app->window()->requestActivate();
        playsOn("focused again");

        m_app->window()->showMinimized();
        rests("minimised");
        m_app->window()->showNormal();
        m_app->window()->requestActivate();
        playsOn("shown again");
    }

    // Each preview lays out its own lines: the widget holds the current line
    // at 0.3 of its lyrics' height, the classic lock scene at 0.45. Drawn
    // from one model, the two views wrote their line heights over each
    // other's and the lines stood where the other view's heights put them.
    void eachPreviewHoldsItsCurrentLineWhereItsViewDoes()
    {
        // The process id makes the song, and with it the lyrics cache file, unique to this run;
        // two runs at once do not share or remove each other's lyrics.
        const QString title =
            QStringLiteral("Preview Lines %1").arg(QCoreApplication::applicationPid());
        const QString artist = QStringLiteral("The Testers");
        QJsonArray lines;
        for (int i = 0; i < 20; ++i) {
            // Every other line wraps in the narrow widget but not on the screen.
            const QString text =
                i % 2 ? QStringLiteral("Line %1 that is long enough to wrap in a narrow widget")
                            .arg(i)
                      : QStringLiteral("Line %1").arg(i);
            lines.append(
                QJsonObject{{QStringLiteral("time"), i * 5.0}, {QStringLiteral("text"), text}});
        }
        const QString cacheFolder = LyricsService::defaultCacheDirectory();
        QVERIFY(QDir().mkpath(cacheFolder));
        // Named by the service's own key for this artist and title, so the preview finds the
        // lyrics in the cache and needs no lookup.
        const QString cacheFile =
            cacheFolder + QLatin1Char('/') +
            LyricsService::cacheFileName(LyricsService::lyricsKey(artist, title));
        {
            // The inner block closes the file before the window starts, so the lyrics are
            // completely written by the time they are read.
            QFile f(cacheFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("synced")},
                                              {QStringLiteral("lines"), lines}})
                        .toJson(QJsonDocument::Compact));
        }
        // Removes the file on an early return from a failed check as well. It does not lie in the
        // folder that init() renews.
        const auto removeCache = qScopeGuard([&] { QFile::remove(cacheFile); });
        // Paused in line 9, so the lines stand still.
        FakePlayerProcess player({QStringLiteral("--name"), QStringLiteral("spotify"),
                                  QStringLiteral("--title"), title, QStringLiteral("--artist"),
                                  artist, QStringLiteral("--length"), QStringLiteral("200000000"),
                                  QStringLiteral("--position"), QStringLiteral("47"),
                                  QStringLiteral("--status"), QStringLiteral("Paused")});
        QVERIFY(player.isReady());
        QVERIFY(start());
        Preview &preview = m_app->preview();
        QVERIFY(preview.model() != preview.lockSceneModel());
        QTRY_COMPARE_WITH_TIMEOUT(preview.model()->currentLineIndexOrNone(), 9, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(preview.lockSceneModel()->currentLineIndexOrNone(), 9, 10000);

        const auto focusOf = [this](const QString &pane) -> double {
            QQuickItem *synced = findItem(item(pane), QStringLiteral("syncedLyrics"));
            QQuickItem *line = findItem(synced, QStringLiteral("lyricLine9"));
            if (!synced || !line || synced->height() <= 0 || synced->opacity() < 1)
                return -1;
            return line->mapToItem(synced, QPointF(0, line->height() / 2)).y() / synced->height();
        };
        // Polled, because the lines may still be moving to their place. The tolerance of 0.01 is
        // one hundredth of the lyrics' height, and the message shows the measured share.
        QTRY_VERIFY2_WITH_TIMEOUT(
            qAbs(focusOf(QStringLiteral("widgetPreview")) - 0.3) < 0.01,
            qPrintable(QString::number(focusOf(QStringLiteral("widgetPreview")))), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            qAbs(focusOf(QStringLiteral("lockScenePreview")) - 0.45) < 0.01,
            qPrintable(QString::number(focusOf(QStringLiteral("lockScenePreview")))), 10000);
        // Both still there once the other has settled.
        QVERIFY(qAbs(focusOf(QStringLiteral("widgetPreview")) - 0.3) < 0.01);
    }

    // Not a check: pictures of the window to look at, with a song playing
    // (build/tests/screenshots/).
    void screenshots()
    {
        const QString folder =
            QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QVERIFY(QDir().mkpath(folder));
        const QString cover = m_home->filePath(QStringLiteral("cover.jpg"));
        QVERIFY(MediaFixtures::makeCover(cover, QStringLiteral("0xc0603a"), 300));
        FakePlayerProcess player({QStringLiteral("--name"), QStringLiteral("spotify"),
                                  QStringLiteral("--title"), QStringLiteral("Screenshot Song"),
                                  QStringLiteral("--artist"), QStringLiteral("The Testers"),
                                  QStringLiteral("--length"), QStringLiteral("200000000"),
                                  QStringLiteral("--art-file"), cover});
        QVERIFY(player.isReady());
        // The wait gives fades and the cover time to finish, as the picture is taken of whatever
        // is drawn at that moment. A picture of the same name from an earlier run is overwritten.
        const auto shoot = [&](const QString &name) {
            QTest::qWait(800);
            const QImage shot = m_app->window()->grabWindow();
            QVERIFY(!shot.isNull());
            QVERIFY(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        };
        // One wide and one narrow window, each started anew, so the second picture does not
        // inherit the scroll position or focus of the first.
        for (const QSize size : {QSize(980, 720), QSize(460, 420)}) {
            QVERIFY(start(size));
            QTRY_COMPARE(m_app->window()->size(), size);
            QTRY_VERIFY_WITH_TIMEOUT(m_app->preview().model()->hasSong(), 10000);
            const QString name =
                QStringLiteral("settings-%1x%2").arg(size.width()).arg(size.height());
            shoot(name);
            // The end of the settings (and in a narrow window the previews).
            QVERIFY(press(QStringLiteral("startAtLogin"), Qt::Key_Shift));
            // The Shift press above changes no setting; it is there for the focus, which brings
            // the last control into view.
            shoot(name + QStringLiteral("-end"));
            m_app.reset();
        }
    }
};

// Needs a full GUI application, since the windows under test live in this process.
QTEST_MAIN(TestSettingsApp)
#include "tst_settingsapp.moc"
