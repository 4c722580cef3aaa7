// The lobby's notices: what they read, and their Got It! button, which slides them away, keeps the
// scene for the next time and tells the lobby once they have gone.
#include <gtest/gtest.h>

#include "engine/scene/SceneManager.h"
#include "game/app/game.h"
#include "game/lobby/installLobby.h"
#include "game/lobby/lobbyNotice.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;

// Starts a game without entering the lobby: installLobby makes the notices available, and the
// listener records what they send to the lobby. run is declared first because h and game refer
// into it.
class NoticeTest : public ::testing::Test {
  protected:
    NoticeTest() : h(run.harness()), game(run.boot()) {
        installLobby(game);
        game.bus().listen("lobbyListener", [this](const Event& e) {
            lobbyHeard.push_back(e.intent);
            return Value();
        });
    }
    GameRun run;
    eng::Harness& h;
    Game& game;
    std::vector<std::string> lobbyHeard;
};

TEST_F(NoticeTest, EachNoticeReadsItsLines) {
    struct Case {
        const char* notice;
        Value params;
        int64_t spins;
        std::string reads;
    };
    // The statistics rows expect the overall total both with and without a machine name.
    const Case cases[] = {
        {SceneMachineLocked::kName, Value::record({{"levelToUnlock", 20}}), 0,
         "Unlock this Machine At: Level 20"},
        {SceneUserStats::kName, Value::record({{"machineName", "vellamire"}}), 0, "Overall Spins: 0"},
        {SceneUserStats::kName, Value::record(), 128, "Overall Spins: 128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads);
        // Set before the notice is shown, so its text is made from this row's count. The
        // statistics notice appears twice, with 0 and then 128, and must not repeat its earlier
        // text.
        game.store().setStat("spins", c.spins);
        OverlayWrapOptions o;
        o.params = c.params;
        game.showOverlay(c.notice, std::move(o));
        h.advance(100);
        EXPECT_NE(h.findByText(c.reads), nullptr);
        game.hideOverlay();
        h.advance(100);
    }
}

TEST_F(NoticeTest, GotItSlidesTheNoticeUpKeepsItAndTellsTheLobbyOnceItHasGone) {
    game.showOverlay(SceneMachineLocked::kName, [] {
        OverlayWrapOptions o;
        o.params.set("levelToUnlock", 20);
        return o;
    }());
    h.advance(100);
    auto* button = h.findByName("btnGotIt");
    ASSERT_NE(button, nullptr);
    // The button is found by name but pressed at a point on the screen, (640, 420), as a finger
    // would.
    h.tap(640, 360 + 60);
    h.tap(640, 360 + 60); // a second tap while it slides away changes nothing
    EXPECT_TRUE(lobbyHeard.empty()) << "not before it has gone";
    h.advance(300);
    EXPECT_EQ(game.currentOverlay(), "");
    // One entry exactly: the second tap must not send the event again.
    EXPECT_EQ(lobbyHeard, std::vector<std::string>{"overlayClosed"});
    // The overlay is gone, yet its scene is still held by the scene manager.
    EXPECT_NE(h.engine().scenes().scene(SceneMachineLocked::kName), nullptr) << "kept for the next time";
}

} // namespace
} // namespace vmtest
