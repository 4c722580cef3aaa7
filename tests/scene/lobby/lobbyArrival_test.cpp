// The lobby scene as a host: what each arrival does (the user selection on a first run, the bonus check
// otherwise), the bonus wheels, the notices it opens and its bus events.
#include "engine/input/Input.h"
#include "engine/services/Files.h"
#include "game/hud/hudEvents.h"
#include "game/lobby/lobbyEvents.h"
#include "game/lobby/promotionStrip.h"
#include "game/lobby/scripts/scriptFreeCoins.h"
#include "game/login/sceneSelectUser.h"
#include "houseAdFixture.h"
#include "support/lobbyRun.h"

namespace vmtest {
namespace {

using namespace vm;

// The overlays a bonus check may open. The choice between them is not fixed, so the tests accept
// either name.
const char* const kWheels[] = {"horizontalWheel/sceneBonus", "verticalWheel/sceneBonus"};

// Each test calls boot itself because the setups differ, and lobby is null until then. From there
// a test moves time through the harness, acts by taps, keys or bus events, and reads the result
// from the current overlay, the reels, the store and the hud record.
class LobbyArrival : public ::testing::Test {
  protected:
    // Boots with stand-ins for the wheels registered before the lobby first shows (or, with `wheels`
    // false, with a bonus list that names a wheel nobody installed).
    void boot(bool bonusDue, bool firstRun = false, bool wheels = true) {
        LobbySetup s;
        s.firstRun = firstRun;
        s.bonusDue = bonusDue;
        s.install = [wheels](Game& game) {
            if (!wheels) {
                game.configMain().get("lobby")["bonuses"] = std::vector<std::string>{"noSuchWheel"};
                return;
            }
            for (const char* w : kWheels)
                game.registerScene(w, [](Game&) { return std::make_unique<StandInOverlay>(); });
        };
        lobby = std::make_unique<LobbyRun>(s);
        // The bus is reached through the game that LobbyRun sets up, so the listener comes after
        // it. Events sent while LobbyRun was being constructed are therefore absent from hud.
        lobby->game->bus().listen("hudListener", [this](const Event& e) {
            // A field follows its intent after a space, so a score event is kept as "update
            // score", while an event without a field is the bare intent, such as "show". The
            // searches below compare whole entries.
            hud.push_back(e.intent + (e.field.empty() ? "" : " " + e.field));
            return Value();
        });
    }
    // Empty when no overlay is up, which is how the tests check that nothing was opened.
    std::string overlay() { return lobby->game->currentOverlay(); }
    std::unique_ptr<LobbyRun> lobby;
    std::vector<std::string> hud;
};

TEST_F(LobbyArrival, ADueBonusShowsOneWheelAndPausesTheReelsUntilThePlayerGoesOn) {
    boot(true);
    lobby->h.advance(300);
    // The name is kept because either wheel may come up, and lastBonus must then agree with the
    // one on the screen.
    const std::string shown = overlay();
    EXPECT_TRUE(shown == kWheels[0] || shown == kWheels[1]) << shown;
    EXPECT_EQ(lobby->lobby().lastBonus(), shown);
    // Longer than the 1200 ms after which the reels are found moving further down, so their
    // standing still here comes from the hold and not from too short a wait.
    lobby->h.advance(1500);
    EXPECT_FALSE(lobby->theme().reelsMoving()) << "held while the wheel is up";

    // The bonus win overlay: the count glows, the next bonus is three hours away, the reels go on.
    lobby::updateBonus(lobby->game->bus());
    // 3 x 3600 = 10800 seconds. The time is read before the harness advances again, so it matches
    // the moment at which updateBonus set the timer.
    const int64_t next = lobby->game->appNow() + 10800;
    // The test itself does what ends a bonus: the overlay goes first, then the lobby is resumed,
    // and the reels are looked at after both.
    lobby->game->hideOverlay();
    lobby->lobby().resume();
    lobby->h.advance(1200);
    EXPECT_TRUE(lobby->theme().reelsMoving());
    EXPECT_EQ(lobby->game->store().bonusTimer(), next);
    // The saved file must agree with the store in memory, or a restart would bring back the old
    // timer.
    EXPECT_EQ(lobby->run.readStore("gamestore.json")["bonusTimer"], next);
    EXPECT_NE(std::find(hud.begin(), hud.end(), "update score"), hud.end());
    // Without the second argument the check respects the timer, which now lies three hours ahead.
    lobby::checkBonus(lobby->game->bus());
    lobby->h.advance(300);
    EXPECT_EQ(overlay(), "") << "not due again within the same session";
}

TEST_F(LobbyArrival, ForcedChecksShowAWheelEvenWhenNotDueAndPickBothAlike) {
    boot(false);
    lobby->h.advance(300);
    EXPECT_EQ(overlay(), "") << "the arrival checked and found nothing due";
    std::map<std::string, int> picked;
    // With an even choice, 200 draws give about 100 for each wheel, with a standard deviation of
    // about 7. A floor of 70 is some four deviations below that, so chance alone very rarely fails
    // the test, while a clear bias does.
    for (int i = 0; i < 200; ++i) {
        lobby::checkBonus(lobby->game->bus(), true);
        // Two frames let the wheel come up before it is counted, and the two after hideOverlay let
        // it go, so the next check starts with no overlay.
        lobby->h.frames(2);
        ++picked[overlay()];
        lobby->game->hideOverlay();
        lobby->h.frames(2);
    }
    // Checked before the counts are read, since operator[] would add a missing name. A check that
    // opened nothing would be counted under the empty name and make a third entry.
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_GT(picked[kWheels[0]], 70);
    EXPECT_GT(picked[kWheels[1]], 70);
}

TEST_F(LobbyArrival, AWheelThatIsNotInstalledIsLoggedAndTheLobbyGoesOn) {
    // Due, not a first run, and no wheel installed: the check does try to open one and has to cope
    // with the failure.
    boot(true, false, false);
    lobby->h.advance(1500);
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(lobby->run.logged("is not installed; the lobby goes on without it"));
    // The reels are held while a wheel is up; a wheel that could not open must not leave them
    // held.
    EXPECT_TRUE(lobby->theme().reelsMoving());
}

TEST_F(LobbyArrival, AFirstRunShowsTheUserSelectionAndChecksNoBonusUntilItCloses) {
    // The bonus is due as well, so the selection is what keeps the wheel away, not the timer.
    boot(true, true);
    lobby->h.advance(300);
    EXPECT_EQ(overlay(), "sceneSelectUser");
    // The flag is already down while the selection is still up, before a player has been chosen.
    EXPECT_FALSE(lobby->game->vars().flag("isFirstRun"));
    EXPECT_EQ(std::count(hud.begin(), hud.end(), "show"), 0) << "the HUD waits for the chosen player";
    // A due bonus on an ordinary arrival shows its wheel within 300 ms, so 2000 ms more would be
    // ample for one to appear.
    lobby->h.advance(2000);
    EXPECT_EQ(overlay(), "sceneSelectUser") << "no wheel before the player is chosen";
    // Play as a guest: the selection closes and hands the lobby to the player.
    lobby->h.tap(640, SceneSelectUser::kGuestY);
    // Covers both the closing of the selection and the bonus check that follows it.
    lobby->h.advance(600);
    EXPECT_TRUE(overlay() == kWheels[0] || overlay() == kWheels[1]) << overlay();
    EXPECT_GE(std::count(hud.begin(), hud.end(), "show"), 1);
}

TEST_F(LobbyArrival, TheStatisticsIconOpensTheNoticeOverall) {
    boot(false);
    lobby->h.advance(300);
    lobby->h.tap(LobbyRun::centre(lobby->theme().statsIcon()));
    lobby->h.advance(400);
    EXPECT_EQ(overlay(), "sceneUserStats");
    // The theme has to know of the notice too, not just the game's overlay state.
    EXPECT_TRUE(lobby->theme().overlayUp());
    EXPECT_NE(lobby->h.findByText("Overall Spins: 0"), nullptr);
}

TEST_F(LobbyArrival, TheDebugKeyForcesAWheel) {
    // No bonus is due, so a wheel can come only from the key.
    boot(false);
    lobby->h.advance(300);
    lobby->h.key("b");
    lobby->h.advance(300);
    EXPECT_TRUE(overlay() == kWheels[0] || overlay() == kWheels[1]) << overlay();
}

TEST_F(LobbyArrival, NoWheelIsForcedOverTheUserSelectionWhichStillHandsTheLobbyItsPlayer) {
    boot(false, true);
    lobby->h.advance(300);
    ASSERT_EQ(overlay(), "sceneSelectUser");
    // The key that opens a wheel in the test above. Here the selection has to stay, because its
    // closing is what shows the HUD and makes the meter.
    lobby->h.key("b");
    lobby->h.advance(300);
    EXPECT_EQ(overlay(), "sceneSelectUser");
    lobby->h.tap(640, SceneSelectUser::kGuestY);
    lobby->h.advance(600);
    // With no bonus due, the check after the selection opens nothing, unlike the first run above
    // where one was due.
    EXPECT_EQ(overlay(), "");
    EXPECT_GE(std::count(hud.begin(), hud.end(), "show"), 1) << "the selection's close still shows the HUD";
    EXPECT_NE(lobby->game->get<ScriptFreeCoins>().group(), nullptr) << "and makes the meter";
    // The key was refused just for as long as the selection was up; now it works again.
    lobby->h.key("b");
    lobby->h.advance(300);
    EXPECT_TRUE(overlay() == kWheels[0] || overlay() == kWheels[1]) << overlay();
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

using namespace vm;

TEST_F(LobbyArrival, TheFreeCoinsMeterCountsOnlyWhileTheLobbyShows) {
    boot(false);
    // The meter is obtained from the game, not from the scene, so this one reference serves for
    // both visits to the lobby.
    auto& meter = lobby->game->get<ScriptFreeCoins>();
    lobby->h.advance(3000);
    ASSERT_NE(meter.group(), nullptr);
    // The meter hangs inside the theme's group, so the two positions below are in that group's
    // coordinates.
    EXPECT_EQ(meter.group()->parent(), lobby->theme().group());
    EXPECT_EQ(meter.group()->x(), CoreTheme::kFreeCoinsX);
    EXPECT_EQ(meter.group()->y(), CoreTheme::kFreeCoinsY);
    EXPECT_TRUE(meter.ticking());
    // A lower bound, since the exact count depends on when the meter started within the arrival.
    EXPECT_GE(meter.count(), 3);

    lobby->tap(lobby->theme().tiles().at("vellamire").tile);
    ASSERT_TRUE(lobby->h.waitUntil([&] { return lobby->game->currentScene() == "sceneMachine"; }, 2000));
    EXPECT_FALSE(meter.ticking()) << "paused as the lobby hides";
    // Read after the machine scene has taken over, so coins counted during the change of scene are
    // not mistaken for coins earned while away.
    const int64_t kept = lobby->game->store().freeCoins();
    lobby->h.advance(5000);
    EXPECT_EQ(lobby->game->store().freeCoins(), kept) << "time away adds nothing";

    lobby->h.key("back");
    lobby->h.key("back");
    // The scene's name alone is not enough: the lobby must also have settled before the meter is
    // looked at.
    ASSERT_TRUE(lobby->h.waitUntil(
        [&] { return lobby->game->currentScene() == "sceneLobby" && lobby->settled(); }, 3000));
    EXPECT_TRUE(meter.ticking()) << "made again and started on the next arrival";
    // Exact equality holds because the count is compared as soon as the lobby has settled, before
    // another coin is added.
    EXPECT_EQ(meter.count(), kept);
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

using namespace vm;

TEST(LobbyStrip, AResumeRebuildsTheStripWithoutTheOfferTaken) {
    LobbySetup setup;
    setup.promotedApps =
        nlohmann::ordered_json::array({promotedApp("com.maker.other", "123456", "thumb.png", "full.png")});
    setup.install = [](Game& game) {
        // This leaves two cards, which is enough for the strip to advance; a single card would
        // lock it.
        game.store().data()["likeFacebook"] = 1; // the social page's reward was paid long ago
        // The picture must exist before the lobby builds its strip, as an advert without one is
        // left out.
        EXPECT_TRUE(drawHouseAdPicture(game.engine(),
                                       game.engine().options().documents / "houseAds/images/thumb.png", 196,
                                       107, "Other"));
    };
    LobbyRun lobby(setup);
    // The rebuild happens inside this same strip, so the pointer is still good after the resume.
    PromotionStrip* strip = lobby.theme().strip();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->cardKinds(), (std::vector<std::string>{"rateUs", "promoApp"}));
    EXPECT_TRUE(strip->advancing());
    // The middle of the strip shows the first card, rateUs, so this tap also records the rating
    // that removes the card later.
    lobby.h.tap(LobbyRun::centre(strip->view()));
    lobby.h.advance(100);
    EXPECT_FALSE(strip->advancing()) << "a tap stops the advance";
    EXPECT_EQ(strip->cardKinds().size(), 2u) << "until the lobby rebuilds it";

    // Stands for the player coming back from the store. The resume makes the lobby rebuild the
    // strip from the store, where the rating is now set.
    lobby.h.engine().input().systemEvent(eng::kApplicationResume);
    lobby.h.advance(100);
    EXPECT_EQ(strip->cardKinds(), std::vector<std::string>{"promoApp"}) << "the rating was asked for";
}

TEST(LobbyStrip, TheSurveysFileFetchedOnTheFirstArrivalBringsItsAdvertToTheStrip) {
    // No server answers here, so the lobby falls back to the copy kept by an earlier download.
    LobbySetup setup;
    setup.install = [](Game& game) {
        // With the social and rating cards both ruled out, the one card expected below has to come
        // from the surveys file.
        game.store().data()["likeFacebook"] = 1;
        game.store().data()["ratedApp"] = 1;
        EXPECT_TRUE(drawHouseAdPicture(game.engine(),
                                       game.engine().options().documents / "houseAds/images/thumb.png", 196,
                                       107, "Other"));
        const auto list = nlohmann::ordered_json::array(
            {promotedApp("com.maker.other", "123456", "thumb.png", "full.png")});
        EXPECT_TRUE(game.engine().files().writeAtomic("surveys.json", list.dump()));
    };
    LobbyRun lobby(setup);
    lobby.h.advance(100);
    EXPECT_TRUE(lobby.run.logged("surveys: using the copy kept from an earlier download"));
    PromotionStrip* strip = lobby.theme().strip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->cardKinds(), std::vector<std::string>{"promoApp"});
    // The file's list has been taken into the store, which is where the strip looks for its
    // adverts.
    EXPECT_EQ(lobby.game->store().data()["promotedApps"].size(), 1u);
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

using namespace vm;

TEST(LobbyStrip, AResumeAfterAVisitToTheSocialPagePaysOnceAndDropsItsCard) {
    LobbyRun lobby;
    PromotionStrip* strip = lobby.theme().strip();
    ASSERT_NE(strip, nullptr);
    ASSERT_FALSE(strip->cardKinds().empty());
    // The tap below lands on whichever card is in the window, so the social card has to be the
    // first.
    ASSERT_EQ(strip->cardKinds().front(), "fbLike");
    const int64_t before = lobby.game->store().score();
    lobby.h.tap(LobbyRun::centre(strip->view()));
    lobby.h.advance(100);
    ASSERT_TRUE(lobby.game->vars().has("likeUs")) << "the page was opened";

    lobby.h.advance(11000);
    lobby.h.engine().input().systemEvent(eng::kApplicationResume);
    lobby.h.advance(100);
    // The payment is measured, not compared with a fixed sum, so the test holds for whatever
    // amount the reward has.
    const int64_t paid = lobby.game->store().score() - before;
    EXPECT_GT(paid, 0);
    const auto kinds = strip->cardKinds();
    EXPECT_EQ(std::find(kinds.begin(), kinds.end(), "fbLike"), kinds.end());
    // A second resume without a new visit must leave the score where the first one put it.
    lobby.h.engine().input().systemEvent(eng::kApplicationResume);
    lobby.h.advance(100);
    EXPECT_EQ(lobby.game->store().score() - before, paid) << "once";
}

} // namespace
} // namespace vmtest
