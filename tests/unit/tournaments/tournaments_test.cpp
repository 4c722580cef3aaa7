// The display-free parts of the tournaments: prizes and rounding, place suffixes, the stored score
// list, the settings with a machine's overrides and the simulated players' spins.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/Random.h"
#include "game/slots/machineLoader.h"
#include "game/tournaments/tournamentScores.h"
#include "game/tournaments/tournamentSettings.h"
#include "game/tournaments/tournamentSimulation.h"

namespace vmtest {
namespace {

using namespace vm;

using json = nlohmann::ordered_json;

TEST(TournamentPrizes, PlacesAndRounding) {
    struct Case {
        int place;
        int64_t players, multiplier, prize;
    };
    // First prize is players times multiplier: 170 x 10 = 1700. The second-place figures fit half
    // of that taken to the nearest hundred, 850 to 900 and 750 to 800. Places outside 1 to 3,
    // including 0, win nothing.
    for (const Case& c : std::vector<Case>{{1, 170, 10, 1700},
                                           {2, 170, 10, 900},
                                           {3, 170, 10, 600},
                                           {4, 170, 10, 0},
                                           {0, 170, 10, 0},
                                           {2, 150, 10, 800},
                                           {3, 200, 10, 700},
                                           {1, 150, 2, 300}})
        EXPECT_EQ(prizeForPlace(c.place, c.players, c.multiplier), c.prize) << c.place << " of " << c.players;
    // 155 x 10 = 1550 lies midway between two hundreds and goes to 1600.
    EXPECT_EQ(firstPrize(155, 10), 1600) << "halves go up";
    EXPECT_EQ(roundToNearest(155, 10), 160);
    EXPECT_EQ(roundToNearest(154, 10), 150);
}

TEST(TournamentPrizes, OrdinalSuffixes) {
    // The last digit picks the suffix, except that endings 11, 12 and 13 take "th". That is why
    // 101 gives "101st" but 111 gives "111th".
    for (auto [place, text] : std::vector<std::pair<int, const char*>>{{1, "1st"},
                                                                       {2, "2nd"},
                                                                       {3, "3rd"},
                                                                       {4, "4th"},
                                                                       {11, "11th"},
                                                                       {12, "12th"},
                                                                       {13, "13th"},
                                                                       {21, "21st"},
                                                                       {22, "22nd"},
                                                                       {101, "101st"},
                                                                       {111, "111th"},
                                                                       {112, "112th"}})
        EXPECT_EQ(std::to_string(place) + ordinalSuffix(place), text);
}

TEST(TournamentScores, StoredListRoundTripsAndRejectsMalformedEntries) {
    // Of seven entries four survive. "junk" is no pair, [3] has no score and [5, "x"] has a score
    // that is no number, so these are dropped, while an odd avatar is repaired and its entry kept.
    json stored =
        json::parse(R"([["Your Score", 12], [7, 30.5], "junk", [3], [200, 4], ["Bob", 1], [5, "x"]])");
    auto scores = scoresFromJson(stored);
    ASSERT_EQ(scores.size(), 4u);
    // The "Your Score" label is read as avatar 0, which marks the player, and is written back as
    // the same label.
    EXPECT_EQ(scores[0], (ScoreEntry{0, 12}));
    EXPECT_EQ(scores[1], (ScoreEntry{7, 30.5}));
    EXPECT_EQ(scores[2].avatar, kAvatarCount) << "an avatar past the last one is held to it";
    EXPECT_EQ(scores[3].avatar, 1) << "a name that is no number counts as avatar 1";
    EXPECT_EQ(scoresFromJson(scoresToJson(scores)), scores);
    EXPECT_EQ(scoresToJson(scores)[0], json::parse(R"(["Your Score", 12])"));

    // Sorting puts the highest score first: 30.5, 12, 4, 1. The player's 12 is therefore in place
    // 2.
    sortScores(scores);
    EXPECT_EQ(selfStats(scores).place, 2);
    EXPECT_EQ(selfStats(scores).score, 12);
    // With no player in the list, the place reported is 2, the last of these two entries, and the
    // score is 0.
    std::vector<ScoreEntry> noPlayer{{3, 5}, {4, 2}};
    EXPECT_EQ(selfStats(noPlayer).place, 2);
    EXPECT_EQ(selfStats(noPlayer).score, 0);

    eng::Random random(3);
    // Asks for 160 entries with the player in place 42, which is index 41. The checks below allow
    // no second player and hold the other avatars to 1 through kAvatarCount.
    auto fresh = buildScores(160, 42, random);
    ASSERT_EQ(fresh.size(), 160u);
    EXPECT_TRUE(fresh[41].isPlayer());
    EXPECT_EQ(std::count_if(fresh.begin(), fresh.end(), [](const ScoreEntry& e) { return e.isPlayer(); }), 1);
    for (const auto& e : fresh)
        EXPECT_TRUE(e.isPlayer() || (e.avatar >= 1 && e.avatar <= kAvatarCount));
}

TEST(TournamentSettingsTest, SectionValuesAndMachineOverrides) {
    // A range may be written as a pair in either order, so [200,150] becomes 150 to 200, or as one
    // number, so 4 becomes 4 to 4.
    json section = json::parse(R"({"numOfPlayers":[200,150],"tournamentTime":"long","winMultiplier":5,
                                  "spinsBeforeAvail":4,"machineOverwrite":true})");
    auto s = TournamentSettings::fromSection(section, 1.1);
    EXPECT_EQ(s.numOfPlayers.low, 150);
    EXPECT_EQ(s.numOfPlayers.high, 200);
    EXPECT_EQ(s.tournamentTime, 300) << "a value of the wrong type keeps the default";
    EXPECT_EQ(s.winMultiplier, 5);
    EXPECT_EQ(s.spinsBeforeAvail.low, 4);
    EXPECT_EQ(s.spinsBeforeAvail.high, 4);

    MachineConfig machine;
    // Holds position keys, setting keys and one unknown key, which must be passed over without
    // harm.
    machine.tournamentSetup = std::vector<std::pair<std::string, double>>{
        {"x", 12}, {"y", 80}, {"tournamentTime", 120}, {"numOfPlayers", 170}, {"unknown", 3}};
    for (bool overwrite : {true, false}) {
        SCOPED_TRACE(overwrite);
        // Works on a copy, so the second pass does not start with the values the first one
        // applied.
        TournamentSettings m = s;
        m.machineOverwrite = overwrite;
        m.applyMachine(&machine);
        // The position is taken from the machine whatever the flag says. Time and player count
        // change only when machineOverwrite is true.
        EXPECT_EQ(m.x, 12);
        EXPECT_EQ(m.y, 80);
        EXPECT_EQ(m.tournamentTime, overwrite ? 120 : 300);
        EXPECT_EQ(m.numOfPlayers.low, overwrite ? 170 : 150);
    }
    TournamentSettings none = s;
    // Without a machine the position stays at its defaults.
    none.applyMachine(nullptr);
    EXPECT_EQ(none.x, TournamentSettings::kDefaultX);
    EXPECT_EQ(none.y, TournamentSettings::kDefaultY);
}

// One column of one row: a spin's window is the strip place drawn, from 1 to length - rows - 2.
MachinePtr oneCell() {
    // Symbol 1, tag "a", pays and symbol 2, tag "b", does not. Their strip counts of 1 and 8 make
    // 9 places when strips are generated, and with one row the starts run from 1 to 9 - 1 - 2 = 6.
    const char* machine = R"({"configs":{"winningPaylineTime":1},"machineSetup":[{"spinLength":1,
      "machineStartDelay":0,"reelStartDelay":0,"reelStopDelay":0,
      "regular":{"speed":1,"bounceTime":1,"bounceDistance":1,"columns":[{"x":0,"y":0,"width":1,"height":1,"rows":1}]},
      "lobby":{"speed":1,"bounceTime":1,"bounceDistance":1,"columns":[{"x":0,"y":0,"width":1,"height":1,"rows":1}]}}],
      "reels":[{"reelStrips":[1],"tags":["a"]},{"reelStrips":[8],"tags":["b"]}]})";
    auto load = loadMachineTexts("oneCell", machine, R"({"tags":[["a",1],["b",0]],"paylines":[[1]]})");
    // A fatal assertion cannot be used in a function that returns a value, so callers check the
    // returned pointer themselves.
    EXPECT_TRUE(load.ok()) << load.errorText();
    return load.machine;
}

TEST(TournamentSimulationTest, SpinsStartFromTheFirstToTheLengthLessRowsAndTwo) {
    MachinePtr machine = oneCell();
    ASSERT_TRUE(machine);
    // The paying symbol at each strip place in turn (9 places: starts 1 to 6 are drawn).
    for (int place = 1; place <= 9; ++place) {
        SCOPED_TRACE(place);
        // Nine places of the symbol that pays nothing, with the paying one then put at a single
        // place, so a win shows exactly which start was drawn.
        Strip strip(9, 2);
        strip[place - 1] = 1;
        eng::Random random(11);
        TournamentSimulation sim(machine, {{strip}}, random);
        ASSERT_TRUE(sim.ready());
        int wins = 0;
        for (int i = 0; i < 6000; ++i)
            wins += sim.spin(random) > 0;
        // Six equally likely starts over 6000 spins give about 1000 wins each, and the bounds
        // leave 200 either way for chance. Places 7 to 9 are never a start, so there the count
        // must be exactly 0.
        if (place <= 6) {
            EXPECT_GT(wins, 800);
            EXPECT_LT(wins, 1200);
        } else {
            EXPECT_EQ(wins, 0);
        }
    }
}

TEST(TournamentSimulationTest, StripsThatDoNotFitTheMachineAreReplaced) {
    MachinePtr machine = oneCell();
    eng::Random random(5);
    // Four misfits: no strips at all, a strip with symbol 9 where the machine has two symbols, an
    // empty strip, and two strips for a single column. Each must be replaced and not refused.
    for (const std::vector<std::vector<Strip>>& strips :
         {std::vector<std::vector<Strip>>{}, {{{1, 2, 9, 2, 2}}}, {{{}}}, {{{1, 2, 2, 2}, {1, 2, 2, 2}}}}) {
        TournamentSimulation sim(machine, strips, random);
        ASSERT_TRUE(sim.ready());
        // The replacement length is the sum of the symbol counts, 1 + 8 = 9, which none of the
        // supplied strips has.
        EXPECT_EQ(sim.set(0).stripLength(0), 9) << "fresh strips from the symbol counts";
        double total = 0;
        for (int i = 0; i < 600; ++i)
            total += sim.spin(random);
        EXPECT_GT(total, 0);
    }
    // A null machine leaves the simulation not ready, and a default-built one can still be asked
    // to spin and pays 0.
    EXPECT_FALSE(TournamentSimulation(nullptr, {}, random).ready());
    EXPECT_EQ(TournamentSimulation().spin(random), 0);
}

} // namespace
} // namespace vmtest
