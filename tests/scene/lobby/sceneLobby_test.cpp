// The lobby in lobby mode: the row of machine tiles by the player's level, the filters and pages, the
// stars, the taps on tiles and padlocks, and the way into a machine and back.
#include "game/lobby/lobbyEvents.h"
#include "houseAdFixture.h"
#include "support/lobbyRun.h"

namespace vmtest {
namespace {

using namespace vm;

// The numbers show the rule. With ten levels to a place, the second machine opens at 10 and the
// third at 20. At level 5 the dots 2 to 5 are lit and both padlocks stay. At level 10 the first
// padlock is gone and 2 to 9 are lit, while 11 and up stay dark.
TEST(LobbyRow, PadlocksAndLevelDotsFollowThePlayersLevel) {
    struct Case {
        int64_t level;
        std::string lockB, lockC; // "" when the machine is open
        std::vector<int> dotsOn;
    };
    const Case cases[] = {
        {1, "Level 10", "Level 20", {}},
        {5, "Level 10", "Level 20", {2, 3, 4, 5}},
        {10, "", "Level 20", {2, 3, 4, 5, 6, 7, 8, 9}},
    };
    // The level goes into the setup before the lobby is made, so each case needs a lobby of its
    // own.
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        LobbySetup setup;
        setup.level = c.level;
        LobbyRun lobby(setup);
        EXPECT_EQ(lobby.rowNames(), kThreeMachines);
        EXPECT_EQ(lobby.lockText("vellamire"), "");
        EXPECT_EQ(lobby.lockText("twoMachines"), c.lockB);
        EXPECT_EQ(lobby.lockText("bonusMachine"), c.lockC);
        // After A the dots stand for levels 2 to 9, after B for 11 to 19; none after the last machine.
        std::vector<int> levels;
        for (const auto& [level, dot] : lobby.theme().levelDots())
            levels.push_back(level);
        // Levels 10 and 20 have no dot because the next machine stands at that point of the trail.
        // The list is the same in every case: the player's level decides which dots are lit, not
        // which exist.
        std::vector<int> expected{2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
        EXPECT_EQ(levels, expected);
        EXPECT_EQ(lobby.dotsOn(), c.dotsOn);
        // True asks for the arrow forward and false for the arrow back. Three machines fit on one
        // page, so neither is made.
        EXPECT_EQ(lobby.theme().arrow(true), nullptr);
        EXPECT_EQ(lobby.theme().arrow(false), nullptr);
        // Every tile spins its miniature reels: one set each, two for twoMachines.
        EXPECT_EQ(lobby.theme().reelSets().size(), 4u);
    }
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

using namespace vm;

TEST(LobbyRow, UnderNewestEveryMachineGetsAPadlockAndTheFirstLosesItsAtOnce) {
    LobbyRun lobby;
    lobby.tapFilter("Newest");
    EXPECT_EQ(lobby.theme().filterType(), "newest");
    // The row is the full list turned round, but the unlock levels below still follow each
    // machine's place in the full list: vellamire comes last here and still opens at 0.
    EXPECT_EQ(lobby.rowNames(), (std::vector<std::string>{"bonusMachine", "twoMachines", "vellamire"}));
    // The first machine of the full list opens at level 0: its padlock was made and taken off again.
    EXPECT_EQ(lobby.theme().tiles().at("vellamire").unlockLevel, 0);
    EXPECT_EQ(lobby.lockText("vellamire"), "");
    EXPECT_EQ(lobby.lockText("twoMachines"), "Level 10");
    EXPECT_EQ(lobby.lockText("bonusMachine"), "Level 20");
    EXPECT_TRUE(lobby.theme().levelDots().empty()) << "the trail belongs to the full row";
}

TEST(LobbyRow, TappingTheSelectedFilterAgainChangesNothing) {
    LobbyRun lobby;
    // The node and a copy of the reel sets are taken before the tap. A row made again would have
    // another node in this place, even if it looked the same.
    const eng::NodeRef first = lobby.theme().tiles().at("vellamire").tile;
    const auto sets = lobby.theme().reelSets();
    lobby.tapFilter("All");
    EXPECT_TRUE(lobby.theme().tiles().at("vellamire").tile == first) << "the row was not made again";
    EXPECT_EQ(lobby.theme().reelSets(), sets);
    EXPECT_EQ(lobby.theme().scrollView()->alpha(), 1);
}

TEST(LobbyRow, SevenMachinesMakeTwoPagesWithArrows) {
    LobbySetup setup;
    // Three built-in machines and four downloaded ones make seven. A page takes five, so the
    // second page is left with two.
    setup.downloaded = {"d4", "d5", "d6", "d7"};
    LobbyRun lobby(setup);
    vm::CoreTheme& theme = lobby.theme();
    ASSERT_EQ(theme.pages().size(), 2u);
    EXPECT_EQ(lobby.rowNames(),
              (std::vector<std::string>{"vellamire", "twoMachines", "bonusMachine", "d4", "d5"}));
    ASSERT_NE(theme.arrow(true), nullptr);
    EXPECT_EQ(theme.arrow(false), nullptr);
    // d5 is fifth in the full list, four places after the first, and 4 x 10 = 40.
    EXPECT_EQ(lobby.lockText("d5"), "Level 40");
    // Downloaded tiles come from the documents folder, and so do their reels' configurations.
    EXPECT_TRUE(theme.tiles().at("d4").isDLC);
    EXPECT_EQ(theme.tiles().at("d4").tile.get()->sourcePath(), "slots/themes/d4/images/machineBG.png");
    EXPECT_EQ(theme.reelSets().count("d4_1"), 1u);

    // The arrow bobs; once tapped it stops listening and page 2 shows its end.
    const float home = theme.arrow(true)->x();
    lobby.h.advance(250);
    EXPECT_GT(theme.arrow(true)->x(), home + 5);
    lobby.tap(theme.arrow(true)->ref());
    lobby.settle();
    EXPECT_EQ(theme.page(), 2);
    EXPECT_EQ(lobby.rowNames(), (std::vector<std::string>{"d6", "d7"}));
    // Page 2 is the last one, so the forward arrow is gone and a back arrow has come. Ask the
    // theme for an arrow again after each page change instead of keeping the pointer from before.
    EXPECT_EQ(theme.arrow(true), nullptr);
    ASSERT_NE(theme.arrow(false), nullptr);
    // Going forward shows the start of the page; this one is narrower than the screen and rests at 50.
    EXPECT_FLOAT_EQ(theme.scrollView()->contentPosition().x, 50);
    // The page is also written to the game's variables, in the "lastFilter" record, and has to
    // agree with the theme's own page.
    EXPECT_EQ((*lobby.game->vars().find<Value>("lastFilter"))["page"].asInt(), 2);
    EXPECT_EQ(theme.reelSets().count("d4_1"), 0u) << "page 1's reels went with it";

    lobby.tap(theme.arrow(false)->ref());
    lobby.settle();
    // The far edge 1230 is 50 short of the screen's 1280, the same margin the row has at its
    // start. The bobbing arrow changes the measured width, so the tolerance is the size of its
    // bob.
    EXPECT_EQ(theme.page(), 1);
    // Going back shows the end of the row (the forward arrow bobs up to 20 past it).
    EXPECT_NEAR(theme.scrollView()->contentPosition().x + theme.row()->width(), 1230, CoreTheme::kArrowBob);
}

TEST(LobbyRow, ComingBackFromAMachineShowsTheSameFilterPageAndPlace) {
    LobbySetup setup;
    setup.downloaded = {"d4", "d5", "d6", "d7"};
    // d7 is seventh in the full list and opens at 6 x 10 = 60. At a lower level the tap below
    // would meet a padlock and not enter the machine.
    setup.level = 60;
    LobbyRun lobby(setup);
    vm::CoreTheme& theme = lobby.theme();
    lobby.tap(theme.arrow(true)->ref());
    lobby.settle();
    ASSERT_EQ(theme.page(), 2);
    // The row is moved away from its resting place of 50, so that a place that was kept can be
    // told from a page that was simply made afresh.
    theme.scrollView()->scrollToPosition(-300, std::nullopt);
    lobby.h.frames(2);
    const eng::Vec2 d7 = LobbyRun::centre(theme.tiles().at("d7").tile.get());
    // The tap goes to a point on the screen, so a tile still beyond the right edge could not be
    // hit. Stopping here gives a clearer failure than a machine that never opens.
    ASSERT_LT(d7.x, 1280);
    lobby.h.tap(d7);
    ASSERT_TRUE(lobby.h.waitUntil([&] { return lobby.game->currentScene() == "sceneMachine"; }, 2000));
    EXPECT_EQ(lobby.game->store().machineStat("machinesPlayed", "d7"), 1);
    lobby.h.advance(1000);

    lobby.h.key("back");
    lobby.h.key("back");
    // The scene's name alone is not enough: the row has to have settled as well before its page
    // and place are read.
    ASSERT_TRUE(lobby.h.waitUntil(
        [&] { return lobby.game->currentScene() == "sceneLobby" && lobby.settled(); }, 3000));
    lobby.settle();
    // The theme was taken before the machine was entered and is still used here, so the test also
    // relies on the theme object living through the change of scene.
    EXPECT_EQ(theme.filterType(), "all");
    EXPECT_EQ(theme.page(), 2);
    EXPECT_EQ(lobby.rowNames(), (std::vector<std::string>{"d6", "d7"}));
    EXPECT_FLOAT_EQ(theme.scrollView()->contentPosition().x, -300);
    EXPECT_EQ(lobby.h.engine().scenes().scene("sceneMachine"), nullptr) << "the machine left behind is freed";
}

TEST(LobbyRow, StarsMarkFavouritesAndTheFavouritesFilterIsRebuiltAfterARemoval) {
    LobbySetup setup;
    // Level 30 is past the third machine's 20, so no padlock lies over the stars tapped here.
    setup.level = 30;
    LobbyRun lobby(setup);
    vm::CoreTheme& theme = lobby.theme();
    lobby.tap(theme.tiles().at("twoMachines").star);
    lobby.tap(theme.tiles().at("vellamire").star);
    EXPECT_TRUE(lobby.starOn("twoMachines"));
    EXPECT_TRUE(lobby.starOn("vellamire"));
    EXPECT_FALSE(lobby.starOn("bonusMachine"));
    lobby.tap(theme.tiles().at("vellamire").star);
    EXPECT_FALSE(lobby.starOn("vellamire")) << "off again under all";
    // Starring vellamire again puts it after twoMachines in the favourites. The filter below shows
    // them in that order, which is not the order of the full row.
    lobby.tap(theme.tiles().at("vellamire").star);

    lobby.tapFilter("Favorites");
    EXPECT_EQ(lobby.rowNames(), (std::vector<std::string>{"twoMachines", "vellamire"}));
    EXPECT_TRUE(lobby.starOn("twoMachines"));
    // Under all, a star taken off leaves the tile in place. Under the favourites the row is made
    // again without it, so the twoMachines tile must not be looked up after this tap.
    lobby.tap(theme.tiles().at("twoMachines").star);
    lobby.settle();
    EXPECT_EQ(lobby.rowNames(), std::vector<std::string>{"vellamire"});
    // The stored list has to shrink too, or the machine would be a favourite again whenever the
    // row is made from it.
    EXPECT_EQ(lobby.game->store().data()["stats"]["favoriteMachines"], nlohmann::ordered_json({"vellamire"}));
}

TEST(LobbyRow, TilesIgnoreTapsWhileALobbyOverlayIsUp) {
    LobbyRun lobby;
    vm::CoreTheme& theme = lobby.theme();
    lobby.tap(theme.tiles().at("bonusMachine").lock);
    lobby.h.advance(300);
    EXPECT_EQ(lobby.game->currentOverlay(), "sceneMachineLocked");
    EXPECT_NE(lobby.h.findByText("Unlock this Machine At: Level 20"), nullptr);
    EXPECT_TRUE(theme.overlayUp());
    // The test does not tell the theme that the overlay has gone. The flag checked below has to be
    // cleared by the notice's own going.
    lobby.game->hideOverlay();
    lobby.h.advance(300);
    EXPECT_FALSE(theme.overlayUp()) << "the notice told the lobby it has gone";

    // While an overlay of the theme is up (one that lets touches through), tiles and stars do nothing.
    theme.overlayOpened();
    // No real overlay is on the screen here, just the theme's flag, so these taps do reach the
    // tile and the star. It is the theme that has to refuse them.
    lobby.tap(theme.tiles().at("vellamire").tile);
    lobby.tap(theme.tiles().at("vellamire").star);
    // An entry into a machine takes time, so the scene is checked after a wait. A check straight
    // after the tap could pass too early.
    lobby.h.advance(600);
    EXPECT_EQ(lobby.game->currentScene(), "sceneLobby");
    EXPECT_EQ(lobby.game->store().machineStat("machinesPlayed", "vellamire"), 0);
    EXPECT_FALSE(lobby.starOn("vellamire"));

    // Before "::" the compiler looks for namespaces and types and passes over variables, so this
    // calls the namespace's function although a local variable is also called lobby.
    lobby::overlayClosed(lobby.game->bus());
    lobby.tap(theme.tiles().at("vellamire").tile);
    EXPECT_TRUE(lobby.h.waitUntil([&] { return lobby.game->currentScene() == "sceneMachine"; }, 2000));
    EXPECT_EQ(lobby.game->store().machineStat("machinesPlayed", "vellamire"), 1);
}

TEST(LobbyRow, ADragThatStartsOnATileScrollsTheRowInsteadOfOpeningIt) {
    LobbyRun lobby;
    vm::CoreTheme& theme = lobby.theme();
    const eng::Vec2 from = LobbyRun::centre(theme.tiles().at("vellamire").tile.get());
    // The finger goes 200 to the left and hardly down at all, starting on a machine that is open,
    // so a plain tap in the same place would enter it.
    lobby.h.drag(from, {from.x - 200, from.y + 3}, 200);
    lobby.h.advance(100);
    // The row rests at 50, so a position below 0 means that more than 50 of the drag reached it.
    EXPECT_LT(theme.scrollView()->contentPosition().x, 0);
    EXPECT_EQ(lobby.game->currentScene(), "sceneLobby");
    // The long wait gives a late entry time to happen, and the played count would show it.
    lobby.h.advance(3000);
    EXPECT_EQ(lobby.game->store().machineStat("machinesPlayed", "vellamire"), 0);
}

TEST(LobbyRow, FailuresLeaveTheRowAsFarAsItCanBeMade) {
    // ghostMachine has no art; d4 has its art but no configuration.
    LobbySetup setup;
    // ghostMachine stands second on purpose. The places after it must not close up: twoMachines
    // keeps the third place and so opens at 2 x 10 = 20.
    setup.machines = {"vellamire", "ghostMachine", "twoMachines"};
    setup.artOnly = {"d4"};
    LobbyRun lobby(setup);
    EXPECT_TRUE(lobby.run.logged("ERROR: Assets Missing for ghostMachine for machineBG.png"));
    // Missing art leaves a machine out of the row, while a missing configuration does not: d4
    // still has its tile.
    EXPECT_EQ(lobby.rowNames(), (std::vector<std::string>{"vellamire", "twoMachines", "d4"}));
    EXPECT_TRUE(lobby.run.logged("ERROR: Could not load config for d4"));
    EXPECT_EQ(lobby.theme().reelSets().count("d4_1"), 0u) << "the tile shows without reels";
    EXPECT_EQ(lobby.theme().reelSets().count("vellamire_1"), 1u);
    EXPECT_EQ(lobby.lockText("twoMachines"), "Level 20") << "its place in the full list still counts";

    std::vector<int> levels;
    // Dots 2 to 9 belong to the first place and 21 to 29 to the third. The 11 to 19 that would
    // follow ghostMachine in second place are not made.
    for (const auto& [level, dot] : lobby.theme().levelDots())
        levels.push_back(level);
    EXPECT_EQ(levels, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 21, 22, 23, 24, 25, 26, 27, 28, 29}))
        << "the trail after vellamire leads to twoMachines; none leads to the machine left out";

    // Nothing has been played in this run, so the filter's list is empty. That is logged, and the
    // tiles of the row before are cleared away.
    lobby.tapFilter("Most Played");
    EXPECT_TRUE(lobby.run.logged("ERROR: Nothing In Machine List"));
    EXPECT_TRUE(lobby.theme().tiles().empty());
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

using namespace vm;

TEST(LobbyRow, AHouseAdLeadsPageOneOfTheFullRowAndOpensItsStorePage) {
    struct Case {
        const char* what;
        const char* picture; // the tile's file in the documents folder; nullptr: none
        bool tile;
    };
    const Case cases[] = {{"with its picture", "fullPromo.png", true}, {"picture missing", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbySetup setup;
        // The record names fullPromo.png in both cases. What differs is whether the file is there,
        // so the second case is an advert whose picture cannot be found.
        setup.promotedApps = nlohmann::ordered_json::array(
            {promotedApp("com.maker.other", "123456", "thumb.png", "fullPromo.png")});
        setup.install = [&c](Game& game) {
            if (c.picture)
                EXPECT_TRUE(drawHouseAdPicture(game.engine(),
                                               game.engine().options().documents /
                                                   "slots/themes/houseAds/images" / c.picture,
                                               389, 447, "Other Game"));
        };
        LobbyRun lobby(setup);
        vm::CoreTheme& theme = lobby.theme();
        if (!c.tile) {
            EXPECT_EQ(theme.houseAdTile(), nullptr);
            EXPECT_TRUE(lobby.run.logged("ERROR: Failed to Create House Ad Machine"));
            EXPECT_EQ(theme.tiles().at("vellamire").tile.get()->x(), 0) << "the machines start the row";
            continue;
        }
        ASSERT_NE(theme.houseAdTile(), nullptr);
        EXPECT_EQ(theme.houseAdTile()->x(), 0);
        // The picture is drawn 389 wide and the gap between tiles is 50, so the first machine
        // starts at 439. Without the advert it starts at 0, with no gap left for it.
        EXPECT_EQ(theme.tiles().at("vellamire").tile.get()->x(), 389 + 50);
        lobby.tap(theme.houseAdTile()->ref());
        EXPECT_TRUE(lobby.run.logged("Go To App Store"));
        ASSERT_EQ(lobby.h.engine().device().storePopups().size(), 1u);
        EXPECT_EQ(lobby.h.engine().device().storePopups()[0].androidPackage, "com.maker.other");
        EXPECT_EQ(lobby.game->currentScene(), "sceneLobby");
        // Not under the favourites.
        lobby.tap(theme.tiles().at("vellamire").star);
        // A machine is starred first so that the favourites have a row to show. With an empty row
        // the advert's absence would prove little.
        lobby.tapFilter("Favorites");
        EXPECT_EQ(theme.houseAdTile(), nullptr);
    }
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

using namespace vm;

TEST(LobbyRow, TheBackgroundDriftsSlowerAndTheForegroundFasterThanTheRow) {
    LobbyRun lobby;
    vm::CoreTheme& theme = lobby.theme();
    eng::Group* root = theme.group();
    ASSERT_NE(root, nullptr);
    eng::DisplayObject* bg = root->child(0);
    eng::DisplayObject* fg = root->child(2);
    // The layers are picked by their place in the group. The names are checked so that a change of
    // order stops the test here and does not measure the wrong layer.
    ASSERT_EQ(bg->name(), "lobbyBackgroundLayer");
    ASSERT_EQ(fg->name(), "lobbyForegroundLayer");
    const float bg0 = bg->x(), fg0 = fg->x();
    lobby.h.frames(3);
    // This compares exactly, without a float tolerance, because even a tiny drift at rest would
    // add up frame by frame.
    EXPECT_EQ(bg->x(), bg0) << "a row at rest moves nothing";
    // From its rest at 50 to -150 the row moves by -200. The background follows at 0.2 of that,
    // which is -40, and the foreground at 1.7, which is -340.
    theme.scrollView()->scrollToPosition(-150, std::nullopt);
    lobby.h.frames(2);
    EXPECT_FLOAT_EQ(bg->x() - bg0, 0.2f * -200);
    EXPECT_FLOAT_EQ(fg->x() - fg0, 1.7f * -200);
}

} // namespace
} // namespace vmtest
