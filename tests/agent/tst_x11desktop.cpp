/*
 * Checks X11Desktop against a live X server by comparing what it reports with what X11TestClient,
 * a second connection from the same process, sees or does. initTestCase() opens both connections,
 * which the cases then share; makeManaged() records each window it makes, and cleanup() destroys
 * those still recorded and gives both grabs back after every case. The window manager acts on
 * requests in its own time, so effects are polled for rather than compared at once. Two cases
 * stand apart: fitsOnThePrimaryMonitor() starts its own server and window manager, and
 * withoutDisplay() has no server at all.
 */
#include "reframer.h"
#include "x11desktop.h"
#include "x11testclient.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using Shortcut = GlobalKeys::Shortcut;

// The real X11 side of the agent against Xvfb with openbox: key grabs, the
// EWMH reads and the moves. Another client of the same display stands for
// the other programs.
class TestX11Desktop : public QObject
{
    Q_OBJECT

    std::unique_ptr<X11TestClient> m_other;
    std::unique_ptr<X11Desktop> m_desktop;
    std::vector<xcb_window_t> m_windows;

    // True only if xdotool ends within 20 s with exit code 0. The wait does not run this program's
    // event loop, so key events reach the handler later, while a QTRY macro polls.
    static bool xdotool(const QStringList &arguments)
    {
        QProcess p;
        p.start(QStringLiteral("xdotool"), arguments);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    // Returns once the window manager has taken the window and both clients see the same outer
    // frame. Unmapped and override-redirect windows do not become managed, so for them it returns
    // without waiting. A timeout gives a warning at most, and the case's own checks then decide.
    xcb_window_t makeManaged(X11TestClient::WindowOptions options)
    {
        const xcb_window_t w = m_other->create(options);
        m_windows.push_back(w);
        if (options.map && !options.overrideRedirect) {
            if (!QTest::qWaitFor([&] { return m_other->isManaged(w); }, 20000))
                qWarning("window not managed");
            // Managed windows get their frame extents once decorated.
            QTest::qWaitFor(
                [&] {
                    // outerFrame() must have a value first: two empty answers would compare equal
                    // and end the wait too early.
                    return m_other->outerFrame(w) && m_desktop->frame(w) == m_other->outerFrame(w);
                },
                5000);
        }
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips all cases, so none of them meets a null m_desktop.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts Xvfb with openbox)");
        m_other = std::make_unique<X11TestClient>();
        QVERIFY(m_other->isValid());
        m_desktop = std::make_unique<X11Desktop>();
        QVERIFY(m_desktop->isAvailable());
    }

    void cleanup()
    {
        for (xcb_window_t w : m_windows)
            m_other->destroy(w);
        m_windows.clear();
        // A failed check leaves its case at once, so the grabs are given back here and not left to
        // the cases; otherwise the next one could start with combinations still taken.
        m_desktop->release(Shortcut::Lock);
        m_desktop->release(Shortcut::Reframe);
    }

    // The status is the X error of the checked grab; a release makes the
    // combination free for others at once.
    void grabStatusFollowsOtherClients()
    {
        const uint16_t reframe = X11TestClient::super | X11TestClient::shift;
        // grabL() gives 0 or the X error code, as grab() does. X lets one client hold a key and
        // modifier combination; a second one gets XCB_ACCESS.
        QCOMPARE(m_other->grabL(reframe), 0);
        QCOMPARE(m_desktop->grab(Shortcut::Reframe), int(XCB_ACCESS));
        m_desktop->release(Shortcut::Reframe); // must not free the other's grab
        QCOMPARE(m_desktop->grab(Shortcut::Reframe), int(XCB_ACCESS));
        m_other->ungrabL(reframe);

        QCOMPARE(m_desktop->grab(Shortcut::Reframe), 0);
        QCOMPARE(m_other->grabL(reframe), int(XCB_ACCESS));
        // The NumLock and CapsLock variants are taken too.
        QCOMPARE(m_other->grabL(reframe | X11TestClient::numLock), int(XCB_ACCESS));
        // A passive grab matches the exact modifier state, so with NumLock or CapsLock on, a grab
        // of the plain combination alone would miss the press.
        QCOMPARE(m_other->grabL(reframe | XCB_MOD_MASK_LOCK), int(XCB_ACCESS));
        m_desktop->release(Shortcut::Reframe);
        // release() has to free the variants as well, not just the plain combination.
        QCOMPARE(m_other->grabL(reframe | X11TestClient::numLock), 0);
        m_other->ungrabL(reframe | X11TestClient::numLock);

        // The two shortcuts are separate combinations.
        QCOMPARE(m_desktop->grab(Shortcut::Lock), 0);
        QCOMPARE(m_other->grabL(reframe), 0);
        m_other->ungrabL(reframe);
    }

    void pressesReachTheHandler()
    {
        QList<Shortcut> pressed;
        m_desktop->setPressedHandler([&](Shortcut s) { pressed << s; });
        QCOMPARE(m_desktop->grab(Shortcut::Reframe), 0);
        QCOMPARE(m_desktop->grab(Shortcut::Lock), 0);

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+l")}));
        QTRY_COMPARE_WITH_TIMEOUT(pressed, QList<Shortcut>{Shortcut::Reframe}, 20000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("alt+super+l")}));
        QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), 2, 20000);
        QCOMPARE(pressed.last(), Shortcut::Lock);

        // With NumLock on, the same combinations.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+l")}));
        // Switched off again, since the lock state belongs to the server and would last into later
        // cases.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}));
        QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), 3, 20000);
        QCOMPARE(pressed.last(), Shortcut::Reframe);

        // Released: the keys go to the focused window again, not to us.
        m_desktop->release(Shortcut::Reframe);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+l")}));
        // Pressed second as a marker. Presses arrive in order, so a Reframe press that still got
        // through would come first: the fourth entry would be Reframe, or the count would pass 4.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("alt+super+l")}));
        QTRY_COMPARE_WITH_TIMEOUT(pressed.size(), 4, 20000);
        QCOMPARE(pressed.last(), Shortcut::Lock);
        // The handler refers to the local list, while m_desktop lives on.
        m_desktop->setPressedHandler({});
    }

    void describesWindows()
    {
        const xcb_window_t normal =
            makeManaged({.type = m_other->ewmh()._NET_WM_WINDOW_TYPE_NORMAL});
        const xcb_window_t dialog = makeManaged(
            {.type = m_other->ewmh()._NET_WM_WINDOW_TYPE_DIALOG, .transientFor = normal});
        const xcb_window_t minimized = makeManaged({.minimized = true});
        const xcb_window_t noPid = makeManaged({.withPid = false});
        const xcb_window_t noPid2 = makeManaged({.withPid = false});

        const auto n = m_desktop->describe(normal);
        QVERIFY(n);
        // The test client lives in this process, so its windows carry our own pid.
        QCOMPARE(n->pid, std::optional<qint64>(::getpid()));
        QCOMPARE(n->kind, WindowKind::Normal);
        QVERIFY(!n->hidden);
        const auto d = m_desktop->describe(dialog);
        QVERIFY(d);
        QCOMPARE(d->kind, WindowKind::Dialog);
        QVERIFY(d->transient);
        // Minimizing is up to the window manager and may come after makeManaged() returns.
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop->describe(minimized)->hidden, 20000);
        QCOMPARE(m_desktop->describe(minimized)->kind, WindowKind::Unspecified);
        // Windows that name no process: one application per X client.
        const auto p1 = m_desktop->describe(noPid)->pid;
        // Real process ids are positive, so a negative number cannot be taken for one.
        QVERIFY(p1 && *p1 < 0);
        QCOMPARE(m_desktop->describe(noPid2)->pid, p1);

        const auto managed = m_desktop->managedWindows();
        for (xcb_window_t w : {normal, dialog, minimized})
            QVERIFY(std::find(managed.begin(), managed.end(), w) != managed.end());
    }

    // Frames include the decorations, and a move gives exactly the frame
    // asked for.
    void framesAndMoves()
    {
        const xcb_window_t w = makeManaged({.frame = {200, 150, 500, 400}});
        QCOMPARE(m_desktop->frame(w), m_other->outerFrame(w));
        // The 400 asked for is the client area; the decorations come on top.
        QVERIFY(m_desktop->frame(w)->height > 400); // a title bar
        m_desktop->moveResize(w, {300, 40, 640, 480});
        // Read through the other connection, so the server's state is compared, not something
        // X11Desktop remembers.
        QTRY_COMPARE_WITH_TIMEOUT(m_other->outerFrame(w),
                                  std::optional<WindowFrame>({300, 40, 640, 480}), 20000);
        QCOMPARE(m_desktop->frame(w), std::optional<WindowFrame>({300, 40, 640, 480}));
        const xcb_window_t plain = makeManaged({.frame = {10, 10, 200, 200}, .decorated = false});
        m_desktop->moveResize(plain, {700, 50, 320, 240});
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->frame(plain),
                                  std::optional<WindowFrame>({700, 50, 320, 240}), 20000);

        QCOMPARE(m_desktop->screen(), (WindowFrame{0, 0, 1920, 1080}));
        QCOMPARE(m_desktop->workArea(), std::optional<WindowFrame>({0, 0, 1920, 1080}));
        m_other->activate(w);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->activeWindow(),
                                  std::optional<WindowSystem::WindowId>(w), 20000);
    }

    void findsViewableWidgets()
    {
        const xcb_window_t widget =
            makeManaged({.frame = {16, 16, 350, 516},
                         .type = m_other->ewmh()._NET_WM_WINDOW_TYPE_UTILITY,
                         .windowClass = "Cantorel",
                         .decorated = false});
        // Not mapped, so not viewable and not counted.
        makeManaged({.frame = {900, 16, 350, 516}, .windowClass = "Cantorel", .map = false});
        makeManaged(
            {.frame = {1554, 16, 350, 1048}, .windowClass = "Cantorel", .overrideRedirect = true});
        // Class names must match whole: "Cantorelx" merely starts with the name. That leaves two,
        // the utility window and the override-redirect one, which the window manager does not
        // manage.
        makeManaged({.frame = {600, 600, 100, 100}, .windowClass = "Cantorelx"});
        m_other->sync();
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->viewableFramesOfClass("Cantorel").size(), size_t(2),
                                  20000);
        auto frames = m_desktop->viewableFramesOfClass("Cantorel");
        // No order is assumed for the result; by x, 16 comes before 1554.
        std::sort(frames.begin(), frames.end(),
                  [](const WindowFrame &a, const WindowFrame &b) { return a.x < b.x; });
        QCOMPARE(frames.front(), *m_other->outerFrame(widget));
        QCOMPARE(frames.back(), (WindowFrame{1554, 16, 350, 1048}));
    }

    // A window that closes between the query and the move: reads give
    // nothing, the move does nothing, and the connection stays usable.
    void vanishedWindows()
    {
        const xcb_window_t w = makeManaged({});
        // The window is destroyed by hand next, so cleanup() must not do it a second time.
        m_windows.clear();
        m_other->destroy(w);
        QVERIFY(!m_desktop->describe(w));
        QVERIFY(!m_desktop->frame(w));
        m_desktop->moveResize(w, {0, 0, 300, 300});
        QVERIFY(!m_desktop->describe(0x7fffffff));
        QVERIFY(m_desktop->isAvailable());
        // A grab needs an answer from the server, which shows that the calls on dead windows did
        // not break the connection.
        QCOMPARE(m_desktop->grab(Shortcut::Lock), 0);
    }

    // A 3840 x 1080 screen split into two monitors, on its own Xvfb with
    // openbox: the fit stays on the primary monitor, whichever it is.
    void fitsOnThePrimaryMonitor()
    {
        QProcess server;
        // With -displayfd 1 Xvfb picks a free display number and writes it to standard output once
        // it is ready.
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("3840x1080x24"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(server.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 20000);
        const QByteArray display = ':' + server.readLine().trimmed();
        QProcess wm;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        wm.setProcessEnvironment(env);
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY(wm.waitForStarted(10000));
        // Runs on a failed check too. Locals declared further down are destroyed first, so the
        // clients disconnect before openbox and then Xvfb are stopped.
        const auto stop = qScopeGuard([&] {
            for (QProcess *p : {&wm, &server}) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(5000);
            }
        });

        X11TestClient other(display.constData());
        QVERIFY(other.isValid());
        X11Desktop desktop(display.constData());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.workArea().has_value(), 20000); // openbox is up
        QCOMPARE(desktop.screen(), (WindowFrame{0, 0, 3840, 1080}));
        const WindowFrame left{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080};
        QVERIFY(X11TestClient::setMonitor(display, "LEFT", left, true));
        QVERIFY(X11TestClient::setMonitor(display, "RIGHT", right, false));
        QCOMPARE(desktop.screen(), left);

        const xcb_window_t w = other.create({.frame = {100, 100, 400, 300}});
        QTRY_VERIFY_WITH_TIMEOUT(other.isManaged(w), 20000);
        other.activate(w);
        QTRY_COMPARE_WITH_TIMEOUT(desktop.activeWindow(), std::optional<WindowSystem::WindowId>(w),
                                  20000);
        Reframer reframer(desktop, [](const QString &) {});
        reframer.toggle();
        // A gap of 3 on each side: 1920 - 2 * 3 = 1914 and 1080 - 2 * 3 = 1074.
        QTRY_COMPARE_WITH_TIMEOUT(other.outerFrame(w),
                                  std::optional<WindowFrame>({3, 3, 1914, 1074}), 20000);

        QVERIFY(X11TestClient::setMonitor(display, "RIGHT", right, true)); // takes the primary
        QCOMPARE(desktop.screen(), right);
        reframer.toggle(); // another target: fits again
        // The same fit on the right monitor: x is 1920 + 3 = 1923.
        QTRY_COMPARE_WITH_TIMEOUT(other.outerFrame(w),
                                  std::optional<WindowFrame>({1923, 3, 1914, 1074}), 20000);
        // Made by the local client and not by makeManaged(), so cleanup() does not know it.
        other.destroy(w);
    }

    void withoutDisplay()
    {
        // Without a connection reads come back empty, grab() gives noDisplay, and release() and
        // moveResize() must simply return.
        X11Desktop none(":4097");
        QVERIFY(!none.isAvailable());
        QCOMPARE(none.grab(Shortcut::Reframe), GlobalKeys::noDisplay);
        none.release(Shortcut::Reframe);
        QVERIFY(!none.activeWindow());
        QVERIFY(none.managedWindows().empty());
        QVERIFY(!none.frame(1));
        QVERIFY(none.viewableFramesOfClass("Cantorel").empty());
        none.moveResize(1, {0, 0, 10, 10});
    }
};

QTEST_GUILESS_MAIN(TestX11Desktop)
#include "tst_x11desktop.moc"
