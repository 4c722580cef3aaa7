/*
 * Checks that the three shipped machines load with the symbols, pays, geometry and layout expected
 * of them, and that faulty machine data is caught. Most faulty data is made by replacing one piece
 * of a small good pair of texts, kGoodMachine and kGoodPayouts, and loading the result from
 * memory. Two kinds of fault are kept apart: those that make the load fail with a text naming the
 * field, and those that load and are reported by validateMachine afterwards. The closing tests
 * work on theme folders, for the library's cache and for files that are not regular.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "game/slots/slotMath.h"
#include "slotsFixture.h"

namespace vmtest {
namespace {

using namespace vm;

// Gives the number of symbols on each column's strip. The strips come from the machine's one reel
// list; the chosen set only decides how many columns are built.
std::vector<int> stripLengths(const MachineConfig& m, int set = 0) {
    std::vector<int> out;
    for (const auto& s : buildStrips(m.reels, static_cast<int>(m.machineSetup[set].regular.columns.size())))
        out.push_back(static_cast<int>(s.size()));
    return out;
}

// Each shipped machine's symbols in list order (tag, then how often it stands on each column's strip)
// and its pay table (tag, then the pays for 1, 2, 3, ... in a row), as the designers wrote them.
struct ShippedMachine {
    const char* id;
    // The order matters: a symbol's id is its place in this list counted from 1.
    std::vector<std::pair<std::string, std::vector<int>>> symbols;
    // Not in the same order as the symbols. In vellamire "scatter bonus" comes before "scatter
    // spins" here and after it above, so the two lists must not be walked with one index.
    std::vector<std::pair<std::string, std::vector<double>>> pays;
};

// A change to a shipped theme has to be made here as well. The counts down one column add up to
// the strip length tested in BuiltInThemes: vellamire's first column has 3+3+5+5+1+1+1 = 19.
const ShippedMachine kShipped[] = {
    {"vellamire",
     {{"jack", {3, 5, 5, 5, 5}},
      {"queen", {3, 5, 5, 5, 5}},
      {"king", {5, 1, 5, 5, 5}},
      {"ace", {5, 1, 5, 5, 5}},
      {"mushroom", {1, 3, 5, 3, 6}},
      {"princess", {1, 5, 1, 2, 3}},
      {"fairy", {1, 1, 1, 1, 3}},
      {"scatter spins", {0, 0, 3, 1, 1}},
      {"scatter bonus", {0, 0, 3, 1, 1}},
      {"wild", {0, 0, 2, 4, 3}},
      {"diamonds", {0, 1, 7, 3, 3}}},
     {{"jack", {0, 0, 1, 2, 5}},
      {"queen", {0, 0, 1, 2, 5}},
      {"king", {0, 0, 1, 2, 5}},
      {"ace", {0, 0, 2, 3, 10}},
      {"mushroom", {0, 0, 3, 5, 15}},
      {"princess", {0, 0, 5, 10, 20}},
      {"fairy", {0, 0, 8, 15, 50}},
      {"scatter bonus", {0, 0, 0, 0, 0}},
      {"scatter spins", {0, 0, 0, 0, 0}},
      {"wild", {0, 0, 0, 0, 0}},
      {"diamonds", {0, 0, 0, 0, 0}}}},
    {"bonusMachine",
     {{"jack", {3, 5, 5, 5, 5}},
      {"queen", {3, 5, 5, 5, 5}},
      {"king", {5, 1, 5, 5, 5}},
      {"ace", {5, 1, 5, 5, 5}},
      {"mushroom", {1, 3, 5, 3, 6}},
      {"princess", {1, 5, 1, 3, 3}},
      {"fairy", {1, 1, 1, 3, 3}},
      {"scatter spins", {0, 0, 3, 1, 1}},
      {"wild", {0, 0, 4, 5, 5}},
      {"diamonds", {0, 1, 7, 3, 3}}},
     {{"jack", {0, 0, 1, 2, 3}},
      {"queen", {0, 0, 1, 2, 3}},
      {"king", {0, 0, 1, 2, 3}},
      {"ace", {0, 0, 2, 3, 5}},
      {"mushroom", {0, 0, 3, 5, 10}},
      {"princess", {0, 0, 5, 10, 15}},
      {"fairy", {0, 0, 8, 12, 20}},
      {"scatter spins", {0, 0, 0, 0, 0}},
      {"wild", {0, 0, 0, 0, 0}},
      {"diamonds", {0, 0, 0, 0, 0}}}},
    {"twoMachines",
     {{"jack", {3, 5, 5}},
      {"queen", {3, 5, 5}},
      {"king", {5, 1, 5}},
      {"ace", {5, 1, 5}},
      {"skull", {1, 3, 5}},
      {"purple_gem", {1, 5, 3}},
      {"blue_gem", {3, 1, 1}},
      {"wild", {1, 1, 1}},
      {"scatter spins", {1, 1, 1}},
      {"scatter minigame", {0, 0, 1}},
      {"diamonds", {0, 8, 4}}},
     {{"jack", {0, 0, 2}},
      {"queen", {0, 0, 2}},
      {"king", {0, 0, 3}},
      {"ace", {0, 0, 5}},
      {"skull", {0, 0, 10}},
      {"purple_gem", {0, 0, 10}},
      {"blue_gem", {0, 0, 20}},
      {"wild", {0, 0, 50}},
      {"scatter spins", {0, 0, 0}},
      {"scatter minigame", {0, 0, 0}},
      {"diamonds", {0, 0, 0}}}},
};

TEST(MachineConfig, ShippedSymbolCountsAndPays) {
    for (const ShippedMachine& want : kShipped) {
        SCOPED_TRACE(want.id);
        auto m = builtIn(want.id);
        ASSERT_TRUE(m);
        // Fatal, because the loops below use one index for both lists and would read past the
        // shorter one if the sizes differed.
        ASSERT_EQ(m->reels.size(), want.symbols.size());
        // Each set is checked, since twoMachines has two that draw on the same reel list. Both
        // must show the number of columns the table gives counts for.
        for (size_t set = 0; set < m->machineSetup.size(); ++set) {
            const int columns = static_cast<int>(m->machineSetup[set].regular.columns.size());
            const auto strips = buildStrips(m->reels, columns);
            // Strips hold ids, which start at 1, so entry i is looked for as i + 1. For jack,
            // entry 0, vellamire's first strip must hold the value 1 three times.
            for (size_t i = 0; i < want.symbols.size(); ++i) {
                const auto& [tag, counts] = want.symbols[i];
                EXPECT_EQ(m->reels[i].tags, std::vector<std::string>{tag});
                ASSERT_EQ(static_cast<int>(counts.size()), columns) << tag;
                for (int c = 0; c < columns; ++c)
                    EXPECT_EQ(std::count(strips[c].begin(), strips[c].end(), static_cast<int>(i) + 1),
                              counts[c])
                        << tag << " on column " << c + 1 << " of set " << set;
            }
        }
        ASSERT_EQ(m->payouts.tags.size(), want.pays.size());
        // Rows are compared by place, so a pay table with the right rows in another order fails
        // too.
        for (size_t i = 0; i < want.pays.size(); ++i) {
            EXPECT_EQ(m->payouts.tags[i].tag, want.pays[i].first);
            EXPECT_EQ(m->payouts.tags[i].payouts, want.pays[i].second) << want.pays[i].first;
        }
    }
}

TEST(MachineConfig, BuiltInThemes) {
    auto vel = builtIn("vellamire");
    auto bonus = builtIn("bonusMachine");
    auto two = builtIn("twoMachines");
    ASSERT_TRUE(vel && bonus && two);

    // These are the column sums of kShipped. Moving one symbol between two rows of a column leaves
    // them unchanged, and only the test above notices that.
    EXPECT_EQ(stripLengths(*vel), (std::vector<int>{19, 22, 42, 35, 40}));
    EXPECT_EQ(stripLengths(*bonus), (std::vector<int>{19, 22, 41, 38, 41}));
    EXPECT_EQ(stripLengths(*two, 0), (std::vector<int>{23, 31, 36}));
    EXPECT_EQ(stripLengths(*two, 1), (std::vector<int>{23, 31, 36}));
    EXPECT_EQ(vel->payouts.paylines.size(), 30u);
    EXPECT_EQ(bonus->payouts.paylines, vel->payouts.paylines);
    EXPECT_EQ(two->payouts.paylines.size(), 13u);
    // Positions count down each column and then go on to the next. With three rows, column 1 holds
    // 1 to 3 and column 2 holds 4 to 6, so this line is the middle row throughout. The line {3, 6,
    // 8} below takes the bottom row twice and then the middle one.
    EXPECT_EQ(vel->payouts.paylines[0], (std::vector<int>{2, 5, 8, 11, 14}));
    EXPECT_EQ(two->payouts.paylines[12], (std::vector<int>{3, 6, 8}));

    std::vector<std::string> rows;
    for (const auto& r : vel->payouts.tags)
        rows.push_back(r.tag);
    EXPECT_EQ(rows, (std::vector<std::string>{"jack", "queen", "king", "ace", "mushroom", "princess", "fairy",
                                              "scatter bonus", "scatter spins", "wild", "diamonds"}));
    EXPECT_EQ(vel->payouts.row("wild")->description, "Wilds emulate any icon except scatters and bonuses");
    for (const auto& r : two->payouts.tags)
        EXPECT_EQ(r.payouts.size(), 3u) << r.tag;
    EXPECT_EQ(two->payouts.row("wild")->payouts, (std::vector<double>{0, 0, 50}));

    // "scatter bonus" stands only on columns 3 to 5 of vellamire.
    auto strips = buildStrips(vel->reels, 5);
    int bonusId = idOf(*vel, "scatter bonus");
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(std::count(strips[c].begin(), strips[c].end(), bonusId) > 0, c >= 2) << "column " << c + 1;

    // The wild's id follows from its place in the symbol list. It is tenth in vellamire, ninth in
    // bonusMachine, which has no "scatter bonus", and eighth in twoMachines, so code must ask the
    // machine for it.
    EXPECT_EQ(vel->wildSymbolId(), 10);
    EXPECT_EQ(bonus->wildSymbolId(), 9);
    EXPECT_EQ(two->wildSymbolId(), 8);

    // Geometry and timing.
    const auto& vs = vel->machineSetup[0];
    // Picks out single values from both layouts, regular and lobby. Indexes start at 0, so
    // columns[4] is the fifth column.
    EXPECT_EQ(vs.spinLength, 500);
    EXPECT_EQ(vs.reelStopDelay, 400);
    EXPECT_EQ(vs.regular.speed, 30);
    EXPECT_EQ(vs.regular.columns[4].x, 874);
    EXPECT_EQ(vs.regular.columns[0].height, 415);
    EXPECT_EQ(vs.lobby.columns[2].x, 175);
    EXPECT_EQ(bonus->machineSetup[0].spinLength, 150);
    EXPECT_EQ(bonus->machineSetup[0].regular.bounceDistance, 20);
    // Set 1 is the second set of reels. It has the same strip lengths as the first but its own
    // column places.
    EXPECT_EQ(two->machineSetup[1].regular.columns[0].x, 735);
    EXPECT_EQ(two->machineSetup[1].lobby.columns[2].x, 285);
    EXPECT_EQ(vel->winningPaylineTime, 1500);
    EXPECT_EQ(two->winningPaylineTime, 1000);
    EXPECT_EQ(vel->tournamentValue("y"), 65);
    EXPECT_FALSE(two->tournamentSetup.has_value());

    // Pay-table layout, buttons and text fields.
    EXPECT_EQ(vel->payouts.layoutNumber("contentHeight"), 555);
    EXPECT_EQ(vel->payouts.layoutText("rulesCopy"), "Test");
    EXPECT_EQ(two->payouts.layoutNumber("iconsPerRow"), 3);
    ASSERT_EQ(vel->buttons.size(), 5u);
    EXPECT_EQ(vel->buttons[2].id, "spinButton");
    EXPECT_EQ(vel->buttons[2].autoSpinImage, "spin-auto.png");
    EXPECT_EQ(two->buttons[2].autoSpinImage, "");
    ASSERT_EQ(vel->textFields.size(), 2u);
    EXPECT_EQ(vel->textFields[0].name, "betText");
    EXPECT_EQ(vel->textFields[1].size, 30);
    EXPECT_EQ(vel->textFields[1].defaultText, "0");

    // A shipped machine must give no issue at all, whereas ConsistencyFaults below looks for
    // issues that count as errors.
    for (const auto& m : {vel, bonus, two})
        for (const auto& issue : validateMachine(*m))
            ADD_FAILURE() << m->id << ": " << issue.text();
}

// One faulty pair of texts. The error has to contain both the file name followed by a colon and
// the expected text, which may be just a part of the message.
struct BadFile {
    const char* what;
    std::string machine;
    std::string payouts;
    std::string expectFile;
    std::string expectText;
};

// A small machine that loads: two columns of three rows, and two symbols standing twice on each
// strip. That makes strips of 4, exactly the least that three rows need. The tests find pieces of
// this text literally, so changing its spacing or the order of its fields breaks their
// replacements.
const char* kGoodMachine =
    R"({"configs":{"winningPaylineTime":1},"machineSetup":[{"spinLength":1,"machineStartDelay":0,
  "reelStartDelay":0,"reelStopDelay":0,
  "regular":{"speed":1,"bounceTime":1,"bounceDistance":1,"columns":[{"x":0,"y":0,"width":1,"height":3,"rows":3},
     {"x":0,"y":0,"width":1,"height":3,"rows":3}]},
  "lobby":{"speed":1,"bounceTime":1,"bounceDistance":1,"columns":[{"x":0,"y":0,"width":1,"height":3,"rows":3},
     {"x":0,"y":0,"width":1,"height":3,"rows":3}]}}],
  "reels":[{"reelStrips":[2,2],"tags":["a"]},{"reelStrips":[2,2],"tags":["wild"]}]})";
// Each row gives the pays for 1 and 2 in a row, so "a" pays 5 for two. The lines are the top row,
// 1 and 4, and the middle row, 2 and 5.
const char* kGoodPayouts = R"({"tags":[["a",0,5],["wild",0,0]],"paylines":[[1,4],[2,5]]})";

// Changes only the first match. Pieces such as "rows":3}, stand in the machine text more than
// once, and the first one belongs to column 0 of the regular layout, which is why the expected
// errors name that field.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto p = text.find(from);
    // A piece that is not found fails the test, since the case would otherwise go on with the
    // unchanged good text.
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}

// Data that cannot be read comes back as a clear error naming the file and the field.
TEST(MachineConfig, MalformedDataIsAnError) {
    // The unchanged pair must load, or the cases below would fail for a reason other than their
    // own fault.
    ASSERT_TRUE(loadMachineTexts("ok", kGoodMachine, kGoodPayouts).ok());
    // The limits follow from the replaced numbers. Rows of 300 and 3 show 303 symbols, over 256.
    // Counts of 200000 and 2 make a strip of 200002, over 100000. Counts of 0 and 2 make a strip
    // of 2, while three rows need 4. The 200000 nested brackets must come back as an ordinary
    // error about a list, which a reader that calls itself for each bracket could fail to do by
    // running out of stack.
    const std::vector<BadFile> cases = {
        {"truncated JSON", std::string(kGoodMachine).substr(0, 80), kGoodPayouts, "configMachine.json",
         "malformed JSON at line 1"},
        {"rows not a number", replaced(kGoodMachine, R"("rows":3},)", R"("rows":"3"},)"), kGoodPayouts,
         "configMachine.json", "machineSetup[0].regular.columns[0].rows: must be a whole number"},
        {"missing reels", replaced(kGoodMachine, R"("reels":)", R"("reelz":)"), kGoodPayouts,
         "configMachine.json", "reels: is missing"},
        {"negative strip count", replaced(kGoodMachine, R"([2,2],"tags":["a"])", R"([-1,2],"tags":["a"])"),
         kGoodPayouts, "configMachine.json", "reels[0].reelStrips[0]: must be a whole number of at least 0"},
        {"strip too short for the column",
         replaced(kGoodMachine, R"([2,2],"tags":["a"])", R"([0,2],"tags":["a"])"), kGoodPayouts,
         "configMachine.json", "column 1 has a strip of 2 symbols, it needs at least 4"},
        {"row head not a tag", kGoodMachine, replaced(kGoodPayouts, R"(["a",0,5])", R"([7,0,5])"),
         "configPayouts.json", "tags[0][0]: must be the tag name"},
        {"payout not a number", kGoodMachine, replaced(kGoodPayouts, R"(["a",0,5])", R"(["a",0,"5"])"),
         "configPayouts.json", "tags[0][2]: must be a number"},
        {"pay line not a list", kGoodMachine, replaced(kGoodPayouts, "[[1,4],", "[14,"), "configPayouts.json",
         "paylines[0]: must be a list"},
        {"not a record", "[]", kGoodPayouts, "configMachine.json", "must be a record"},
        {"deeply nested value",
         replaced(kGoodMachine, R"("rows":3},)",
                  "\"rows\":" + std::string(200000, '[') + std::string(200000, ']') + "},"),
         kGoodPayouts, "configMachine.json", "columns[0].rows: must be a whole number, found a list"},
        {"number past a double",
         replaced(kGoodMachine, R"("winningPaylineTime":1)", R"("winningPaylineTime":1e999)"), kGoodPayouts,
         "configMachine.json", "unreadable JSON: number overflow parsing '1e999'"},
        {"grid too large", replaced(kGoodMachine, R"("rows":3},)", R"("rows":300},)"), kGoodPayouts,
         "configMachine.json", "regular.columns: shows 303 symbols, at most 256"},
        {"strip too long", replaced(kGoodMachine, R"([2,2],"tags":["a"])", R"([200000,2],"tags":["a"])"),
         kGoodPayouts, "configMachine.json", "column 1 has a strip of 200002 symbols, at most 100000"},
    };
    for (const auto& c : cases) {
        MachineLoad load = loadMachineTexts("bad", c.machine, c.payouts);
        EXPECT_FALSE(load.ok()) << c.what;
        // The colon and space are part of the search, so the file name has to stand in front of a
        // message and not just somewhere in the text.
        EXPECT_NE(load.errorText().find(c.expectFile + ": "), std::string::npos) << c.what << "\n"
                                                                                 << load.errorText();
        EXPECT_NE(load.errorText().find(c.expectText), std::string::npos) << c.what << "\n"
                                                                          << load.errorText();
    }
}

// A number outside the range the game can compute with is refused, naming its field, before
// a win of 1e19 times the bet or a reel at y = 1e19 reaches the arithmetic.
TEST(MachineConfig, AbsurdNumbersAreRefusedWithTheirField) {
    struct Case {
        const char* what;
        std::string machine;
        std::string payouts;
        const char* expect; // empty: the file loads
    };
    // Matches the regular layout's first column, the first place where this text occurs. It
    // reaches as far as y so that one piece serves for changing either x or y.
    const std::string setY = R"("columns":[{"x":0,"y":0,)";
    // Pays may run from 0 to 1000000, places and sizes from -100000 to 100000, and the spin length
    // from -1000000 to 1000000. Two cases must load: a pay of exactly 1000000, because the limit
    // itself is allowed, and an x of -4000, because a column may stand off the screen.
    const std::vector<Case> cases = {
        {"payout of 1e19", kGoodMachine, replaced(kGoodPayouts, R"(["a",0,5])", R"(["a",0,1e19])"),
         "configPayouts.json: tags[0][2]: must be a number from 0 to 1000000, found 1e+19"},
        {"negative payout", kGoodMachine, replaced(kGoodPayouts, R"(["a",0,5])", R"(["a",-2,5])"),
         "tags[0][1]: must be a number from 0 to 1000000"},
        {"largest payout", kGoodMachine, replaced(kGoodPayouts, R"(["a",0,5])", R"(["a",0,1000000])"), ""},
        {"column y of 1e19", replaced(kGoodMachine, setY, R"("columns":[{"x":0,"y":1e19,)"), kGoodPayouts,
         "configMachine.json: machineSetup[0].regular.columns[0].y: must be a number from -100000 to 100000"},
        {"column width of -1e300", replaced(kGoodMachine, R"("width":1,)", R"("width":-1e300,)"),
         kGoodPayouts, "machineSetup[0].regular.columns[0].width: must be a number from -100000 to 100000"},
        {"column x off screen but sane", replaced(kGoodMachine, setY, R"("columns":[{"x":-4000,"y":0,)"),
         kGoodPayouts, ""},
        {"bounce distance", replaced(kGoodMachine, R"("bounceDistance":1,)", R"("bounceDistance":1e12,)"),
         kGoodPayouts, "regular.bounceDistance: must be a number from -100000 to 100000"},
        {"spin length", replaced(kGoodMachine, R"("spinLength":1,)", R"("spinLength":9e18,)"), kGoodPayouts,
         "machineSetup[0].spinLength: must be a number from -1000000 to 1000000"},
        {"pay line time", replaced(kGoodMachine, R"("winningPaylineTime":1)", R"("winningPaylineTime":-1e7)"),
         kGoodPayouts, "configs.winningPaylineTime: must be a number from"},
    };
    for (const auto& c : cases) {
        MachineLoad load = loadMachineTexts("m", c.machine, c.payouts);
        if (!*c.expect) {
            EXPECT_TRUE(load.ok()) << c.what << ": " << load.errorText();
            // A case that must load has no error text to look for.
            continue;
        }
        EXPECT_FALSE(load.ok()) << c.what;
        EXPECT_NE(load.errorText().find(c.expect), std::string::npos) << c.what << "\n" << load.errorText();
    }
}

// Faults a loaded machine can still have, found by the consistency check.
TEST(MachineConfig, ConsistencyFaults) {
    struct Case {
        const char* what;
        std::string payouts;
        std::string expect;
    };
    // The good machine has two columns of three rows, so its positions run from 1 to 6 and 7 lies
    // outside. In [5,2] both numbers exist, but 5 belongs to column 2 and stands first in the
    // line. A row without values and a missing row give the same message, since either way the tag
    // has no pays.
    const std::vector<Case> cases = {
        {"position outside the grid", replaced(kGoodPayouts, "[2,5]", "[2,7]"),
         "position 7 of line 2 lies outside the grid"},
        {"position in the wrong column", replaced(kGoodPayouts, "[2,5]", "[5,2]"),
         "position 5 of line 2 is not in column 1"},
        {"line longer than the columns", replaced(kGoodPayouts, "[2,5]", "[2,5,6]"),
         "line 2 has 3 positions, the machine has 2 columns"},
        {"tag without payouts", replaced(kGoodPayouts, R"(["a",0,5])", R"(["a"])"),
         "tag 'a' of symbol 1 has no values set"},
        {"tag without a row", replaced(kGoodPayouts, R"(["a",0,5],)", ""),
         "tag 'a' of symbol 1 has no values set"},
        {"second row of a tag", replaced(kGoodPayouts, R"(["wild",0,0])", R"(["wild",0,0],["a",1,1])"),
         "tag 'a' has a second row"},
    };
    for (const auto& c : cases) {
        MachineLoad load = loadMachineTexts("m", kGoodMachine, c.payouts);
        // Fatal, because the check below needs a machine to look at.
        ASSERT_TRUE(load.ok()) << c.what << ": " << load.errorText(); // the game still plays it
        std::string all;
        bool error = false;
        // Gathers the texts of all issues and notes whether one of them is an error. The expected
        // text may then stand anywhere among them, since one fault can lead to several issues.
        for (const auto& i : validateMachine(*load.machine))
            all += i.text() + "\n", error = error || i.isError();
        EXPECT_TRUE(error) << c.what;
        EXPECT_NE(all.find(c.expect), std::string::npos) << c.what << "\n" << all;
    }
}

TEST(MachineConfig, LibraryCachesAndRefusesPaths) {
    MachineLibrary lib(themesRoot());
    auto a = lib.get("vellamire");
    ASSERT_TRUE(a);
    // Compares the pointers, not the contents: the second call has to hand out the very machine
    // that the first one loaded.
    EXPECT_EQ(lib.get("vellamire"), a);
    EXPECT_EQ(a->id, "vellamire");
    // From the themes folder this path leads back to a theme that exists, so the null comes from
    // refusing the name and not from a missing folder.
    EXPECT_EQ(lib.get("../themes/vellamire"), nullptr);
    EXPECT_EQ(lib.get("missing"), nullptr);
    EXPECT_EQ(lib.get("vellamire", true), nullptr); // no documents folder given
}

// A theme folder whose file is a named pipe or an endless device loads as an error at once: the loader
// neither waits for a writer nor reads without end.
TEST(MachineConfig, FilesThatAreNotRegularAreRefused) {
    namespace fs = std::filesystem;
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("vm-theme-" + std::to_string(::getpid()));
    for (const char* kind : {"pipe", "zero"}) {
        SCOPED_TRACE(kind);
        // Each kind starts with an empty folder, because mkfifo and create_symlink both fail when
        // the name is already taken.
        fs::remove_all(dir);
        fs::create_directories(dir / "configs");
        // The other three files are good copies, which leaves configMachine.json as the only
        // reason for the load to fail.
        for (const char* f : {"configPayouts.json", "configButtons.json", "configTextFields.json"})
            fs::copy_file(themesRoot() / "vellamire" / "configs" / f, dir / "configs" / f);
        const fs::path machine = dir / "configs" / "configMachine.json";
        // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
        // does here. The other kind is a link, so the loader has to judge what the link leads to.
        if (std::string(kind) == "pipe")
            ASSERT_EQ(::mkfifo(machine.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", machine);
        MachineLoad load = loadMachineFolder(dir, "broken");
        EXPECT_FALSE(load.ok());
    }
    // Removes the link itself and not the device it points to.
    fs::remove_all(dir);
}

} // namespace
} // namespace vmtest
