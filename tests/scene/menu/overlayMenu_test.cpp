// The menu: its entries under their conditions and where they sit, the store page and the rating, the
// drag rules, closing before the parked after-spin steps go on, the entries that hand over to another
// screen, and the restore behind the footer.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/services/Device.h"
#include "game/configs/configMain.h"
#include "game/login/installLogin.h"
#include "game/login/sceneSelectUser.h"
#include "game/store/storeTable.h"
#include "menuFixture.h"
#include "support/localHttpServer.h"

namespace vmtest {
namespace {

using Labels = std::vector<std::string>;

TEST(OverlayMenu, TheEntriesFollowTheGameStateAndContactUsSitsBelowTheRhythm) {
    struct Case {
        int64_t spins;
        int rated;
        bool debug;
        const char* mode;
        Labels labels;
    };
    const Case cases[] = {
        {50,
         0,
         false,
         "single",
         {"Edit Profile", "View Leaderboards", "Settings", "More Zerrow Games", "Contact Us"}},
        {51,
         0,
         false,
         "single",
         {"Edit Profile", "View Leaderboards", "Settings", "Rate this App", "More Zerrow Games",
          "Contact Us"}},
        {51,
         1,
         false,
         "single",
         {"Edit Profile", "View Leaderboards", "Settings", "More Zerrow Games", "Contact Us"}},
        {0,
         0,
         true,
         "lobby",
         {"Edit Profile", "View Leaderboards", "Settings", "Debugger", "Change User", "More Zerrow Games",
          "Contact Us"}},
    };
    MenuRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labels.size());
        run.store().setStat("spins", c.spins);
        run.store().store().setInteger({"ratedApp"}, c.rated);
        run.game().vars().set("isDebug", c.debug);
        run.game().configMain().get("main")["mode"] = c.mode;
        vm::OverlayMenu* menu = run.openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->entryLabels(), c.labels);
        EXPECT_FLOAT_EQ(menu->panel()->x(), menu->openX());
        EXPECT_FLOAT_EQ(menu->openX(), 1280 - 420);

        // Each cell one cell height under the one before, from 6 units down; "Contact Us" 39 lower still.
        for (size_t i = 0; i < c.labels.size(); ++i) {
            eng::DisplayObject* cell = run.harness().findByName(c.labels[i]);
            ASSERT_NE(cell, nullptr) << c.labels[i];
            const float offset = c.labels[i] == "Contact Us" ? 45 : 6;
            EXPECT_FLOAT_EQ(cell->contentBounds().y, offset + 75.f * static_cast<float>(i)) << c.labels[i];
            eng::DisplayObject* label = run.harness().findByText(c.labels[i]);
            ASSERT_NE(label, nullptr);
            EXPECT_FLOAT_EQ(label->contentBounds().x, 860 + 45);
        }
        for (const char* absent : {"Rate this App", "Debugger", "Change User"}) {
            if (std::find(c.labels.begin(), c.labels.end(), absent) == c.labels.end()) {
                EXPECT_EQ(run.harness().findByName(absent), nullptr) << absent;
            }
        }
        if (c.debug) {
            EXPECT_EQ(run.harness().findByName("Debugger")->sourcePath(),
                      "hud/images/menu/Main-Menu-CellYellow.png");
        }
        EXPECT_EQ(run.harness().findByName("Contact Us")->sourcePath(),
                  "hud/images/menu/Main-Menu-CellRed.png");

        run.harness().tap(300, 400); // beside the panel: the menu closes
        run.harness().advance(300);
        EXPECT_EQ(run.menu(), nullptr);
    }
}

TEST(OverlayMenu, TheRatingOpensTheStorePageOnceAndIsNeverOfferedAgain) {
    const std::string page = "https://games.example/maker?list=all";
    MenuRun run(R"({"serverBase": "http://127.0.0.1:1", "storePageUrl": ")" + page + R"("})");
    const auto& opened = run.engine().device().openedUrls();
    run.store().setStat("spins", 51);
    ASSERT_NE(run.openMenu(), nullptr);

    // The maker's page opens and the menu stays.
    ASSERT_TRUE(run.harness().tapText("More Zerrow Games"));
    run.harness().advance(300);
    EXPECT_EQ(opened, std::vector<std::string>{page});
    ASSERT_NE(run.menu(), nullptr);

    ASSERT_TRUE(run.harness().tapText("Rate this App"));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(run.readStore(vm::StoreTable::kFileName)["ratedApp"], 1) << "saved at once";
    run.harness().advance(250);
    EXPECT_EQ(run.menu(), nullptr) << "the rating closes the menu";
    EXPECT_FALSE(run.hud().menuDisabled());

    run.store().setStat("spins", 500);
    ASSERT_NE(run.openMenu(), nullptr);
    EXPECT_EQ(run.harness().findByText("Rate this App"), nullptr);
}

TEST(OverlayMenu, WithoutAStorePageAddressNothingOpensAndTheLogSaysSo) {
    MenuRun run;
    ASSERT_NE(run.openMenu(), nullptr);
    ASSERT_TRUE(run.harness().tapText("More Zerrow Games"));
    EXPECT_TRUE(run.engine().device().openedUrls().empty());
    EXPECT_TRUE(run.logged("More Zerrow Games: no store page address is set"));
    EXPECT_NE(run.menu(), nullptr);
}

TEST(OverlayMenu, LettingGoClosesOnlyWhileMovingRightMoreThanAQuarterOut) {
    struct Case {
        const char* what;
        std::vector<float> xs; // pressed at the first, moved through the rest, released at the last
        bool staysOpen;
    };
    // The open position is x 860; a quarter of it is 215.
    const Case cases[] = {
        {"a plain tap on the panel", {1000}, true},
        {"out 250 while moving right", {1000, 1100, 1250}, false},
        {"out 200 only", {1000, 1200}, true},
        {"far out, then a little to the left", {1000, 1300, 1350, 1340}, true},
        {"to the left: held at the open position", {1000, 900, 800}, true},
        {"a tap beside the panel", {300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRun run;
        vm::OverlayMenu* menu = run.openMenu();
        ASSERT_NE(menu, nullptr);
        eng::Input& input = run.engine().input();
        input.touchDown({c.xs.front(), 600});
        run.harness().frames(1);
        for (size_t i = 1; i < c.xs.size(); ++i) {
            input.touchMove({c.xs[i], 600});
            run.harness().frames(1);
            EXPECT_GE(menu->panel()->x(), menu->openX()) << "never further left than open";
        }
        input.touchUp({c.xs.back(), 600});
        run.harness().advance(300);
        if (c.staysOpen) {
            ASSERT_EQ(run.menu(), menu);
            EXPECT_FLOAT_EQ(menu->panel()->x(), menu->openX()) << "slid back";
        } else {
            EXPECT_EQ(run.menu(), nullptr);
        }
    }
}

TEST(OverlayMenu, ClosingHidesTheMenuFirstThenHandsTheParkedStepsBackOnce) {
    MenuRun run;
    run.game().registerScene("overlayNext", [](vm::Game&) { return std::make_unique<eng::Scene>(); });
    ASSERT_NE(run.openMenu(), nullptr);
    EXPECT_TRUE(run.menuOverlayFlag());
    EXPECT_TRUE(run.hud().menuDisabled());

    // The parked steps open the next overlay, as the level-up step does.
    int calls = 0;
    std::string overlayWhenCalled = "?";
    run.game().vars().set("menuOnComplete", std::function<void()>([&] {
                              ++calls;
                              overlayWhenCalled = run.game().currentOverlay();
                              run.game().showOverlay("overlayNext");
                          }));
    run.harness().tap(300, 400);
    run.harness().tap(300, 400); // a second tap while the panel slides out does nothing more
    run.harness().advance(400);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(overlayWhenCalled, "") << "the menu was hidden before the steps went on";
    EXPECT_EQ(run.engine().scenes().overlayName(), "overlayNext") << "the next overlay stays up";
    EXPECT_FALSE(run.menuOverlayFlag());
    EXPECT_FALSE(run.game().vars().callback("menuOnComplete"));
    EXPECT_TRUE(run.hud().menuDisabled()) << "the steps were under way: the bar stays deaf for them";
}

TEST(OverlayMenu, EntriesThatLeadElsewhereHideTheMenuAndLeaveTheStepsToWhatComesNext) {
    struct Case {
        const char* label;
        const char* overlayAfter; // "" when none
        int stepCalls;            // the parked steps, handed back by the menu itself
        const char* logged;       // "" when nothing is expected
    };
    const Case cases[] = {
        {"Edit Profile", "sceneProfile", 0, ""},
        {"Settings", "sceneSettings", 0, ""},
        {"Debugger", "utilityDebugger", 0, ""},
        {"Change User", "", 1, "the lobby or its player switch is not in this build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MenuRun run;
        run.game().vars().set("isDebug", true);
        run.game().configMain().get("main")["mode"] = "lobby";
        ASSERT_NE(run.openMenu(), nullptr);
        int calls = 0;
        run.parkSteps(calls);
        const bool firstRun = run.game().vars().flag("isFirstRun");
        ASSERT_TRUE(run.harness().tapText(c.label));
        run.harness().advance(400);
        EXPECT_EQ(run.engine().scenes().overlayName(), c.overlayAfter);
        EXPECT_EQ(calls, c.stepCalls);
        EXPECT_EQ(run.menuOverlayFlag(), std::string(c.overlayAfter) != "");
        if (*c.logged) {
            EXPECT_TRUE(run.logged(c.logged));
        }
        EXPECT_EQ(run.game().vars().flag("isFirstRun"), firstRun) << "no player switch without the lobby";
    }
}

// A lobby that does on arrival what the lobby scene does with the first-run flag: clears it and brings up
// the user selection, else hands the lobby the player at once.
class FirstRunLobby : public eng::Scene {
  public:
    explicit FirstRunLobby(vm::Game& game) : m_game(game) {}
    void show(const eng::SceneEvent& e) override {
        if (e.phase != eng::Phase::Will) return;
        ++arrivals;
        if (!m_game.vars().flag("isFirstRun")) return;
        m_game.vars().set("isFirstRun", false);
        vm::OverlayWrapOptions o;
        o.fadeBackground = true;
        o.isModal = true;
        m_game.showOverlay(vm::SceneSelectUser::kName, std::move(o));
    }
    int arrivals = 0;

  private:
    vm::Game& m_game;
};

// Change User, from a machine and from the lobby itself: the lobby ends up current with the user
// selection over it, once, the first-run flag is not left behind for a later arrival, and the steps a
// machine parked behind the menu do not keep the bar deaf once the player is chosen.
TEST(OverlayMenu, ChangeUserBringsTheSelectionOverTheLobbyOnce) {
    for (bool fromLobby : {false, true}) {
        SCOPED_TRACE(fromLobby ? "from the lobby" : "from a machine");
        MenuRun run;
        vm::installLogin(run.game());
        run.game().registerScene("sceneLobby",
                                 [](vm::Game& g) { return std::make_unique<FirstRunLobby>(g); });
        run.game().configMain().get("main")["mode"] = "lobby";
        // A player who has been through the selection before.
        run.game().vars().set("isFirstRun", false);
        if (fromLobby) {
            run.game().gotoScene("sceneLobby");
            run.harness().advance(100);
        }
        ASSERT_NE(run.openMenu(), nullptr);
        int calls = 0;
        run.parkSteps(calls);
        ASSERT_TRUE(run.harness().tapText("Change User"));
        run.harness().advance(600);
        EXPECT_EQ(run.game().currentScene(), "sceneLobby");
        EXPECT_EQ(run.engine().scenes().overlayName(), vm::SceneSelectUser::kName);
        EXPECT_FALSE(run.game().vars().flag("isFirstRun"));
        EXPECT_EQ(calls, 0);
        auto* lobby = dynamic_cast<FirstRunLobby*>(run.engine().scenes().scene("sceneLobby"));
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->arrivals, 1);
        // Once the player is chosen the bar answers again.
        run.harness().tap(640, vm::SceneSelectUser::kGuestY);
        run.harness().advance(400);
        EXPECT_EQ(run.engine().scenes().overlayName(), "");
        EXPECT_FALSE(run.hudSend("status").asBool());
    }
}

TEST(OverlayMenu, TheVersionAtTheFootRestoresTheAccountAndClosesTheMenu) {
    LocalHttpServer server;
    server.on("/get/vellamire/restore/device-4/",
              LocalHttpServer::Response{
                  200, {}, R"({"userData": "{\"username\": \"Restored\", \"score\": 777}"})"});
    MenuRun run(R"({"serverBase": ")" + server.url("") + R"("})");
    ASSERT_NE(run.openMenu(), nullptr);

    // The device id at the bottom-left, the version above it.
    eng::DisplayObject* id = run.harness().findByText("device-4");
    eng::DisplayObject* version = run.harness().findByText(run.engine().device().info().appVersion);
    ASSERT_NE(id, nullptr);
    ASSERT_NE(version, nullptr);
    EXPECT_FLOAT_EQ(id->contentBounds().x, 870);
    EXPECT_FLOAT_EQ(id->contentBounds().y + id->contentBounds().h, 710);
    EXPECT_FLOAT_EQ(version->contentBounds().y + version->contentBounds().h, id->contentBounds().y);

    run.tapCentre(*version);
    EXPECT_EQ(run.store().username(), "Restored");
    EXPECT_EQ(run.store().score(), 777);
    run.harness().advance(300);
    EXPECT_EQ(run.menu(), nullptr);
    EXPECT_EQ(run.hud().shownText("txtUserName"), "Restored");
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace vmtest
