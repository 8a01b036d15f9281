// The scene "shuffle" picks for a song.
#include "lockscene.h"

#include <QTest>

#include <limits>

// Follows the choice in two steps: shuffleHash() turns title and artist into a signed 64-bit
// number, and shuffleScene() picks one of four scenes from its remainder by 4, ignoring the sign.
// 0 gives classic, 1 spotlight, 2 vinyl and 3 minimal; shuffle itself is not a possible result.
class LockSceneTest : public QObject
{
    Q_OBJECT

private slots:
    void shuffle_data();
    void shuffle();
    void sceneOfHash_data();
    void sceneOfHash();
    void otherScenesUnchanged();
};

void LockSceneTest::shuffle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<qint64>("hash");
    QTest::addColumn<LockScene>("scene");

    QTest::newRow("empty") << ""
                           << "" << qint64(0) << LockScene::classic;
    // The hash multiplies by 31 and adds the next character. a alone is 97, and 97 = 4 * 24 + 1
    // gives spotlight.
    QTest::newRow("one letter") << "a"
                                << "" << qint64(97) << LockScene::spotlight;
    // Title and artist are joined without a separator.
    QTest::newRow("AB by C") << "AB"
                             << "C" << qint64(64578) << LockScene::vinyl;
    // ABC gives 65 * 961 + 66 * 31 + 67 = 64578 either way it is split, with remainder 2.
    QTest::newRow("A by BC") << "A"
                             << "BC" << qint64(64578) << LockScene::vinyl;
    QTest::newRow("no overflow yet, remainder 3")
        << "Yesterday"
        << "The Beatles" << qint64(8749119195457160979) << LockScene::minimal;
    // Wrapped past 2^63: a negative hash whose remainder is -1, then 1.
    QTest::newRow("negative hash, remainder -1")
        << "Bohemian Rhapsody"
        << "Queen" << qint64(-3164990819099346713) << LockScene::spotlight;
    QTest::newRow("negative hash, remainder -3")
        << "Long title that overflows the hash"
        << "Someone" << qint64(-393146292313292295) << LockScene::minimal;
    // One scalar U+1F600, not its two UTF-16 units.
    QTest::newRow("scalar beyond the BMP") << QStringLiteral("Hello\U0001F600World") << ""
                                           << qint64(61782499881341092) << LockScene::classic;
    // 97 * 961 + 65533 * 31 + 98 = 2124838, where 65533 is U+FFFD in place of the surrogate.
    QTest::newRow("unpaired surrogate counts as U+FFFD")
        << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") << "" << qint64(2124838)
        << LockScene::vinyl;
    QTest::newRow("accented letters")
        << QStringLiteral("\u00DCn\u00EFc\u00F8d\u00E9 song") << "Artist"
        << qint64(5583117460496221733) << LockScene::spotlight;
}

void LockSceneTest::shuffle()
{
    QFETCH(QString, title);
    QFETCH(QString, artist);
    QFETCH(qint64, hash);
    QFETCH(LockScene, scene);

    // The hash is checked before the scene: with four scenes, a wrong hash would still hit the
    // right one in about a quarter of cases.
    QCOMPARE(shuffleHash(title, artist), hash);
    QCOMPARE(resolvedScene(LockScene::shuffle, title, artist), scene);
    // The same song always gets the same scene.
    QCOMPARE(resolvedScene(LockScene::shuffle, QString(title), QString(artist)), scene);
}

void LockSceneTest::sceneOfHash_data()
{
    QTest::addColumn<qint64>("hash");
    QTest::addColumn<LockScene>("scene");
    QTest::newRow("-5") << qint64(-5) << LockScene::spotlight;
    QTest::newRow("-4") << qint64(-4) << LockScene::classic;
    QTest::newRow("-2") << qint64(-2) << LockScene::vinyl;
    QTest::newRow("7") << qint64(7) << LockScene::minimal;
    // -2^63 has no positive counterpart in 64 bits, so the sign has to be dropped after taking the
    // remainder, not before.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << LockScene::classic;
    QTest::newRow("most positive") << std::numeric_limits<qint64>::max() << LockScene::minimal;
}

void LockSceneTest::sceneOfHash()
{
    QFETCH(qint64, hash);
    QFETCH(LockScene, scene);
    QCOMPARE(shuffleScene(hash), scene);
}

// Only shuffle depends on the song. AB by C would shuffle to vinyl, so another scene wrongly sent
// through the hash would show up.
void LockSceneTest::otherScenesUnchanged()
{
    for (LockScene scene : allLockScenes) {
        if (scene != LockScene::shuffle)
            QCOMPARE(resolvedScene(scene, u"AB", u"C"), scene);
    }
}

QTEST_GUILESS_MAIN(LockSceneTest)
#include "tst_lockscene.moc"
