// The lobby bonus: due once its time has passed or when a reminder asked for it, and three hours away
// once paid.
#include <gtest/gtest.h>

#include "game/app/game.h"
#include "game/lobby/scripts/scriptLobbyBonus.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;

TEST(LobbyBonus, DueByItsTimeOrByAReminder) {
    struct Case {
        const char* what;
        int64_t timerFromNow;
        const char* bonusType; // "notificationEvent"'s bonusType; nullptr: unset
        bool due;
    };
    const Case cases[] = {
        {"a second in the past", -1, nullptr, true},
        {"now is not yet before", 0, nullptr, false},
        {"a second ahead", 1, nullptr, false},
        {"ahead, but the hourly reminder was tapped", 3600, "hourBonus", true},
        {"ahead, another reminder", 3600, "freeSpins", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun run;
        Game& game = run.boot();
        game.store().setBonusTimer(game.appNow() + c.timerFromNow);
        if (c.bonusType) game.vars().set("notificationEvent", Value::record({{"bonusType", c.bonusType}}));
        ScriptLobbyBonus bonus(game);
        EXPECT_EQ(bonus.check(), c.due);
        if (c.bonusType) {
            // A due check uses the reminder up; one that was not due leaves it.
            const Value* left = game.vars().find<Value>("notificationEvent");
            ASSERT_NE(left, nullptr);
            EXPECT_EQ((*left)["bonusType"].truthy(), !c.due);
        }
    }
}

TEST(LobbyBonus, TheNextBonusIsThreeHoursAwayAndSaved) {
    GameSetup setup;
    setup.debug = true;
    GameRun run(setup);
    Game& game = run.boot();
    game.store().setBonusTimer(game.appNow() - 1);
    ScriptLobbyBonus bonus(game);
    ASSERT_TRUE(bonus.check());
    EXPECT_TRUE(run.logged("Notification"));
    bonus.updateTimer(ScriptLobbyBonus::kEverySeconds);
    EXPECT_FALSE(bonus.check());
    EXPECT_EQ(run.readStore("gamestore.json")["bonusTimer"], game.appNow() + 10800);
}

} // namespace
} // namespace vmtest
