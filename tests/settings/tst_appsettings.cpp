/*
 * Checks how AppSettings turns into compact JSON bytes and back: which members are written, which
 * input is refused, how numbers are spelt, and how load() clamps what it reads. Several tables
 * carry a Mutate, a function applied to a record, so that a row can use any setter or replace the
 * record as a whole. To edit the stored form, a test takes storedObject, changes a member, often
 * by a dotted path through withMember, and passes the result of compact to fromStoredForm or, by
 * way of FakePreferences, to load().
 */
#include "appsettings.h"
#include "fakepreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>

using Mutate = std::function<void(AppSettings &)>;
Q_DECLARE_METATYPE(Mutate)

namespace
{

// Needs a record that encodes: storedForm() is empty when a number is NaN or infinite, and value()
// would then throw.
QJsonObject storedObject(const AppSettings &s)
{
    return QJsonDocument::fromJson(s.storedForm().value()).object();
}

// Sets (or with an undefined value removes) the member at a dotted path.
QJsonObject withMember(QJsonObject o, const QString &path, const QJsonValue &value)
{
    // widgets.lyricsSize splits at 7 into the head widgets and the rest lyricsSize. The inner
    // object comes out as a copy, so the changed one is inserted again under its head.
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString head = path.left(dot);
        o.insert(head, withMember(o.value(head).toObject(), path.mid(dot + 1), value));
        return o;
    }
    // Undefined removes the member, while a null is stored as JSON null; the reading rows need the
    // two apart.
    if (value.isUndefined())
        o.remove(path);
    else
        o.insert(path, value);
    return o;
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class TestAppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsStoreOnlyRequiredMembers()
    {
        const QJsonObject o = storedObject(AppSettings());
        // keys() comes sorted, hence the alphabetical lists. An optional that was never set has no
        // key here.
        QCOMPARE(o.keys(),
                 QStringList({"hotlatchEnabled", "lockScreen", "showCantorel", "showRecentlyPlayed",
                              "showSystemWidget", "spotifyOnly", "widgets"}));
        for (const char *look : {"lockScreen", "widgets"})
            QCOMPARE(
                o.value(QLatin1String(look)).toObject().keys(),
                QStringList({"backgroundDarkness", "backgroundSpeed", "coverGlow", "lyricsSize"}));
        QVERIFY(!AppSettings().storedForm()->contains('\n'));
        // An absent optional is left out, not written as null.
        QVERIFY(!AppSettings().storedForm()->contains("null"));
    }

    void roundTrip_data()
    {
        QTest::addColumn<Mutate>("mutate");
        QTest::newRow("defaults") << Mutate([](AppSettings &) {});
        QTest::newRow("every optional present") << Mutate([](AppSettings &s) {
            s.setLiquidGlass(false);
            s.setReframeShortcutEnabled(false);
            s.setShowMenuBarIcon(false);
            s.setGlassClarity(0.25);
            s.setLockScene(LockScene::shuffle);
            s.widgets.setCoverSize(1.5);
            s.lockScreen.setSingAlong(false);
        });
        QTest::newRow("required fields changed") << Mutate([](AppSettings &s) {
            s = AppSettings(false, false, Look(0, 1, false, 2.5), Look(8, 0, true, 0.5), false,
                            false, false);
        });
        // storedForm and fromStoredForm do not clamp: 1e-300 comes back as it went, though load()
        // would raise such a lyrics size to 0.25. 1.7976931348623157e308 is the largest finite
        // double.
        QTest::newRow("doubles that need every digit") << Mutate([](AppSettings &s) {
            s.setGlassClarity(0.1 + 0.2);
            s.widgets.backgroundSpeed = 1.0 / 3.0;
            s.widgets.lyricsSize = 1e-300;
            s.lockScreen.backgroundSpeed = 1.7976931348623157e308;
            s.lockScreen.lyricsSize = -0.0;
        });
        // LockScene has no such case, so the name goes in through the stored object. Its line
        // break must be stored escaped, as roundTrip wants no raw one in the bytes.
        QTest::newRow("scene from a later version") << Mutate([](AppSettings &s) {
            s.setLockScene(LockScene::vinyl);
            QJsonObject o = storedObject(s);
            o.insert("lockSceneSetting", QStringLiteral("aurora \"borealis\"\n"));
            s = AppSettings::fromStoredForm(compact(o)).value();
        });
    }

    void roundTrip()
    {
        QFETCH(Mutate, mutate);
        AppSettings s;
        mutate(s);
        const QByteArray bytes = s.storedForm().value();
        QVERIFY2(!bytes.contains('\n'), bytes);
        const auto back = AppSettings::fromStoredForm(bytes);
        QVERIFY(back);
        QVERIFY(*back == s);
        // Encoding what was read must give the same bytes, so reading a record and storing it
        // again changes nothing.
        QCOMPARE(back->storedForm().value(), bytes);
    }

    // The stored text of a double is its shortest exact form, not a fixed
    // precision that rounds (0.1 as 0.1000000000000000055...) or loses bits.
    void doublesAreShortest_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0.1") << 0.1 << QByteArray("0.1");
        // The sum is not the double nearest 0.3 and takes 17 digits to come back the same. At the
        // other end, 4.0 below is written without a fraction.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
        QTest::newRow("one third") << 1.0 / 3.0 << QByteArray("0.3333333333333333");
        QTest::newRow("integral") << 4.0 << QByteArray("4");
    }

    void doublesAreShortest()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        AppSettings s;
        s.setGlassClarity(value);
        QVERIFY2(s.storedForm()->contains("\"glassClaritySetting\":" + text), *s.storedForm());
    }

    void nonFiniteNumbersDoNotEncode()
    {
        // JSON has no form for NaN or infinity, so one such number leaves the whole record without
        // a stored form.
        for (double bad :
             {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
            AppSettings s;
            s.setGlassClarity(bad);
            QVERIFY(!s.storedForm());
            AppSettings t;
            // The minus sign adds negative infinity, and the field lies in a nested look, so both
            // levels are covered.
            t.lockScreen.backgroundSpeed = -bad;
            QVERIFY(!t.storedForm());
        }
    }

    void reading_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value"); // undefined: the member is removed
        QTest::addColumn<bool>("readable");
        QTest::addColumn<Mutate>("expected"); // applied to the defaults

        const QJsonValue removed(QJsonValue::Undefined);
        const Mutate none = [](AppSettings &) {};
        // A row that must not read returns before its change is applied, so any Mutate will do.
        const Mutate fails = none;

        QTest::newRow("top-level required missing")
            << "showSystemWidget" << removed << false << fails;
        QTest::newRow("nested required missing (widgets)")
            << "widgets.lyricsSize" << removed << false << fails;
        QTest::newRow("nested required missing (lockScreen)")
            << "lockScreen.coverGlow" << removed << false << fails;
        QTest::newRow("look missing") << "lockScreen" << removed << false << fails;
        // Types are not converted: 1 is not true, and a string holding true or 4 is not taken for
        // its content.
        QTest::newRow("boolean as number") << "spotifyOnly" << QJsonValue(1) << false << fails;
        QTest::newRow("boolean as string")
            << "showCantorel" << QJsonValue("true") << false << fails;
        // Null fails for a required member but reads as absent for an optional one, as the
        // glassClaritySetting row below shows.
        QTest::newRow("required null") << "hotlatchEnabled" << QJsonValue() << false << fails;
        QTest::newRow("number as string")
            << "widgets.backgroundSpeed" << QJsonValue("4") << false << fails;
        QTest::newRow("look as array") << "widgets" << QJsonValue(QJsonArray()) << false << fails;
        QTest::newRow("optional of wrong type")
            << "liquidGlassSetting" << QJsonValue("yes") << false << fails;
        QTest::newRow("nested optional of wrong type")
            << "widgets.singAlongSetting" << QJsonValue(0) << false << fails;
        QTest::newRow("scene as number") << "lockSceneSetting" << QJsonValue(3) << false << fails;
        QTest::newRow("offset as string")
            << "lyricsOffsetSetting" << QJsonValue("0.2") << false << fails;
        QTest::newRow("offset present") << "lyricsOffsetSetting" << QJsonValue(-0.25) << true
                                        << Mutate([](AppSettings &s) { s.setLyricsOffset(-0.25); });

        QTest::newRow("integer reads as double")
            << "widgets.backgroundSpeed" << QJsonValue(7) << true
            << Mutate([](AppSettings &s) { s.widgets.backgroundSpeed = 7.0; });
        QTest::newRow("optional null reads as absent")
            << "glassClaritySetting" << QJsonValue() << true << none;
        QTest::newRow("nested optional null reads as absent")
            << "lockScreen.coverSizeSetting" << QJsonValue() << true << none;
        // A member of another name does not stop the read and leaves the known ones as they were.
        QTest::newRow("unknown member ignored")
            << "futureSetting" << QJsonValue(42) << true << none;
        QTest::newRow("optional present")
            << "menuBarIconSetting" << QJsonValue(false) << true
            << Mutate([](AppSettings &s) { s.setShowMenuBarIcon(false); });
        QTest::newRow("unknown scene kept")
            << "lockSceneSetting" << QJsonValue("aurora") << true << Mutate([](AppSettings &s) {
                   // Only reachable through the stored form; checked in the test body.
                   Q_UNUSED(s);
               });
    }

    void reading()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(bool, readable);
        QFETCH(Mutate, expected);

        // Start from a record with every required member changed, so a
        // fallback to the defaults cannot pass for a correct read.
        AppSettings base(false, false, Look(1, 0.2, false, 3), Look(2, 0.3, false, 4), false, false,
                         false);
        const QJsonObject stored = withMember(storedObject(base), path, value);
        const auto read = AppSettings::fromStoredForm(compact(stored));
        QCOMPARE(bool(read), readable);
        if (!readable)
            return;
        // The scene row with a number has returned above, so this is the unknown name: it reads as
        // classic, yet the name itself is kept and stored again.
        if (path == QLatin1String("lockSceneSetting")) {
            QCOMPARE(read->lockScene(), LockScene::classic);
            QCOMPARE(storedObject(*read).value("lockSceneSetting").toString(), value.toString());
            return;
        }
        // The row's change is laid over the changed required members, and the whole record is
        // compared.
        expected(base);
        QVERIFY(*read == base);
    }

    void numberForms_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << QByteArray("4") << 4.0;
        QTest::newRow("fraction") << QByteArray("4.0") << 4.0;
        QTest::newRow("exponent") << QByteArray("4e0") << 4.0;
        QTest::newRow("negative exponent") << QByteArray("25E-2") << 0.25;
    }

    void numberForms()
    {
        QFETCH(QByteArray, number);
        QFETCH(double, value);
        QByteArray text = AppSettings().storedForm().value();
        // The number is put in as text, since QJsonDocument would write it in its own form. The
        // pattern leans on the defaults 0.7 and 4 and on sorted keys, and starts at widgets so
        // that the same members of lockScreen stay as they are.
        text.replace("\"widgets\":{\"backgroundDarkness\":0.7,\"backgroundSpeed\":4",
                     "\"widgets\":{\"backgroundDarkness\":0.7,\"backgroundSpeed\":" + number);
        const auto read = AppSettings::fromStoredForm(text);
        QVERIFY2(read, text);
        QCOMPARE(read->widgets.backgroundSpeed, value);
    }

    void notARecord_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The length 11 is given because the first byte is zero and would end a C string at once.
        QTest::newRow("garbage") << QByteArray::fromRawData("\x00\xff not json", 11);
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("string") << QByteArray("\"settings\"");
        // The last three bytes take the closing braces with them.
        QTest::newRow("truncated") << AppSettings().storedForm()->chopped(3);
        // 1e999 is past the largest double, about 1.8e308; it must fail, not turn into infinity.
        QTest::newRow("number too large for a double")
            << AppSettings().storedForm()->replace("\"lyricsSize\":1", "\"lyricsSize\":1e999");
    }

    void notARecord()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!AppSettings::fromStoredForm(bytes));
    }

    void equality_data()
    {
        QTest::addColumn<Mutate>("a");
        QTest::addColumn<Mutate>("b");
        QTest::addColumn<bool>("equal");
        const Mutate none = [](AppSettings &) {};
        QTest::newRow("defaults") << none << none << true;
        QTest::newRow("memberwise constructor leaves optionals absent")
            << Mutate([](AppSettings &s) {
                   // The arguments restate the defaults, so equality shows that the constructor
                   // sets no optional.
                   s = AppSettings(true, true, Look(4.0), Look(), true, true, true);
               })
            << none << true;
        // liquidGlass() answers true on both sides, but one has the member stored and the other
        // does not, and that counts as a difference.
        QTest::newRow("absent vs present with the default value")
            << Mutate([](AppSettings &s) { s.setLiquidGlass(true); }) << none << false;
        QTest::newRow("nested absent vs present")
            << Mutate([](AppSettings &s) { s.widgets.setCoverSize(1.0); }) << none << false;
        QTest::newRow("nested required differs")
            << Mutate([](AppSettings &s) { s.lockScreen.backgroundDarkness = 0.5; }) << none
            << false;
        QTest::newRow("same scene name")
            << Mutate([](AppSettings &s) { s.setLockScene(LockScene::vinyl); })
            << Mutate([](AppSettings &s) { s.setLockSceneName("vinyl"); }) << true;
        // 0.0 and -0.0 have different bits but compare equal as numbers.
        QTest::newRow("doubles compare numerically")
            << Mutate([](AppSettings &s) { s.setGlassClarity(0.0); })
            << Mutate([](AppSettings &s) { s.setGlassClarity(-0.0); }) << true;
    }

    void equality()
    {
        QFETCH(Mutate, a);
        QFETCH(Mutate, b);
        QFETCH(bool, equal);
        AppSettings x, y;
        a(x);
        b(y);
        QCOMPARE(x == y, equal);
        QCOMPARE(y == x, equal);
    }

    // Stored numbers beyond what a view can draw are held to the nearest it
    // can as they are loaded; the stored bytes stay as they are.
    void loadingClampsLookNumbers_data()
    {
        QTest::addColumn<QString>("member"); // in the stored object, "look.member" for a look
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("loaded");
        // The rows show these bounds: lyrics 0.25 to 4, cover up to 2, speed down to -10, darkness
        // up to 1, clarity down to 0. A lyrics size of 1.75 lies inside and stays.
        QTest::newRow("huge lyrics") << "widgets.lyricsSize" << 1e308 << 4.0;
        QTest::newRow("tiny lyrics") << "lockScreen.lyricsSize" << 1e-300 << 0.25;
        QTest::newRow("negative lyrics") << "widgets.lyricsSize" << -3.0 << 0.25;
        QTest::newRow("huge cover") << "widgets.coverSizeSetting" << 1e9 << 2.0;
        QTest::newRow("speed") << "lockScreen.backgroundSpeed" << -1e308 << -10.0;
        QTest::newRow("darkness") << "widgets.backgroundDarkness" << 7.0 << 1.0;
        QTest::newRow("clarity") << "glassClaritySetting" << -0.5 << 0.0;
        QTest::newRow("in range stays") << "widgets.lyricsSize" << 1.75 << 1.75;
    }

    void loadingClampsLookNumbers()
    {
        QFETCH(QString, member);
        QFETCH(double, stored);
        QFETCH(double, loaded);
        QJsonObject o = storedObject(AppSettings());
        const QStringList path = member.split('.');
        if (path.size() == 2) {
            QJsonObject look = o.value(path[0]).toObject();
            look.insert(path[1], stored);
            // toObject() gave a copy, so the changed look has to go back in.
            o.insert(path[0], look);
        } else {
            o.insert(member, stored);
        }
        FakePreferences preferences;
        preferences.set(AppSettings::key, compact(o));
        // load() reads through Preferences and clamps, which fromStoredForm does not do.
        const AppSettings settings = AppSettings::load(preferences);
        const QVariant value = path.size() == 2
                                   ? QVariant(storedObject(settings).value(path[0]).toObject().value(path[1]))
                                   : QVariant(storedObject(settings).value(member));
        QCOMPARE(value.toDouble(), loaded);
        // Clamping stays in memory: load() must not write the held number back.
        QCOMPARE(preferences.read(AppSettings::key).bytes, compact(o));
    }

    void computedPropertiesReadDefaultsAndStoreOnWrite()
    {
        AppSettings s;
        QVERIFY(s.liquidGlass() && s.reframeShortcutEnabled() && s.showMenuBarIcon());
        QCOMPARE(s.glassClarity(), 0.5);
        QCOMPARE(s.lyricsOffset(), 0.0);
        QCOMPARE(s.lockScene(), LockScene::classic);
        QCOMPARE(s.widgets.coverSize(), 1.0);
        QVERIFY(s.lockScreen.singAlong());

        // true is the default already, yet setting it stores the member.
        s.setLiquidGlass(true);
        QCOMPARE(storedObject(s).value("liquidGlassSetting"), QJsonValue(true));
        // Names match by exact case, so Vinyl is refused and no member appears. This differs from
        // the stored form, where an unknown name is kept.
        s.setLockSceneName(QStringLiteral("Vinyl")); // no such case: ignored
        QVERIFY(!storedObject(s).contains("lockSceneSetting"));
        s.setLockScene(LockScene::minimal);
        QCOMPARE(storedObject(s).value("lockSceneSetting"), QJsonValue("minimal"));
    }

    void lockSceneRawValues()
    {
        QStringList raw;
        // Each scene must come back from its own raw value; the list below fixes the order as
        // well.
        for (LockScene scene : allLockScenes) {
            raw << rawValue(scene);
            QCOMPARE(lockSceneFromRawValue(rawValue(scene)), scene);
        }
        QCOMPARE(raw, QStringList({"classic", "spotlight", "vinyl", "minimal", "shuffle"}));
        // There is no folding of case and no trimming: a capital or a leading space is enough to
        // find nothing.
        QCOMPARE(lockSceneFromRawValue(u"Classic"), std::nullopt);
        QCOMPARE(lockSceneFromRawValue(u" vinyl"), std::nullopt);
        QCOMPARE(title(LockScene::spotlight), QStringLiteral("Spotlight"));
    }

    // Views read the record through its meta-object (QML value types).
    void propertiesThroughTheMetaObject()
    {
        AppSettings s;
        s.widgets.setCoverSize(1.4);
        const QMetaObject &mo = AppSettings::staticMetaObject;
        // Looks a property up by name at run time. An unknown name gives index -1 and an invalid
        // property, so a renamed one fails the checks here.
        const auto property = [&](const char *name) {
            return mo.property(mo.indexOfProperty(name));
        };
        const Look widgets = property("widgets").readOnGadget(&s).value<Look>();
        QCOMPARE(
            Look::staticMetaObject.property(Look::staticMetaObject.indexOfProperty("coverSize"))
                .readOnGadget(&widgets)
                .toDouble(),
            1.4);
        // The property takes the scene as its raw name, while lockScene() returns the enum.
        QVERIFY(property("lockScene").writeOnGadget(&s, QStringLiteral("spotlight")));
        QCOMPARE(s.lockScene(), LockScene::spotlight);
        QCOMPARE(property("glassClarity").readOnGadget(&s).toDouble(), 0.5);
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
