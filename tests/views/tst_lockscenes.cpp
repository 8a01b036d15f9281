// The lock scenes on a real X display (Xvfb with a window manager): which
// scene a song gets, the sizes every scene derives from the screen and the
// look, the turning record, the minimal scene's line and clock texts.
#include "frametimeline.h"
#include "lockscene.h"
#include "lockscenes.h"
#include "viewfixture.h"
#include "vinylart.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Checks scene choice, clock texts and record pictures by calling their functions directly, then
// checks the QML lock view by loading it in a window and reading its items by object name. A
// window test puts its canned lyrics into the fixture under "artist::title", calls showScene() to
// create the window, and then play() to hand it a song. Scenes are swapped and animated while the
// event loop runs, so the checks after such a change poll with the QTRY macros. The fixture is the
// one state the tests share, and it is made afresh for every test row. The plugin imports link the
// static QML modules that the view needs.
Q_IMPORT_QML_PLUGIN(Velloran_ModelsPlugin)
Q_IMPORT_QML_PLUGIN(Velloran_ViewsPlugin)

namespace
{

// Line i starts at first + i * step seconds, so the defaults give 1, 5, 9 and so on. The positions
// passed to play() are chosen against these times.
LyricLines lines(const QStringList &texts, double first = 1, double step = 4)
{
    LyricLines result;
    for (qsizetype i = 0; i < texts.size(); ++i)
        result.append({first + double(i) * step, texts[i]});
    return result;
}

// Numbering starts at 0 and the texts differ, so no two lines of the song are alike.
LyricLines numberedLines(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QStringLiteral("Line %1 of the song goes on for a while").arg(i);
    return lines(texts);
}

} // namespace

// The scene model and settings of the widget tests, shown through the lock
// scene full size in a frameless window.
struct SceneFixture : ViewFixture {
    // Returns false when the QML fails to load or the window is not exposed within 10 seconds. It
    // replaces the view, so item pointers taken from an earlier one must not be used afterwards.
    bool showScene(int w, int h)
    {
        view = std::make_unique<QQuickView>();
        view->setFlags(Qt::FramelessWindowHint | Qt::Window);
        // The root item takes the window's size, so the w and h given here are the screen size
        // that the scene works from.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // These have to be set before setSource(), because initial properties are applied while
        // the root object is being created. The view gets pointers to the fixture's own model and
        // settings, so later changes to those reach the running scene.
        view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)},
                                    {QStringLiteral("settings"), QVariant::fromValue(&settings)}});
        view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Velloran/Views/LyricsSceneView.qml")));
        if (!view->rootObject())
            return false;
        view->resize(w, h);
        view->setPosition(0, 0);
        view->show();
        return QTest::qWaitForWindowExposed(view.get(), 10000);
    }

    void setScene(const QString &scene)
    {
        // Goes through setLook() like the other look changes, so it works both before the window
        // exists and while a scene is showing.
        setLook([&](AppSettings &s) { s.setLockSceneName(scene); });
    }

    // The item named `name` inside the loaded scene (names repeat across
    // scenes, so the search starts at the scene).
    QQuickItem *inScene(const QString &sceneName, const QString &name) const
    {
        return find(item(sceneName), name);
    }
};

class TestLockScenes : public QObject
{
    Q_OBJECT

    std::unique_ptr<SceneFixture> f;

    // Does nothing unless VELLORAN_SHOT_DIR is set. The folder is created when needed, and a
    // picture of the same name is overwritten.
    void saveShot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELLORAN_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        f->view->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    // Qt Test calls init() and cleanup() around each data row as well as each plain test, so
    // settings, answers and windows never carry over from one row to the next.
    void init() { f = std::make_unique<SceneFixture>(); }
    void cleanup() { f.reset(); }

    // Expected scenes computed by hand from h = h * 31 + scalar over
    // title + artist, wrapped to signed 64 bits.
    void shuffle_data()
    {
        // The scene is picked by the remainder of the hash by 4: 0 classic, 1 spotlight, 2 vinyl,
        // 3 minimal.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("scene");
        // With no characters the hash keeps its starting value of 0, and the remainder 0 is
        // classic.
        QTest::newRow("empty key: 0") << ""
                                      << ""
                                      << "classic";
        // 97 = 24 * 4 + 1, so the remainder is 1.
        QTest::newRow("a: 97") << "a"
                               << ""
                               << "spotlight";
        // 65, then 65 * 31 + 66 = 2081, then 2081 * 31 + 67 = 64578, whose remainder by 4 is 2. A
        // separator between title and artist would change the key.
        QTest::newRow("title then artist, nothing between (AB/C)") << "AB"
                                                                   << "C"
                                                                   << "vinyl";
        // Joined, this is "ABC" again, so it must end at the same 64578.
        QTest::newRow("(A/BC) the same key") << "A"
                                             << "BC"
                                             << "vinyl";
        // 128512 as one scalar; its two UTF-16 units would give "minimal".
        QTest::newRow("a scalar beyond 16 bits") << "\U0001F600"
                                                 << ""
                                                 << "classic";
        // Wraps to -3164990819099346713: the remainder -1 made positive is 1.
        // Floor division or unsigned arithmetic would give 3 ("minimal").
        QTest::newRow("a negative hash") << "Bohemian Rhapsody"
                                         << "Queen"
                                         << "spotlight";
        // Thirty characters overflow 64 bits many times over, but this result ends up positive, so
        // the sign correction of the row above plays no part.
        QTest::newRow("a positive wrapped hash") << "Stairway to Heaven"
                                                 << "Led Zeppelin"
                                                 << "vinyl";
        QTest::newRow("CJK") << "日本語の歌"
                             << "アーティスト"
                             << "minimal";
    }

    void shuffle()
    {
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, scene);
        QCOMPARE(LockScenes::resolvedScene(QStringLiteral("shuffle"), title, artist), scene);
        // The same song again: the same scene.
        QCOMPARE(LockScenes::resolvedScene(QStringLiteral("shuffle"), title, artist), scene);
    }

    // Feeds the choice with hashes directly, to reach the ends of the range that no convenient
    // title gives.
    void shuffleOfHashes()
    {
        // -5 % 4 is -1 in C++, and its magnitude 1 is spotlight.
        QCOMPARE(shuffleScene(-5), LockScene::spotlight);
        // The smallest value is divisible by 4, so it gives 0. Its magnitude does not fit in 64
        // signed bits, which is why the remainder has to be taken before the sign is dropped.
        QCOMPARE(shuffleScene(std::numeric_limits<std::int64_t>::min()), LockScene::classic);
        // 2^63 - 1 leaves 3, the last scene.
        QCOMPARE(shuffleScene(std::numeric_limits<std::int64_t>::max()), LockScene::minimal);
        // Pins the hash itself, so a failure here can be told apart from a wrong step from hash to
        // scene.
        QCOMPARE(shuffleHash(u"Bohemian Rhapsody", u"Queen"), std::int64_t(-3164990819099346713));
    }

    // "AB" by "C" would shuffle to vinyl, so getting classic, spotlight and minimal back shows
    // that the song has no say when a scene is named.
    void otherScenesUnchanged()
    {
        for (const char *name : {"classic", "spotlight", "vinyl", "minimal"})
            QCOMPARE(LockScenes::resolvedScene(QString::fromLatin1(name), QStringLiteral("AB"),
                                               QStringLiteral("C")),
                     QString::fromLatin1(name));
        // A name that is no scene falls back to classic, not to the song's shuffled scene.
        QCOMPARE(LockScenes::resolvedScene(QStringLiteral("aurora"), QStringLiteral("AB"),
                                           QStringLiteral("C")),
                 QStringLiteral("classic"));
    }

    void clockTexts_data()
    {
        // One entry in timeParts means the whole text must equal it; with several, each one only
        // has to occur in the text.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("timeParts");
        QTest::addColumn<QString>("date");
        // ICU's forms for weekday, day and month; the time as QLocale's
        // short form, whose space before the marker differs between versions.
        QTest::newRow("en_US: 12-hour with PM")
            << "en_US" << QStringList{"3:07", "PM"} << "Tuesday, December 15";
        QTest::newRow("de_DE: 24-hour")
            << "de_DE" << QStringList{"15:07"} << "Dienstag, 15. Dezember";
        QTest::newRow("fr_FR") << "fr_FR" << QStringList{"15:07"} << "mardi 15 décembre";
        QTest::newRow("ja_JP") << "ja_JP" << QStringList{"15:07"} << "12月15日火曜日";
        // Its short time form has seconds, which the clock leaves out.
        QTest::newRow("C") << "C" << QStringList{"15:07"} << "Tuesday, December 15";
    }

    void clockTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, timeParts);
        QFETCH(QString, date);
        const QLocale l(locale);
        // The 42 seconds are there to be left out: "15:07:42" would fail the exact comparison in
        // the 24-hour rows.
        const QString time = LockScenes::timeText(QTime(15, 7, 42), l);
        // The 12-hour text cannot be compared whole because the space before PM is not the same
        // everywhere, so its parts are looked for one by one below.
        if (timeParts.size() == 1)
            QCOMPARE(time, timeParts.first());
        for (const QString &part : timeParts)
            QVERIFY2(time.contains(part), qPrintable(time));
        QCOMPARE(LockScenes::dateText(QDate(2026, 12, 15), l), date);
    }

    void vinylArt()
    {
        // The label shows the cover's centre; without one, its grey-blue.
        // It is the disc's centred square that leaves the inset all round.
        const int inset = VinylArt::labelInset(200);
        // An inset of 59 on both sides leaves a label of 200 - 2 * 59 = 82 pixels.
        QCOMPARE(inset, 59);
        const QImage withCover = VinylArt::label(colourfulCover(), 200);
        const QImage plain = VinylArt::label({}, 200);
        QCOMPARE(withCover.size(), QSize(200 - 2 * inset, 200 - 2 * inset));
        // The disc's centre in the label's own coordinates: 100 - 59 = 41. The samples 30 pixels
        // to the right, at x = 71, lie on the label, clear of both the spindle hole and the edge.
        const QPoint centre(100 - inset, 100 - inset);
        // Comparing names rounds both colours to 8 bits a channel, so the float components need
        // not match exactly.
        QCOMPARE(QColor(plain.pixel(centre + QPoint(30, 0))).name(),
                 QColor::fromRgbF(0.44f, 0.5f, 0.55f).name());
        QVERIFY(QColor(withCover.pixel(centre + QPoint(30, 0))) !=
                QColor(plain.pixel(centre + QPoint(30, 0))));
        // Spindle hole black; the label's corners and the pixel round its
        // edge clear, so nothing is cut off when it turns.
        QCOMPARE(qAlpha(plain.pixel(centre)), 255);
        // Together with the full alpha above, this tells a painted black hole from a transparent
        // pixel, which would also read as red 0.
        QCOMPARE(qRed(plain.pixel(centre)), 0);
        QCOMPARE(qAlpha(plain.pixel(0, plain.height() / 2)), 0);
        QCOMPARE(qAlpha(plain.pixel(plain.width() / 2, 0)), 0);
        // The disc near black all the way in, corners clear.
        const QImage disc = VinylArt::disc(200, 1);
        // At scale 1 the image is as large as the disc. Pixel (2, 2) is about 139 from the centre,
        // outside the radius of 100, while (100, 190) is 90 away and on the disc.
        QCOMPARE(disc.size(), QSize(200, 200));
        QCOMPARE(qAlpha(disc.pixel(2, 2)), 0);
        QVERIFY(qRed(disc.pixel(100, 190)) < 30);
        QVERIFY(qRed(disc.pixel(100, 100)) < 30);
        // The shadow's margin and its reduced scale.
        const QImage shadow = VinylArt::shadow(200, 1);
        // The shadow is made at a quarter of its size, margin included on both sides, and rounded
        // up so that a fraction of a pixel is not lost.
        QCOMPARE(shadow.width(), int(std::ceil((200 + 2 * VinylArt::shadowMargin) / 4)));
        // Dark in the middle and fully clear in the corner, so the margin is wide enough for the
        // shadow to run out before the image ends.
        QVERIFY(qAlpha(shadow.pixel(shadow.width() / 2, shadow.height() / 2)) > 120);
        QCOMPARE(qAlpha(shadow.pixel(0, 0)), 0);
        // Sizes that cannot be drawn give nothing instead of a huge image.
        QVERIFY(VinylArt::disc(0, 1).isNull());
        // The upper limit is checked for disc and label alike, and a scale of 0 is refused just as
        // a size of 0 is.
        QVERIFY(VinylArt::disc(100000, 1).isNull());
        QVERIFY(VinylArt::label({}, 100000).isNull());
        QVERIFY(VinylArt::shadow(100, 0).isNull());
    }

    // Sizes by object name for each scene on a large and a small screen:
    // the cover side art = min(0.45 W, 0.72 H, coverScale min(0.5 H, 0.31 W)),
    // the lyrics' floors of 28, 34 and 30 points on the small screen.
    void sceneSizes_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("coverScale");
        QTest::addColumn<double>("lyricsScale");
        QTest::addColumn<QVariantMap>("expected"); // "name.property" -> value
        using M = QVariantMap;
        // The cover is min(864, 777.6, min(540, 595.2)) = 540, and the progress bar and title are
        // 0.9 of it, 486. The lyrics' font is 0.046 * 1080 = 49.68; their left edge is at 0.52 and
        // their width 0.42 of 1920.
        QTest::newRow("classic 1920x1080")
            << "classic" << 1920 << 1080 << 1.0 << 1.0
            << M{{"cover.width", 540.0},         {"progress.width", 486.0},
                 {"sideLyrics.fontSize", 49.68}, {"sideLyrics.x", 998.4},
                 {"sideLyrics.width", 806.4},    {"sideLyrics.focusPosition", 0.45},
                 {"trackColumn.width", 960.0},   {"title.width", 486.0}};
        // Here the width decides the cover: 0.31 * 800 = 248 is less than 0.5 * 500 = 250. The
        // font would be 0.046 * 500 = 23, so the floor of 28 applies.
        QTest::newRow("classic 800x500")
            << "classic" << 800 << 500 << 1.0 << 1.0
            << M{{"cover.width", 248.0}, {"progress.width", 223.2}, {"sideLyrics.fontSize", 28.0}};
        // The cover would be 1.5 * 248 = 372 but is capped at 0.45 * 800 = 360. The font is 1.5 *
        // 28 = 42, which shows that the user's scale multiplies the size after the floor, not
        // before it.
        QTest::newRow("classic 800x500, both scales 1.5")
            << "classic" << 800 << 500 << 1.5 << 1.5
            << M{{"cover.width", 360.0}, {"sideLyrics.fontSize", 42.0}};
        // The font is 0.062 * 1080 = 66.96, the lyrics take 0.76 of the width, and the small cover
        // is 0.09 of the height.
        QTest::newRow("spotlight 1920x1080") << "spotlight" << 1920 << 1080 << 1.0 << 1.0
                                             << M{{"spotlightLyrics.fontSize", 66.96},
                                                  {"spotlightLyrics.focusPosition", 0.4},
                                                  {"spotlightLyrics.centered", true},
                                                  {"spotlightLyrics.width", 1459.2},
                                                  {"cover.width", 97.2}};
        // 0.062 * 500 = 31 lies below this scene's floor of 34, while the cover has no floor in
        // play: 0.09 * 500 = 45.
        QTest::newRow("spotlight 800x500")
            << "spotlight" << 800 << 500 << 1.0 << 1.0
            << M{{"spotlightLyrics.fontSize", 34.0}, {"cover.width", 45.0}};
        // The record is 1.1 times the cover side, 1.1 * 540 = 594, and the title is as wide as the
        // record rather than 0.9 of the cover.
        QTest::newRow("vinyl 1920x1080")
            << "vinyl" << 1920 << 1080 << 1.0 << 1.0
            << M{{"record.width", 594.0}, {"sideLyrics.fontSize", 49.68}, {"title.width", 594.0}};
        // 1.1 * 248 = 272.8, with the same lyrics floor of 28 as the classic scene.
        QTest::newRow("vinyl 800x500") << "vinyl" << 800 << 500 << 1.0 << 1.0
                                       << M{{"record.width", 272.8}, {"sideLyrics.fontSize", 28.0}};
        // The line's font is 0.05 * 1080 = 54 and its box is 4.4 times that, 237.6. The clock is a
        // fifth of the height, 216.
        QTest::newRow("minimal 1920x1080") << "minimal" << 1920 << 1080 << 1.0 << 1.0
                                           << M{{"currentLineA.font.pixelSize", 54.0},
                                                {"currentLine.height", 237.6},
                                                {"currentLine.width", 1536.0},
                                                {"clockTime.font.pixelSize", 216.0},
                                                {"cover.width", 40.0}};
        // 0.05 * 500 = 25 is raised to the floor of 30; the clock stays at a fifth of the height.
        QTest::newRow("minimal 800x500")
            << "minimal" << 800 << 500 << 1.0 << 1.0
            << M{{"currentLineA.font.pixelSize", 30.0}, {"clockTime.font.pixelSize", 100.0}};
    }

    void sceneSizes()
    {
        QFETCH(QString, scene);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, coverScale);
        QFETCH(double, lyricsScale);
        QFETCH(QVariantMap, expected);
        // Set before the window is shown, so the scene is built with these scales instead of being
        // resized afterwards.
        f->setLook([&](AppSettings &s) {
            s.setLockSceneName(scene);
            s.lockScreen.setCoverSize(coverScale);
            s.lockScreen.lyricsSize = lyricsScale;
        });
        f->answers.insert(QStringLiteral("A::T"), LyricsResult::synced(numberedLines(12)));
        QVERIFY(f->showScene(w, h));
        // Position 6 falls in the second line, which runs from 5 to 9 seconds.
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 6));
        const QString sceneName = scene + QStringLiteral("Scene");
        QTRY_VERIFY(f->item(sceneName));
        // Every expected size follows from the root's, and the window system may apply the resize
        // late, so nothing is measured before the root has its width.
        QTRY_COMPARE(f->view->rootObject()->width(), double(w));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString name = it.key().section(QLatin1Char('.'), 0, 0);
            // Takes everything after the first dot, so "currentLineA.font.pixelSize" splits into
            // "currentLineA" and "font.pixelSize".
            const QString property = it.key().section(QLatin1Char('.'), 1);
            QQuickItem *item = f->inScene(sceneName, name);
            QVERIFY2(item, qPrintable(name));
            QVariant value;
            // property() does not follow a dotted path, so the font is read as a whole and asked
            // for its size. An x is measured from the left of the window, since the item's own x
            // counts from its parent.
            if (property == QLatin1String("font.pixelSize"))
                value = item->property("font").value<QFont>().pixelSize();
            else if (property == QLatin1String("x"))
                value = item->mapToItem(f->view->rootObject(), QPointF(0, 0)).x();
            else
                value = item->property(qPrintable(property));
            // Flags must match exactly. Numbers may be off by less than 0.01, because products
            // such as 0.046 * 1080 are not exact in floating point.
            if (it.value().typeId() == QMetaType::Bool) {
                QCOMPARE(value.toBool(), it.value().toBool());
            } else {
                QVERIFY2(qAbs(value.toDouble() - it.value().toDouble()) < 0.01,
                         qPrintable(QStringLiteral("%1 is %2, not %3")
                                        .arg(it.key())
                                        .arg(value.toDouble())
                                        .arg(it.value().toDouble())));
            }
        }
    }

    // The scene follows the settings; "shuffle" gives the song's own scene.
    void followsSettings()
    {
        // Shown before any song is played, so the view starts in its idle state: the notice over
        // the plain background.
        QVERIFY(f->showScene(800, 500));
        QVERIFY(f->item(QStringLiteral("nothingPlaying"))->isVisible());
        QVERIFY(f->item(QStringLiteral("plainBackground"))->isVisible());
        f->play(ViewFixture::song(QStringLiteral("Queen"), QStringLiteral("Bohemian Rhapsody")));
        QTRY_VERIFY(f->item(QStringLiteral("classicScene")));
        QVERIFY(!f->item(QStringLiteral("nothingPlaying"))->isVisible());
        // Each step expects a different scene from the one before it, so no wait can pass on a
        // scene left over from the previous step. Shuffle gives spotlight because the song playing
        // is the one whose hash leaves 1.
        const std::pair<const char *, const char *> steps[] = {
            {"vinyl", "vinylScene"},
            {"minimal", "minimalScene"},
            {"shuffle", "spotlightScene"},
            {"classic", "classicScene"},
        };
        for (const auto &[setting, scene] : steps) {
            f->setScene(QString::fromLatin1(setting));
            QTRY_VERIFY2(f->item(QString::fromLatin1(scene)), setting);
        }
        // The setting now stays the same and only the song changes, so the move to vinyl comes
        // from working out the shuffle again for the new song.
        f->setScene(QStringLiteral("shuffle"));
        f->play(ViewFixture::song(QStringLiteral("Led Zeppelin"),
                                  QStringLiteral("Stairway to Heaven")));
        QTRY_VERIFY(f->item(QStringLiteral("vinylScene")));
        // With no song the notice returns and the scene's item is gone altogether, not merely
        // hidden.
        f->play(std::nullopt);
        QTRY_VERIFY(f->item(QStringLiteral("nothingPlaying"))->isVisible());
        QTRY_VERIFY(!f->item(QStringLiteral("vinylScene")));
    }

    // With a cover the backdrop drifts instead of the plain gradient; the
    // classic cover's halo follows coverGlow.
    void backdropAndGlow()
    {
        f->setScene(QStringLiteral("classic"));
        QVERIFY(f->showScene(800, 500));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 0, 240, 0,
                                  colourfulCover()));
        QTRY_VERIFY(f->item(QStringLiteral("background"))->property("hasImage").toBool());
        QTRY_VERIFY(!f->item(QStringLiteral("plainBackground"))->isVisible());
        // The halo item stays in the scene when the glow is switched off and only loses its image,
        // so this pointer can be used again below.
        QQuickItem *halo = f->inScene(QStringLiteral("classicScene"), QStringLiteral("halo"));
        QVERIFY(halo);
        QTRY_VERIFY(halo->property("hasImage").toBool());
        f->setLook([](AppSettings &s) { s.lockScreen.coverGlow = false; });
        QTRY_VERIFY(!halo->property("hasImage").toBool());
        // "spotlight" never draws a halo.
        f->setLook([](AppSettings &s) {
            // The glow is switched back on first; otherwise the missing halo in spotlight could be
            // put down to the setting.
            s.lockScreen.coverGlow = true;
            s.setLockSceneName(QStringLiteral("spotlight"));
        });
        QTRY_VERIFY(f->item(QStringLiteral("spotlightScene")));
        QQuickItem *spotHalo = f->inScene(QStringLiteral("spotlightScene"), QStringLiteral("halo"));
        QVERIFY(spotHalo);
        QVERIFY(!spotHalo->property("hasImage").toBool());
    }

    void recordTurnsOnlyWhilePlaying()
    {
        f->setScene(QStringLiteral("vinyl"));
        QVERIFY(f->showScene(800, 500));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 10, 240, 1));
        QQuickItem *record = nullptr;
        // The assignment inside the check is repeated at every poll, so record is set as soon as
        // the scene exists.
        QTRY_VERIFY((record = f->inScene(QStringLiteral("vinylScene"), QStringLiteral("record"))));
        // The label is what carries the rotation; the record item around it only tells whether it
        // is turning.
        QQuickItem *disc = f->find(record, QStringLiteral("recordLabel"));
        QVERIFY(disc);
        QTRY_VERIFY(record->property("turning").toBool());
        const double first = disc->rotation();
        // 80 degrees a second: it moves between two frames a fair while apart.
        QTRY_VERIFY(qAbs(disc->rotation() - first) > 1);
        // The angle is kept within one turn, so it goes back to 0 after 360 / 80 = 4.5 seconds of
        // play.
        QVERIFY(disc->rotation() >= 0 && disc->rotation() < 360);

        // The same song at the same position; only the last argument goes from 1 to 0, which
        // pauses it.
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("T"), 10, 240, 0));
        QTRY_VERIFY(!record->property("turning").toBool());
        // Looked up among the record's QObject children, as a timeline need not be a visual item.
        QObject *timeline = record->findChild<QObject *>(QStringLiteral("recordTimeline"));
        QVERIFY(timeline);
        QVERIFY(!timeline->property("running").toBool());
        // At 80 degrees a second the 300 ms wait would turn the label by 24 degrees, so an exact
        // match shows that it really stands still.
        const double still = disc->rotation();
        QTest::qWait(300);
        QCOMPARE(disc->rotation(), still);
    }

    // Only the synced line being sung shows; plain lyrics, none, or no line
    // yet leave the box empty while the clock and the footer show.
    void minimalLine()
    {
        // The lines start at 3 and 7 seconds, so position 4 is in the first, 7.5 in the second,
        // and 1 comes before both.
        f->answers.insert(QStringLiteral("A::Synced"),
                          LyricsResult::synced(lines({"First words", "Second words"}, 3, 4)));
        f->answers.insert(QStringLiteral("A::Plain"),
                          LyricsResult::plain(QStringLiteral("Some words\nMore words")));
        f->setScene(QStringLiteral("minimal"));
        QVERIFY(f->showScene(800, 500));
        // Looks the box up afresh on each call, as the scene may not be there yet. The placeholder
        // keeps a missing box from passing for an empty line in the checks below.
        auto lineText = [this] {
            QQuickItem *box =
                f->inScene(QStringLiteral("minimalScene"), QStringLiteral("currentLine"));
            return box ? box->property("text").toString() : QStringLiteral("<no box>");
        };
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Synced"), 4));
        QTRY_COMPARE(lineText(), QStringLiteral("First words"));
        // Two text items take turns showing the line, so that the old one can fade out while the
        // new one comes in.
        QQuickItem *lineA =
            f->inScene(QStringLiteral("minimalScene"), QStringLiteral("currentLineA"));
        QQuickItem *lineB =
            f->inScene(QStringLiteral("minimalScene"), QStringLiteral("currentLineB"));
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Synced"), 7.5));
        QTRY_COMPARE(lineText(), QStringLiteral("Second words"));
        // The new line settles in place, the old one has faded away below.
        QQuickItem *shown =
            lineA->property("text").toString() == QLatin1String("Second words") ? lineA : lineB;
        QQuickItem *gone = shown == lineA ? lineB : lineA;
        QTRY_COMPARE(shown->opacity(), 1.0);
        QTRY_COMPARE(shown->y(), 0.0);
        QTRY_COMPARE(gone->opacity(), 0.0);
        // Checked without waiting: once the old line's opacity is 0 it must already sit 14 pixels
        // lower.
        QCOMPARE(gone->y(), 14.0);

        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Plain"), 6));
        QTRY_COMPARE(lineText(), QString());
        // No answer was stored under this title, so it stands for a song without lyrics.
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Nothing found"), 6));
        QTRY_COMPARE(lineText(), QString());
        f->play(ViewFixture::song(QStringLiteral("A"), QStringLiteral("Synced"), 1));
        QTRY_COMPARE(lineText(), QString());
        // The clock shows the present time, so only the presence of a text can be checked here;
        // clockTexts() checks the wording.
        QVERIFY(!f->inScene(QStringLiteral("minimalScene"), QStringLiteral("clockTime"))
                     ->property("text")
                     .toString()
                     .isEmpty());
        QVERIFY(!f->inScene(QStringLiteral("minimalScene"), QStringLiteral("clockDate"))
                     ->property("text")
                     .toString()
                     .isEmpty());
        // The footer is the title, a middle dot and the artist of the song played last.
        QCOMPARE(f->inScene(QStringLiteral("minimalScene"), QStringLiteral("footerText"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Synced \u00B7 A"));
    }

    // Pictures of every scene at both sizes, for a person to look at; only
    // when VELLORAN_SHOT_DIR names a folder.
    void screenshots_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("kind"); // latin, rtl, cjk
        // Four scenes, two sizes and three scripts make 24 rows. The tag, such as
        // "vinyl-800x500-rtl", later becomes part of the picture's file name.
        for (const char *scene : {"classic", "spotlight", "vinyl", "minimal"}) {
            for (const auto &[w, h] : {std::pair{1920, 1080}, std::pair{800, 500}}) {
                for (const char *kind : {"latin", "rtl", "cjk"})
                    QTest::addRow("%s-%dx%d-%s", scene, w, h, kind)
                        << QString::fromLatin1(scene) << w << h << QString::fromLatin1(kind);
            }
        }
        // "none" is no scene name: screenshots() plays no song for it, so the idle view is
        // pictured.
        QTest::newRow("nothing-1920x1080") << "none" << 1920 << 1080 << "latin";
        QTest::newRow("classic-no-cover-800x500") << "classic" << 800 << 500 << "nocover";
        QTest::newRow("vinyl-no-cover-800x500") << "vinyl" << 800 << 500 << "nocover";
    }

    void screenshots()
    {
        if (qEnvironmentVariableIsEmpty("VELLORAN_SHOT_DIR"))
            QSKIP("set VELLORAN_SHOT_DIR to take the pictures");
        QFETCH(QString, scene);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, kind);
        // Long on purpose, to show how titles are cut or wrapped. These Latin texts also serve the
        // "nocover" rows, as no branch below replaces them.
        QString title = QStringLiteral(
            "A Remarkably Long Song Title That Goes On And On Past Any Reasonable Width");
        QString artist = QStringLiteral("The Very Long Named Orchestra and Choir of Somewhere");
        QStringList texts{QStringLiteral("The first line comes in softly"),
                          QStringLiteral("Then the second line is sung a little louder now"),
                          QStringLiteral("Third line"),
                          QStringLiteral("A fourth line that is long enough to wrap onto another "
                                         "line on a narrow screen"),
                          QStringLiteral("Fifth"),
                          QStringLiteral("Sixth line here"),
                          QStringLiteral("Seventh line and more")};
        if (kind == QLatin1String("rtl")) {
            title = QStringLiteral("أغنية طويلة جدا عن الليل والقمر");
            artist = QStringLiteral("فرقة الموسيقى");
            texts = QStringList{QStringLiteral("يا ليل يا عين"),
                                QStringLiteral("قلبي يحبك يا قمر الليل"),
                                QStringLiteral("والنجوم تغني معنا حتى الصباح"),
                                QStringLiteral("سطر رابع"),
                                QStringLiteral("وسطر خامس أطول من غيره بكثير في هذه الأغنية"),
                                QStringLiteral("سادس")};
        } else if (kind == QLatin1String("cjk")) {
            title = QStringLiteral("夜明けの歌");
            artist = QStringLiteral("山田花子");
            texts = QStringList{QStringLiteral("夜明けの空に星が消えていく"),
                                QStringLiteral("君の声が聞こえる"),
                                QStringLiteral("遠い街の灯りが揺れている夜の向こうに"),
                                QStringLiteral("♪"),
                                QStringLiteral("또 다른 하루가 시작돼"),
                                QStringLiteral("风吹过我们的梦")};
        }
        // The key is put together from the same artist and title that play() gets below; if they
        // differed, the song would have no lyrics.
        f->answers.insert(artist + QStringLiteral("::") + title,
                          LyricsResult::synced(lines(texts, 1, 4)));
        f->setLook([&](AppSettings &s) {
            s.setLockSceneName(scene == QLatin1String("none") ? QStringLiteral("classic") : scene);
        });
        QVERIFY(f->showScene(w, h));
        if (scene != QLatin1String("none")) {
            const QImage cover = kind == QLatin1String("nocover") ? QImage() : colourfulCover();
            // Position 5.5 is half a second into the second line, which starts at 5, so one line
            // lies before the current one and the rest after it.
            f->play(ViewFixture::song(artist, title, 5.5, 245, 1, cover));
            QTRY_VERIFY(f->item(scene + QStringLiteral("Scene")));
            if (!cover.isNull())
                QTRY_VERIFY(f->item(QStringLiteral("background"))->property("hasImage").toBool());
            // The minimal scene shows a single line instead of a list, so waiting for
            // "syncedLyrics" there would time out.
            if (scene != QLatin1String("minimal")) {
                QQuickItem *list = nullptr;
                QTRY_VERIFY((list = f->item(QStringLiteral("syncedLyrics"))));
                QTRY_COMPARE(list->opacity(), 1.0);
            }
        }
        QTest::qWait(700); // the line change and the list's glide settle
        saveShot(QStringLiteral("lock-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    }
};

// The test class is declared in this .cpp file, so the code moc generates for its Q_OBJECT has to
// be included at the end, after the class.
QTEST_MAIN(TestLockScenes)
#include "tst_lockscenes.moc"
