/*
 * Tests how the game settles its settings: the built-in values, the declarations that judge
 * outside values, and the merges that apply the accepted ones. A ConfigMain holds the current
 * values and an OptionsMain built on it judges candidates; the merge functions take both, change
 * the config in place and report what they did. The deployment settings tests stand apart from
 * that fixture: they read JSON text or a file and let an environment lookup, passed in as a
 * function, win over it. Log output goes through one shared sink, so a capture has to exist before
 * the call whose lines are counted.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "game/configs/configFonts.h"
#include "game/configs/configHud.h"
#include "game/configs/configMain.h"
#include "game/configs/configMerge.h"
#include "game/configs/deploymentSettings.h"
#include "game/configs/optionsHud.h"
#include "game/configs/optionsMain.h"

namespace vmtest {
namespace {

using namespace vm;
using json = nlohmann::ordered_json;

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so it must
// stay where it was built and not be copied or moved. Use one at a time, because destroying a
// capture clears the shared sink, whoever set it.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        // The view is turned into an owned string here, since the text behind it need not outlive
        // the call.
        eng::Log::setSink([this](eng::LogLevel, std::string_view l) { lines.emplace_back(l); });
    }
    // Without this reset the next log line would be written through a pointer to a destroyed
    // object.
    ~LogCapture() { eng::Log::setSink({}); }
};

// Declaration order matters: members are built top to bottom, config takes fonts and options takes
// config. GoogleTest makes a new fixture for each test, so values merged in one test do not reach
// the next.
class Configs : public ::testing::Test {
  protected:
    ConfigFonts fonts;
    ConfigMain config{fonts};
    OptionsMain options{config};
};

// These defaults are also the baseline for the merge tests below: a refused value is recognised by
// mode still being "single", the bet list still having 14 entries or tournamentTime still being
// 300.
TEST_F(Configs, BuiltInValues) {
    EXPECT_EQ(config.mode(), "single");
    EXPECT_EQ(config.loadCustom(), "vellamire");
    EXPECT_EQ(config.betAmounts(),
              (std::vector<int64_t>{1, 5, 10, 25, 50, 100, 250, 500, 1000, 2000, 5000, 10000, 25000, 50000}));
    EXPECT_EQ(config.get("lobby")["bonuses"], json::parse(R"(["horizontalWheel","verticalWheel"])"));
    EXPECT_EQ(config.get("lobby")["font"], json::parse(R"(["Montserrat-Regular","Montserrat-Bold"])"));
    EXPECT_EQ(config.tournamentRange("numOfPlayers"), (std::pair<int64_t, int64_t>{150, 200}));
    EXPECT_EQ(config.tournamentNumber("tournamentTime"), 300);
    EXPECT_FALSE(config.get("analytics").contains("game_key")) << "service keys are deployment settings";
    ConfigHud hud;
    EXPECT_EQ(hud.get("txt")["txtUserName"]["y"], 29);
    EXPECT_EQ(hud.get("btn")["btnMenu"]["x"], 1180);
    EXPECT_EQ(hud.get("main")["glowDuration"], 500);
}

TEST_F(Configs, CheckValueByDeclaredType) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        bool ok;
    };
    // Values are JSON text, so a string needs its own quotes inside the raw literal: R"("8")" is a
    // string and is refused where 8 passes. For numOfPlayers, [120, 120] passes and [120, 100]
    // does not, so equal ends are allowed but reversed ones are not. A list passes only if its
    // entries are known names, and an empty list passes. The last group shows that a key without a
    // declaration is refused however reasonable its value looks.
    const Case cases[] = {
        // bool
        {"main", "dlcEnabled", "true", true},
        {"main", "dlcEnabled", "1", false},
        // enum
        {"main", "mode", R"("lobby")", true},
        {"main", "mode", R"("arcade")", false},
        {"main", "mode", "1", false},
        {"main", "loadCustom", R"("twoMachines")", true},
        {"main", "loadCustom", R"("bonusMachine")", false},
        // number, both bounds included
        {"lobby", "machinesPerPage", "2", true},
        {"lobby", "machinesPerPage", "20", true},
        {"lobby", "machinesPerPage", "8", true},
        {"lobby", "machinesPerPage", "30", false},
        {"lobby", "machinesPerPage", "1.5", false},
        {"lobby", "machinesPerPage", R"("8")", false},
        {"tournaments", "surroundingRanks", "1", true},
        {"tournaments", "surroundingRanks", "2", false},
        // numberRandom
        {"tournaments", "numOfPlayers", "[100, 120]", true},
        {"tournaments", "numOfPlayers", "[120, 120]", true},
        {"tournaments", "numOfPlayers", "[120, 100]", false},
        {"tournaments", "numOfPlayers", "[0, 50]", false},
        {"tournaments", "numOfPlayers", "[10, 201]", false},
        {"tournaments", "numOfPlayers", "[10]", false},
        {"tournaments", "numOfPlayers", "150", false},
        {"tournaments", "numOfPlayers", R"([10, "20"])", false},
        // table
        {"lobby", "bonuses", R"(["verticalWheel"])", true},
        {"lobby", "bonuses", "[]", true},
        {"lobby", "bonuses", R"(["verticalWheel", "spinner"])", false},
        {"lobby", "bonuses", R"("verticalWheel")", false},
        // undeclared keys and sections
        {"machine", "betAmounts", "[1, 2, 3]", false},
        {"analytics", "trackInSimulator", "true", false},
        {"lobby", "machines", R"(["vellamire"])", false},
        {"nosuch", "mode", R"("lobby")", false},
    };
    // The rows share one assertion, so the streamed section, key and value are what identify a
    // failing row.
    for (const auto& c : cases)
        EXPECT_EQ(options.checkValue(c.section, c.key, json::parse(c.value)), c.ok)
            << c.section << "." << c.key << " = " << c.value;

    // The table above has no text row, so this type is checked straight against a declaration: a
    // string passes, a number does not.
    const json textValue = json("anything");
    EXPECT_TRUE(checkDeclared(OptionDeclaration::text(), textValue));
    EXPECT_FALSE(checkDeclared(OptionDeclaration::text(), json(3)));
    OptionsHud hud;
    EXPECT_TRUE(hud.checkValue("main", "glowDuration", json(10)));
    EXPECT_FALSE(hud.checkValue("main", "height", json(63)));
    // The first element spells out std::pair to fix the element type, which lets the others be
    // bare braces. Each of these keys must refuse a plain string.
    for (auto [group, key] : {std::pair{"img", "imgScoreSymbol"},
                              {"txt", "txtScore"},
                              {"btn", "btnHome"},
                              {"progressLevel", "fileName"}})
        EXPECT_FALSE(hud.checkValue(group, key, json("hud/images/coin.png"))) << group << "." << key;
}

// One record mixes accepted values, refused values and whole sections that are skipped, to show
// that a refusal does not stop the entries around it from being applied.
TEST_F(Configs, MergeAppliesAcceptedValuesByVersionLetter) {
    json configs = json::parse(R"({
        "id": "test-B",
        "version": "B",
        "lobby": {"machinesPerPage": 30, "levelsPerMachine": 8},
        "tournaments": {"tournamentTime": {"A": 600, "B": 120},
                        "numOfPlayers": [100, 120],
                        "spinsBeforeAvail": {"A": [4, 6]},
                        "winMultiplier": {"A": 1, "B": 3}},
        "main": {"mode": "arcade"},
        "machine": {"betAmounts": [1, 2]},
        "hud": {"main": {"glowDuration": 100}},
        "ads": {}
    })");
    MergeReport report = mergeRemoteConfigs(config, options, configs, "B");
    // 30 was refused, so the built-in 5 stays, while its neighbour levelsPerMachine in the same
    // section still changes to 8.
    EXPECT_EQ(config.machinesPerPage(), 5);
    EXPECT_EQ(config.levelsPerMachine(), 8);
    EXPECT_EQ(config.tournamentNumber("tournamentTime"), 120);
    EXPECT_EQ(config.tournamentRange("numOfPlayers"), (std::pair<int64_t, int64_t>{100, 120}));
    EXPECT_EQ(config.tournamentRange("spinsBeforeAvail"), (std::pair<int64_t, int64_t>{3, 5}))
        << "a record without the device's letter is a plain value, and a record is refused";
    EXPECT_EQ(config.tournamentNumber("winMultiplier"), 3);
    EXPECT_EQ(config.mode(), "single");
    EXPECT_EQ(config.betAmounts().size(), 14u);

    EXPECT_EQ(report.versionKey, "B");
    // The four are levelsPerMachine 8, tournamentTime 120, numOfPlayers [100, 120] and
    // winMultiplier 3. The refused ones are machinesPerPage, spinsBeforeAvail, mode and
    // betAmounts.
    EXPECT_EQ(report.appliedCount(), 4u);
    const MergeDecision* time = report.find("tournaments", "tournamentTime");
    // The lookup answers a pointer, so the test has to stop here on null before reading through
    // it.
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->applied);
    EXPECT_TRUE(time->byVersion);
    // The candidate is the JSON text of the value after the letter was picked, so it reads 120 and
    // not the whole A/B record. Refused values keep their candidate too, as the 30 below shows.
    EXPECT_EQ(time->candidate, "120");
    ASSERT_NE(report.find("lobby", "machinesPerPage"), nullptr);
    EXPECT_FALSE(report.find("lobby", "machinesPerPage")->applied);
    EXPECT_EQ(report.find("lobby", "machinesPerPage")->candidate, "30");
    EXPECT_FALSE(report.find("machine", "betAmounts")->applied);
    // These sections are skipped as a whole and listed in the order the record gives them. The
    // machine section is different: it is examined, and its betAmounts gets a refused decision of
    // its own.
    EXPECT_EQ(report.sectionsLeftOut, (std::vector<std::string>{"hud", "ads"}));

    // The same record on an "A" device.
    ConfigMain onA(fonts);
    // The letter comes from the last argument: the record still says version B, yet the A values
    // are taken. A fresh config is needed because the first one already carries the B values.
    mergeRemoteConfigs(onA, options, configs, "A");
    EXPECT_EQ(onA.tournamentNumber("tournamentTime"), 600);
    EXPECT_EQ(onA.tournamentNumber("winMultiplier"), 10) << "1 is below the bound";
    EXPECT_EQ(onA.tournamentRange("spinsBeforeAvail"), (std::pair<int64_t, int64_t>{4, 6}));
}

// The record has no version field, so the letter "A" passed in is not used to look inside
// tournamentTime. The whole A/B object is judged as the value, fails as a number, and the built-in
// 300 stays.
TEST_F(Configs, VersionRecordsWithoutAVersionAreRefusedAsValues) {
    json configs = json::parse(R"({"tournaments": {"tournamentTime": {"A": 600, "B": 120}}})");
    MergeReport report = mergeRemoteConfigs(config, options, configs, "A");
    EXPECT_EQ(config.tournamentNumber("tournamentTime"), 300);
    EXPECT_FALSE(report.find("tournaments", "tournamentTime")->byVersion);
}

TEST_F(Configs, StoredRemoteConfigUsesForcedVersionAndLogsTheSplit) {
    LogCapture log;
    json machineConfigs = json::parse(
        R"({"configs": {"version": "A", "tournaments": {"tournamentTime": {"A": 600, "B": 120}}}})");
    // The forced "B" wins over both the "A" stored in the record and the "A" passed last, so
    // tournamentTime becomes 120 and not 600.
    auto report = applyStoredRemoteConfig(config, options, machineConfigs, std::string("B"), "A");
    ASSERT_TRUE(report);
    EXPECT_EQ(config.tournamentNumber("tournamentTime"), 120);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"SPLIT TO VERSION: B"}));

    // With configs absent, or present but not a record, there is no report and no split line; the
    // line count stays at the one from the call above.
    EXPECT_FALSE(applyStoredRemoteConfig(config, options, json::parse(R"({"ads": {}})"), std::nullopt, "A"));
    EXPECT_FALSE(
        applyStoredRemoteConfig(config, options, json::parse(R"({"configs": 5})"), std::nullopt, "A"));
    EXPECT_EQ(log.lines.size(), 1u);
}

// The command line's override goes through the remote merge's declarations; text that is not a JSON
// record changes nothing and says so.
TEST_F(Configs, ConfigOverrideMergesAsARemoteAnswerAndRefusesWhatItMust) {
    LogCapture log;
    // This text carries no version field, yet tournamentTime is still resolved by the letter B.
    // That differs from calling mergeRemoteConfigs directly, where a record without a version has
    // its A/B values refused.
    auto report = applyConfigOverride(config, options,
                                      R"({"main": {"mode": "lobby"}, "lobby": {"machinesPerPage": 30},
                                          "tournaments": {"tournamentTime": {"A": 600, "B": 120}},
                                          "machine": {"betAmounts": [1, 2]}, "hud": {"main": {"height": 40}}})",
                                      "B");
    ASSERT_TRUE(report);
    EXPECT_EQ(config.mode(), "lobby");
    EXPECT_EQ(config.tournamentNumber("tournamentTime"), 120)
        << "a value by version takes the device's letter";
    EXPECT_EQ(config.get("lobby")["machinesPerPage"], 5) << "beyond its bounds";
    EXPECT_EQ(config.get("machine")["betAmounts"].size(), 14u) << "never overridden";
    // Matches part of a line, so the order of the messages and any text around them do not matter.
    auto has = [&](std::string_view text) {
        return std::any_of(log.lines.begin(), log.lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("--config-override: lobby.machinesPerPage = 30 refused; the built-in value stays"));
    EXPECT_TRUE(has("--config-override: section hud is never overridden; ignored"));

    // The cases are a record cut off before its end, valid JSON that is a list, a bare word and
    // empty text. The first one tries to set mode to "single", so mode staying "lobby" shows that
    // nothing is taken from the readable part and that the earlier override is not undone.
    for (const char* bad : {"{\"main\": {\"mode\": \"single\"", "[1, 2]", "lobby", ""}) {
        SCOPED_TRACE(bad);
        // Cleared each round so that the count below covers this text alone.
        log.lines.clear();
        EXPECT_FALSE(applyConfigOverride(config, options, bad, "A"));
        EXPECT_EQ(config.mode(), "lobby");
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("--config-override is not a JSON record"), std::string::npos)
            << log.lines[0];
        EXPECT_NE(log.lines[0].find("the game starts without it"), std::string::npos);
    }
}

TEST_F(Configs, FontsByAreaAndIndex) {
    LogCapture log;
    EXPECT_EQ(fonts.get("machine", 2), "Oxygen Mono");
    EXPECT_EQ(fonts.get("hud", 1), "Montserrat-Regular");
    EXPECT_TRUE(log.lines.empty());
    // When an area or index has no font, the caller still gets a usable name, the system font, and
    // each miss logs one line with the area and index asked for.
    EXPECT_EQ(fonts.get("machine", 4), ConfigFonts::kSystemFont);
    EXPECT_EQ(fonts.get("nowhere", 1), ConfigFonts::kSystemFont);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"--Cannot Find Font:    machine    4",
                                                   "--Cannot Find Font:    nowhere    1"}));
    // Without an index the whole list for the area comes back.
    EXPECT_EQ(fonts.get("bonusWin"), (std::vector<std::string>{"Montserrat-Bold"}));
}

TEST(DeploymentSettings, EnvironmentOverridesTheFileAndRedactedTextShowsNoValue) {
    const char* file =
        R"({"serverBase": "http://file.example", "analytics": {"gameKey": "0123456789abcdef0123456789abcdef",
        "secretKey": "0123456789abcdef0123456789abcdef01234567"}, "debugUserNames": {"A": "PlayerSecrtA", "B": "PlayerSecrtB"},
        "socialPageUrl": "https://social.example/p", "adAccounts": {"kestrel": {"banner": {"percentage": 50}}}})";
    // Stands in for the process environment, so the result does not depend on the machine running
    // the test. Answering nullopt means the variable is not set and the file's value is used.
    auto env = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == DeploymentSettings::kEnvServerBase) return "http://env.example:9000";
        if (std::string(name) == DeploymentSettings::kEnvDebugUserB) return "PlayerEnvvvB";
        return std::nullopt;
    };
    // The environment wins field by field: debug user B is replaced while A, from the same record
    // in the file, is kept.
    DeploymentSettings s = DeploymentSettings::fromText(file, env);
    EXPECT_EQ(s.serverBase(), "http://env.example:9000");
    EXPECT_EQ(s.debugUserA(), "PlayerSecrtA");
    EXPECT_EQ(s.debugUserB(), "PlayerEnvvvB");
    EXPECT_EQ(s.analyticsSecretKey(), "0123456789abcdef0123456789abcdef01234567");
    // Set in neither place, so it reads as empty text; the description below reports it as not
    // set.
    EXPECT_EQ(s.storePageUrl(), "");
    EXPECT_EQ(s.adAccounts()["kestrel"]["banner"]["percentage"], 50);
    std::string shown = s.describeRedacted();
    // These are fragments shared by several values, such as the common start of both debug names,
    // so printing even a shortened value would fail the test.
    for (const char* secret :
         {"env.example", "0123456789abcdef", "PlayerSecrt", "PlayerEnv", "social.example"})
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
    EXPECT_NE(shown.find("storePageUrl: not set"), std::string::npos);

    LogCapture log;
    // Unreadable text costs only the file's values; the environment is still applied on top of
    // empty settings.
    DeploymentSettings broken = DeploymentSettings::fromText("{not json", env);
    EXPECT_EQ(broken.serverBase(), "http://env.example:9000");
    EXPECT_EQ(log.lines.size(), 2u); // the file, and the lone reserved name
}

TEST(DeploymentSettings, ShippedFileLoads) {
    LogCapture log;
    // The lookup finds nothing, so what is checked comes from the shipped file alone.
    DeploymentSettings s = DeploymentSettings::load(VELLAMIRE_SOURCE_DIR "/assets/config/deployment.json",
                                                    [](const char*) { return std::nullopt; });
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    EXPECT_FALSE(s.serverBase().empty());
    // From here on the checks look at length and last letter, not at the values themselves.
    EXPECT_EQ(s.debugUserA().size(), 12u);
    EXPECT_EQ(s.debugUserA().back(), 'A');
    EXPECT_EQ(s.debugUserB().back(), 'B');
    EXPECT_EQ(s.adAccounts()["plover"]["ios"]["admob"]["inter"].get<std::string>().size(), 38u);
}

// A settings file that cannot be used safely is refused as a whole with one line, and the
// environment still applies; a wide record within the bounds reads in linear time.
TEST(DeploymentSettings, FilesBeyondTheBoundsAreRefusedAndTheEnvironmentStillApplies) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("vm_deploy_" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart, but ids are reused. Leftovers have to go first,
    // because mkfifo and create_symlink fail on a path that already exists.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Builds a settings text with the given number of ad accounts: wide(2) yields the accounts
    // "a0": {} and "a1": {}, with the comma placed before every member but the first.
    auto wide = [](int members) {
        std::string text = R"({"serverBase": "http://file.example", "adAccounts": {)";
        for (int i = 0; i < members; ++i)
            text += (i ? ",\"a" : "\"a") + std::to_string(i) + "\": {}";
        return text + "}}";
    };
    // Each stream is a temporary that closes at the end of its statement, so the file is fully
    // written before it is loaded.
    std::ofstream(dir / "deep.json") << "{\"serverBase\": \"http://file.example\", \"x\": " +
                                            std::string(100000, '[') + std::string(100000, ']') + "}";
    std::ofstream(dir / "wide.json") << wide(50000);
    // 5 << 20 is 5,242,880 spaces followed by a valid empty record, so only the size is a reason
    // to refuse it.
    std::ofstream(dir / "huge.json") << std::string(5 << 20, ' ') + "{}";
    // Nobody writes to this pipe. An ordinary blocking open for reading would wait forever, so the
    // load has to turn it away without waiting.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    // Reading this device never reaches an end, and the link shows that the target's kind counts,
    // not the name in the folder.
    fs::create_symlink("/dev/zero", dir / "zero.json");
    auto env = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == DeploymentSettings::kEnvStorePageUrl) return "https://store.example";
        return std::nullopt;
    };
    for (const char* name : {"deep.json", "wide.json", "huge.json", "pipe.json", "zero.json"}) {
        SCOPED_TRACE(name);
        // Created inside the loop so that each file is held to exactly one line.
        LogCapture log;
        DeploymentSettings s = DeploymentSettings::load((dir / name).string(), env);
        // The deep and wide files do contain a serverBase, so empty text here shows that no part
        // of a refused file is kept.
        EXPECT_EQ(s.serverBase(), "");
        EXPECT_EQ(s.storePageUrl(), "https://store.example");
        ASSERT_EQ(log.lines.size(), 1u);
    }

    // Same builder with 10,000 accounts instead of 50,000. It loads in full, which shows that the
    // wide file above was refused for its count and not for malformed text.
    std::ofstream(dir / "ok.json") << wide(10000);
    DeploymentSettings s = DeploymentSettings::load((dir / "ok.json").string(), env);
    EXPECT_EQ(s.serverBase(), "http://file.example");
    EXPECT_EQ(s.adAccounts().size(), 10000u);
    fs::remove_all(dir);
}

} // namespace
} // namespace vmtest
