#include "fakewindowsystem.h"
#include "reframer.h"

#include <QTest>

Q_DECLARE_METATYPE(WindowFrame)

// The reframer's rules against an in-memory desktop: 1920 x 1080, no panel,
// one widget on each side, so the target is 372, 3, 1176 x 1074.
class TestReframer : public QObject
{
    Q_OBJECT

    static constexpr WindowFrame target{372, 3, 1176, 1074};

    FakeWindowSystem m_desktop;
    QStringList m_log;
    std::unique_ptr<Reframer> m_reframer;

    Reframer &reframer() { return *m_reframer; }

private Q_SLOTS:
    void init()
    {
        m_desktop = FakeWindowSystem();
        m_desktop.widgets = {{16, 16, 350, 516}, {1554, 16, 350, 1048}};
        m_log.clear();
        m_reframer = std::make_unique<Reframer>(
            m_desktop, [this](const QString &message) { m_log << message; });
    }

    void fitsThenRestores()
    {
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        const auto b = m_desktop.add(100, {700, 100, 800, 600});
        const auto other = m_desktop.add(200, {50, 50, 300, 300});
        m_desktop.active = b;

        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(a), target);
        QCOMPARE(m_desktop.frameOf(b), target);
        QCOMPARE(m_desktop.frameOf(other), (WindowFrame{50, 50, 300, 300}));
        QCOMPARE(reframer().saved().at(100),
                 (std::vector<Reframer::SavedFrame>{{a, {10, 20, 640, 480}},
                                                    {b, {700, 100, 800, 600}}}));

        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(a), (WindowFrame{10, 20, 640, 480}));
        QCOMPARE(m_desktop.frameOf(b), (WindowFrame{700, 100, 800, 600}));
        QVERIFY(reframer().saved().empty());
        QVERIFY(m_log.isEmpty());
    }

    void leavesMinimizedWindowsAndDialogsAlone()
    {
        const auto main = m_desktop.add(100, {10, 20, 640, 480});
        const auto minimized = m_desktop.add(100, {30, 30, 400, 400});
        m_desktop.windows[minimized].description.hidden = true;
        const auto dialog = m_desktop.add(100, {40, 40, 300, 200}, WindowKind::Dialog);
        const auto untypedTransient =
            m_desktop.add(100, {60, 60, 300, 200}, WindowKind::Unspecified);
        m_desktop.windows[untypedTransient].description.transient = true;
        const auto utility = m_desktop.add(100, {80, 80, 100, 100}, WindowKind::Utility);
        m_desktop.active = dialog; // the dialog has the focus; its application is frontmost

        reframer().toggle();
        QCOMPARE(m_desktop.moves, (std::vector<FakeWindowSystem::Move>{{main, target}}));
        QCOMPARE(reframer().saved().at(100).size(), size_t(1));

        // Un-minimized by the user, it is a candidate like any other: not at
        // the target, so the next press fits again instead of restoring.
        m_desktop.windows[minimized].description.hidden = false;
        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(minimized), target);
        QCOMPARE(m_desktop.frameOf(utility), (WindowFrame{80, 80, 100, 100}));
    }

    // Moved by hand after a fit: the next press fits again. The moved window
    // is saved where the user put it; the one still where the fit left it
    // keeps its frame from before the first fit, so the restore after brings
    // it back there.
    void movedByHandFitsAgain()
    {
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        const auto b = m_desktop.add(100, {700, 100, 800, 600});
        m_desktop.active = a;
        reframer().toggle();
        m_desktop.windows[b].frame = {5, 5, 500, 500};

        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(b), target);
        QCOMPARE(reframer().saved().at(100), (std::vector<Reframer::SavedFrame>{
                                                 {a, {10, 20, 640, 480}}, {b, {5, 5, 500, 500}}}));
        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(a), (WindowFrame{10, 20, 640, 480}));
        QCOMPARE(m_desktop.frameOf(b), (WindowFrame{5, 5, 500, 500}));
    }

    // Maximized windows ignore moves: unmaximized first, maximized again by
    // the restore, in the directions they were. The window manager gives
    // them back their frame; no move is asked for.
    void maximizedWindowsAreUnmaximizedAndRestored()
    {
        const auto normal = m_desktop.add(100, {10, 20, 640, 480});
        const auto maximized = m_desktop.addMaximized(100, {200, 200, 800, 600});
        const auto tall = m_desktop.add(100, {300, 300, 400, 400});
        m_desktop.windows[tall].description.maximizedVertically = true;
        m_desktop.active = maximized;

        reframer().toggle();
        using Call = FakeWindowSystem::MaximizeCall;
        QCOMPARE(m_desktop.maximizeCalls,
                 (std::vector<Call>{{maximized, false, false}, {tall, false, false}}));
        for (const auto w : {normal, maximized, tall})
            QCOMPARE(m_desktop.frameOf(w), target);

        m_desktop.moves.clear();
        reframer().toggle();
        QCOMPARE(m_desktop.maximizeCalls, (std::vector<Call>{{maximized, false, false},
                                                             {tall, false, false},
                                                             {maximized, true, true},
                                                             {tall, false, true}}));
        QCOMPARE(m_desktop.moves,
                 (std::vector<FakeWindowSystem::Move>{{normal, {10, 20, 640, 480}}}));
        QCOMPARE(m_desktop.frameOf(maximized), (WindowFrame{0, 0, 1920, 1080}));
        QVERIFY(reframer().saved().empty());
    }

    // A window manager that does not unmaximize: the window stays put, the
    // next press fits again, and the others keep their first frames.
    void maximizedWindowThatStaysPut()
    {
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        const auto stuck = m_desktop.add(100, {0, 0, 1920, 1080});
        m_desktop.windows[stuck].description.maximizedHorizontally = true;
        m_desktop.windows[stuck].description.maximizedVertically = true;
        m_desktop.active = a;
        for (int press = 0; press < 2; ++press) {
            reframer().toggle();
            m_desktop.setMaximized(stuck, true, true);
        }
        QCOMPARE(reframer().saved().at(100),
                 (std::vector<Reframer::SavedFrame>{{a, {10, 20, 640, 480}},
                                                    {stuck, {0, 0, 1920, 1080}, true, true}}));
    }

    // A window that keeps to whole text cells takes the nearest size to the
    // target. Declared in its size hints, that counts as fitted and the next
    // press restores; a window that adjusts without saying so is never
    // exactly at the target, so every press fits it again.
    void windowThatAdjustsItsSize_data()
    {
        QTest::addColumn<bool>("declared");
        QTest::addColumn<WindowFrame>("afterSecondPress");
        QTest::newRow("steps in its size hints: restores") << true << WindowFrame{10, 20, 640, 480};
        QTest::newRow("steps not declared: fits again") << false << target;
    }

    void windowThatAdjustsItsSize()
    {
        QFETCH(bool, declared);
        QFETCH(WindowFrame, afterSecondPress);
        const auto terminal = m_desktop.add(100, {10, 20, 640, 480});
        if (declared)
            m_desktop.windows[terminal].description.steps = {7, 13};
        m_desktop.active = terminal;
        m_desktop.adjust = [](WindowSystem::WindowId, WindowFrame f) {
            f.width -= f.width % 7;
            f.height -= f.height % 13;
            return f;
        };
        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(terminal), (WindowFrame{372, 3, 1176, 1066}));
        reframer().toggle();
        QCOMPARE(m_desktop.moves.size(), size_t(2));
        QCOMPARE(m_desktop.moves.back().frame, afterSecondPress);
        QCOMPARE(reframer().saved().count(100), size_t(declared ? 0 : 1));
        if (!declared)
            QCOMPARE(reframer().saved().at(100).front().frame, (WindowFrame{372, 3, 1176, 1066}));
    }

    void eachApplicationKeepsItsOwnList()
    {
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        const auto b = m_desktop.add(200, {700, 100, 800, 600});
        m_desktop.active = a;
        reframer().toggle();
        m_desktop.active = b;
        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(b), target);
        QCOMPARE(reframer().saved().size(), size_t(2));

        m_desktop.active = a;
        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(a), (WindowFrame{10, 20, 640, 480}));
        QCOMPARE(m_desktop.frameOf(b), target);
        QCOMPARE(reframer().saved().count(100), size_t(0));
        QCOMPARE(reframer().saved().count(200), size_t(1));
    }

    // Another screen arrangement means another target: fit, not restore.
    void newTargetFitsAgain()
    {
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        m_desktop.active = a;
        reframer().toggle();
        m_desktop.workAreaFrame = WindowFrame{0, 30, 1920, 1050};
        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(a), (WindowFrame{372, 33, 1176, 1044}));
        // Still where the first fit put it: its frame from before is kept.
        QCOMPARE(reframer().saved().at(100).front().frame, (WindowFrame{10, 20, 640, 480}));
    }

    void withoutDisplayLogsAndMovesNothing()
    {
        m_desktop.add(100, {10, 20, 640, 480});
        m_desktop.active = 0x400001;
        m_desktop.available = false;
        reframer().toggle();
        reframer().toggle();
        QCOMPARE(m_log,
                 QStringList(2, QStringLiteral(" Super+Shift+L needs Accessibility permission")));
        QVERIFY(m_desktop.moves.empty());
        QVERIFY(reframer().saved().empty());
    }

    void nothingFrontmostMovesNothing_data()
    {
        QTest::addColumn<bool>("activeWindow");
        QTest::addColumn<bool>("withPid");
        QTest::newRow("no active window (no EWMH window manager)") << false << true;
        QTest::newRow("active window without a process") << true << false;
    }

    void nothingFrontmostMovesNothing()
    {
        QFETCH(bool, activeWindow);
        QFETCH(bool, withPid);
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        if (!withPid)
            m_desktop.windows[a].description.pid.reset();
        if (activeWindow)
            m_desktop.active = a;
        reframer().toggle();
        QVERIFY(m_desktop.moves.empty());
        QVERIFY(reframer().saved().empty());
        QVERIFY(m_log.isEmpty());
    }

    // The active window closed between the press and the query.
    void activeWindowGone()
    {
        m_desktop.add(100, {10, 20, 640, 480});
        m_desktop.active = 0x7777;
        reframer().toggle();
        QVERIFY(m_desktop.moves.empty());
    }

    // A window whose frame cannot be read (it went away between the list and
    // the read) is moved like the others but not saved, and it stops a
    // restore.
    void unreadableWindowIsMovedButNotSaved()
    {
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        const auto b = m_desktop.add(100, {700, 100, 800, 600});
        m_desktop.windows[b].readable = false;
        m_desktop.active = a;
        reframer().toggle();
        QCOMPARE(m_desktop.moves.size(), size_t(2));
        QCOMPARE(reframer().saved().at(100),
                 (std::vector<Reframer::SavedFrame>{{a, {10, 20, 640, 480}}}));

        reframer().toggle(); // b still unreadable: fit again, a keeps its first frame
        QCOMPARE(m_desktop.moves.size(), size_t(4));
        QCOMPARE(reframer().saved().at(100),
                 (std::vector<Reframer::SavedFrame>{{a, {10, 20, 640, 480}}}));
    }

    // Windows that closed after the fit: the restore still moves the others,
    // and a list whose windows are all gone is dropped.
    void closedWindowsOnRestore()
    {
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        const auto b = m_desktop.add(100, {700, 100, 800, 600});
        m_desktop.active = a;
        reframer().toggle();
        m_desktop.windows.erase(b);
        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(a), (WindowFrame{10, 20, 640, 480}));
        QVERIFY(reframer().saved().empty());

        reframer().toggle();
        m_desktop.windows.erase(a);
        m_desktop.active = b; // stale: the window manager has not caught up
        reframer().toggle();
        QCOMPARE(reframer().saved().size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestReframer)
#include "tst_reframer.moc"
