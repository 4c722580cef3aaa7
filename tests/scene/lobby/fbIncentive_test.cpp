// The social page's reward: the amount offered for the player's coins; a visit opens the page and is
// paid on a return at least ten seconds later, once ever; a "likeUs" that holds no time pays nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Engine.h"
#include "engine/display/Objects.h"
#include "engine/services/Device.h"
#include "game/app/game.h"
#include "game/core/value.h"
#include "game/lobby/installLobby.h"
#include "game/lobby/scripts/freeCoinEvents.h"
#include "game/lobby/scripts/scriptFbIncentive.h"
#include "game/lobby/scripts/scriptFreeCoins.h"
#include "game/machine/restoredGrants.h"
#include "game/store/storeTable.h"
#include "support/gameRun.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

constexpr const char* kPage = "https://social.example.com/vellamire";

// The settings JSON is joined as text, so kPage must hold no quote or backslash, or it would not
// parse.
GameSetup rewardSetup(const fs::path& docs = {}) {
    GameSetup g;
    g.documents = docs;
    g.settings = std::string(R"({"serverBase": "http://127.0.0.1:1", "socialPageUrl": ")") + kPage + "\"}";
    return g;
}

TEST(FbIncentive, TheRewardIsHalfTheCoinsInSteps500AndAtLeast1000) {
    // Half the coins are rounded down to a multiple of 500, then raised to at least 1000. 12345
    // halves to 6172 and gives 6000; 1999 halves to 999 and is lifted to 1000; no coins still earn
    // 1000.
    for (auto [score, reward] : {std::pair<int64_t, int64_t>{0, 1000},
                                 {1000, 1000},
                                 {1999, 1000},
                                 {2000, 1000},
                                 {10000, 5000},
                                 {12345, 6000}})
        EXPECT_EQ(ScriptFbIncentive::amountFor(score), reward) << score;

    struct Case {
        const char* base;
        const char* version;
        const char* url;
    };
    // The version joins with "?" or, when the base already has a query, with "&". Its white space
    // is dropped, a blank one becomes "vellamire", and "&" and "=" are escaped so they cannot add
    // a parameter. With no base there is no address at all.
    for (const Case& c :
         {Case{"https://s.example/v", "0.1.0", "https://s.example/v?from=0.1.0"},
          Case{"https://s.example/v?ref=app", " 1.2 beta\t", "https://s.example/v?ref=app&from=1.2beta"},
          Case{"https://s.example/v", "  ", "https://s.example/v?from=vellamire"},
          Case{"https://s.example/v", "2.0&x=1", "https://s.example/v?from=2.0%26x%3D1"},
          Case{"", "0.1.0", ""}})
        EXPECT_EQ(ScriptFbIncentive::pageUrlFor(c.base, c.version), c.url) << c.version;
}

TEST(FbIncentive, AVisitIsPaidOnceOnAReturnTenSecondsLater) {
    GameRun run(rewardSetup());
    Game& game = run.boot();
    installLobby(game);
    auto& reward = game.get<ScriptFbIncentive>();
    StoreTable& store = game.store();
    store.setScore(12345);
    // Asking for the amount fixes the offer. At the 2000 coins set next a fresh sum would give
    // only 1000, so the 8000 expected later (2000 + 6000) shows that the first offer is paid.
    ASSERT_EQ(reward.findIncentiveAmount(), 6000);
    // The coins change between the offer and the return: the offer stands.
    store.setScore(2000);

    reward.tapListener(1);
    EXPECT_EQ(
        run.engine().device().openedUrls(),
        std::vector<std::string>{std::string(kPage) + "?from=" + run.engine().device().info().appVersion});
    // The early resume must leave the visit standing: 5000 ms here and 5100 ms below make 10.1 s
    // since the tap, just over the limit.
    run.harness().advance(5000);
    EXPECT_FALSE(reward.onApplicationResume()) << "back after 5 s";
    EXPECT_EQ(store.score(), 2000);

    run.harness().advance(5100);
    EXPECT_TRUE(reward.onApplicationResume());
    EXPECT_EQ(store.score(), 8000);
    EXPECT_FALSE(game.vars().has(ScriptFbIncentive::kLikeUs));
    // The saved file is read as well as the live store: coins, paid mark and an empty journal must
    // all be on disk, or the next start could pay again.
    const nlohmann::ordered_json saved = run.readStore(StoreTable::kFileName);
    EXPECT_EQ(saved["likeFacebook"], 1);
    EXPECT_EQ(saved["score"], 8000);
    EXPECT_TRUE(saved["creditJournal"]["pending"].empty());

    // Paid once ever: later resumes, and another visit, pay nothing.
    EXPECT_FALSE(reward.onApplicationResume());
    // This visit lasts 11 s, long enough to be paid, so only the paid mark can refuse it.
    reward.likeFacebook();
    run.harness().advance(11000);
    EXPECT_FALSE(reward.onApplicationResume());
    EXPECT_EQ(store.score(), 8000);
}

TEST(FbIncentive, ALikeUsThatHoldsNoTimePaysNothing) {
    GameRun run(rewardSetup());
    Game& game = run.boot();
    installLobby(game);
    auto& reward = game.get<ScriptFbIncentive>();
    const int64_t before = game.store().score();
    game.vars().set(ScriptFbIncentive::kLikeUs, std::string("soon"));
    EXPECT_FALSE(reward.onApplicationResume());
    // A record is refused even with a number inside it. The text and the record each log the line
    // once, hence the count of 2.
    game.vars().set(ScriptFbIncentive::kLikeUs, Value::record({{"at", 5}}));
    EXPECT_FALSE(reward.onApplicationResume());
    EXPECT_EQ(run.countLogged("social reward: likeUs holds no time; no reward is paid"), 2u);
    EXPECT_EQ(game.store().score(), before);
    // The paid mark stays at 0, so a malformed visit does not use up the one reward.
    EXPECT_EQ(game.store().store().integer({"likeFacebook"}, 0), 0);
}

// Nothing of the reward's is left owed by its own payment, but an entry of its kind found pending at a
// lobby-mode start is paid then, once.
TEST(FbIncentive, ARewardFoundPendingIsPaidOnceAtTheNextStart) {
    const fs::path docs = keptDocuments("fbreward");
    {
        // This run never installs the lobby, so nothing pays the entry. The inner scope closes the
        // run before the next one opens the same folder.
        GameRun first(rewardSetup(docs));
        Game& game = first.boot();
        ASSERT_EQ(game.store().journal().grant(grant::kFbIncentive, 3000, "fbIncentive:1"),
                  CreditJournal::Granted::New);
    }
    // The first start pays 3000 on top of the 1000 coins a new store holds, giving 4000. The
    // second finds the entry settled: the same coins and no toast.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        GameRun again(rewardSetup(docs));
        Game& game = again.boot();
        installLobby(game);
        // The meter is made before "start" is sent, as in the lobby, and the local keeps it alive
        // while the event runs.
        auto meter = game.get<ScriptFreeCoins>().create("themeFull");
        freeCoins::start(game.bus());
        EXPECT_EQ(game.store().score(), 4000);
        EXPECT_EQ(game.get<RestoredGrants>().toastText(),
                  start == 1 ? "+3,000 coins for visiting our page" : "");
    }
    fs::remove_all(docs);
}

} // namespace
} // namespace vmtest
