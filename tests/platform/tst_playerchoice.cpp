// Which player counts as now playing, over tables of what the players show,
// and how a song's position is carried between reads.
#include "playerchoice.h"

#include <QTest>

#include <optional>
#include <vector>

using mpris::Playback;
using mpris::PlayerState;
using Table = std::vector<PlayerState>;
// Lets QTest hold whole tables and optional indexes as column values.
Q_DECLARE_METATYPE(Table)
Q_DECLARE_METATYPE(std::optional<std::size_t>)

namespace
{
// `change` orders players by recency: the rows treat a larger number as newer.
PlayerState playing(std::uint64_t change)
{
    return {Playback::Playing, true, change};
}
PlayerState paused(std::uint64_t change)
{
    return {Playback::Paused, true, change};
}
PlayerState stopped(std::uint64_t change)
{
    return {Playback::Stopped, true, change};
}
// Takes a copy, so it can wrap any of the states above: untitled(playing(9)) is playing, with
// change 9 and no title.
PlayerState untitled(PlayerState state)
{
    state.hasTitle = false;
    return state;
}
} // namespace

class PlayerChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<Table>("players");
        QTest::addColumn<std::optional<std::size_t>>("chosen");
        // An empty optional stands for no player chosen, which differs from index 0.
        const std::optional<std::size_t> none;

        QTest::newRow("no players") << Table{} << none;
        QTest::newRow("one playing") << Table{playing(1)} << std::optional<std::size_t>(0);
        QTest::newRow("one paused") << Table{paused(1)} << std::optional<std::size_t>(0);
        QTest::newRow("stopped plays nothing") << Table{stopped(9)} << none;
        QTest::newRow("no title plays nothing") << Table{untitled(playing(9))} << none;
        QTest::newRow("playing beats a newer paused")
            << Table{paused(9), playing(1)} << std::optional<std::size_t>(1);
        // The newest, 7, sits in the middle, so neither the first nor the last place would pass
        // for it.
        QTest::newRow("newest of two playing")
            << Table{playing(5), playing(7), playing(6)} << std::optional<std::size_t>(1);
        QTest::newRow("newest of two paused")
            << Table{paused(7), paused(5)} << std::optional<std::size_t>(0);
        // The paused player wins with change 1 against 9 and 8, so stopped and untitled ones are
        // out of the running however new they are.
        QTest::newRow("newer stopped and untitled do not count")
            << Table{paused(1), stopped(9), untitled(playing(8))} << std::optional<std::size_t>(0);
        QTest::newRow("a tie goes to the earlier")
            << Table{playing(4), playing(4)} << std::optional<std::size_t>(0);
    }

    void choice()
    {
        QFETCH(Table, players);
        QFETCH(std::optional<std::size_t>, chosen);
        QCOMPARE(mpris::choosePlayer(players), chosen);
    }

    void carried_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("rate");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<double>("age");
        QTest::addColumn<double>("expected");

        const std::optional<double> unknown;
        // Expected is elapsed + rate * age, here 10 + 1 * 5 = 15.
        QTest::newRow("playing") << 10.0 << 1.0 << std::optional<double>(200) << 5.0 << 15.0;
        QTest::newRow("paused stands") << 10.0 << 0.0 << std::optional<double>(200) << 5.0 << 10.0;
        QTest::newRow("faster rate") << 10.0 << 2.0 << unknown << 5.0 << 20.0;
        // 195 + 30 = 225 is held to the length, 200.
        QTest::newRow("not past the end")
            << 195.0 << 1.0 << std::optional<double>(200) << 30.0 << 200.0;
        QTest::newRow("unknown length: no end") << 195.0 << 1.0 << unknown << 30.0 << 225.0;
        // A length of 0 counts as unknown; taken as an end it would pull the position down to 0.
        QTest::newRow("zero length: no end")
            << 195.0 << 1.0 << std::optional<double>(0) << 30.0 << 225.0;
        // 3 - 5 = -2 is held to 0.
        QTest::newRow("backwards stops at 0") << 3.0 << -1.0 << unknown << 5.0 << 0.0;
    }

    void carried()
    {
        QFETCH(double, elapsed);
        QFETCH(double, rate);
        QFETCH(std::optional<double>, duration);
        QFETCH(double, age);
        QFETCH(double, expected);
        // The position is as of `at` and is asked for `age` later. The ages are whole numbers,
        // which a double of this size still adds exactly, so at + age brings in no rounding.
        const double at = 1'700'000'000;
        QCOMPARE(mpris::carriedElapsed({elapsed, at, rate}, duration, at + age), expected);
    }
};

QTEST_APPLESS_MAIN(PlayerChoiceTest)
#include "tst_playerchoice.moc"
