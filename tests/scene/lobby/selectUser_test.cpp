// The user selection over the lobby: each button logs its login event; Facebook leaves the selection up,
// Google and Guest close it. The HUD is hidden while it shows; once it has gone the HUD shows the
// stored figures again and the lobby hears "changeUser" (and only then).
#include <gtest/gtest.h>

#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/hud/coreHud.h"
#include "game/hud/hudEvents.h"
#include "game/hud/installHud.h"
#include "game/login/installLogin.h"
#include "game/login/sceneSelectUser.h"
#include "game/services/utilityAnalytics.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;

// The two buttons stand the same distance either side of the middle, 640. Taking the distance from
// the scene keeps the taps on the buttons if the layout changes.
constexpr float kFacebookX = 640 - SceneSelectUser::kPairDX, kGoogleX = 640 + SceneSelectUser::kPairDX;

// An empty scene takes the lobby's place, so what the lobby would hear is caught by the listener
// below and nothing else reacts to it.
class SelectUserLobby : public eng::Scene {};

class SelectUserRun : public GameRun {
  public:
    SelectUserRun()
        : GameRun([] {
              GameSetup g;
              g.serverBase = std::string();
              g.fonts = true;
              return g;
          }()) {
        boot();
        installHud(game());
        installLogin(game());
        game().registerScene("lobbyStandIn", [](Game&) { return std::make_unique<SelectUserLobby>(); });
        // Every intent is kept, not just "changeUser", so the test can also prove that nothing
        // else was sent. The listener is in place before the HUD and the selection are first
        // shown.
        game().bus().listen("lobbyListener", [this](const Event& e) {
            lobbyHeard.push_back(e.intent);
            return Value();
        });
        // The HUD is made once a scene is showing, then filled from the store and shown, so each
        // test starts with a visible HUD for the selection to hide.
        game().gotoScene("lobbyStandIn");
        harness().frames(2);
        hud::create(game().bus());
        hud::updateAll(game().bus());
        hud::show(game().bus());
        harness().frames(2);
    }
    CoreHud& hud() { return game().get<CoreHud>(); }
    StoreTable& store() { return game().store(); }
    // As the lobby shows it on a first run.
    void showSelection() {
        OverlayWrapOptions o;
        o.fadeBackground = true;
        o.isModal = true;
        game().showOverlay(SceneSelectUser::kName, std::move(o));
        harness().advance(100);
    }
    bool selectionUp() { return engine().scenes().overlayName() == SceneSelectUser::kName; }
    bool hudVisible() { return hud().bar()->isVisible(); }
    // An event counts only if it carries no value, so a login event logged with one would leave
    // the count at 0.
    size_t loginEvents(const std::string& name) {
        size_t n = 0;
        for (const AnalyticsEvent& e : game().analytics().recording()->events())
            n += e.name == name && e.value.isNil();
        return n;
    }
    std::vector<std::string> lobbyHeard;
};

TEST(SelectUser, FacebookLogsAndStaysTheOtherTwoLogCloseAndHandTheLobbyThePlayer) {
    struct Case {
        const char* button;
        float x, y;
        const char* event;
    };
    const Case closers[] = {
        {"Google", kGoogleX, SceneSelectUser::kTopY, "User Experience:Login:Google"},
        {"Guest", 640, SceneSelectUser::kGuestY, "User Experience:Login:Guest"},
    };
    for (const Case& c : closers) {
        SCOPED_TRACE(c.button);
        SelectUserRun run;
        run.showSelection();
        ASSERT_TRUE(run.selectionUp());
        EXPECT_FALSE(run.hudVisible()) << "the HUD goes while the selection shows";
        EXPECT_NE(run.harness().findByImage("login/images/btnFacebook.png"), nullptr);

        // Facebook is pressed first in each case, so the closing button is tried on a selection
        // that has already taken a tap.
        run.harness().tap(kFacebookX, SceneSelectUser::kTopY);
        run.harness().advance(500);
        EXPECT_EQ(run.loginEvents("User Experience:Login:Facebook"), 1u);
        EXPECT_TRUE(run.selectionUp()) << "Facebook leaves the selection up";
        EXPECT_TRUE(run.lobbyHeard.empty());

        // The score changes in the store while the HUD is hidden, and nothing here tells the HUD.
        // The 4,321 at the end can only appear if closing the selection makes it read the store
        // again.
        run.store().setScore(4321);
        run.harness().tap(c.x, c.y);
        run.harness().tap(c.x, c.y); // a second tap while it fades changes nothing
        EXPECT_EQ(run.loginEvents(c.event), 1u);
        run.harness().advance(SceneSelectUser::kCloseMs + 100);
        EXPECT_FALSE(run.selectionUp());
        // The whole list is compared, so one "changeUser" is expected in all, even after the two
        // taps on the button.
        EXPECT_EQ(run.lobbyHeard, std::vector<std::string>{"changeUser"});
        EXPECT_TRUE(run.hudVisible());
        EXPECT_EQ(run.hud().shownText("txtScore"), "4,321") << "the HUD is refreshed from the store";
    }
}

} // namespace
} // namespace vmtest
