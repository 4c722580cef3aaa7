#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/services/Files.h"
#include "game/store/store.h"
#include "game/store/storeDLC.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/store/utilityEncode.h"
#include "game/store/utilityLoadSave.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Plain single-pass Base64, written independently of the game's encoder.
std::string referenceBase64(const std::string& in) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : in) {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6) {
            count -= 6;
            out.push_back(a[(bits >> count) & 63]);
        }
    }
    if (count > 0) out.push_back(a[(bits << (6 - count)) & 63]);
    while (out.size() % 4)
        out.push_back('=');
    return out;
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        eng::Log::setSink([this](eng::LogLevel, std::string_view l) { lines.emplace_back(l); });
    }
    ~LogCapture() { eng::Log::setSink({}); }
};

class StoreFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vm_store_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    UtilityLoadSave io() const {
        UtilityLoadSave::Options o;
        o.utcNow = [] { return int64_t{1766400000}; };
        return UtilityLoadSave(dir, o);
    }
    fs::path dir;
};

TEST(UtilityEncode, PiecesGiveTheSameTextAsOnePass) {
    for (size_t size : {0, 1, 2, 383, 384, 385, 1000}) {
        std::string text;
        for (size_t i = 0; i < size; ++i)
            text.push_back(static_cast<char>((i * 131 + 7) % 256));
        std::string enc = UtilityEncode::encode(text);
        EXPECT_EQ(enc, referenceBase64(text)) << "size " << size;
        auto pad = enc.find('=');
        if (pad != std::string::npos) {
            EXPECT_EQ(enc.find_first_not_of('=', pad), std::string::npos) << size;
        }
        auto dec = UtilityEncode::decode(enc);
        ASSERT_TRUE(dec) << "size " << size;
        EXPECT_EQ(*dec, text) << "size " << size;
    }
}

TEST(UtilityEncode, DecodeAcceptsPaddedJoinsAndLineBreaksButRejectsOtherText) {
    std::string text = "{\"score\":1000,\"username\":\"Player123456\"}";
    // Pieces of 20 bytes encoded one by one pad in the middle; the joins still decode to the whole.
    std::string joined;
    for (size_t pos = 0; pos < text.size(); pos += 20)
        joined += referenceBase64(text.substr(pos, 20)) + "\n";
    auto dec = UtilityEncode::decode(joined);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, text);
    EXPECT_EQ(UtilityEncode::decode("TWFu"), "Man");
    EXPECT_EQ(UtilityEncode::decode("TWE"), "Ma"); // a last group without its padding
    for (const char* bad : {"TWFu!", "T", "TW=u", "TWFu=", "==", "TQ=x"})
        EXPECT_FALSE(UtilityEncode::decode(bad)) << bad;
}

TEST_F(StoreFiles, SaveWritesBase64OfTheJsonAndLoadGivesItBack) {
    auto files = io();
    json record = {{"score", 1000}, {"name", "Zoë"}, {"nested", {{"list", {1, 2, 3}}}}};
    ASSERT_TRUE(files.save("gamestore.json", record));
    EXPECT_EQ(readFile(dir / "gamestore.json"), referenceBase64(record.dump()));
    EXPECT_FALSE(fs::exists(dir / "gamestore.json.tmp"));
    json back;
    ASSERT_EQ(files.load("gamestore.json", back), LoadStatus::Ok);
    EXPECT_EQ(back, record);
    ASSERT_TRUE(files.save("plain.json", record, true));
    EXPECT_EQ(readFile(dir / "plain.json"), record.dump());

    EXPECT_FALSE(files.save("", record));
    EXPECT_FALSE(files.save("../escape.json", record));
    EXPECT_FALSE(files.save("no-such-folder/x.json", record));
    EXPECT_EQ(files.load("absent.json", back), LoadStatus::Missing);
}

TEST_F(StoreFiles, CorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    LogCapture log;
    const std::string garbage = "this is not base64 at all!";
    writeFile(dir / "gamestore.json", garbage);
    int emptyCalls = 0;
    auto files = io();
    Store store(files, {"gamestore.json", "storeTable", [&] { ++emptyCalls; }});
    EXPECT_EQ(emptyCalls, 1);
    EXPECT_TRUE(store.startedEmpty());
    EXPECT_EQ(store.movedAsideTo(), "gamestore.json.corrupt-1766400000");
    EXPECT_EQ(readFile(dir / "gamestore.json.corrupt-1766400000"), garbage);
    EXPECT_FALSE(fs::exists(dir / "gamestore.json"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("gamestore.json.corrupt-1766400000"), std::string::npos);

    // Valid Base64 of text that is not JSON, and JSON that is not a record, are corrupt too; a second
    // corrupt file in the same second gets its own name.
    writeFile(dir / "gamestore.json", referenceBase64("{\"score\": 10"));
    Store second(files, {"gamestore.json", "", {}});
    EXPECT_EQ(second.movedAsideTo(), "gamestore.json.corrupt-1766400000-1");
    writeFile(dir / "t.json", referenceBase64("[1,2]"));
    EXPECT_TRUE(Store(files, {"t.json", "", {}}).startedEmpty());

    // An empty file holds nothing to keep: a first run, nothing moved.
    writeFile(dir / "e.json", "");
    Store emptyFile(files, {"e.json", "", [&] { ++emptyCalls; }});
    EXPECT_EQ(emptyCalls, 2);
    EXPECT_TRUE(emptyFile.movedAsideTo().empty());
}

TEST_F(StoreFiles, StoreOperations) {
    auto files = io();
    Store store(files, {"s.json", "", {}});
    store.data()["score"] = 5;
    ASSERT_TRUE(store.save());

    store.overwrite({{"score", 7}, {"save", "not an operation"}, {"stats", {{"spins", 1}}}});
    EXPECT_EQ(store.data()["score"], 7);
    EXPECT_FALSE(store.data().contains("save"));

    Store fresh = store.empty();
    EXPECT_TRUE(fresh.data().empty());
    EXPECT_EQ(Store(files, {"s.json", "", {}}).data()["score"], 5) << "empty() leaves the file alone";
    fresh.data()["score"] = 1;
    ASSERT_TRUE(fresh.save());
    EXPECT_EQ(Store(files, {"s.json", "", {}}).data(), json({{"score", 1}}));

    json copy = store.clean();
    copy["score"] = 99;
    EXPECT_EQ(store.data()["score"], 7);

    ASSERT_TRUE(store.remove());
    EXPECT_TRUE(store.data().empty());
    EXPECT_FALSE(fs::exists(dir / "s.json"));
    EXPECT_FALSE(store.remove());
    LogCapture log;
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(fs::exists(dir / "s.json"));
}

TEST_F(StoreFiles, FreshInstallWritesEveryDefault) {
    eng::Random random(7);
    auto files = io();
    StoreTable table(files, random, [] { return int64_t{1766400000}; }, {"PlayerQ7x2kA", "PlayerQ7x2kB"});
    EXPECT_TRUE(table.flags().isFirstRun);
    EXPECT_FALSE(table.flags().welcomeShown);
    EXPECT_FALSE(table.flags().isDebug);
    EXPECT_EQ(table.score(), 1000);
    EXPECT_EQ(table.betAmount(), 5);
    EXPECT_EQ(table.level(), 1);
    const std::string name = table.username();
    ASSERT_EQ(name.rfind("Player", 0), 0u);
    int64_t n = std::stoll(name.substr(6));
    EXPECT_GE(n, 50000);
    EXPECT_LE(n, 1000000);

    json onDisk;
    ASSERT_EQ(files.load("gamestore.json", onDisk), LoadStatus::Ok);
    std::vector<std::string> keys;
    for (const auto& [k, v] : onDisk.items())
        keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "score",        "timesplayed",  "bonusTimer",      "betAmount",     "username",
                  "cachedAd",     "shownAds",     "avatar",          "level",         "freeSpins",
                  "currentRank",  "giftType",     "videoPopupTimer", "promotedApps",  "minigameOddsIncrease",
                  "settings",     "ads",          "diamonds",        "stats",         "debug",
                  "bonuses",      "freeCoins",    "consecutiveDays", "lastDayOpened", "ratedApp",
                  "likeFacebook", "creditJournal"}));
    EXPECT_EQ(onDisk["creditJournal"], json({{"pending", json::array()}, {"applied", json::array()}}));
    EXPECT_EQ(onDisk["settings"], json({{"notifications", 1}, {"sound", 1}, {"tournaments", 1}}));
    EXPECT_EQ(
        onDisk["bonuses"],
        json(
            {{"doubleCredits", 0}, {"doubleDiamonds", 0}, {"extraWilds", 0}, {"replenish", json::object()}}));
    EXPECT_EQ(onDisk["stats"].size(), 12u);
    EXPECT_EQ(onDisk["currentRank"], -1);
    EXPECT_EQ(onDisk["avatar"], "0");
    EXPECT_EQ(onDisk["lastDayOpened"], 356); // 2025-12-22 is day 356 of its year
    EXPECT_EQ(onDisk["bonusTimer"].get<int64_t>() - onDisk["videoPopupTimer"].get<int64_t>(), 10800 - 120);
    EXPECT_FALSE(onDisk.contains("emailAddress"));
    EXPECT_FALSE(onDisk.contains("machineConfigs"));
}

TEST_F(StoreFiles, OlderFileGainsMissingDefaultsAndKeepsEverythingElse) {
    auto files = io();
    json older = {{"score", 0},
                  {"username", "Alice"},
                  {"giftType", ""},
                  {"ratedApp", false},
                  {"futureField", {{"kept", true}}},
                  {"settings", {{"sound", 0}}},
                  {"stats", {{"spins", 51}, {"spinsPerMachine", {{"vellamire", 51}}}}}};
    ASSERT_TRUE(files.save("gamestore.json", older));
    eng::Random random(1);
    uint64_t before = eng::Random(1).nextU64();
    StoreTable table(files, random, [] { return int64_t{1766400000}; }, {"PlayerQ7x2kA", "PlayerQ7x2kB"});
    EXPECT_FALSE(table.flags().isFirstRun);
    EXPECT_TRUE(table.flags().welcomeShown);
    EXPECT_EQ(random.nextU64(), before) << "no name is drawn for a player who has one";

    json onDisk;
    ASSERT_EQ(files.load("gamestore.json", onDisk), LoadStatus::Ok);
    EXPECT_EQ(onDisk["score"], 0) << "a stored 0 is kept";
    EXPECT_EQ(onDisk["giftType"], "") << "a stored empty text is kept";
    EXPECT_EQ(onDisk["ratedApp"], 0) << "a stored false takes the default";
    EXPECT_EQ(onDisk["username"], "Alice");
    EXPECT_EQ(onDisk["futureField"], json({{"kept", true}}));
    EXPECT_EQ(onDisk["settings"], json({{"sound", 0}, {"notifications", 1}, {"tournaments", 1}}));
    EXPECT_EQ(onDisk["stats"]["spins"], 51);
    EXPECT_EQ(onDisk["stats"]["spinsPerMachine"]["vellamire"], 51);
    EXPECT_EQ(onDisk["stats"]["previousSessionLength"], 0);
    EXPECT_EQ(onDisk["bonuses"]["extraWilds"], 0);
    EXPECT_TRUE(onDisk["bonuses"]["replenish"].is_object());
}

TEST_F(StoreFiles, ReservedUserNameTurnsDebugOnWithItsVersion) {
    auto files = io();
    eng::Random random(3);
    ASSERT_TRUE(files.save("gamestore.json", json{{"username", "PlayerQ7x2kB"}}));
    StoreTable table(files, random, [] { return int64_t{1766400000}; }, {"PlayerQ7x2kA", "PlayerQ7x2kB"});
    EXPECT_TRUE(table.flags().isDebug);
    EXPECT_EQ(table.flags().forceVersion, "B");

    // Renaming takes effect at the next load only.
    table.setUsername("Bob");
    EXPECT_TRUE(table.flags().isDebug);
    table.save();
    table.reload();
    EXPECT_FALSE(table.flags().isDebug);
    EXPECT_FALSE(table.flags().forceVersion);
}

TEST_F(StoreFiles, TournamentStoreStartsAtVersionZeroAndResetKeepsAutoShow) {
    auto files = io();
    {
        StoreTournament t(files);
        EXPECT_EQ(t.version(), 0);
        EXPECT_TRUE(t.autoShow());
        json onDisk;
        ASSERT_EQ(files.load("tournamentstore.json", onDisk), LoadStatus::Ok);
        EXPECT_EQ(onDisk, json({{"version", 0}, {"tournaments", json::object()}, {"autoShow", 1}}));
        t.tournaments()["vellamire"] = {{"endTime", 5}};
        t.setAutoShow(false);
        t.save();
    }
    StoreTournament t(files);
    EXPECT_FALSE(t.autoShow());
    t.reset(1.1);
    t.save();
    json onDisk;
    ASSERT_EQ(files.load("tournamentstore.json", onDisk), LoadStatus::Ok);
    EXPECT_EQ(onDisk, json({{"version", 1.1}, {"autoShow", 0}, {"tournaments", json::object()}}));

    StoreDLC dlc(files);
    ASSERT_EQ(files.load("dlctable.json", onDisk), LoadStatus::Ok);
    EXPECT_EQ(onDisk, json({{"machines", json::array()}, {"fileList", json::object()}}));
}

TEST_F(StoreFiles, DeeplyNestedOrOverfullFileIsMovedAsideLikeAnyDamagedOne) {
    // Parsed, the first would overflow the stack on its first copy or save; the second takes minutes
    // to read into a record that keeps its keys in order.
    std::string manyKeys = "{\"score\": 5000, \"junk\": {";
    for (int i = 0; i < 200000; ++i)
        manyKeys += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    manyKeys += "}}";
    const std::string deep =
        "{\"score\": 5000, \"junk\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    for (const std::string& text : {deep, manyKeys}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        writeFile(dir / "gamestore.json", referenceBase64(text));
        LogCapture log;
        eng::Random random(1);
        auto files = io();
        StoreTable table(files, random, [] { return int64_t{1766400000}; }, {});
        EXPECT_TRUE(table.flags().isFirstRun);
        EXPECT_EQ(table.score(), 1000);
        EXPECT_EQ(readFile(dir / "gamestore.json.corrupt-1766400000"), referenceBase64(text));
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

// What stands under the save file's name is read only when it is a regular file of at most
// the store's cap; anything else is refused at once (never waited on, never read without end).
TEST_F(StoreFiles, OnlyARegularFileWithinTheCapIsRead) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        LoadStatus status;
    } cases[] = {
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         LoadStatus::Unreadable},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         LoadStatus::Unreadable},
        {"a file one byte over the cap",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << std::string(eng::kMaxStoreFileBytes + 1, 'A');
         },
         LoadStatus::Unreadable},
        {"a folder", [](const fs::path& p) { fs::create_directories(p / "x"); }, LoadStatus::Unreadable},
        {"a valid file", [](const fs::path& p) { writeFile(p, referenceBase64(R"({"score": 7})")); },
         LoadStatus::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make(dir / "gamestore.json");
        LogCapture log;
        nlohmann::ordered_json out;
        EXPECT_EQ(io().load("gamestore.json", out), c.status);
        EXPECT_EQ(log.lines.size(), c.status == LoadStatus::Ok ? 0u : 1u);
    }
    // The store moves what it cannot read aside and starts afresh, as with any damaged file.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / "gamestore.json").c_str(), 0600), 0);
    LogCapture log;
    eng::Random random(1);
    auto files = io();
    StoreTable table(files, random, [] { return int64_t{1766400000}; }, {});
    EXPECT_TRUE(table.flags().isFirstRun);
    EXPECT_EQ(fs::status(dir / "gamestore.json.corrupt-1766400000").type(), fs::file_type::fifo);
}

TEST_F(StoreFiles, UnusableCountsAreRepairedAndTheFileAsReadIsKept) {
    struct Case {
        const char* field;
        json stored;
        json loaded;
    };
    const Case cases[] = {
        {"score", "5000", 5000},
        {"score", "abc", 1000},
        {"score", -500, 1000},
        {"score", 1e300, 1000},
        {"score", {{"a", 1}}, 1000},
        {"score", nullptr, 1000},
        {"score", 1234.5, 1234.5},
        {"betAmount", -5, 5},
        {"betAmount", json::array({10}), 5},
        {"level", 0, 1},
        {"level", 9223372036854775807LL, 1},
    };
    eng::Random random(1);
    auto files = io();
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        json stored = {{"score", 777}, {"level", 4}, {"username", "Alice"}};
        stored[c.field] = c.stored;
        ASSERT_TRUE(files.save("gamestore.json", stored));
        const std::string asRead = readFile(dir / "gamestore.json");
        LogCapture log;
        StoreTable table(files, random, [] { return int64_t{1766400000}; }, {});
        const std::string what = std::string(c.field) + " = " + c.stored.dump();
        EXPECT_EQ(table.data()[c.field], c.loaded) << what;
        EXPECT_EQ(table.username(), "Alice") << what;
        if (c.stored == c.loaded) {
            EXPECT_TRUE(log.lines.empty()) << what;
            continue;
        }
        EXPECT_EQ(readFile(dir / "gamestore.json.corrupt-1766400000"), asRead) << what;
        ASSERT_EQ(log.lines.size(), 1u) << what;
        EXPECT_NE(log.lines[0].find(c.field), std::string::npos) << log.lines[0];
    }

    // Records in the place of nested records are emptied and refilled with their defaults.
    json stored = {{"score", 777}, {"settings", json::array({1, 2})}, {"diamonds", "x"}};
    std::vector<std::string> changed = StoreTable::repairFields(stored);
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(stored["settings"], json::object());
    EXPECT_EQ(stored["score"], 777);
}

// Every counter and power-up time of the store is bounded at load (a server restore goes
// through the same repair), so no sum the game does with them can overflow.
TEST_F(StoreFiles, EveryCounterAndTimeIsBoundedAtLoad) {
    constexpr int64_t kMax = 9223372036854775807LL;
    const int64_t appNow = 1766400000; // UTC 2025-12-22 00:00, read as local
    struct Case {
        const char* pointer;
        json stored;
        json loaded;
    };
    const Case cases[] = {
        {"/stats/spins", kMax, 0},
        {"/stats/spins", 41, 41},
        {"/stats/spinsPerSession", -3, 0},
        {"/stats/autoSpinsPerSession", "12", 12},
        {"/stats/previousSessionLength", 1e19, 0},
        {"/stats/highestRank", "first", 0},
        {"/bonuses/doubleCredits", 9223372036854775808.0, 0},
        {"/bonuses/doubleDiamonds", kMax, 0},
        {"/bonuses/extraWilds", -kMax - 1, 0},
        {"/bonuses/extraWilds", appNow + 600, appNow + 600},
        {"/bonuses/replenish/doubleCredits", kMax, 0},
        {"/stats/betsPerMachine/m1", 1e300, 0},
        {"/stats/spinsPerMachine/m1", 7, 7},
        {"/stats/winningsPerMachine", "lots", json::object()},
        {"/diamonds/doubleTime", -1, 0},
        {"/settings/sound", 0, 0},
        {"/freeCoins", kMax, 0},
        {"/currentRank", -1, -1},
        {"/consecutiveDays", 1e20, 1},
        // Times whose default comes from the date get that default afresh.
        {"/bonusTimer", kMax, appNow + 10800},
        {"/lastDayOpened", -4, 356},
    };
    eng::Random random(1);
    auto files = io();
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        json stored = {{"username", "Alice"}};
        stored[json::json_pointer(c.pointer)] = c.stored;
        ASSERT_TRUE(files.save("gamestore.json", stored));
        LogCapture log;
        StoreTable table(files, random, [appNow] { return appNow; }, {});
        const std::string what = std::string(c.pointer) + " = " + c.stored.dump();
        EXPECT_EQ(table.data()[json::json_pointer(c.pointer)], c.loaded) << what;
        EXPECT_EQ(table.username(), "Alice") << what;
        if (c.stored == c.loaded) {
            EXPECT_TRUE(log.lines.empty()) << what;
            continue;
        }
        ASSERT_EQ(log.lines.size(), 1u) << what;
        const std::string last = std::string(c.pointer).substr(std::string(c.pointer).rfind('/') + 1);
        EXPECT_NE(log.lines[0].find(last), std::string::npos) << log.lines[0];
    }

    // A restore from the server is repaired by the same call once it is written into the store.
    json restored = {{"stats", {{"spins", kMax}, {"spinsPerSession", 2}}},
                     {"bonuses", {{"extraWilds", kMax}}}};
    EXPECT_EQ(StoreTable::repairFields(restored).size(), 2u);
    EXPECT_EQ(restored["stats"]["spins"], 0);
    EXPECT_EQ(restored["stats"]["spinsPerSession"], 2);
    EXPECT_EQ(restored["bonuses"]["extraWilds"], 0);
}

} // namespace
} // namespace vmtest
