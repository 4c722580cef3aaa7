#include <gtest/gtest.h>

#include <random>

#include "game/slots/payoutEvaluator.h"
#include "game/slots/scriptPayouts.h"
#include "slotsFixture.h"

namespace vmtest {
namespace {

using namespace vm;

struct LineCase {
    const char* machine;
    std::vector<std::string> line;
    double pays;
    int iconsInRow;
    bool fiveOfKind;
};

// One line read from column 1, with wild substitution, as the pay table of each machine pays it.
TEST(Payouts, LineCases) {
    const std::vector<LineCase> cases = {
        {"vellamire", {"jack", "jack", "jack", "king", "jack"}, 1, 3, false},
        {"vellamire", {"wild", "wild", "princess", "princess", "ace"}, 10, 4, false},
        {"vellamire", {"ace", "wild", "ace", "wild", "ace"}, 10, 5, true},
        {"vellamire", {"ace", "ace", "wild", "king", "king"}, 2, 3, false},
        {"vellamire", {"wild", "wild", "wild", "wild", "wild"}, 0, 0, false},
        {"vellamire", {"king", "ace", "ace", "ace", "ace"}, 0, 0, false},
        {"vellamire", {"fairy", "fairy", "fairy", "fairy", "fairy"}, 50, 5, true},
        {"vellamire", {"wild", "fairy", "wild", "fairy", "wild"}, 50, 5, true},
        {"vellamire", {"jack", "jack", "scatter spins", "jack", "jack"}, 0, 0, false},
        {"vellamire", {"scatter bonus", "scatter bonus", "scatter bonus", "jack", "jack"}, 0, 0, false},
        {"vellamire", {"mushroom", "mushroom", "wild", "wild", "diamonds"}, 5, 4, false},
        {"twoMachines", {"wild", "blue_gem", "wild"}, 20, 3, false},
        {"twoMachines", {"wild", "wild", "wild"}, 50, 3, false},
        {"twoMachines", {"wild", "wild", "ace"}, 5, 3, false},
        {"twoMachines", {"jack", "queen", "jack"}, 0, 0, false},
    };
    for (const auto& c : cases) {
        auto m = builtIn(c.machine);
        PayoutEvaluator ev(m->reels, m->payouts, m->machineSetup[0].cellCount());
        auto ids = idsOf(*m, c.line);
        LineOutcome o = ev.evaluateLine(ids);
        SCOPED_TRACE(::testing::PrintToString(c.line));
        EXPECT_EQ(o.amount, c.pays);
        if (c.pays > 0) {
            EXPECT_EQ(o.count, c.iconsInRow);
        }
        EXPECT_EQ(o, ev.evaluateLineByRule(ids));

        // The same line through the module's lines-of-ids form.
        MachineLibrary lib(themesRoot());
        ScriptPayouts payouts(lib);
        ASSERT_TRUE(payouts.bind(c.machine));
        PayoutResult r = payouts.getPayout(m->reels, {std::vector<int>(ids.begin(), ids.end())});
        EXPECT_EQ(r.winAmount, c.pays);
        EXPECT_EQ(r.fiveOfKind, c.fiveOfKind);
        EXPECT_EQ(r.winningPaylines(), c.pays > 0 ? std::vector<int>{1} : std::vector<int>{});
    }
}

// Grid positions run column by column, top to bottom: position 8 is the middle of column 3 and
// line 1 is the middle row across.
TEST(Payouts, GridPositionsAndLines) {
    auto m = builtIn("vellamire");
    PayoutEvaluator ev(m->reels, m->payouts, 15);
    const uint8_t j = static_cast<uint8_t>(idOf(*m, "jack"));
    const uint8_t q = static_cast<uint8_t>(idOf(*m, "queen"));
    const uint8_t f = static_cast<uint8_t>(idOf(*m, "fairy"));
    // Rows: top all jacks and queens alternating by column, middle fairies, bottom queens/jacks.
    std::vector<uint8_t> grid;
    for (int c = 0; c < 5; ++c) {
        grid.push_back(c % 2 ? q : j);
        grid.push_back(f);
        grid.push_back(c % 2 ? j : q);
    }
    EXPECT_EQ(grid[7], f); // position 8
    PayoutResult r = ev.evaluate(grid);
    ASSERT_FALSE(r.wins.empty());
    EXPECT_EQ(r.wins.front().line, 1);
    EXPECT_EQ(r.wins.front().iconsInRow, 5);
    EXPECT_EQ(r.wins.front().amount, 50);
    EXPECT_TRUE(r.fiveOfKind);
    double sum = 0;
    for (size_t i = 0; i < r.wins.size(); ++i) {
        sum += r.wins[i].amount;
        if (i) {
            EXPECT_LT(r.wins[i - 1].line, r.wins[i].line);
        }
    }
    EXPECT_EQ(r.winAmount, sum);
    EXPECT_EQ(ev.winAmount(grid.data()), r.winAmount);

    // A grid without any winning line.
    std::vector<uint8_t> dead;
    for (int c = 0; c < 5; ++c)
        for (int row = 0; row < 3; ++row)
            dead.push_back(static_cast<uint8_t>(c < 2 ? (row == 0 ? j : q) : idOf(*m, "diamonds")));
    dead[0] = static_cast<uint8_t>(idOf(*m, "king"));
    dead[1] = static_cast<uint8_t>(idOf(*m, "ace"));
    dead[2] = static_cast<uint8_t>(idOf(*m, "mushroom"));
    PayoutResult none = ev.evaluate(dead);
    EXPECT_TRUE(none.wins.empty());
    EXPECT_EQ(none.winAmount, 0);
    EXPECT_FALSE(none.fiveOfKind);
}

// A table whose symbols carry several tags, no tag, or tags without a row, with wilds that carry
// other tags too and pays from one in a row.
MachinePtr oddTable() {
    const char* machineJson =
        R"({"configs":{"winningPaylineTime":1},"machineSetup":[{"spinLength":1,"machineStartDelay":0,
      "reelStartDelay":0,"reelStopDelay":0,
      "regular":{"speed":1,"bounceTime":1,"bounceDistance":1,"columns":[
        {"x":0,"y":0,"width":1,"height":1,"rows":2},{"x":0,"y":0,"width":1,"height":1,"rows":2},
        {"x":0,"y":0,"width":1,"height":1,"rows":2},{"x":0,"y":0,"width":1,"height":1,"rows":2},
        {"x":0,"y":0,"width":1,"height":1,"rows":2},{"x":0,"y":0,"width":1,"height":1,"rows":2}]},
      "lobby":{"speed":1,"bounceTime":1,"bounceDistance":1,"columns":[
        {"x":0,"y":0,"width":1,"height":1,"rows":2},{"x":0,"y":0,"width":1,"height":1,"rows":2},
        {"x":0,"y":0,"width":1,"height":1,"rows":2},{"x":0,"y":0,"width":1,"height":1,"rows":2},
        {"x":0,"y":0,"width":1,"height":1,"rows":2},{"x":0,"y":0,"width":1,"height":1,"rows":2}]}}],
      "reels":[{"reelStrips":[3,3,3,3,3,3],"tags":["a"]},{"reelStrips":[3,3,3,3,3,3],"tags":["b","a"]},
               {"reelStrips":[3,3,3,3,3,3],"tags":["wild"]},{"reelStrips":[3,3,3,3,3,3],"tags":["wild","b"]},
               {"reelStrips":[3,3,3,3,3,3],"tags":[]},{"reelStrips":[3,3,3,3,3,3],"tags":["c"]},
               {"reelStrips":[3,3,3,3,3,3],"tags":["b","wild","wild"]}]})";
    const char* payoutsJson = R"({"tags":[["a",0,1,2,3,4,5],["b",0,0,3,3,9,1],["wild",0,2,0,7,0,7]],
      "paylines":[[1,3,5,7,9,11],[2,4,6,8,10,12],[1,4,5,8,9,12]]})";
    MachineLoad odd = loadMachineTexts("odd", machineJson, payoutsJson);
    EXPECT_TRUE(odd.ok()) << odd.errorText();
    return odd.machine;
}

// The compiled evaluation agrees with the rule applied step by step, for the built-in machines and
// for the odd table.
TEST(Payouts, CompiledMatchesRule) {
    std::vector<MachinePtr> machines{builtIn("vellamire"), builtIn("bonusMachine"), builtIn("twoMachines"),
                                     oddTable()};
    std::mt19937 rng(7);
    for (const auto& m : machines) {
        PayoutEvaluator ev(m->reels, m->payouts, m->machineSetup[0].cellCount());
        ASSERT_TRUE(ev.compiled()) << m->id;
        std::uniform_int_distribution<int> pick(0, m->symbolCount()); // 0: an empty cell
        std::uniform_int_distribution<int> len(0, 6);
        for (int i = 0; i < 20000; ++i) {
            std::vector<uint8_t> line(len(rng));
            for (auto& id : line)
                id = static_cast<uint8_t>(pick(rng));
            ASSERT_EQ(ev.evaluateLine(line), ev.evaluateLineByRule(line))
                << m->id << " " << ::testing::PrintToString(line);
        }
    }
}

// Whole grids, as the game and the simulations evaluate them (lines that cannot pay are ruled out
// before any is walked), against the rule applied to every line: the same lines win with the same
// pays, on grids with empty cells too, past which leading wilds run on.
TEST(Payouts, GridsMatchTheRuleLineByLine) {
    auto vellamire = builtIn("vellamire");
    std::vector<MachinePtr> machines{vellamire, builtIn("bonusMachine"), builtIn("twoMachines"), oddTable()};
    // Middle row of vellamire: wild, empty, empty, wild, jack pays three jacks.
    std::vector<uint8_t> leading(15, static_cast<uint8_t>(idOf(*vellamire, "scatter spins")));
    for (auto [cell, id] : {std::pair{1, idOf(*vellamire, "wild")},
                            {4, 0},
                            {7, 0},
                            {10, idOf(*vellamire, "wild")},
                            {13, idOf(*vellamire, "jack")}})
        leading[cell] = static_cast<uint8_t>(id);
    std::mt19937 rng(11);
    for (const auto& m : machines) {
        const int cells = m->machineSetup[0].cellCount();
        PayoutEvaluator ev(m->reels, m->payouts, cells);
        std::uniform_int_distribution<int> pick(0, m->symbolCount());
        std::vector<std::vector<uint8_t>> grids;
        if (m == vellamire) grids.push_back(leading);
        for (int i = 0; i < 20000; ++i) {
            std::vector<uint8_t> g(cells);
            for (auto& id : g)
                id = static_cast<uint8_t>(pick(rng));
            grids.push_back(std::move(g));
        }
        PayoutResult r;
        for (const auto& g : grids) {
            ev.evaluate(g, r);
            size_t won = 0;
            double total = 0;
            for (int l = 0; l < ev.lineCount(); ++l) {
                std::vector<uint8_t> ids;
                for (int cell : ev.linePositions(l))
                    ids.push_back(g[cell]);
                LineOutcome o = ev.evaluateLineByRule(ids);
                if (!o.wins()) continue;
                total += o.amount;
                ASSERT_LT(won, r.wins.size())
                    << m->id << " line " << l + 1 << " " << ::testing::PrintToString(g);
                EXPECT_EQ(r.wins[won].line, l + 1);
                EXPECT_EQ(r.wins[won].iconsInRow, o.count);
                EXPECT_EQ(r.wins[won].amount, o.amount);
                ++won;
            }
            ASSERT_EQ(r.wins.size(), won) << m->id << " " << ::testing::PrintToString(g);
            EXPECT_EQ(r.winAmount, total);
            EXPECT_EQ(ev.winAmount(g.data()), total);
        }
    }
    PayoutEvaluator ev(vellamire->reels, vellamire->payouts, 15);
    EXPECT_TRUE(ev.filtered()) << "the machines the game plays rule lines out before walking them";
    PayoutResult r = ev.evaluate(leading);
    ASSERT_NE(r.line(1), nullptr);
    EXPECT_EQ(r.line(1)->amount, 1);
    EXPECT_EQ(r.line(1)->iconsInRow, 3);
}

TEST(Payouts, BadCellsAndLinesDoNotCrash) {
    auto m = builtIn("vellamire");
    PayTableConfig table = m->payouts;
    table.paylines = {{2, 5, 8, 11, 99}, {0, 5, 8}, {2, 5, 8, 11, 14}};
    PayoutEvaluator ev(m->reels, table, 15);
    std::vector<uint8_t> fairies(15, static_cast<uint8_t>(idOf(*m, "fairy")));
    PayoutResult r = ev.evaluate(fairies);
    // A position outside the grid ends its line: line 1 pays for four, line 2 has no cell inside.
    ASSERT_EQ(r.wins.size(), 2u);
    EXPECT_EQ(r.wins[0].line, 1);
    EXPECT_EQ(r.wins[0].iconsInRow, 4);
    EXPECT_EQ(r.wins[1].line, 3);
    // Ids outside the symbol list read as empty cells; a short grid reads as empty past its end.
    std::vector<uint8_t> junk = {200, 0, 12, 255};
    EXPECT_EQ(ev.evaluate(junk).winAmount, 0);
    // A grid past 256 cells that needs such cleaning is still read to its last cell.
    table.paylines = {{296, 297, 298, 299, 300}};
    PayoutEvaluator wide(m->reels, table, 300);
    std::vector<uint8_t> many(300, fairies[0]);
    many[0] = 200;
    EXPECT_EQ(wide.evaluate(many).winAmount, r.wins[1].amount);
}

TEST(ScriptPayouts, BindingAndTableQueries) {
    MachineLibrary lib(themesRoot());
    std::vector<std::string> warnings;
    ScriptPayouts payouts(lib, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_FALSE(payouts.isBound());
    EXPECT_TRUE(payouts.getPaylines().empty());
    ASSERT_TRUE(payouts.bind("vellamire"));
    uint64_t gen = payouts.generation();
    EXPECT_TRUE(payouts.bind("vellamire"));
    EXPECT_EQ(payouts.generation(), gen);
    EXPECT_FALSE(payouts.bind("noSuchMachine"));
    EXPECT_FALSE(payouts.bind("../vellamire"));
    EXPECT_EQ(payouts.machineName(), "vellamire"); // a failed binding keeps the old one

    EXPECT_EQ(payouts.getPaylines().size(), 30u);
    EXPECT_EQ(payouts.getTagPayoutsFromID("fairy"), (std::vector<double>{0, 0, 8, 15, 50}));
    EXPECT_TRUE(payouts.getTagPayoutsFromID("skull").empty());
    EXPECT_TRUE(payouts.getTagPayoutsFromID("").empty());
    EXPECT_EQ(payouts.getPayTableConfig().size(), 11u);

    PayTags tags = payouts.getPayTags();
    std::vector<std::string> special, normal;
    for (const auto& e : tags.special)
        special.push_back(e.key);
    for (const auto& e : tags.normal)
        normal.push_back(e.key);
    EXPECT_EQ(special, (std::vector<std::string>{"scatter bonus", "scatter spins", "wild"}));
    EXPECT_EQ(normal, (std::vector<std::string>{"jack", "queen", "king", "ace", "mushroom", "princess",
                                                "fairy", "diamonds"}));
    EXPECT_EQ(tags.special[0].description, "Triggers a bonus game!");
    EXPECT_FALSE(tags.normal[0].description.has_value());

    // The bonus machine is paid by the table of the machine it was entered from.
    auto bonus = builtIn("bonusMachine");
    EXPECT_EQ(payouts.getTagsFromID(bonus->reels, 9), (std::vector<std::string>{"wild"}));
    EXPECT_TRUE(payouts.getTagsFromID(bonus->reels, 11).empty());
    auto f = static_cast<int>(idOf(*bonus, "fairy"));
    PayoutResult r = payouts.getPayoutForGrid(bonus->reels, std::vector<int>(15, f));
    EXPECT_EQ(r.wins.size(), 30u);
    EXPECT_EQ(r.winAmount, 30 * 50); // vellamire's 50 for five fairies, not the bonus table's 20

    EXPECT_TRUE(payouts.checkTags(bonus->reels, true).empty());
    EXPECT_FALSE(payouts.checkPayouts(bonus->machineSetup).has_value());
    EXPECT_TRUE(warnings.empty());
}

TEST(ScriptPayouts, ChecksWarn) {
    MachineLibrary lib(themesRoot());
    std::vector<std::string> warnings;
    ScriptPayouts payouts(lib, [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_TRUE(payouts.bind("twoMachines"));
    auto vel = builtIn("vellamire");
    // vellamire's symbols against the twoMachines table: its own tags have no row there.
    EXPECT_TRUE(payouts.checkTags(vel->reels, false).empty());
    auto shown = payouts.checkTags(vel->reels, true);
    EXPECT_EQ(shown,
              (std::vector<std::string>{
                  "tag 'mushroom' has no values set in /slots/themes/twoMachines/configPayouts",
                  "tag 'princess' has no values set in /slots/themes/twoMachines/configPayouts",
                  "tag 'fairy' has no values set in /slots/themes/twoMachines/configPayouts",
                  "tag 'scatter bonus' has no values set in /slots/themes/twoMachines/configPayouts"}));
    EXPECT_EQ(warnings, shown);

    // Lines of three positions against five-column sets are fine; five against three are not, once.
    warnings.clear();
    EXPECT_FALSE(payouts.checkPayouts(vel->machineSetup).has_value());
    ASSERT_TRUE(payouts.bind("vellamire"));
    auto two = builtIn("twoMachines");
    auto w = payouts.checkPayouts(two->machineSetup);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(*w, "Payout error in this machine. Paylines have more columns then the machine. Fix "
                  "/slots/themes/vellamire/configPayouts in the getPaylines() function");
    EXPECT_EQ(warnings.size(), 1u);
}

} // namespace
} // namespace vmtest
