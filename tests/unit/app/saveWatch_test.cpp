// A save that fails (a full disk, a documents folder turned read-only): the player is told once, the
// store is saved again until it goes through, and the progress made meanwhile reaches the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "engine/testing/Harness.h"
#include "game/store/saveWatch.h"
#include "game/store/storeTable.h"
#include "unit/app/appFixture.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

struct Fault {
    const char* what;
    bool bindsRoot; // root writes into a read-only folder all the same
    std::function<void(const fs::path&docs)> on, off;
};

const Fault kFaults[] = {
    {"read-only documents folder", false,
     [](const fs::path& d) { fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec); },
     [](const fs::path& d) { fs::permissions(d, fs::perms::owner_all); }},
    // A folder (not empty) under the temporary file's name: the save cannot make its temporary file.
    {"temporary name taken", true,
     [](const fs::path& d) {
         fs::create_directory(d / "gamestore.json.tmp");
         std::ofstream(d / "gamestore.json.tmp" / "x") << "x";
     },
     [](const fs::path& d) { fs::remove_all(d / "gamestore.json.tmp"); }},
};

TEST(SaveWatch, AFailedSaveIsToldOnceRetriedAndReachesTheDiskOnceTheFaultClears) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.what);
        if (!fault.bindsRoot && geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << fault.what << ": running as root\n";
            continue;
        }
        AppRun run;
        Game& game = run.boot();
        auto& h = run.harness();
        StoreTable& store = game.store();
        const int64_t before = store.score();
        ASSERT_EQ(run.readStore(StoreTable::kFileName)["score"], before);

        fault.on(run.documents());
        store.setScore(4321);
        EXPECT_FALSE(store.save());
        store.setScore(4444);
        EXPECT_FALSE(store.save()) << "a failed save is never reported as done";
        h.frames(2);
        EXPECT_EQ(run.countLogged(SaveWatch::kMessage), 1u) << "told once";
        EXPECT_NE(h.findByText(SaveWatch::kMessage), nullptr);
        EXPECT_EQ(run.readStore(StoreTable::kFileName)["score"], before) << "the old file stays whole";

        // Retried while the fault lasts, without telling the player again.
        size_t failures = run.countLogged("save: writing");
        h.advance(SaveWatch::kRetryMs + 100);
        EXPECT_GT(run.countLogged("save: writing"), failures);
        EXPECT_TRUE(game.saveWatch().retrying());

        // Once it clears, the next retry writes the whole record: nothing the game did meanwhile is lost.
        fault.off(run.documents());
        h.advance(SaveWatch::kRetryMs + 100);
        EXPECT_EQ(run.readStore(StoreTable::kFileName)["score"], 4444);
        EXPECT_EQ(run.countLogged("gamestore.json saved again"), 1u);
        EXPECT_TRUE(game.saveWatch().failing().empty());
        EXPECT_FALSE(game.saveWatch().retrying());
        EXPECT_EQ(run.countLogged(SaveWatch::kMessage), 1u);

        // A fault that comes back later is a new one: the player hears of it again.
        fault.on(run.documents());
        EXPECT_FALSE(store.save());
        h.frames(2);
        EXPECT_EQ(run.countLogged(SaveWatch::kMessage), 2u);
        // Ending the game while it lasts: a last try, and a line saying what is lost.
        game.finish();
        EXPECT_EQ(run.countLogged("the game ends with gamestore.json not saved"), 1u);
        fault.off(run.documents());
    }
}

} // namespace
} // namespace vmtest
