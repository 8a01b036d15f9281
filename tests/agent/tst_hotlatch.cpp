#include "appsettings.h"
#include "fakeportal.h"
#include "notificationcenter.h"
#include "preferencesfolder.h"
#include "privatebus.h"
#include "reframerules.h"
#include "x11desktop.h"
#include "x11testclient.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real hotlatch on Xvfb with openbox and a private session bus: the keys
// come from xdotool, the windows from this test (stand-in widgets of class
// "Cantorel" at their default places, an application with a dialog and a
// minimized window), xterm and xlogo.
class TestHotlatch : public QObject
{
    Q_OBJECT

    // The default widget frames on a 1920 x 1080 screen with no panel.
    static constexpr WindowFrame lyricsWidget{1554, 16, 350, 1048};
    // The two left widgets are stacked: this one ends at 16 + 516 = 532, the next starts 16 pixels
    // lower at 548 and ends at 1064, 16 short of the screen's bottom.
    static constexpr WindowFrame recentWidget{16, 16, 350, 516};
    static constexpr WindowFrame systemWidget{16, 548, 350, 516};
    // Where a fitted window belongs. Its left edge is 6 pixels past the left widgets (16 + 350 + 6
    // = 372), its right edge 6 before the lyrics widget (372 + 1176 = 1548, against 1554), and 3
    // pixels stay free above and below (3 + 1074 = 1077 of 1080).
    static constexpr WindowFrame target{372, 3, 1176, 1074};

    PrivateBus m_bus; // before anything touches the session bus
    QTemporaryDir m_home;
    std::unique_ptr<X11TestClient> m_x;
    std::unique_ptr<NotificationCenter> m_center;
    // Helper programs and servers stay here until cleanupTestCase ends them, so a case that fails
    // halfway does not leave them running.
    std::vector<std::unique_ptr<QProcess>> m_processes;

    struct Agent {
        std::unique_ptr<QProcess> process;
        // Each text keeps the space that followed its stamp, so the expected strings begin with
        // one. An entry here and the one at the same index in `stamps` come from one line.
        QStringList lines; // messages, the date taken off
        QStringList stamps;
    };
    Agent m_agent;

    QString stubDir() const { return m_home.filePath(QStringLiteral("stub")); }
    QString configDir() const { return m_home.filePath(QStringLiteral("config")); }

    // Starts hotlatch with its own settings folder; the lock command is a
    // stand-in that writes to lock.log.
    void startAgent(Agent &agent, const QString &display, const QStringList &variables = {})
    {
        // The session type of whoever runs the tests must not reach the agent, so it is taken out
        // before `variables` is applied. The settings folder, PATH and DISPLAY are set afterwards
        // and win over entries of the same name.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_SESSION_TYPE"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Each entry is NAME=value; everything after the first equals sign belongs to the value.
        for (const QString &v : variables)
            env.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        // The stub folder comes first, so that its commands are found before installed ones of the
        // same name.
        env.insert(QStringLiteral("PATH"), stubDir() + QLatin1Char(':') + env.value("PATH"));
        // An empty `display` means an agent with no DISPLAY variable at all, which is what
        // withoutDisplay needs.
        if (display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), display);
        agent.process = std::make_unique<QProcess>();
        agent.process->setProcessEnvironment(env);
        // Errors show up in the test's own output, while standard output stays readable for the
        // handler below.
        agent.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcess *p = agent.process.get();
        // The handler writes into `agent` by reference, so the caller's Agent has to stay in place
        // while the process runs.
        connect(p, &QProcess::readyReadStandardOutput, this, [p, &agent] {
            // Only whole lines are taken; the start of an unfinished one stays buffered until the
            // rest arrives.
            while (p->canReadLine()) {
                const QString line = QString::fromUtf8(p->readLine()).chopped(1);
                // The stamp is 25 characters: 10 of date, a space, 8 of time, a space and 5 of
                // offset.
                agent.stamps << line.left(25);
                agent.lines << line.mid(25);
            }
        });
        p->start(QStringLiteral(VELLORAN_BIN_DIR "/hotlatch"), QStringList());
        // A failed check returns from this function only, not from the case that called it; the
        // caller then fails while waiting for the agent's first line.
        QVERIFY(p->waitForStarted(10000));
    }

    static void stopAgent(Agent &agent)
    {
        // An agent that was not started, or has already ended, needs nothing more.
        if (!agent.process || agent.process->state() == QProcess::NotRunning)
            return;
        // The agent first gets five seconds to end by itself. The last wait collects it after a
        // kill, so it is gone when this returns.
        agent.process->terminate();
        if (!agent.process->waitForFinished(5000))
            agent.process->kill();
        agent.process->waitForFinished(5000);
    }

    // The list owns the process. The pointer handed back stays valid as the list grows, because
    // the list holds pointers and not the processes themselves. Null means the program did not
    // start.
    QProcess *startProgram(const QString &program, const QStringList &arguments)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess *p = m_processes.back().get();
        p->start(program, arguments);
        return p->waitForStarted(10000) ? p : nullptr;
    }

    // Runs xdotool to its end. Success needs exit code 0; `output` is filled even on failure.
    // Without `display` the command inherits the test's own DISPLAY.
    static bool xdotool(const QStringList &arguments, QByteArray *output = nullptr,
                        const QByteArray &display = {})
    {
        QProcess p;
        if (!display.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral("xdotool"), arguments);
        const bool ok = p.waitForFinished(30000) && p.exitCode() == 0;
        if (output)
            *output = p.readAllStandardOutput();
        return ok;
    }
    // With no window named, xdotool sends the keys through the XTEST extension, so they meet key
    // grabs as typed keys do.
    static bool press(const QString &keys) { return xdotool({QStringLiteral("key"), keys}); }

    // Writes to the folder the agent got as XDG_CONFIG_HOME. Only these two switches are given;
    // everything else is saved as a new AppSettings has it. True says that the file was saved, not
    // that the agent has reacted, so callers wait for its next line.
    bool saveSettings(bool lock, bool reframe)
    {
        AppSettings settings;
        settings.hotlatchEnabled = lock;
        settings.setReframeShortcutEnabled(reframe);
        PreferencesFolder folder(configDir() + QStringLiteral("/brannoway/GlobalPreferences"));
        return settings.save(folder, *m_center) == AppSettings::SaveResult::Saved;
    }

    xcb_window_t window(X11TestClient::WindowOptions options)
    {
        const xcb_window_t w = m_x->create(options);
        // The window manager does not manage override-redirect windows, so waiting for one would
        // only time out. A window that is not managed in time gives a warning here, and the
        // caller's own checks decide.
        if (!options.overrideRedirect && !QTest::qWaitFor([&] { return m_x->isManaged(w); }, 20000))
            qWarning("window %x not managed", w);
        return w;
    }

    bool activate(xcb_window_t w)
    {
        // Activation is a request to the window manager, so the active window is read back until
        // it matches.
        m_x->activate(w);
        return QTest::qWaitFor([&] { return m_x->activeWindow() == w; }, 20000);
    }

    xcb_window_t findWindow(const QString &windowClass)
    {
        QByteArray id;
        // With --sync the search waits until a window of the class exists. It prints one decimal
        // id a line, of which the first is used.
        if (!xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--class"),
                      windowClass},
                     &id))
            return XCB_NONE;
        const xcb_window_t w = xcb_window_t(id.split('\n').first().toUInt());
        // The search can find a window before the window manager has taken it over, and its outer
        // frame is final only after that.
        QTest::qWaitFor([&] { return m_x->isManaged(w); }, 20000);
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts Xvfb with openbox)");
        QVERIFY(m_bus.isValid());
        QVERIFY(QDir().mkpath(stubDir()));
        for (const char *name : {"xdg-screensaver", "xsecurelock", "loginctl"}) {
            QFile stub(stubDir() + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(stub.open(QIODevice::WriteOnly));
            stub.write("#!/bin/sh\necho \"$(basename \"$0\") $* saver=$XSECURELOCK_SAVER\" >> "
                       "\"$(dirname \"$0\")/lock.log\"\n");
            stub.close();
            // Without the execute bit the search along PATH would pass over the stub and might
            // find an installed command.
            QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        m_center = std::make_unique<NotificationCenter>(QDBusConnection::sessionBus());
        m_x = std::make_unique<X11TestClient>();
        QVERIFY(m_x->isValid());

        const xcb_atom_t utility = m_x->ewmh()._NET_WM_WINDOW_TYPE_UTILITY;
        for (const WindowFrame &frame : {lyricsWidget, recentWidget, systemWidget}) {
            const xcb_window_t w = window(
                {.frame = frame, .type = utility, .windowClass = "Cantorel", .decorated = false});
            // The target is worked out from these exact places, so a widget that was put elsewhere
            // has to fail here and not in a later comparison.
            QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(w), std::optional<WindowFrame>(frame), 20000);
        }

        // Another program holds the lock combination before the agent starts.
        QCOMPARE(m_x->grabL(X11TestClient::alt | X11TestClient::super), 0);
        startAgent(m_agent, qEnvironmentVariable("DISPLAY"));
        // Waits for the report of the first grab attempt, which lockCombinationHeldByAnotherClient
        // then examines.
        QTRY_COMPARE_WITH_TIMEOUT(m_agent.lines.size(), 1, 20000);
    }

    void cleanupTestCase()
    {
        stopAgent(m_agent);
        for (auto &p : m_processes) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

    // Relies on the grab made in initTestCase just before the agent started, and so has to run
    // before any case that makes the agent print again.
    void lockCombinationHeldByAnotherClient()
    {
        // Status 10 is the X error BadAccess: another client already holds the combination.
        QCOMPARE(m_agent.lines.first(), QStringLiteral(" Alt+Super+L registered, status 10"));
        // Covers the full 25 characters cut off by startAgent, so a stamp of another length fails
        // here.
        const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$"));
        QVERIFY2(stamp.match(m_agent.stamps.first()).hasMatch(),
                 qPrintable(m_agent.stamps.first()));

        // The agent runs on; the next settings announcement grabs again.
        m_x->ungrabL(X11TestClient::alt | X11TestClient::super);
        QVERIFY(m_center->post(AppSettings::changedNotification));
        QTRY_COMPARE_WITH_TIMEOUT(m_agent.lines.size(), 2, 20000);
        QCOMPARE(m_agent.lines.last(), QStringLiteral(" Alt+Super+L registered, status 0"));
        // The same fact seen from the other side: the test's client is now the one refused, so the
        // agent really holds the grab.
        QCOMPARE(m_x->grabL(X11TestClient::alt | X11TestClient::super), int(XCB_ACCESS));
    }

    void fitsBetweenWidgetsAndRestores()
    {
        const WindowFrame aFrame{100, 100, 640, 480}, bFrame{300, 400, 400, 300};
        // This window states its type and the next one leaves the default; both have to be fitted.
        const xcb_window_t a =
            window({.frame = aFrame, .type = m_x->ewmh()._NET_WM_WINDOW_TYPE_NORMAL});
        const xcb_window_t b = window({.frame = bFrame});
        const xcb_window_t dialog = window({.frame = {500, 500, 300, 200},
                                            .type = m_x->ewmh()._NET_WM_WINDOW_TYPE_DIALOG,
                                            .transientFor = a});
        const xcb_window_t minimized = window({.frame = {600, 600, 300, 200}, .minimized = true});
        const auto before = [&](xcb_window_t w) { return *m_x->outerFrame(w); };
        // The frames are read back, not taken from the requests, because decorations and placement
        // by the window manager can make them differ.
        const WindowFrame a0 = before(a), b0 = before(b), d0 = before(dialog),
                          m0 = before(minimized);
        QVERIFY(activate(a));

        QVERIFY(press(QStringLiteral("super+shift+l")));
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(a), std::optional<WindowFrame>(target), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(b), std::optional<WindowFrame>(target), 20000);
        // Checked after both fits have arrived, so a move of the dialog or the minimized window in
        // the same pass would show.
        QCOMPARE(m_x->outerFrame(dialog), std::optional<WindowFrame>(d0));
        QCOMPARE(m_x->outerFrame(minimized), std::optional<WindowFrame>(m0));

        // With the windows at the target, the same keys now mean restore.
        QVERIFY(press(QStringLiteral("super+shift+l")));
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(a), std::optional<WindowFrame>(a0), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(b), std::optional<WindowFrame>(b0), 20000);
        QCOMPARE(m_x->outerFrame(dialog), std::optional<WindowFrame>(d0));
        QCOMPARE(m_x->outerFrame(minimized), std::optional<WindowFrame>(m0));
        // All windows of this test belong to one application, so any left behind would be fitted
        // along with those of later cases.
        for (xcb_window_t w : {a, b, dialog, minimized})
            m_x->destroy(w);
    }

    // xterm keeps to whole text cells, so it is never exactly at the target;
    // its size hints say by how much, so the next press puts it back. xlogo
    // names no process: its X client is its application.
    void terminalRestoresWithinItsTextCells()
    {
        QVERIFY(startProgram(QStringLiteral("xterm"),
                             {QStringLiteral("-geometry"), QStringLiteral("80x24+100+100")}));
        const xcb_window_t terminal = findWindow(QStringLiteral("xterm"));
        QVERIFY(terminal != XCB_NONE);
        QVERIFY(startProgram(QStringLiteral("xlogo"),
                             {QStringLiteral("-geometry"), QStringLiteral("200x200+800+300")}));
        const xcb_window_t logo = findWindow(QStringLiteral("xlogo"));
        QVERIFY(logo != XCB_NONE);
        // Compares the position only, since the size depends on the text cells.
        const auto fitted = [&](xcb_window_t w) {
            const auto f = m_x->outerFrame(w);
            return f && f->x == target.x && f->y == target.y;
        };

        QVERIFY(activate(terminal));
        const WindowFrame before = *m_x->outerFrame(terminal);
        QVERIFY(press(QStringLiteral("super+shift+l")));
        QTRY_VERIFY_WITH_TIMEOUT(fitted(terminal), 20000);
        // Makes sure the case tests what it is meant to: were xterm to fill the target exactly,
        // the next press would say nothing about windows with size steps.
        QVERIFY(*m_x->outerFrame(terminal) != target);
        QVERIFY(press(QStringLiteral("super+shift+l")));
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(terminal), std::optional<WindowFrame>(before),
                                  20000);

        QVERIFY(activate(logo));
        QVERIFY(press(QStringLiteral("super+shift+l")));
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(logo), std::optional<WindowFrame>(target), 20000);
        // Fitting xlogo must leave the terminal alone, as it belongs to a different application.
        QCOMPARE(m_x->outerFrame(terminal), std::optional<WindowFrame>(before));
    }

    // openbox ignores moves of a maximized window: it is unmaximized and
    // fitted, and the next press maximizes it again.
    void maximizedWindowIsFittedAndMaximizedAgain()
    {
        const xcb_window_t w = window({.frame = {200, 200, 500, 400}});
        // A second, normal window of the same application shows that both kinds are handled by one
        // press.
        const xcb_window_t other = window({.frame = {300, 300, 400, 300}});
        const WindowFrame otherBefore = *m_x->outerFrame(other);
        m_x->maximize(w);
        QTRY_VERIFY_WITH_TIMEOUT(m_x->isMaximized(w), 20000);
        // The maximized state can be reported before the new size is in place, so both are awaited
        // before the frame is recorded.
        QTRY_VERIFY_WITH_TIMEOUT(m_x->outerFrame(w)->width == 1920, 20000);
        const WindowFrame maximized = *m_x->outerFrame(w);
        QVERIFY(activate(w));

        QVERIFY(press(QStringLiteral("super+shift+l")));
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(w), std::optional<WindowFrame>(target), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(other), std::optional<WindowFrame>(target),
                                  20000);
        // Reaching the target is not enough: the maximized state must be gone as well.
        QVERIFY(!m_x->isMaximized(w));

        QVERIFY(press(QStringLiteral("super+shift+l")));
        QTRY_VERIFY_WITH_TIMEOUT(m_x->isMaximized(w), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(w), std::optional<WindowFrame>(maximized), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(other), std::optional<WindowFrame>(otherBefore),
                                  20000);
        m_x->destroy(w);
        m_x->destroy(other);
    }

    // Switched off, the combination is free for other programs at once; the
    // reframe notification still fits.
    void reframeShortcutFollowsSettings()
    {
        const uint16_t combination = X11TestClient::super | X11TestClient::shift;
        // Starting condition: being refused here proves that the agent holds the combination
        // before it is switched off.
        QCOMPARE(m_x->grabL(combination), int(XCB_ACCESS));
        // The agent is shared, so its lines are counted from where this case begins.
        const int lines = m_agent.lines.size();
        QVERIFY(saveSettings(true, false));
        // The agent prints one line for each settings change, about the lock combination. Waiting
        // for it ensures the new settings were handled before the grab is tried.
        QTRY_COMPARE_WITH_TIMEOUT(m_agent.lines.size(), lines + 1, 20000);
        QCOMPARE(m_x->grabL(combination), 0);
        // Gives the combination back, or the agent could not take it again when the shortcut is
        // switched on below.
        m_x->ungrabL(combination);

        const xcb_window_t w = window({.frame = {50, 60, 500, 500}});
        QVERIFY(activate(w));
        QVERIFY(m_center->post(AppSettings::reframeNotification));
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(w), std::optional<WindowFrame>(target), 20000);
        m_x->destroy(w);

        // Now the other way round: the lock is off and must be free, while the reframe shortcut is
        // on and must be held again.
        QVERIFY(saveSettings(false, true));
        QTRY_COMPARE_WITH_TIMEOUT(m_agent.lines.size(), lines + 2, 20000);
        QCOMPARE(m_agent.lines.last(), QStringLiteral(" Alt+Super+L disabled in settings"));
        QCOMPARE(m_x->grabL(combination), int(XCB_ACCESS));
        QCOMPARE(m_x->grabL(X11TestClient::alt | X11TestClient::super), 0);
        m_x->ungrabL(X11TestClient::alt | X11TestClient::super);
        // Later cases press both combinations. Waiting for the line also ensures that the lock has
        // been registered again before the next case starts.
        QVERIFY(saveSettings(true, true));
        QTRY_COMPARE_WITH_TIMEOUT(m_agent.lines.size(), lines + 3, 20000);
    }

    void withoutDisplay()
    {
        Agent agent;
        startAgent(agent, QString());
        QTRY_COMPARE_WITH_TIMEOUT(agent.lines.size(), 1, 20000);
        QCOMPARE(agent.lines.first(), QStringLiteral(" Alt+Super+L registered, status -1"));
        // This agent has no display and so no keys; the notification is the way to ask it for a
        // fit.
        QVERIFY(m_center->post(AppSettings::reframeNotification));
        QTRY_COMPARE_WITH_TIMEOUT(agent.lines.size(), 2, 20000);
        QCOMPARE(agent.lines.last(),
                 QStringLiteral(" Super+Shift+L needs Accessibility permission"));
        // Neither the failed registration nor the refused fit may end the process.
        QCOMPARE(agent.process->state(), QProcess::Running);
        stopAgent(agent);
    }

    // A display whose window manager speaks no EWMH: nothing moves, the
    // agent runs on.
    void withoutEwmh()
    {
        // With -displayfd 1 the server picks a free display number and prints it once it accepts
        // clients, so no number has to be guessed.
        QProcess *server = startProgram(QStringLiteral("Xvfb"),
                                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                         QStringLiteral("-screen"), QStringLiteral("0"),
                                         QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp")});
        QVERIFY(server);
        QTRY_VERIFY_WITH_TIMEOUT(server->canReadLine(), 20000);
        // The printed line is just the number: 5 becomes the display name :5.
        const QByteArray display = ':' + server->readLine().trimmed();
        X11TestClient bare(display.constData());
        QVERIFY(bare.isValid());
        // No window manager runs here, so the window helper, which waits for one, is of no use.
        // The sync below makes sure the server has handled the creation before the agent starts.
        const xcb_window_t w = bare.create({.frame = {10, 10, 200, 200}});
        bare.sync();

        Agent agent;
        startAgent(agent, QString::fromLatin1(display));
        QTRY_COMPARE_WITH_TIMEOUT(agent.lines.size(), 1, 20000);
        // Key grabs belong to the X server and work without a window manager.
        QCOMPARE(agent.lines.first(), QStringLiteral(" Alt+Super+L registered, status 0"));
        QVERIFY(m_center->post(AppSettings::reframeNotification));
        // Notifications are handled in order: once the settings line is
        // there, the reframe has been handled.
        QVERIFY(m_center->post(AppSettings::changedNotification));
        QTRY_COMPARE_WITH_TIMEOUT(agent.lines.size(), 2, 20000);
        QCOMPARE(bare.outerFrame(w), std::optional<WindowFrame>({10, 10, 200, 200}));
        QCOMPARE(agent.process->state(), QProcess::Running);
        stopAgent(agent);
    }

    // The same fit and restore under kwin_x11 (its own Xvfb, compositing
    // off, its settings in the test's folder): a maximized window and a
    // normal one are fitted, and put back maximized and where it was.
    void fitsAndRestoresUnderKwin()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("kwin_x11")).isEmpty())
            QSKIP("kwin_x11 is not installed (tools/deps.sh installs it)");
        // A separate server, because only one window manager can run on a screen and openbox holds
        // the test's own. The size matches the main display's.
        QProcess *server = startProgram(QStringLiteral("Xvfb"),
                                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                         QStringLiteral("-screen"), QStringLiteral("0"),
                                         QStringLiteral("1920x1080x24"),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(server);
        QTRY_VERIFY_WITH_TIMEOUT(server->canReadLine(), 20000);
        const QByteArray display = ':' + server->readLine().trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("N"));
        const QString kwinHome = m_home.filePath(QStringLiteral("kwin"));
        for (const char *folder : {"config", "data", "cache", "runtime"})
            QVERIFY(QDir().mkpath(kwinHome + u'/' + QLatin1String(folder)));
        // XDG_RUNTIME_DIR has to be accessible to its owner alone.
        QFile::setPermissions(kwinHome + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), kwinHome + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), kwinHome + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), kwinHome + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), kwinHome + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("HOME"), kwinHome);
        // kwin starts kglobalaccel through the bus: it too keeps to the
        // test's folders.
        QDBusMessage activation = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
        QMap<QString, QString> activationEnv;
        for (const char *name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            activationEnv.insert(QLatin1String(name), env.value(QLatin1String(name)));
        // Registered so that QtDBus can marshal the map as a{ss}, the type this method takes.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        activation << QVariant::fromValue(activationEnv);
        // The call blocks until the bus has answered, so the folders are in force before kwin can
        // cause anything to be started.
        const QDBusMessage updated = QDBusConnection::sessionBus().call(activation);
        QVERIFY2(updated.type() == QDBusMessage::ReplyMessage, qPrintable(updated.errorMessage()));
        // What the bus started for kwin ends with the test.
        const auto endActivated = qScopeGuard([] {
            // Runs on every way out of the case, a failed check included. If nobody owns the name
            // the reply is invalid and no signal is sent.
            const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(
                QStringLiteral("org.kde.kglobalaccel"));
            if (pid.isValid() && pid.value() > 0)
                ::kill(pid_t(pid.value()), SIGTERM);
        });
        // Started by hand because startProgram has no way to pass an environment; the list still
        // ends it in cleanupTestCase.
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess *kwin = m_processes.back().get();
        kwin->setProcessEnvironment(env);
        kwin->setProcessChannelMode(QProcess::MergedChannels);
        // Nothing in this test reads kwin's messages, so they are dropped instead of piling up in
        // the process buffer.
        kwin->setStandardOutputFile(QProcess::nullDevice());
        kwin->start(QStringLiteral("kwin_x11"), {});
        QVERIFY(kwin->waitForStarted(10000));

        X11TestClient x(display.constData());
        QVERIFY(x.isValid());
        X11Desktop probe(display.constData());
        // kwin sets no _NET_WORKAREA: the work area comes from the panel's
        // strut, 40 pixels at the bottom.
        const xcb_window_t panel = x.create({.frame = {0, 1040, 1920, 40},
                                             .type = x.ewmh()._NET_WM_WINDOW_TYPE_DOCK,
                                             .decorated = false,
                                             .strutBottom = 40});

        // The counterpart of the window helper for this server. The wait is longer because the
        // first window also waits for kwin to finish starting.
        const auto managed = [&](X11TestClient::WindowOptions options) {
            const xcb_window_t w = x.create(options);
            QTest::qWaitFor([&] { return x.isManaged(w); }, 30000);
            return w;
        };
        const xcb_window_t normal = managed({.frame = {100, 100, 640, 480}});
        const xcb_window_t maximized = managed({.frame = {300, 200, 500, 400}});
        // The frames below are dereferenced directly, so a readable one has to exist first.
        QTRY_VERIFY_WITH_TIMEOUT(probe.frame(normal).has_value(), 20000);
        const WindowFrame normalBefore = *probe.frame(normal);
        x.maximize(maximized);
        QTRY_VERIFY_WITH_TIMEOUT(x.isMaximized(maximized), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(probe.frame(maximized)->width == 1920, 20000);
        const WindowFrame maximizedFrame = *probe.frame(maximized);
        x.activate(maximized);
        QTRY_COMPARE_WITH_TIMEOUT(x.activeWindow(), maximized, 20000);

        Agent agent;
        startAgent(agent, QString::fromLatin1(display));
        QTRY_COMPARE_WITH_TIMEOUT(agent.lines.size(), 1, 20000);
        // The work area depends on the panel's strut, so the panel must be managed before it is
        // read: 1080 - 40 leaves 1040.
        QTRY_VERIFY_WITH_TIMEOUT(x.isManaged(panel), 20000);
        QCOMPARE(probe.workArea(), std::optional<WindowFrame>({0, 0, 1920, 1040}));
        // There are no widgets on this server, so the fit takes the whole work area less 3 pixels
        // on every side: 1920 - 6 = 1914 and 1040 - 6 = 1034.
        const WindowFrame whole{3, 3, 1914, 1034};
        // The keys go to this display only, so the shared agent on the main display does not see
        // them.
        QVERIFY(
            xdotool({QStringLiteral("key"), QStringLiteral("super+shift+l")}, nullptr, display));
        QTRY_COMPARE_WITH_TIMEOUT(probe.frame(maximized), std::optional<WindowFrame>(whole), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(probe.frame(normal), std::optional<WindowFrame>(whole), 20000);
        QVERIFY(!x.isMaximized(maximized));

        QVERIFY(
            xdotool({QStringLiteral("key"), QStringLiteral("super+shift+l")}, nullptr, display));
        QTRY_VERIFY_WITH_TIMEOUT(x.isMaximized(maximized), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(probe.frame(maximized),
                                  std::optional<WindowFrame>(maximizedFrame), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(probe.frame(normal), std::optional<WindowFrame>(normalBefore),
                                  20000);
        stopAgent(agent);
    }

    // A Wayland session whose desktop has the shortcut portal: one line says
    // what works, the portal's presses fit and lock, and the lock is the
    // session's own (through logind: this bus has no screen saver service).
    void waylandSessionWithPortal()
    {
        FakePortal portal(m_bus.address());
        // The portal has to be on the bus before the agent starts, so that the agent finds it
        // there.
        QVERIFY(portal.start());
        Agent agent;
        // DISPLAY is still passed, since X11 windows are what this agent fits. The session id is
        // the one expected later in the loginctl command.
        startAgent(
            agent, qEnvironmentVariable("DISPLAY"),
            {QStringLiteral("XDG_SESSION_TYPE=wayland"), QStringLiteral("XDG_SESSION_ID=7")});
        QTRY_COMPARE_WITH_TIMEOUT(agent.lines.size(), 2, 20000);
        QCOMPARE(agent.lines,
                 (QStringList{QStringLiteral(" Wayland session: shortcuts through the desktop's "
                                             "GlobalShortcuts portal; fitting moves X11 windows "
                                             "only; the lock is the session's own, without lyrics"),
                              QStringLiteral(" Alt+Super+L registered, status 0")}));

        const xcb_window_t w = window({.frame = {50, 60, 500, 500}});
        QVERIFY(activate(w));
        // No key is sent: the agent can learn of this press only through the portal's signal.
        portal.press(QStringLiteral("reframe"));
        QTRY_COMPARE_WITH_TIMEOUT(m_x->outerFrame(w), std::optional<WindowFrame>(target), 20000);
        m_x->destroy(w);

        portal.press(QStringLiteral("lock"));
        QTRY_COMPARE_WITH_TIMEOUT(agent.lines.size(), 3, 20000);
        QCOMPARE(agent.lines.last(), QStringLiteral(" shortcut pressed, starting screensaver"));
        // Gives an empty text while the log does not exist yet, so polling may begin before the
        // first command has run.
        const auto lockLog = [this] {
            QFile log(stubDir() + QStringLiteral("/lock.log"));
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        // The stub writes a space after the arguments, so the trailing space keeps a session such
        // as 70 from matching.
        QTRY_VERIFY_WITH_TIMEOUT(lockLog().contains(QStringLiteral("loginctl lock-session 7 ")),
                                 20000);
        // The log is shared by all cases, so this holds only while no earlier case has started
        // xsecurelock; the lock case on X11 therefore has to stay after this one.
        QVERIFY(!lockLog().contains(QStringLiteral("xsecurelock")));
        stopAgent(agent);
    }

    // Last: whatever the lock command becomes, it is started here.
    void lockShortcutStartsTheLockEachTime()
    {
        const int lines = m_agent.lines.size();
        // The two presses follow each other without waiting, and each must have its own line and
        // its own start of the lock.
        QVERIFY(press(QStringLiteral("alt+super+l")));
        QVERIFY(press(QStringLiteral("alt+super+l")));
        QTRY_COMPARE_WITH_TIMEOUT(m_agent.lines.size(), lines + 2, 20000);
        QCOMPARE(m_agent.lines.mid(lines),
                 QStringList(2, QStringLiteral(" shortcut pressed, starting screensaver")));
        QCOMPARE(m_agent.process->state(), QProcess::Running);
        // The lock-scene host is built beside hotlatch: xsecurelock (the
        // stand-in first on PATH) runs with it as its saver, each time.
        const QString started =
            QStringLiteral("xsecurelock  saver=") +
            QFileInfo(QStringLiteral(VELLORAN_BIN_DIR "/cantorel-lockscene")).canonicalFilePath();
        // The text looked for has two spaces after the name because the stub was called without
        // arguments: one stands on either side of the empty list.
        const auto lockLog = [this] {
            QFile log(stubDir() + QStringLiteral("/lock.log"));
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        // The log is written by separate processes, possibly after the agent has printed its
        // lines, so it is polled too.
        QTRY_VERIFY_WITH_TIMEOUT(lockLog().count(started) >= 2, 20000);
    }
};

// The test reaches X through its own client and needs no GUI application, only an event loop for
// processes, timers and D-Bus.
QTEST_GUILESS_MAIN(TestHotlatch)
#include "tst_hotlatch.moc"
