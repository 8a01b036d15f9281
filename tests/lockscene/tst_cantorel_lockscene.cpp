// The real cantorel-lockscene on the display (Xvfb with openbox), with a
// song playing on a fake player of a private bus and its lyrics on a local
// server: on its own (full screen, ended by input), drawing into a window
// named by XSCREENSAVER_WINDOW, and as the saver of a real xsecurelock.
#include "fakeplayerprocess.h"
#include "localhttpserver.h"
#include "privatebus.h"
#include "x11tools.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

namespace
{

// The cover of the song: one colour that nothing else on the screen has.
const QColor coverColour(230, 40, 160);

// The macro has to expand to a string literal, since it is joined to the file name at compile
// time. Tests start this path, hand it to the locker as its saver and look for it among the
// running processes, so all three must agree.
QString hostProgram()
{
    return QStringLiteral(VELLORAN_BIN_DIR "/cantorel-lockscene");
}

// The screen's pixels in `area` (the whole screen when empty), read from the
// X server: what a person would see.
QImage screenshot(QRect area = {})
{
    // Stays null on every failure. pixelsNear() counts 0 in a null image, so a caller that polls
    // simply tries again.
    QImage image;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even when it fails, and that object still has to be released
    // with xcb_disconnect().
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return image;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (area.isEmpty())
        area = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    // The mask ~0u asks for all colour planes. The reply is null if the server refuses, for
    // instance when the area reaches beyond the screen.
    xcb_get_image_reply_t *reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, area.x(),
                                          area.y(), area.width(), area.height(), ~0u),
                            nullptr);
    // Only 24-bit depth stored as four bytes a pixel fits the format used below. An 800x500 area
    // must therefore bring at least 1,600,000 bytes, which also keeps the image from reading past
    // the reply.
    if (reply && reply->depth == 24 &&
        xcb_get_image_data_length(reply) >= area.width() * area.height() * 4) {
        // This QImage constructor only wraps the reply's buffer. The deep copy has to be made
        // before the reply is freed, or the returned image would point to released memory.
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    xcb_disconnect(c);
    return image;
}

// Each channel may differ by up to `tolerance`, inclusive. For the cover (230, 40, 160) and 30,
// that accepts red from 200, green 10 to 70 and blue 130 to 190. The image must have 32-bit
// pixels, because its lines are read as QRgb; a null image has no lines and gives 0.
int pixelsNear(const QImage &image, const QColor &colour, int tolerance = 30)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (std::abs(qRed(line[x]) - colour.red()) <= tolerance &&
                std::abs(qGreen(line[x]) - colour.green()) <= tolerance &&
                std::abs(qBlue(line[x]) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Does nothing unless VELLORAN_SHOT_DIR is set. The pictures are for people to look at: the result
// of saving is ignored, so a failed write does not fail a test.
void saveShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELLORAN_SHOT_DIR");
    if (dir.isEmpty() || image.isNull())
        return;
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The children of an X11 window.
QList<quint64> childrenOf(quint64 window)
{
    // A failed connection, a vanished window and a window without children all give an empty list,
    // so callers poll until something appears.
    QList<quint64> children;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
        if (xcb_query_tree_reply_t *tree =
                xcb_query_tree_reply(c, xcb_query_tree(c, xcb_window_t(window)), nullptr)) {
            // The ids lie inside the reply, so they are copied into the list before it is freed.
            const xcb_window_t *ids = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                children << ids[i];
            std::free(tree);
        }
    }
    xcb_disconnect(c);
    return children;
}

// Leaves the position out, so a check on a child window does not depend on where its parent
// stands.
QSize sizeOf(quint64 window)
{
    return X11Tools::clientGeometry(window).size();
}

// xprop ends its line with the window in hexadecimal. From "window id # 0x1400003" the text after
// the last "0x" is parsed in base 16, giving 20971523. Without any "0x", as when the property is
// not set or xprop fails, the result is 0, which is no window.
quint64 activeWindow()
{
    const QString root = X11Tools::run(
        QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const qsizetype hash = root.lastIndexOf(QLatin1String("0x"));
    return hash < 0 ? 0 : root.mid(hash + 2).trimmed().toULongLong(nullptr, 16);
}

// The running processes of `program` (by their executable), with the value
// of `variable` in their environment.
QList<QPair<qint64, QByteArray>> processesOf(const QString &program, const QByteArray &variable)
{
    QList<QPair<qint64, QByteArray>> found;
    // The exe links in /proc name the resolved file, so a path that runs through a symbolic link
    // would not match unless it is resolved too.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // /proc also holds directories that are not processes, such as "sys"; only names that are
        // wholly a number are PIDs.
        if (!numeric)
            continue;
        // A process that has just ended, or whose link may not be read, gives an empty target and
        // is passed over.
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe != wanted)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        QByteArray value;
        // The file holds NAME=value entries separated by null bytes. Matching the name together
        // with '=' keeps a longer name with the same beginning from being taken for it.
        if (environ.open(QIODevice::ReadOnly))
            for (const QByteArray &pair : environ.readAll().split('\0'))
                if (pair.startsWith(variable + '='))
                    value = pair.mid(variable.size() + 1);
        // A process without the variable, or with an unreadable environment, is still listed, with
        // an empty value. Callers that need the value must check it.
        found << qMakePair(pid, value);
    }
    return found;
}

// A window of the test's own: what a locker would name in
// XSCREENSAVER_WINDOW. Lives as long as the object.
class OwnWindow
{
public:
    // On a failed connection m_window stays XCB_NONE, so id() returns 0 and a test can tell that
    // there is no window.
    explicit OwnWindow(QRect frame)
        : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        // The values must stand in the order of their mask bits: background pixel first, then
        // override-redirect. The latter keeps the window manager from framing or moving the
        // window, so it stays exactly at `frame`, where the tests take their screenshots.
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, frame.x(), frame.y(),
                          frame.width(), frame.height(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        xcb_map_window(m_c, m_window);
        // Another process is about to use the id, so the window must exist on the server before
        // the constructor returns.
        sync();
    }
    // Closing the connection is enough: the server then destroys the windows this client created.
    ~OwnWindow() { xcb_disconnect(m_c); }

    // Keeps returning the same number after destroy(), which gives a test the id of a window that
    // no longer exists.
    quint64 id() const { return m_window; }
    void resize(QSize size)
    {
        const std::uint32_t values[] = {std::uint32_t(size.width()), std::uint32_t(size.height())};
        xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        sync();
    }
    // The server destroys child windows along with their parent, including those another client
    // put there. The connection stays open until the destructor.
    void destroy()
    {
        xcb_destroy_window(m_c, m_window);
        sync();
    }

private:
    // xcb buffers its requests. Asking for the input focus and waiting for the reply sends them,
    // and as the server handles a client's requests in order, the earlier ones are done when the
    // reply arrives. The answer itself is not used.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c;
    xcb_window_t m_window = XCB_NONE;
};

} // namespace

// The bus, folders, lyrics server and player are shared by all the tests, while each test starts
// its own program with a fresh environment(). A failed QVERIFY or QCOMPARE returns from the test
// at once, so every started process gets a scope guard that stops it on the way out.
class TestCantorelLockScene : public QObject
{
    Q_OBJECT

    PrivateBus m_bus;     // before anything touches the session bus
    QTemporaryDir m_home; // the program's XDG folders and the media
    LocalHttpServer m_lrclib;
    std::unique_ptr<FakePlayerProcess> m_player;

    // Only builds the path; initTestCase() creates the folders.
    QString folder(const char *name) const { return m_home.filePath(QString::fromLatin1(name)); }

    // Begins with this process's own environment and moves the home, config, data and cache
    // folders into m_home, so the user's settings do not influence the result. Each call returns a
    // separate copy that a test can change further.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // In a Wayland session Qt might pick another platform, and the X11 checks would then find
        // no window.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder("cache"));
        env.insert(QStringLiteral("VELLORAN_LRCLIB_URL"), m_lrclib.baseUrl().toString());
        // A value inherited from the caller would turn the full-screen tests into window tests.
        // Tests that want the variable insert it afterwards.
        env.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
        return env;
    }

    // True means only that the process started, not that its window is there; callers wait for
    // that themselves. Errors go to a file that is emptied at each start, so the log holds the
    // output of one run even when data rows share its name.
    static bool startHost(QProcess &host, const QProcessEnvironment &env, const QString &log)
    {
        host.setProcessEnvironment(env);
        host.setStandardOutputFile(QProcess::nullDevice());
        host.setStandardErrorFile(log);
        host.start(hostProgram(), QStringList());
        return host.waitForStarted(10000);
    }

    static QByteArray readLog(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Waiting in the event loop lets QProcess notice the end. A process killed by a signal counts
    // as a crash, so after a SIGTERM this is true only if the program caught the signal and exited
    // with 0 by itself.
    static bool endsCleanly(QProcess &host, int timeoutMs = 20000)
    {
        if (!QTest::qWaitFor([&] { return host.state() == QProcess::NotRunning; }, timeoutMs))
            return false;
        return host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0;
    }

    // Meant for the scope guards: it does nothing after a normal end and otherwise kills outright,
    // so a hanging program cannot hold up the next test.
    static void stop(QProcess &host)
    {
        if (host.state() == QProcess::NotRunning)
            return;
        host.kill();
        host.waitForFinished(5000);
    }

private slots:
    void initTestCase()
    {
        // Skipping here skips every test of the class.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (tools/test.sh starts Xvfb with openbox)");
        if (!QFile::exists(hostProgram()))
            QSKIP("cantorel-lockscene is not built");
        QVERIFY(m_bus.isValid());
        // "empty" must stay empty: it serves as a PATH on which no program can be found.
        for (const char *sub : {"config", "data", "cache", "media", "empty"})
            QVERIFY(QDir(m_home.path()).mkpath(QString::fromLatin1(sub)));

        // A flat colour stays the same when the picture is scaled, so its pixels can be counted at
        // whatever size the scene draws it.
        QImage cover(600, 600, QImage::Format_RGB32);
        cover.fill(coverColour);
        const QString coverPath = folder("media") + QStringLiteral("/cover.png");
        QVERIFY(cover.save(coverPath));

        // Title, artist and length repeat those given to the player below: 240 seconds here are
        // 240000000 microseconds there, so change them together. In the raw strings \n stays a
        // backslash and an n, the escape JSON needs between lyric lines.
        m_lrclib.setDefaultResponse(LocalHttpServer::json(
            200, R"([{"id":1,"trackName":"Night Drive","artistName":"Test Band","duration":240,
            "instrumental":false,"syncedLyrics":"[00:00.50]Headlights on the water\n[00:04.00])"
                 R"(Counting every mile\n[00:08.00]Radio in the dark\n[00:12.00]Home again"}])"));
        QVERIFY(m_lrclib.isListening());
        // spotifyOnly is on by default: the player is Spotify.
        m_player = std::make_unique<FakePlayerProcess>(
            QStringList{"--name", "spotify", "--title", "Night Drive", "--artist", "Test Band",
                        "--album", "Roads", "--length", "240000000", "--art-file", coverPath});
        QVERIFY(m_player->isReady());
    }

    void cleanupTestCase() { m_player.reset(); }

    // Each row gives the input that must end the program. The flag decides whether PATH is left as
    // it is and, with that, whether the message about xsecurelock must be absent from the log.
    void onItsOwn_data()
    {
        QTest::addColumn<QStringList>("input"); // xdotool arguments
        QTest::addColumn<bool>("xsecurelockOnPath");
        QTest::newRow("a key ends it") << QStringList{"key", "a"} << true;
        QTest::newRow("a click ends it") << QStringList{"click", "1"} << true;
        // The "--" ends xdotool's options, so that negative distances can be given in the same
        // form.
        QTest::newRow("a real mouse move ends it")
            << QStringList{"mousemove_relative", "--", "150", "90"} << true;
        QTest::newRow("without xsecurelock it says locking needs it")
            << QStringList{"key", "Escape"} << false;
    }

    // Full screen over everything, the scene of the song drawn, untouched by
    // its own appearance and by a jittering mouse, ended by real input.
    void onItsOwn()
    {
        QFETCH(QStringList, input);
        QFETCH(bool, xsecurelockOnPath);

        // Starts in the middle of the 1920x1080 screen, so the later relative moves have room and
        // are not cut short at an edge.
        X11Tools::movePointer(QPoint(960, 540));
        QProcessEnvironment env = environment();
        // Only the started program gets this PATH. It is itself started by its full path, and the
        // tools used here keep the PATH of the test.
        if (!xsecurelockOnPath)
            env.insert(QStringLiteral("PATH"), folder("empty"));
        const QString log = m_home.filePath(QStringLiteral("onItsOwn.log"));
        QProcess host;
        QVERIFY(startHost(host, env, log));
        auto guard = qScopeGuard([&] { stop(host); });

        QList<quint64> windows;
        QVERIFY(QTest::qWaitFor(
            [&] {
                windows = X11Tools::clientWindows("CantorelLockScene");
                return !windows.isEmpty();
            },
            30000));
        const quint64 window = windows.first();
        // The expected size is fixed, so the display has to be exactly 1920x1080.
        QTRY_COMPARE_WITH_TIMEOUT(X11Tools::clientGeometry(window), QRect(0, 0, 1920, 1080), 20000);
        const QString state = X11Tools::xprop(window, QStringLiteral("_NET_WM_STATE"));
        QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_FULLSCREEN")), qPrintable(state));
        QVERIFY2(state.contains(QLatin1String("_NET_WM_STATE_ABOVE")), qPrintable(state));
        // xdotool sends a key to whichever window has the focus, so the input below would go
        // astray if it came before the window is active.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 20000);

        // The song's cover on screen (a 540-pixel square in the default scene).
        QImage shot;
        // 10,000 matching pixels are enough. A full 540-pixel square has 291,600, so the check
        // still holds when much of the cover is covered or blended.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         shot = screenshot();
                         return pixelsNear(shot, coverColour) > 100 * 100;
                     },
                     60000),
                 "the cover of the playing song never showed");
        // The lookup waits for the song to settle; the cover need not.
        QTRY_VERIFY_WITH_TIMEOUT(m_lrclib.requestCount() > 0, 10000);
        // One row is enough for the picture; the others would overwrite the same file.
        if (QTest::currentDataTag() == QLatin1String("a key ends it")) {
            QTest::qWait(2000); // the lyrics and the backdrop settle
            saveShot(screenshot(), QStringLiteral("lockscene-on-its-own"));
        }

        // A resting mouse that jitters is nobody coming back.
        X11Tools::xdotool({"mousemove_relative", "--", "2", "1"});
        // With the move before it this adds up to (1, 3), leaving the pointer at (961, 543). The
        // pause that follows gives the program time to end wrongly before its state is checked.
        X11Tools::xdotool({"mousemove_relative", "--", "-1", "2"});
        QTest::qWait(1500);
        QCOMPARE(host.state(), QProcess::Running);

        // For the mouse row this is a single move of (150, 90), far more than the jitter the
        // program had to ignore.
        X11Tools::xdotool(input);
        QVERIFY2(endsCleanly(host), readLog(log).constData());
        // Compared in both directions: the message must be there without xsecurelock on PATH and
        // must be missing otherwise. The program has ended by now, so the log is complete.
        QCOMPARE(readLog(log).contains("locking the screen needs xsecurelock"), !xsecurelockOnPath);
    }

    // The screen-saver convention: draw into the named window, fill it,
    // follow its size, end on SIGTERM.
    void drawsIntoTheNamedWindow()
    {
        // Declared before the process, so that on every way out the guard stops the program before
        // its parent window goes.
        OwnWindow parent(QRect(200, 150, 800, 500));
        QVERIFY(parent.id() != 0);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XSCREENSAVER_WINDOW"), QString::number(parent.id()));
        const QString log = m_home.filePath(QStringLiteral("named.log"));
        QProcess host;
        QVERIFY(startHost(host, env, log));
        auto guard = qScopeGuard([&] { stop(host); });

        QList<quint64> children;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         children = childrenOf(parent.id());
                         return !children.isEmpty();
                     },
                     30000),
                 readLog(log).constData());
        QTRY_COMPARE_WITH_TIMEOUT(sizeOf(children.first()), QSize(800, 500), 20000);
        // Nothing of it is managed: it lives inside the locker's window.
        QVERIFY(X11Tools::clientWindows("CantorelLockScene").isEmpty());
        QImage shot;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // The same rectangle as the parent's frame, so only what is drawn inside
                         // that window counts.
                         shot = screenshot(QRect(200, 150, 800, 500));
                         return pixelsNear(shot, coverColour) > 100 * 100;
                     },
                     60000),
                 "the cover of the playing song never showed");
        QTest::qWait(1500);
        saveShot(screenshot(QRect(200, 150, 800, 500)), QStringLiteral("lockscene-in-window"));

        // The same child must take the new size; a replacement window would not satisfy the check.
        parent.resize(QSize(640, 400));
        QTRY_COMPARE_WITH_TIMEOUT(sizeOf(children.first()), QSize(640, 400), 20000);

        ::kill(pid_t(host.processId()), SIGTERM);
        QVERIFY2(endsCleanly(host, 10000), readLog(log).constData());
    }

    void endsWhenTheNamedWindowGoes()
    {
        auto parent = std::make_unique<OwnWindow>(QRect(100, 100, 400, 300));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XSCREENSAVER_WINDOW"), QString::number(parent->id()));
        const QString log = m_home.filePath(QStringLiteral("gone.log"));
        QProcess host;
        QVERIFY(startHost(host, env, log));
        auto guard = qScopeGuard([&] { stop(host); });
        QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(parent->id()).isEmpty(), 30000);
        // Destroyed only once the program has its child window in place, so this tests losing the
        // window while running, not being refused at the start. No signal is sent: the program has
        // to notice by itself and exit with 0.
        parent->destroy();
        QVERIFY2(endsCleanly(host), readLog(log).constData());
    }

    // "root" is passed on as it stands, while "gone" is a marker the test replaces with the id of
    // a window it has just destroyed.
    void refusesAWindowItCannotUse_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("not a number") << QStringLiteral("root");
        QTest::newRow("no such window") << QStringLiteral("gone");
    }

    // Drawing anywhere else would show the scene outside the lock: it stops.
    void refusesAWindowItCannotUse()
    {
        QFETCH(QString, value);
        if (value == QLatin1String("gone")) {
            OwnWindow window(QRect(0, 0, 10, 10));
            window.destroy();
            value = QString::number(window.id());
        }
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XSCREENSAVER_WINDOW"), value);
        const QString log = m_home.filePath(QStringLiteral("refused.log"));
        QProcess host;
        QVERIFY(startHost(host, env, log));
        auto guard = qScopeGuard([&] { stop(host); });
        QTRY_COMPARE_WITH_TIMEOUT(host.state(), QProcess::NotRunning, 30000);
        // Checked before the exit code, which means something only after a normal exit. The
        // program has to refuse with a code other than 0, not crash.
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QVERIFY(host.exitCode() != 0);
        QVERIFY(X11Tools::clientWindows("CantorelLockScene").isEmpty());
    }

    // Last: a real lock of the display, ended by the locker's PID.
    void asTheSaverOfXsecurelock()
    {
        const QString locker = QStringLiteral("/usr/bin/xsecurelock");
        if (!QFileInfo(locker).isExecutable())
            QSKIP("xsecurelock is not installed");
        X11Tools::movePointer(QPoint(960, 540));
        QProcessEnvironment env = environment();
        // xsecurelock starts the program named here and tells it through XSCREENSAVER_WINDOW which
        // window to draw into.
        env.insert(QStringLiteral("XSECURELOCK_SAVER"), hostProgram());
        // Xvfb has no composite overlay to cover.
        env.insert(QStringLiteral("XSECURELOCK_NO_COMPOSITE"), QStringLiteral("1"));
        QProcess lock;
        lock.setProcessEnvironment(env);
        lock.setStandardOutputFile(QProcess::nullDevice());
        const QString log = m_home.filePath(QStringLiteral("xsecurelock.log"));
        lock.setStandardErrorFile(log);
        lock.start(locker, QStringList());
        QVERIFY(lock.waitForStarted(10000));
        QList<QPair<qint64, QByteArray>> savers;
        // A failed check must not leave the display locked. A locker killed outright cannot end
        // its savers, so they are looked up afresh and killed one by one.
        auto guard = qScopeGuard([&] {
            if (lock.state() != QProcess::NotRunning) {
                lock.kill();
                lock.waitForFinished(5000);
            }
            for (const auto &saver : processesOf(hostProgram(), "XSCREENSAVER_WINDOW"))
                ::kill(pid_t(saver.first), SIGKILL);
        });

        // Our host runs as its saver, drawing into the window it was given.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // Waits for a value as well as a process, since processesOf() also lists
                         // processes whose variable is empty or could not be read.
                         savers = processesOf(hostProgram(), "XSCREENSAVER_WINDOW");
                         return !savers.isEmpty() && !savers.first().second.isEmpty();
                     },
                     30000),
                 readLog(log).constData());
        bool isNumber = false;
        // Base 0 accepts both decimal and 0x-prefixed hexadecimal, so the test does not depend on
        // how the locker writes the id.
        const quint64 saverWindow = savers.first().second.toULongLong(&isNumber, 0);
        QVERIFY(isNumber);
        QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(saverWindow).isEmpty(), 30000);

        QImage shot;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         shot = screenshot();
                         return pixelsNear(shot, coverColour) > 100 * 100;
                     },
                     60000),
                 "the locked screen never showed the song's cover");
        QTest::qWait(1500);
        saveShot(screenshot(), QStringLiteral("lockscene-xsecurelock"));
        // The cover only proves something if the locker was still running when it was seen.
        QCOMPARE(lock.state(), QProcess::Running);

        ::kill(pid_t(lock.processId()), SIGTERM);
        // The signal ends the lock without a password. Only the end is awaited; the exit code is
        // not checked.
        QTRY_COMPARE_WITH_TIMEOUT(lock.state(), QProcess::NotRunning, 20000);
        // The locker takes its savers with it.
        QTRY_VERIFY_WITH_TIMEOUT(processesOf(hostProgram(), "XSCREENSAVER_WINDOW").isEmpty(),
                                 20000);
    }
};

// Without a GUI application the test itself needs no display to start, so it can reach the skip in
// initTestCase() when DISPLAY is not set.
QTEST_GUILESS_MAIN(TestCantorelLockScene)
#include "tst_cantorel_lockscene.moc"
