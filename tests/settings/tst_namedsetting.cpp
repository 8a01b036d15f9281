/*
 * Checks the table behind NamedSetting from three sides: its contents in order, its accessors, and
 * its intake of values. A name is looked up with find(), a value then goes through checked() if it
 * is a QVariant or parsed() if it is text, and set() and get() move it in and out of an
 * AppSettings. The cases build their records on the stack and share no state, so they can run in
 * any order.
 */
#include "namedsetting.h"

#include <QTest>

#include <limits>

// The one table of setting names that the command line and the settings
// window change the record through.
class TestNamedSetting : public QObject
{
    Q_OBJECT

    using Kind = NamedSetting::Kind;

private slots:
    // Every name, its kind and its bound; a property added to the record or
    // a look shows up here as a row missing.
    void table()
    {
        // An empty range means a number without a bound, or a kind that has none. lyricsOffset is
        // the one number here without a range.
        struct Row {
            QString name;
            Kind kind;
            std::optional<Look::Range> range;
        };
        // The order of the rows counts too, since the names are compared below as lists.
        const std::vector<Row> expected = {
            {"spotifyOnly", Kind::Boolean, {}},
            {"hotlatchEnabled", Kind::Boolean, {}},
            {"lockScreen.backgroundSpeed", Kind::Number, Look::backgroundSpeedRange},
            {"lockScreen.backgroundDarkness", Kind::Number, Look::backgroundDarknessRange},
            {"lockScreen.coverGlow", Kind::Boolean, {}},
            {"lockScreen.lyricsSize", Kind::Number, Look::lyricsSizeRange},
            {"lockScreen.coverSize", Kind::Number, Look::coverSizeRange},
            {"lockScreen.singAlong", Kind::Boolean, {}},
            {"widgets.backgroundSpeed", Kind::Number, Look::backgroundSpeedRange},
            {"widgets.backgroundDarkness", Kind::Number, Look::backgroundDarknessRange},
            {"widgets.coverGlow", Kind::Boolean, {}},
            {"widgets.lyricsSize", Kind::Number, Look::lyricsSizeRange},
            {"widgets.coverSize", Kind::Number, Look::coverSizeRange},
            {"widgets.singAlong", Kind::Boolean, {}},
            {"showCantorel", Kind::Boolean, {}},
            {"showRecentlyPlayed", Kind::Boolean, {}},
            {"showSystemWidget", Kind::Boolean, {}},
            {"liquidGlass", Kind::Boolean, {}},
            {"reframeShortcutEnabled", Kind::Boolean, {}},
            {"showMenuBarIcon", Kind::Boolean, {}},
            {"glassClarity", Kind::Number, AppSettings::glassClarityRange},
            {"lockScene", Kind::Scene, {}},
            {"lyricsOffset", Kind::Number, {}},
        };
        const std::vector<NamedSetting> &all = NamedSetting::all();
        QStringList names, expectedNames;
        for (const NamedSetting &s : all)
            names << s.name;
        for (const Row &row : expected)
            expectedNames << row.name;
        // Must come before the loop: a failed QCOMPARE leaves the function, so past this point
        // both lists have the same length and expected[i] stays within bounds.
        QCOMPARE(names, expectedNames);
        for (size_t i = 0; i < all.size(); ++i) {
            QCOMPARE(all[i].kind, expected[i].kind);
            QCOMPARE(all[i].range.has_value(), expected[i].range.has_value());
            // Both sides were just found to agree on having a range, so testing one is enough to
            // dereference both.
            if (expected[i].range) {
                QCOMPARE(all[i].range->lowest, expected[i].range->lowest);
                QCOMPARE(all[i].range->highest, expected[i].range->highest);
            }
        }
    }

    // A value set by name is read back by name, changes that field alone,
    // and a number past its bound is what the record's clamp holds it to.
    void setAndGetEveryName()
    {
        for (const NamedSetting &s : NamedSetting::all()) {
            // A fresh record for each name, so that the count of changed names below starts from
            // the defaults.
            AppSettings settings;
            QVariant value;
            switch (s.kind) {
            case Kind::Boolean:
                // Flipping the default gives a value that differs from it, whichever default the
                // setting has.
                value = !s.get(settings).toBool();
                break;
            case Kind::Number:
                // The value has to differ from the default, or nothing would count as changed
                // below. 2.5 serves lyricsOffset, which has no range to take a value from.
                value = s.range ? s.range->lowest : 2.5;
                break;
            case Kind::Scene:
                value = QStringLiteral("vinyl");
                break;
            }
            s.set(settings, value);
            QCOMPARE(s.get(settings), value);
            // Counts the names that now read differently from a default record. 0 would mean the
            // value never arrived or equals the default; 2 would mean two names reach the same
            // field, as when widgets.coverGlow is wired to the lock screen's.
            int changed = 0;
            for (const NamedSetting &other : NamedSetting::all())
                changed += other.get(settings) != other.get(AppSettings());
            QVERIFY2(changed == 1, qPrintable(s.name));
            if (s.range) {
                // Read back through clamped(), so set() is free to leave the number as it is. With
                // a highest of 4, 104 is set and 4 must come back.
                s.set(settings, s.range->highest + 100);
                QCOMPARE(s.get(settings.clamped()).toDouble(), s.range->highest);
            }
        }
    }

    // Near misses: find() has to match the whole dotted name exactly, letter case included, and
    // not a part of it or a longer string that begins with it.
    void unknownNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no such property") << "showLyrics";
        QTest::newRow("an optional field by its stored name") << "liquidGlassSetting";
        QTest::newRow("a look by itself") << "widgets";
        QTest::newRow("a look's field without its look") << "coverGlow";
        QTest::newRow("past a look's field") << "widgets.coverGlow.x";
        QTest::newRow("not a property of a look") << "widgets.nope";
        QTest::newRow("another case") << "SpotifyOnly";
        QTest::newRow("empty") << "";
    }
    void unknownNames()
    {
        QFETCH(QString, name);
        QVERIFY(!NamedSetting::find(name));
    }

    // What the window hands over (QML values) and what is typed (text),
    // each taken only as the setting's own kind.
    void values_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariant>("taken"); // invalid: refused
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("switch") << "spotifyOnly" << QVariant(false) << QVariant(false);
        // QVariant would convert both 1 and "true" to a bool, so the type the value arrives with
        // has to decide, not whether it converts.
        QTest::newRow("switch from a number") << "spotifyOnly" << QVariant(1) << QVariant();
        QTest::newRow("switch from text") << "spotifyOnly" << QVariant("true") << QVariant();
        QTest::newRow("number") << "widgets.lyricsSize" << QVariant(1.5) << QVariant(1.5);
        // An int passes as a number while the bool in the next row does not, though QVariant could
        // turn either into a double.
        QTest::newRow("number from an int") << "widgets.lyricsSize" << QVariant(2) << QVariant(2.0);
        QTest::newRow("number from a bool") << "widgets.lyricsSize" << QVariant(true) << QVariant();
        QTest::newRow("number from text") << "widgets.lyricsSize" << QVariant("2") << QVariant();
        QTest::newRow("NaN") << "glassClarity" << QVariant(nan) << QVariant();
        QTest::newRow("infinite") << "lyricsOffset" << QVariant(inf) << QVariant();
        QTest::newRow("scene") << "lockScene" << QVariant("vinyl") << QVariant("vinyl");
        QTest::newRow("scene unknown") << "lockScene" << QVariant("disco") << QVariant();
        QTest::newRow("scene as a number") << "lockScene" << QVariant(1) << QVariant();
    }
    void values()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, given);
        QFETCH(QVariant, taken);
        const NamedSetting *setting = NamedSetting::find(name);
        QVERIFY(setting);
        // A refusal becomes an invalid QVariant, which equals no valid one, so one comparison
        // covers both taken and refused rows.
        QCOMPARE(setting->checked(given).value_or(QVariant()), taken);
    }

    void typed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("taken"); // invalid: refused
        QTest::newRow("true") << "spotifyOnly"
                              << "true" << QVariant(true);
        QTest::newRow("false") << "widgets.coverGlow"
                               << "false" << QVariant(false);
        QTest::newRow("capitals") << "spotifyOnly"
                                  << "True" << QVariant();
        QTest::newRow("one for true") << "spotifyOnly"
                                      << "1" << QVariant();
        // The exponent form is read as 15 × 10^-1, which is 1.5.
        QTest::newRow("number") << "widgets.coverSize"
                                << "15e-1" << QVariant(1.5);
        QTest::newRow("negative") << "lyricsOffset"
                                  << "-0.25" << QVariant(-0.25);
        QTest::newRow("word") << "glassClarity"
                              << "half" << QVariant();
        QTest::newRow("nan") << "widgets.coverSize"
                             << "nan" << QVariant();
        QTest::newRow("inf") << "lockScreen.lyricsSize"
                             << "inf" << QVariant();
        QTest::newRow("scene") << "lockScene"
                               << "minimal" << QVariant("minimal");
        QTest::newRow("scene in capitals") << "lockScene"
                                           << "Vinyl" << QVariant();
    }
    void typed()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QVariant, taken);
        const NamedSetting *setting = NamedSetting::find(name);
        QVERIFY(setting);
        QCOMPARE(setting->parsed(text).value_or(QVariant()), taken);
    }

    void kindsInWords()
    {
        QCOMPARE(NamedSetting::find("liquidGlass")->kindDescription(), "true or false");
        QCOMPARE(NamedSetting::find("lyricsOffset")->kindDescription(), "a number");
        // Only the beginning is compared, so scenes can be added after classic without touching
        // this. The `velloran` program's error messages are tested for these same words.
        QVERIFY(NamedSetting::find("lockScene")->kindDescription().startsWith("one of classic, "));
    }
};

QTEST_GUILESS_MAIN(TestNamedSetting)
#include "tst_namedsetting.moc"
