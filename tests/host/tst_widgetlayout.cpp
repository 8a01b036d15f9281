// Layout memory of the widget windows on fake windows: where they start,
// what is stored at every move, and the three layout commands with the
// stored forms they must survive.
#include "fakewidgetwindow.h"
#include "widgetgeometry.h"
#include "widgetlayout.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace WidgetGeometry;

namespace
{

// The expected defaults below are written out for this work area instead of being computed with
// defaultFrames(), so they must change together with it.
const QRectF work(0, 0, 1440, 875);
const QRectF lyricsDefault(1074, 16, 350, 843);
const QRectF historyDefault(16, 16, 350, 413.5);
const QRectF systemDefault(16, 445.5, 350, 413.5);

} // namespace

// Each test may write a settings file first, then calls placeAll() to build a layout on it, moves
// the fake windows or gives a layout command, and compares the frames and the stored texts. The
// three windows are shared by all the tests, while init() and cleanup() give each run its own
// settings and layout.
class TestWidgetLayout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartUsesDefaults();
    void storedFramesArePlacedClamped_data();
    void storedFramesArePlacedClamped();
    void everyMoveIsStoredAndReachesDisk();
    void customLayout_data();
    void customLayout();
    void resetPositionsUsesSavedLayoutAnimated();
    void saveThenMoveThenResetComesBack();
    void restoreOriginalLayoutDropsTheSavedOne();
    void workAreaChanges_data();
    void workAreaChanges();

private:
    // Writes the settings file as another program (or a person) would.
    void writeFile(const QByteArray &contents);
    std::unique_ptr<QSettings> openSettings();
    void placeAll();

    QTemporaryDir m_dir;
    QString m_file;
    // The layout works on these settings by reference, so they have to outlive it. Being declared
    // first, they are also destroyed after it.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<WidgetLayout> m_layout;
    FakeWidgetWindow m_lyrics, m_history, m_system;
};

void TestWidgetLayout::init()
{
    // The rows of one test function share this file name, so the file is removed to keep one row's
    // values out of the next.
    m_file = m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentTestFunction()));
    QFile::remove(m_file);
    for (FakeWidgetWindow *w : {&m_lyrics, &m_history, &m_system}) {
        // The windows outlive the layout of the test before. Their connections go first, so that
        // setting the frame back below is reported to nobody, and the recorded calls are dropped
        // so that last() cannot find an old one.
        w->disconnect();
        w->setFrames.clear();
        w->moveByHand(QRectF());
    }
}

void TestWidgetLayout::cleanup()
{
    // The layout goes first because it refers to the settings.
    m_layout.reset();
    m_settings.reset();
}

// The file is closed when this returns, so the contents are complete before placeAll() opens the
// settings.
void TestWidgetLayout::writeFile(const QByteArray &contents)
{
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

std::unique_ptr<QSettings> TestWidgetLayout::openSettings()
{
    return std::make_unique<QSettings>(m_file, QSettings::IniFormat);
}

// Call this after writeFile() and once per test: a second call would destroy the settings while
// the old layout still refers to them.
void TestWidgetLayout::placeAll()
{
    m_settings = openSettings();
    m_layout = std::make_unique<WidgetLayout>(*m_settings, work);
    // The id selects the default frame and also the key the frame is stored under: frame.Cantorel
    // for the lyrics, frame.RecentlyPlayedWidget for the history and frame.SystemWidget for the
    // system widget.
    m_layout->place(&m_lyrics, lyricsId);
    m_layout->place(&m_history, historyId);
    m_layout->place(&m_system, systemId);
}

void TestWidgetLayout::firstStartUsesDefaults()
{
    placeAll();
    QCOMPARE(m_lyrics.frame(), lyricsDefault);
    QCOMPARE(m_history.frame(), historyDefault);
    QCOMPARE(m_system.frame(), systemDefault);
    // Placing is not animated.
    QCOMPARE(m_lyrics.setFrames.last().animated, false);
}

void TestWidgetLayout::storedFramesArePlacedClamped_data()
{
    // This is raw INI text. The inner quotes matter, because QSettings reads an unquoted value
    // with commas as a list, as the row "a list" does on purpose.
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QRectF>("placed");
    QTest::newRow("inside") << QByteArray("\"{{100, 120}, {300, 400}}\"")
                            << QRectF(100, 120, 300, 400);
    QTest::newRow("too small") << QByteArray("\"{{100, 100}, {150, 150}}\"")
                               << QRectF(100, 100, 240, 240);
    // The frame is pushed back to 1440 - 300 = 1140 and 875 - 400 = 475, with its size kept.
    QTest::newRow("off to the right and below")
        << QByteArray("\"{{5000, 5000}, {300, 400}}\"") << QRectF(1140, 475, 300, 400);
    QTest::newRow("wider than the screen")
        << QByteArray("\"{{200, 10}, {2000, 400}}\"") << QRectF(0, 10, 1440, 400);
    // The value is a string, so it counts as stored: it reads as zeros and is clamped to the
    // minimum size at the origin, instead of giving way to the default frame.
    QTest::newRow("garbage") << QByteArray("garbage") << QRectF(0, 0, 240, 240);
    QTest::newRow("empty") << QByteArray("") << QRectF(0, 0, 240, 240);
    // Not a string at all (a list, a Qt-typed value): nothing stored.
    QTest::newRow("a list") << QByteArray("1, 2, 3, 4") << systemDefault;
    QTest::newRow("a typed value") << QByteArray("@Rect(1 2 300 300)") << systemDefault;
}

void TestWidgetLayout::storedFramesArePlacedClamped()
{
    QFETCH(QByteArray, stored);
    // QSettings drops the group name General, so the layout finds this as plain
    // frame.SystemWidget.
    writeFile("[General]\nframe.SystemWidget=" + stored + "\n");
    placeAll();
    QTEST(m_system.frame(), "placed");
    // The lyrics have no key in this file, and another widget's value must not affect them.
    QCOMPARE(m_lyrics.frame(), lyricsDefault);
}

void TestWidgetLayout::everyMoveIsStoredAndReachesDisk()
{
    placeAll();
    m_history.moveByHand(QRectF(300, 200, 280, 260));
    // A second move shows that the later frame replaces the earlier one.
    m_history.moveByHand(QRectF(310, 205, 280, 260));
    QCOMPARE(m_settings->value("frame.RecentlyPlayedWidget").toString(),
             QStringLiteral("{{310, 205}, {280, 260}}"));
    // Without a shutdown path: it must reach the file by itself, soon.
    QTRY_COMPARE_WITH_TIMEOUT(openSettings()->value("frame.RecentlyPlayedWidget").toString(),
                              QStringLiteral("{{310, 205}, {280, 260}}"), 10000);

    // The next start finds it.
    m_layout.reset();
    m_settings.reset();
    // A new window has no frame of its own to keep, so the one it gets must come from the
    // settings. It lies inside the work area, so the clamp leaves it as it is.
    FakeWidgetWindow restarted;
    auto settings = openSettings();
    WidgetLayout layout(*settings, work);
    layout.place(&restarted, historyId);
    QCOMPARE(restarted.frame(), QRectF(310, 205, 280, 260));
}

void TestWidgetLayout::customLayout_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("readable");
    // Compared only in the readable rows; elsewhere the empty rectangle just fills the column.
    QTest::addColumn<QRectF>("lyricsFrame");
    QTest::newRow("nothing saved") << QByteArray() << false << QRectF();
    QTest::newRow("saved") << QByteArray("[customLayout]\nCantorel=\"{{1, 2}, {300, 400}}\"\n")
                           << true << QRectF(1, 2, 300, 400);
    QTest::newRow("garbage string reads as zeros")
        << QByteArray("[customLayout]\nCantorel=nonsense\n") << true << QRectF();
    // One value of the wrong type makes the whole layout unreadable, although the lyrics frame
    // beside it is fine.
    QTest::newRow("a value that is not a string")
        << QByteArray("[customLayout]\nCantorel=\"{{1, 2}, {300, 400}}\"\n"
                      "SystemWidget=@Rect(1 2 3 4)\n")
        << false << QRectF();
    QTest::newRow("a list value") << QByteArray("[customLayout]\nCantorel=1, 2, 3, 4\n") << false
                                  << QRectF();
    // Here customLayout is a plain key with a string, not a group with one entry per widget.
    QTest::newRow("not a map") << QByteArray("[General]\ncustomLayout=\"{{1, 2}, {3, 4}}\"\n")
                               << false << QRectF();
    // A backslash in an INI key separates groups, so this is customLayout/Cantorel/x, and Cantorel
    // itself holds no text.
    QTest::newRow("nested deeper")
        << QByteArray("[customLayout]\nCantorel\\x=1\n") << false << QRectF();
}

void TestWidgetLayout::customLayout()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, readable);
    writeFile(file);
    placeAll();
    const auto layout = m_layout->customLayout();
    QCOMPARE(layout.has_value(), readable);
    if (readable)
        QTEST(layout->value(lyricsId), "lyricsFrame");

    // Whatever it is, reset puts every window somewhere defined, animated.
    m_layout->resetPositions();
    QVERIFY(m_system.setFrames.last().animated);
    if (!readable) {
        // Nothing is taken from an unreadable layout, not even its good entries: all three windows
        // go to their defaults.
        QCOMPARE(m_lyrics.frame(), lyricsDefault);
        QCOMPARE(m_history.frame(), historyDefault);
        QCOMPARE(m_system.frame(), systemDefault);
    }
}

void TestWidgetLayout::resetPositionsUsesSavedLayoutAnimated()
{
    // Two widgets only: the third goes to its default frame. No clamp.
    writeFile("[customLayout]\nCantorel=\"{{-50, 10}, {300, 400}}\"\n"
              "SystemWidget=\"{{600, 500}, {100, 100}}\"\n");
    placeAll();
    // The history has no saved frame, so it is moved away first to make its return to the default
    // visible.
    m_history.moveByHand(QRectF(700, 700, 300, 300));
    m_layout->resetPositions();
    // The x of -50 and, below, the size of 100 x 100 would both be changed by the clamp in
    // place(); a reset passes them on as saved. The extra parentheses keep the commas in the
    // braces from splitting the macro's arguments.
    QCOMPARE(m_lyrics.setFrames.last(), (FakeWidgetWindow::SetFrame{{-50, 10, 300, 400}, true}));
    QCOMPARE(m_history.setFrames.last(), (FakeWidgetWindow::SetFrame{historyDefault, true}));
    QCOMPARE(m_system.setFrames.last(), (FakeWidgetWindow::SetFrame{{600, 500, 100, 100}, true}));
    // The new frames are remembered like any move.
    QCOMPARE(m_settings->value("frame.Cantorel").toString(),
             QStringLiteral("{{-50, 10}, {300, 400}}"));
}

void TestWidgetLayout::saveThenMoveThenResetComesBack()
{
    placeAll();
    m_lyrics.moveByHand(QRectF(900, 30, 400, 700));
    m_layout->saveLayout();
    QTRY_COMPARE_WITH_TIMEOUT(openSettings()->value("customLayout/Cantorel").toString(),
                              QStringLiteral("{{900, 30}, {400, 700}}"), 10000);

    // Moves made after saving must leave the saved layout alone.
    m_lyrics.moveByHand(QRectF(10, 10, 250, 250));
    m_system.moveByHand(QRectF(500, 500, 250, 250));
    m_layout->resetPositions();
    QCOMPARE(m_lyrics.frame(), QRectF(900, 30, 400, 700));
    QCOMPARE(m_history.frame(), historyDefault);
    QCOMPARE(m_system.frame(), systemDefault);
}

void TestWidgetLayout::restoreOriginalLayoutDropsTheSavedOne()
{
    // A broken saved layout is replaced by saving, then dropped.
    writeFile("[General]\ncustomLayout=junk\n");
    // The junk sits in a plain key with the name of the group that saving has to write.
    placeAll();
    m_lyrics.moveByHand(QRectF(900, 30, 400, 700));
    m_layout->saveLayout();
    QVERIFY(m_layout->customLayout().has_value());

    m_layout->restoreOriginalLayout();
    QVERIFY(!m_layout->customLayout().has_value());
    QCOMPARE(m_lyrics.frame(), lyricsDefault);
    QVERIFY(m_lyrics.setFrames.last().animated);
    // The filter matches any key containing the name, so neither the old plain key nor an entry of
    // the group may remain.
    QTRY_VERIFY_WITH_TIMEOUT(openSettings()->allKeys().filter("customLayout").isEmpty(), 10000);
}

void TestWidgetLayout::workAreaChanges_data()
{
    QTest::addColumn<QRectF>("byHand"); // the system widget's frame; none: left at its default
    QTest::addColumn<QRectF>("visible");
    QTest::addColumn<QList<QRectF>>("screens");
    QTest::addColumn<QRectF>("expected"); // none: the new default frame

    // These are whole monitors, while the visible column holds the work area inside the primary
    // one.
    const QRectF screen(0, 0, 1440, 900);
    const QRectF right(1440, 0, 1920, 1080);
    const QRectF underPanel(0, 30, 1440, 845);
    QTest::newRow("a panel appears: the default follows")
        << QRectF() << underPanel << QList{screen} << QRectF();
    // The top at 10 is above the work area, which starts at 30, but inside the monitor, and that
    // is enough to stay.
    QTest::newRow("placed by the user: stays, under the panel too")
        << QRectF(100, 10, 300, 400) << underPanel << QList{screen} << QRectF(100, 10, 300, 400);
    // The clamp uses the monitor, not the work area: 1024 - 300 = 724 and 768 - 300 = 468, where
    // the work area would have given 443.
    QTest::newRow("the screen shrinks: clamped into it")
        << QRectF(1100, 500, 300, 300) << QRectF(0, 0, 1024, 743) << QList{QRectF(0, 0, 1024, 768)}
        << QRectF(724, 468, 300, 300);
    QTest::newRow("on the second monitor: stays")
        << QRectF(2000, 100, 300, 300) << QRectF(0, 0, 1440, 870) << QList{screen, right}
        << QRectF(2000, 100, 300, 300);
    // Part of the frame is still on the left monitor, but its right edge at 1600 is not, so it
    // moves to 1440 - 300 = 1140.
    QTest::newRow("across both monitors, the right one gone: into the left")
        << QRectF(1300, 100, 300, 300) << QRectF(0, 0, 1440, 870) << QList{screen}
        << QRectF(1140, 100, 300, 300);
    QTest::newRow("the primary monitor changes: defaults go with it")
        << QRectF() << QRectF(1440, 0, 1920, 1050) << QList{right, screen} << QRectF();
}

void TestWidgetLayout::workAreaChanges()
{
    QFETCH(QRectF, byHand);
    QFETCH(QRectF, visible);
    QFETCH(QList<QRectF>, screens);
    QFETCH(QRectF, expected);
    placeAll();
    // Without a move by hand the window still stands on its old default, which is what lets it
    // follow to the new one.
    if (!byHand.isNull())
        m_system.moveByHand(byHand);
    m_layout->setVisible(visible, screens);
    const QHash<QString, QRectF> defaults = defaultFrames(visible);
    QCOMPARE(m_system.frame(), expected.isNull() ? defaults.value(systemId) : expected);
    QCOMPARE(m_lyrics.frame(), defaults.value(lyricsId));
    QCOMPARE(m_history.frame(), defaults.value(historyId));
    // The move is remembered like any other.
    QCOMPARE(m_settings->value("frame.Cantorel").toString(), rectText(defaults.value(lyricsId)));
    // Later changes compare with the new defaults.
    QCOMPARE(m_layout->defaultFrames(), defaults);
}

// No display is needed, but a core application is: the waiting checks above run its event loop.
QTEST_GUILESS_MAIN(TestWidgetLayout)
#include "tst_widgetlayout.moc"
