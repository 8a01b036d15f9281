#include "fakewindowsystem.h"
#include "reframer.h"

#include <QTest>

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

    // Moved by hand after a fit: the next press fits again and forgets the
    // first frames, keeping those from just before this press.
    void movedByHandFitsAgain()
    {
        const auto a = m_desktop.add(100, {10, 20, 640, 480});
        const auto b = m_desktop.add(100, {700, 100, 800, 600});
        m_desktop.active = a;
        reframer().toggle();
        m_desktop.windows[b].frame = {5, 5, 500, 500};

        reframer().toggle();
        QCOMPARE(m_desktop.frameOf(b), target);
        QCOMPARE(reframer().saved().at(100),
                 (std::vector<Reframer::SavedFrame>{{a, target}, {b, {5, 5, 500, 500}}}));
    }

    // A window that keeps to whole text cells is never exactly at the target.
    void windowThatAdjustsItsSizeIsFittedEveryTime()
    {
        const auto terminal = m_desktop.add(100, {10, 20, 640, 480});
        m_desktop.active = terminal;
        m_desktop.adjust = [](WindowSystem::WindowId, WindowFrame f) {
            f.width -= f.width % 7;
            f.height -= f.height % 13;
            return f;
        };
        for (int press = 0; press < 3; ++press)
            reframer().toggle();
        QCOMPARE(m_desktop.moves.size(), size_t(3));
        for (const auto &move : m_desktop.moves)
            QCOMPARE(move.frame, target);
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
        QCOMPARE(reframer().saved().at(100).front().frame, target);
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

        reframer().toggle(); // b still unreadable: fit again
        QCOMPARE(m_desktop.moves.size(), size_t(4));
        QCOMPARE(reframer().saved().at(100), (std::vector<Reframer::SavedFrame>{{a, target}}));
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
