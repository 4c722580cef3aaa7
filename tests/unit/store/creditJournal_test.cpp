// The credit journal in the game store: a grant is pending until it is applied, applied once, and an
// id seen before is never paid again, also across a load; damaged entries are dropped at load.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/store/creditJournal.h"
#include "game/store/storeTable.h"
#include "game/store/utilityLoadSave.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

class Journal : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vm_journal_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        io = std::make_unique<UtilityLoadSave>(dir);
        eng::Log::setSink([this](eng::LogLevel, std::string_view l) { lines.emplace_back(l); });
    }
    void TearDown() override {
        eng::Log::setSink({});
        fs::remove_all(dir);
    }
    std::unique_ptr<StoreTable> load() {
        return std::make_unique<StoreTable>(
            *io, random, [] { return int64_t{1766400000}; }, ReservedUserNames{});
    }
    json onDisk() const {
        json d;
        EXPECT_EQ(io->load(StoreTable::kFileName, d), LoadStatus::Ok);
        return d;
    }
    size_t logged(const std::string& text) const {
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
    }

    fs::path dir;
    std::unique_ptr<UtilityLoadSave> io;
    eng::Random random{3};
    std::vector<std::string> lines;
};

TEST_F(Journal, GrantIsPendingOnDiskUntilAppliedAndNeverPaysTwice) {
    auto table = load();
    CreditJournal& j = table->journal();
    EXPECT_EQ(j.grant(grant::kTournament, 1700, "tournament:vellamire:100", {{"rank", 1}}),
              CreditJournal::Granted::New);
    // Saved: a crash now finds the prize pending and the balance untouched.
    json d = onDisk();
    EXPECT_EQ(d["score"], 1000);
    ASSERT_EQ(d["creditJournal"]["pending"].size(), 1u);
    EXPECT_EQ(d["creditJournal"]["pending"][0], json({{"id", "tournament:vellamire:100"},
                                                      {"kind", "tournament"},
                                                      {"amount", 1700},
                                                      {"info", {{"rank", 1}}}}));

    // The same event again (the tournament ends again after a crash) is not booked twice.
    EXPECT_EQ(j.grant(grant::kTournament, 900, "tournament:vellamire:100"), CreditJournal::Granted::Pending);
    EXPECT_EQ(j.apply("tournament:vellamire:100"), 1700);
    d = onDisk();
    EXPECT_EQ(d["score"], 2700);
    EXPECT_TRUE(d["creditJournal"]["pending"].empty());
    EXPECT_EQ(d["creditJournal"]["applied"], json({"tournament:vellamire:100"}));
    EXPECT_EQ(j.apply("tournament:vellamire:100"), std::nullopt);
    EXPECT_EQ(j.grant(grant::kTournament, 1700, "tournament:vellamire:100"), CreditJournal::Granted::Applied);
    EXPECT_EQ(j.credit(grant::kScatterWin, 50, "tournament:vellamire:100"), std::nullopt);

    // And after a load, from the file.
    table = load();
    EXPECT_EQ(table->journal().grant(grant::kTournament, 1700, "tournament:vellamire:100"),
              CreditJournal::Granted::Applied);
    EXPECT_EQ(table->score(), 2700);
    EXPECT_EQ(logged("Credit journal: granted tournament:vellamire:100 1700 (tournament)"), 1u);
    EXPECT_EQ(logged("Credit journal: applied tournament:vellamire:100 1700"), 1u);
}

// A payment made without its own save leaves the file as it was (the grant pending) until the store's
// next save, which carries it whole; in memory it is paid at once and cannot be paid again.
TEST_F(Journal, PaymentWithTheNextSaveWaitsForIt) {
    auto table = load();
    CreditJournal& j = table->journal();
    ASSERT_EQ(j.grant(grant::kSpin, 40, "spin:7"), CreditJournal::Granted::New);
    EXPECT_EQ(j.apply("spin:7", false), 40);
    EXPECT_EQ(table->score(), 1040);
    EXPECT_EQ(j.apply("spin:7"), std::nullopt);
    json d = onDisk();
    EXPECT_EQ(d["score"], 1000);
    ASSERT_EQ(d["creditJournal"]["pending"].size(), 1u);
    EXPECT_EQ(logged("Credit journal: applied spin:7 40 (with the next save)"), 1u);
    ASSERT_TRUE(table->save());
    d = onDisk();
    EXPECT_EQ(d["score"], 1040);
    EXPECT_TRUE(d["creditJournal"]["pending"].empty());
    EXPECT_EQ(d["creditJournal"]["applied"], json({"spin:7"}));
}

TEST_F(Journal, AmendsCreditsUniqueIdsAndKeepsTheLastAppliedIds) {
    auto table = load();
    CreditJournal& j = table->journal();
    ASSERT_EQ(j.grant(grant::kLevelUp, 5000, "levelUp:5", {{"oldLevel", 4}, {"newLevel", 5}}),
              CreditJournal::Granted::New);
    EXPECT_TRUE(j.amend("levelUp:5", 11000, {{"oldLevel", 4}, {"newLevel", 6}}));
    EXPECT_FALSE(j.amend("levelUp:9", 11000, {}));
    EXPECT_EQ(j.find("levelUp:5")->info["newLevel"], 6);
    EXPECT_EQ(j.apply("levelUp:5"), 11000);

    EXPECT_EQ(j.uniqueId("levelUp:5"), "levelUp:5#2");
    EXPECT_EQ(j.uniqueId("spin:1"), "spin:1");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(j.credit(grant::kSpin, 10, "spin:" + std::to_string(i)), 10);
    EXPECT_EQ(table->score(), 1000 + 11000 + 400);
    json applied = onDisk()["creditJournal"]["applied"];
    ASSERT_EQ(applied.size(), CreditJournal::kAppliedKept);
    EXPECT_EQ(applied.front(), "spin:8");
    EXPECT_EQ(applied.back(), "spin:39");

    // Not grants: nothing is written.
    for (int64_t bad : {int64_t{0}, int64_t{-5}, CreditJournal::kMaxAmount + 1})
        EXPECT_EQ(j.grant(grant::kSpin, bad, "bad"), CreditJournal::Granted::Refused) << bad;
    EXPECT_EQ(j.grant("wheel", 10, "bad"), CreditJournal::Granted::Refused);
    EXPECT_EQ(j.grant(grant::kSpin, 10, ""), CreditJournal::Granted::Refused);
    EXPECT_FALSE(j.isPending("bad"));
}

TEST_F(Journal, DamagedEntriesAreDroppedAtLoadAndTheRestLoads) {
    const json good = {{"id", "spin:7"}, {"kind", "spin"}, {"amount", 250}};
    struct Case {
        const char* what;
        json entry;
    } cases[] = {
        {"not a record", json("spin:8")},
        {"no id", {{"kind", "spin"}, {"amount", 10}}},
        {"id not text", {{"id", 12}, {"kind", "spin"}, {"amount", 10}}},
        {"empty id", {{"id", ""}, {"kind", "spin"}, {"amount", 10}}},
        {"second entry of an id", {{"id", "spin:7"}, {"kind", "spin"}, {"amount", 250}}},
        {"id applied already", {{"id", "levelUp:3"}, {"kind", "levelUp"}, {"amount", 3000}}},
        {"unknown kind", {{"id", "x:1"}, {"kind", "jackpot"}, {"amount", 10}}},
        {"kind not text", {{"id", "x:2"}, {"kind", 4}, {"amount", 10}}},
        {"amount as text", {{"id", "x:3"}, {"kind", "spin"}, {"amount", "100"}}},
        {"negative amount", {{"id", "x:4"}, {"kind", "spin"}, {"amount", -100}}},
        {"zero amount", {{"id", "x:5"}, {"kind", "spin"}, {"amount", 0}}},
        {"fractional amount", {{"id", "x:6"}, {"kind", "spin"}, {"amount", 2.5}}},
        {"huge amount", {{"id", "x:7"}, {"kind", "spin"}, {"amount", 1e300}}},
        {"amount past the cap", {{"id", "x:8"}, {"kind", "spin"}, {"amount", CreditJournal::kMaxAmount + 1}}},
        {"no amount", {{"id", "x:9"}, {"kind", "spin"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        json file = {
            {"score", 4000},
            {"level", 3},
            {"creditJournal", {{"pending", json::array({good, c.entry})}, {"applied", {"levelUp:3"}}}}};
        ASSERT_TRUE(io->save(StoreTable::kFileName, file));
        auto table = load();
        EXPECT_EQ(table->score(), 4000);
        EXPECT_EQ(table->level(), 3);
        std::vector<GrantEntry> pending = table->journal().pending();
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].id, "spin:7");
        EXPECT_EQ(table->journal().pendingAtLoad(), std::vector<std::string>{"spin:7"});
        EXPECT_EQ(onDisk()["creditJournal"]["pending"], json::array({good}));
        EXPECT_EQ(logged("creditJournal.pending dropped"), 1u);
        EXPECT_EQ(logged("repaired; the file as read is kept as"), 1u);
        // The one good entry pays once.
        EXPECT_EQ(table->journal().apply("spin:7"), 250);
        EXPECT_EQ(table->journal().apply("spin:7"), std::nullopt);
        EXPECT_EQ(table->score(), 4250);
    }
    // A record restored from the server goes through the same repair.
    json restored = {{"creditJournal",
                      {{"pending", json::array({good, {{"id", "x:1"}, {"kind", "spin"}, {"amount", -1}}})}}}};
    EXPECT_EQ(StoreTable::repairFields(restored).size(), 1u);
    EXPECT_EQ(restored["creditJournal"]["pending"], json::array({good}));

    // A journal that is not a record at all, or lists of another type, start empty.
    for (const json& journal : {json("pending"), json({{"pending", 5}, {"applied", "x"}})}) {
        SCOPED_TRACE(journal.dump());
        ASSERT_TRUE(io->save(StoreTable::kFileName, json{{"score", 10}, {"creditJournal", journal}}));
        auto table = load();
        EXPECT_EQ(table->score(), 10);
        EXPECT_TRUE(table->journal().pending().empty());
        EXPECT_EQ(onDisk()["creditJournal"], json({{"pending", json::array()}, {"applied", json::array()}}));
    }
}

} // namespace
} // namespace vmtest
