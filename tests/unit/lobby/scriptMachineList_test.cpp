// The lobby's machine list: the full list (configured machines, then the usable downloaded ones), the
// filters cut into pages, the favourites and their save.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/app/game.h"
#include "game/configs/configMain.h"
#include "game/lobby/themeFull/scriptMachineList.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;
using Pages = MachinePages;

// The order matters: "all" keeps it, "newest" reverses it, and equal spin counts fall back on it.
const std::vector<std::string> kConfigured{"vellamire", "twoMachines", "vampireMachine"};

// One row of the filter table: the state to set up, the filter to ask for and the pages expected.
// The rows are filled by position, so a new field in the middle shifts every row.
struct ListCase {
    const char* what;
    std::vector<std::string> machines;
    std::vector<std::string> downloaded;            // "dlcTable"; empty: unset
    std::vector<std::string> invalid;               // "invalidMachines"
    std::vector<std::string> favorites;             // stats.favoriteMachines
    std::vector<std::pair<std::string, int>> spins; // stats.spinsPerMachine
    std::string type;
    // A page holds at most five names. An empty result is no pages at all, not one empty page.
    Pages pages;
};

TEST(MachineList, FiltersCutTheirListsIntoPages) {
    const std::vector<std::string> seven{"m1", "m2", "m3", "m4", "m5", "m6", "m7"};
    // In the most played row, vellamire leads with 12 spins. twoMachines and vampireMachine both
    // have 4 and follow in list order, although the spins name vampireMachine first. bonusMachine
    // is dropped despite its 900 because it is not in the list.
    const ListCase cases[] = {
        {"all, the configured three", kConfigured, {}, {}, {}, {}, "all", {kConfigured}},
        {"newest, last added first",
         kConfigured,
         {},
         {},
         {},
         {},
         "newest",
         {{"vampireMachine", "twoMachines", "vellamire"}}},
        {"seven machines, pages of 5 and 2",
         seven,
         {},
         {},
         {},
         {},
         "all",
         {{"m1", "m2", "m3", "m4", "m5"}, {"m6", "m7"}}},
        {"an unknown filter is all", kConfigured, {}, {}, {}, {}, "cheapest", {kConfigured}},
        {"dlc without downloads is the full list", kConfigured, {}, {}, {}, {}, "dlc", {kConfigured}},
        {"downloads follow the configured machines; an invalid one is left out, a configured one stays",
         kConfigured,
         {"d1", "d2"},
         {"d1", "vampireMachine"},
         {},
         {},
         "all",
         {{"vellamire", "twoMachines", "vampireMachine", "d2"}}},
        {"dlc lists the usable downloads", kConfigured, {"d1", "d2"}, {"d1"}, {}, {}, "dlc", {{"d2"}}},
        {"favourites in the order marked, a name outside the list left out",
         kConfigured,
         {},
         {},
         {"twoMachines", "bonusMachine", "vellamire"},
         {},
         "favorites",
         {{"twoMachines", "vellamire"}}},
        {"no favourites, no pages", kConfigured, {}, {}, {}, {}, "favorites", {}},
        {"most played first; unspun and unlisted machines left out; equal counts in list order",
         kConfigured,
         {},
         {},
         {},
         {{"bonusMachine", 900}, {"vampireMachine", 4}, {"vellamire", 12}, {"twoMachines", 4}, {"ghost", 0}},
         "mostplayed",
         {{"vellamire", "twoMachines", "vampireMachine"}}},
        {"most played with no spins recorded", kConfigured, {}, {}, {}, {}, "mostplayed", {}},
    };
    // Each case boots its own game, so variables and stored stats from one row cannot reach the
    // next.
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun run;
        Game& game = run.boot();
        // Replaces the configured machines before the list object exists, because the full list is
        // made only once and would not pick up a later change.
        game.configMain().get("lobby")["machines"] = c.machines;
        // An empty column leaves the variable unset instead of storing an empty list, which is the
        // state the row about dlc without downloads needs.
        if (!c.downloaded.empty()) {
            Value list = Value::list();
            // Here downloads are records with an id under "machines"; the positions test below
            // stores a bare list of names. The module reads both forms.
            for (const auto& n : c.downloaded)
                list.push(Value::record({{"id", n}}));
            game.vars().set("dlcTable", Value::record({{"machines", list}}));
        }
        if (!c.invalid.empty()) {
            Value invalid = Value::record();
            // The invalid machines form a set: the name is the key and the value is just true.
            for (const auto& n : c.invalid)
                invalid.set(n, true);
            game.vars().set("invalidMachines", invalid);
        }
        auto& stats = game.store().data()["stats"];
        stats["favoriteMachines"] = c.favorites;
        // Spins are stored by machine name, so the order of the pairs in a row carries no meaning
        // for the result.
        for (const auto& [name, n] : c.spins)
            stats["spinsPerMachine"][name] = n;
        ScriptMachineList list(game.configMain(), game.store(), game.vars());
        EXPECT_EQ(list.filter(c.type), c.pages);
    }
}

TEST(MachineList, PositionsAndDownloadedMachines) {
    GameRun run;
    Game& game = run.boot();
    game.vars().set("dlcTable", Value::list({"d1"}));
    ScriptMachineList list(game.configMain(), game.store(), game.vars());
    // Positions count from 1. The three configured machines take 1 to 3, which puts the download
    // d1 at 4, and an unknown name gives nullopt rather than 0.
    EXPECT_EQ(list.getIndexNumber("vellamire"), 1);
    EXPECT_EQ(list.getIndexNumber("d1"), 4);
    EXPECT_EQ(list.getIndexNumber("bonusMachine"), std::nullopt);
    // With a list passed in, the position is looked up there and not in the full list.
    EXPECT_EQ(list.getIndexNumber("d1", {"x", "d1"}), 2);
    EXPECT_TRUE(list.checkIfDLC("d1"));
    EXPECT_FALSE(list.checkIfDLC("vellamire"));
    // The full list is made once: a later download waits for the next session.
    game.vars().set("dlcTable", Value::list({"d1", "d2"}));
    // Still the three configured machines and d1; d2 is not added.
    EXPECT_EQ(list.fullList().size(), 4u);
}

TEST(MachineList, ValidityOfNamesAndLists) {
    GameRun run;
    Game& game = run.boot();
    ScriptMachineList list(game.configMain(), game.store(), game.vars());
    EXPECT_TRUE(list.checkIfValid("vampireMachine")) << "nothing is invalid while the set is unset";
    // Validity is read from the variable at each call, so the list object made earlier sees this
    // change, unlike a change to the downloads.
    game.vars().set("invalidMachines", Value::record({{"vampireMachine", true}}));
    EXPECT_FALSE(list.checkIfValid("vampireMachine"));
    EXPECT_TRUE(list.checkIfValid("vellamire"));
    // One invalid name makes a whole list invalid. Spelling out the vector type selects the check
    // for lists over the one for a single name.
    EXPECT_FALSE(list.checkIfValid(std::vector<std::string>{"vellamire", "vampireMachine"}));
    EXPECT_TRUE(list.checkIfValid(std::vector<std::string>{"vellamire", "twoMachines"}));
}

TEST(MachineList, TogglingFavouritesAppendsRemovesAndSaves) {
    GameRun run;
    Game& game = run.boot();
    ScriptMachineList list(game.configMain(), game.store(), game.vars());
    using Names = std::vector<std::string>;
    // The result tells the new state: true when the machine is now a favourite, false when the tap
    // removed it.
    EXPECT_TRUE(list.toggleFavorites("vellamire"));
    EXPECT_TRUE(list.toggleFavorites("twoMachines"));
    EXPECT_TRUE(list.toggleFavorites("vampireMachine"));
    EXPECT_EQ(list.favorites(), (Names{"vellamire", "twoMachines", "vampireMachine"}));
    EXPECT_FALSE(list.toggleFavorites("twoMachines"));
    // Removing from the middle closes the gap and keeps the order of the others.
    EXPECT_EQ(list.favorites(), (Names{"vellamire", "vampireMachine"}));
    EXPECT_TRUE(list.toggleFavorites("twoMachines")) << "back again, it goes last";
    EXPECT_EQ(list.favorites(), (Names{"vellamire", "vampireMachine", "twoMachines"}));
    // Reads the file and not the object in memory, so it shows that toggling saves by itself, in
    // the order marked.
    EXPECT_EQ(run.readStore("gamestore.json")["stats"]["favoriteMachines"],
              nlohmann::ordered_json({"vellamire", "vampireMachine", "twoMachines"}));

    // A damaged favourites field is made a list again rather than failing the tap.
    game.store().data()["stats"]["favoriteMachines"] = "vellamire";
    // The damaged field is a plain string with the same name. It does not count as a mark, so the
    // tap adds the machine and returns true.
    EXPECT_TRUE(list.toggleFavorites("vellamire"));
    EXPECT_EQ(list.favorites(), Names{"vellamire"});
}

} // namespace
} // namespace vmtest
