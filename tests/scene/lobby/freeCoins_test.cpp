// The lobby's free-coins meter, hosted in a bare scene that does what the lobby's theme does with it:
// makes it afresh on each arrival at (1150, 640) and sends "start", and sends "pause" as it hides. The
// meter counts a coin a second up to its ceiling, keeps its count over visits and starts but not over
// time away, and pays its count through the HUD's coin flight: owed from the tap, paid as the last coin
// lands, and paid once at the next start when the game was killed in between.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Engine.h"
#include "engine/display/Objects.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/core/numberFormat.h"
#include "game/hud/coreHud.h"
#include "game/hud/hudEvents.h"
#include "game/hud/installHud.h"
#include "game/lobby/installLobby.h"
#include "game/lobby/scripts/freeCoinEvents.h"
#include "game/lobby/scripts/scriptFreeCoins.h"
#include "game/machine/restoredGrants.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

constexpr float kMeterX = 1150, kMeterY = 640;
constexpr float kCollectX = kMeterX, kCollectY = kMeterY + ScriptFreeCoins::kTextY +
                                                 ScriptFreeCoins::kCollectBelowText +
                                                 ScriptFreeCoins::kCollectH / 2;

// What the theme does with the meter, and nothing else.
class MeterHostScene : public eng::Scene {
  public:
    explicit MeterHostScene(Game& game) : m_game(game) {}
    void show(const eng::SceneEvent& e) override {
        if (e.phase != eng::Phase::Will) return;
        auto meter = m_game.get<ScriptFreeCoins>().create("themeFull");
        meter->setPosition(kMeterX, kMeterY);
        view().insert(std::move(meter));
        freeCoins::start(m_game.bus());
    }
    void hide(const eng::SceneEvent& e) override {
        if (e.phase == eng::Phase::Will) freeCoins::pause(m_game.bus());
    }

  private:
    Game& m_game;
};

class ElsewhereScene : public eng::Scene {};

// One start of the game on a documents folder, with the HUD bar up and the meter's host registered.
class MeterRun {
  public:
    explicit MeterRun(const fs::path& docs)
        : m_run([&] {
              GameSetup g;
              g.documents = docs;
              g.serverBase = std::string();
              g.fonts = true;
              return g;
          }()),
          h(m_run.harness()), game(m_run.boot()) {
        installHud(game);
        installLobby(game);
        game.registerScene("meterHost", [](Game& g) { return std::make_unique<MeterHostScene>(g); });
        game.registerScene("elsewhere", [](Game&) { return std::make_unique<ElsewhereScene>(); });
        hud::create(game.bus());
        hud::updateAll(game.bus());
        hud::show(game.bus());
    }
    ~MeterRun() { game.finish(); }

    void enterLobby() {
        game.gotoScene("meterHost");
        h.frames(2);
    }
    void leaveLobby() {
        game.gotoScene("elsewhere");
        h.frames(2);
    }
    ScriptFreeCoins& meter() { return game.get<ScriptFreeCoins>(); }
    std::string shown() {
        eng::Text* t = meter().countText();
        return t ? t->text() : std::string();
    }
    eng::Button& collect() { return *meter().collectButton(); }
    std::string hudScore() { return game.get<CoreHud>().shownText("txtScore"); }
    StoreTable& store() { return game.store(); }
    bool logged(std::string_view text) const { return m_run.logged(text); }

  private:
    GameRun m_run;

  public:
    eng::Harness& h;
    Game& game;
};

class FreeCoinsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const fs::path& d : dirs)
            fs::remove_all(d);
    }
    fs::path docs() { return dirs.emplace_back(keptDocuments("freecoins")); }
    std::vector<fs::path> dirs;
};

TEST_F(FreeCoinsTest, TheMeterCountsASecondACoinWithLeadingZerosUpToItsCeiling) {
    EXPECT_EQ(ScriptFreeCoins::padded(42), "000042");
    EXPECT_EQ(ScriptFreeCoins::padded(1234567), "1234567");

    MeterRun r(docs());
    r.store().setFreeCoins(12345);
    r.enterLobby();
    EXPECT_EQ(r.shown(), "012345");
    EXPECT_FALSE(r.collect().isEnabled()) << "nothing to collect until the meter has ticked";
    r.h.advance(1000);
    EXPECT_EQ(r.shown(), "012346");
    EXPECT_EQ(r.store().freeCoins(), 12346) << "every tick is saved";
    EXPECT_TRUE(r.collect().isEnabled());

    r.leaveLobby();
    r.store().setFreeCoins(49998);
    r.enterLobby();
    r.h.advance(5000);
    EXPECT_EQ(r.shown(), "050000");
    EXPECT_EQ(r.store().freeCoins(), 50000);
    EXPECT_FALSE(r.meter().ticking()) << "the ceiling stops the meter";
}

TEST_F(FreeCoinsTest, TheCountSurvivesVisitsAndStartsButTimeAwayAddsNothing) {
    const fs::path d = docs();
    {
        MeterRun r(d);
        r.enterLobby();
        r.h.advance(3000);
        EXPECT_EQ(r.shown(), "000003");
        r.leaveLobby();
        r.h.advance(60000);
        EXPECT_EQ(r.store().freeCoins(), 3) << "nothing counts while the lobby is away";
        r.enterLobby();
        EXPECT_EQ(r.shown(), "000003");
        r.h.advance(2000);
        EXPECT_EQ(r.shown(), "000005");
    }
    MeterRun again(d);
    again.h.advance(30000);
    again.enterLobby();
    EXPECT_EQ(again.shown(), "000005") << "the count is kept over a start";
}

// Collect: the count flies into the HUD, each coin but the last raising the HUD's count by the interim
// step, the last paying the whole count into the store; the meter restarts from 0 and its button wakes
// a second later.
TEST_F(FreeCoinsTest, CollectFliesTheCountIntoTheHudAndPaysItAsTheLastCoinLands) {
    struct Case {
        int64_t count;
        int64_t flown, step;
    };
    for (const Case& c : {Case{7, 7, 1}, Case{1234, 10, 123}}) {
        SCOPED_TRACE(c.count);
        MeterRun r(docs());
        const int64_t before = r.store().score();
        r.store().setFreeCoins(c.count - 1);
        r.enterLobby();
        r.h.advance(1000);
        ASSERT_EQ(r.meter().count(), c.count);
        ASSERT_TRUE(r.collect().isEnabled());

        r.h.tap(kCollectX, kCollectY);
        EXPECT_FALSE(r.collect().isEnabled());
        EXPECT_EQ(r.store().freeCoins(), 0) << "the meter is emptied as the coins are owed";
        ASSERT_EQ(r.store().journal().pending().size(), 1u);
        EXPECT_EQ(r.store().journal().pending()[0].amount, c.count);
        EXPECT_EQ(r.store().score(), before);

        std::vector<std::string> steps;
        ASSERT_TRUE(r.h.waitUntil(
            [&] {
                const std::string s = r.hudScore();
                if (steps.empty() ? s != comma_value(static_cast<double>(before)) : s != steps.back())
                    steps.push_back(s);
                return r.store().journal().pending().empty();
            },
            5000));
        r.h.frames(1);
        std::vector<std::string> expected;
        for (int64_t i = 1; i < c.flown; ++i)
            expected.push_back(comma_value(static_cast<double>(before + i * c.step)));
        expected.push_back(comma_value(static_cast<double>(before + c.count)));
        EXPECT_EQ(steps, expected);
        EXPECT_EQ(r.store().score(), before + c.count);
        EXPECT_EQ(r.shown(), "000000");
        EXPECT_EQ(r.store().freeCoins(), 0);

        // Disabled from the tap until a second after the restart.
        r.h.advance(900);
        EXPECT_FALSE(r.collect().isEnabled());
        r.h.advance(150);
        EXPECT_TRUE(r.collect().isEnabled());
        EXPECT_EQ(r.shown(), "000001");
        EXPECT_EQ(r.store().score(), before + c.count) << "paid once";
    }
}

TEST_F(FreeCoinsTest, CoinsLandingWhileTheLobbyIsAwayPayButLeaveTheMeterStill) {
    MeterRun r(docs());
    const int64_t before = r.store().score();
    r.store().setFreeCoins(41);
    r.enterLobby();
    r.h.advance(1000);
    r.h.tap(kCollectX, kCollectY);
    r.h.advance(300);
    r.leaveLobby();
    r.h.advance(20000);
    EXPECT_EQ(r.store().score(), before + 42);
    EXPECT_FALSE(r.meter().ticking());
    EXPECT_EQ(r.store().freeCoins(), 0) << "nothing counts while the lobby is away";
    r.enterLobby();
    EXPECT_EQ(r.shown(), "000000");
    r.h.advance(1000);
    EXPECT_EQ(r.shown(), "000001");
}

TEST_F(FreeCoinsTest, ACollectLeftInFlightByAKillIsPaidOnceAtTheNextStart) {
    const fs::path d = docs();
    const fs::path killed = docs();
    int64_t before = 0;
    {
        MeterRun r(d);
        before = r.store().score();
        r.store().setFreeCoins(499);
        r.enterLobby();
        r.h.advance(1000);
        r.h.tap(kCollectX, kCollectY);
        r.h.advance(500);
        ASSERT_FALSE(r.store().journal().pending().empty());
        // A kill leaves the files as they are now.
        fs::copy(d, killed, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        MeterRun r(killed);
        EXPECT_EQ(r.store().freeCoins(), 0);
        r.enterLobby();
        EXPECT_EQ(r.store().score(), before + 500);
        EXPECT_TRUE(r.store().journal().pending().empty());
        const RestoredGrants* restored = r.game.find<RestoredGrants>();
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->toastText(), start == 1 ? "+500 coins from the free-coins meter" : "");
        r.leaveLobby();
    }
}

} // namespace
} // namespace vmtest
