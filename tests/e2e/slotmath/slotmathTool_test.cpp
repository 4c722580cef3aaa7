// Runs the built slotmath tool as designers do and reads what it prints.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/readFile.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code = -1;
    std::string out; // stdout
    std::string err; // stderr
};

ToolRun slotmath(const std::string& args) {
    static int n = 0;
    fs::path errFile =
        fs::temp_directory_path() / ("slotmath-e2e-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    std::string cmd = std::string(VELLAMIRE_BINARY_DIR) + "/slotmath " + args + " 2>" + errFile.string();
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    for (size_t got; (got = fread(buf.data(), 1, buf.size(), p)) > 0;)
        r.out.append(buf.data(), got);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readFile(errFile);
    fs::remove(errFile);
    return r;
}

fs::path themes() { return fs::path(VELLAMIRE_SOURCE_DIR) / "assets" / "slots" / "themes"; }

// A copy of a built-in theme in a temporary folder, to break on purpose.
struct ThemeCopy {
    fs::path dir;
    explicit ThemeCopy(const std::string& id) {
        dir = fs::temp_directory_path() / ("slotmath-theme-" + std::to_string(getpid()) + "-" + id);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(themes() / id / "configs", dir / "configs");
    }
    ~ThemeCopy() { fs::remove_all(dir); }
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        fs::path p = dir / "configs" / file;
        std::string text = readFile(p);
        auto pos = text.find(from);
        ASSERT_NE(pos, std::string::npos) << from;
        text.replace(pos, from.size(), to);
        std::ofstream(p) << text;
    }
};

TEST(SlotmathTool, EvalPrintsTheEvaluationRecord) {
    // Middle row all fairies (7) across vellamire, jacks and queens elsewhere.
    ToolRun r = slotmath("eval vellamire 1 7 2 2 7 1 1 7 2 2 7 1 1 7 2");
    ASSERT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["winningPaylines"].front(), 1);
    EXPECT_EQ(j["iconsInRow"]["1"], 5);
    EXPECT_EQ(j["lineWinAmount"]["1"], 50);
    EXPECT_EQ(j["fiveOfKind"], true);
    double sum = 0;
    for (auto& [line, amount] : j["lineWinAmount"].items())
        sum += amount.get<double>();
    EXPECT_EQ(j["winAmount"].get<double>(), sum);

    fs::path file = fs::temp_directory_path() / ("slotmath-grids-" + std::to_string(getpid()));
    // Columns of three ids; line 1 (positions 1, 4, 7) reads wild, wild, ace.
    std::ofstream(file) << "8 1 2 8 3 1 4 5 6\n\n10 10 10 3 3 3 9 9 9\n";
    r = slotmath("eval twoMachines --file " + file.string());
    fs::remove(file);
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    auto a = nlohmann::json::parse(first), b = nlohmann::json::parse(second);
    EXPECT_EQ(a["iconsInRow"]["1"], 3);
    EXPECT_EQ(a["lineWinAmount"]["1"], 5);
    EXPECT_EQ(b["winAmount"], 0);
    EXPECT_EQ(b["winningPaylines"].size(), 0u);
}

TEST(SlotmathTool, ErrorsAreClearAndNonZero) {
    ThemeCopy broken("vellamire");
    broken.edit("configPayouts.json", "\"paylines\"", "paylines");
    struct Case {
        std::string args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"eval noSuchMachine 1 2 3", "unknown machine 'noSuchMachine'"},
        {"eval vellamire 1 2 3", "a grid of machine 'vellamire' has 15 cells, got 3 ids"},
        {"eval vellamire 1 2 3 1 2 3 1 2 3 1 2 3 1 2 12", "symbol id 12 is outside the symbol list (1-11)"},
        {"eval vellamire 1 2 3 1 2 3 1 2 3 1 2 3 1 2 x", "'x' is not a symbol id"},
        {"eval " + broken.dir.string() + " 1", "configPayouts.json: malformed JSON at line"},
        {"rtp vellamire --method dice", "--method must be walk or random"},
        {"rtp vellamire --spins lots", "--spins needs a whole number"},
        {"rtp vellamire --spins 99999999999999M", "--spins 99999999999999M is too large"},
        {"rtp vellamire --seed 18446744073709551616", "--seed 18446744073709551616 is too large"},
        {"frobnicate", "unknown command 'frobnicate'"},
    };
    for (const auto& c : cases) {
        ToolRun r = slotmath(c.args);
        EXPECT_NE(r.code, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
}

// The castle machine's math as it was designed: a line return between 95 and 97 %, a win on more than a
// quarter of the spins once the reels have shuffled their strips, and the reels' own walk through the
// strips (rows + 2 entries a column per spin) agreeing with the exact figure, which it does only while
// no two strip lengths share a factor and none shares one with that step.
TEST(SlotmathTool, VampireMachineKeepsItsDesignedReturn) {
    ToolRun exact = slotmath("exact vampireMachine --seed 1 --threads 2 --json");
    ASSERT_EQ(exact.code, 0) << exact.err;
    auto e = nlohmann::json::parse(exact.out);
    const double rtp = e["rtp"].get<double>();
    EXPECT_GE(rtp, 95.0);
    EXPECT_LE(rtp, 97.0);
    EXPECT_NEAR(e["rtpEnumerated"].get<double>(), rtp, 1e-9);
    EXPECT_GT(e["hitFrequency"].get<double>(), 0.25);
    ToolRun walk = slotmath("rtp vampireMachine --spins 4M --seed 1 --threads 2 --json");
    ASSERT_EQ(walk.code, 0) << walk.err;
    auto w = nlohmann::json::parse(walk.out);
    EXPECT_LE(w["ciLow"].get<double>(), rtp);
    EXPECT_GE(w["ciHigh"].get<double>(), rtp);
}

TEST(SlotmathTool, CheckValidatesThemeFolders) {
    for (const char* id : {"vellamire", "bonusMachine", "twoMachines", "vampireMachine"}) {
        ToolRun r = slotmath("check " + (themes() / id).string());
        EXPECT_EQ(r.code, 0) << id << "\n" << r.err;
        EXPECT_NE(r.out.find(": ok ("), std::string::npos) << r.out;
    }
    ThemeCopy t("vellamire");
    t.edit("configPayouts.json", "14\n    ],\n    [\n      1,",
           "16\n    ],\n    [\n      1,"); // line 1 leaves the grid
    t.edit("configMachine.json", "\"tags\": [\n        \"fairy\"", "\"tags\": [\n        \"pixie\"");
    ToolRun r = slotmath("check " + t.dir.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("position 16 of line 1 lies outside the grid"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tag 'pixie' of symbol 7 has no values set"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 faults"), std::string::npos) << r.err;
}

// The Monte Carlo estimate with independent uniform stops lands inside its confidence interval
// around the exact figure.
TEST(SlotmathTool, RandomSimulationAgreesWithExact) {
    for (const char* id : {"vellamire", "twoMachines"}) {
        ToolRun exact = slotmath(std::string("exact ") + id + " --json");
        ASSERT_EQ(exact.code, 0) << exact.err;
        auto e = nlohmann::json::parse(exact.out);
        EXPECT_NEAR(e["rtp"].get<double>(), e["rtpEnumerated"].get<double>(), 1e-9);
        ToolRun sim = slotmath(std::string("rtp ") + id + " --method random --spins 200000 --seed 11 --json");
        ASSERT_EQ(sim.code, 0) << sim.err;
        auto s = nlohmann::json::parse(sim.out);
        EXPECT_EQ(s["spins"], 200000);
        double rtp = e["rtp"].get<double>();
        // A 99.9 % band from the simulation's own 95 % interval, so the test does not flake.
        double half = (s["ciHigh"].get<double>() - s["ciLow"].get<double>()) / 2 * 3.29 / 1.96;
        EXPECT_NEAR(s["rtp"].get<double>(), rtp, half) << id;
        EXPECT_LT(s["ciLow"].get<double>(), s["rtp"].get<double>());
        EXPECT_GT(s["spinsPerSecond"].get<double>(), 0);
        // Shuffled strips as the game shuffles them: the hit frequency of the exact enumeration and
        // the simulation's agree too.
        ToolRun shuffled = slotmath(std::string("exact ") + id + " --seed 11 --json");
        auto es = nlohmann::json::parse(shuffled.out);
        double p = es["hitFrequency"].get<double>();
        EXPECT_NEAR(s["hitFrequency"].get<double>(), p, 3.29 * std::sqrt(p * (1 - p) / 200000)) << id;
    }
    // The walk is the reels' own simulation: the same seed gives the same figure on any thread count.
    ToolRun a = slotmath("rtp vellamire --method walk --spins 100000 --threads 1 --json");
    ToolRun b = slotmath("rtp vellamire --method walk --spins 100000 --threads 7 --json");
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(nlohmann::json::parse(a.out)["totalPayout"], nlohmann::json::parse(b.out)["totalPayout"]);
}

// The exact figures by columns and by visiting every stop combination are the same, and every seed a
// 64-bit number holds shuffles and spins.
TEST(SlotmathTool, ExactByColumnsAgreesWithBruteForce) {
    for (const char* seed : {"", " --seed 0", " --seed 18446744073709551615"}) {
        ToolRun fast = slotmath(std::string("exact twoMachines --json") + seed);
        ToolRun brute = slotmath(std::string("exact twoMachines --brute-force --json") + seed);
        ASSERT_EQ(fast.code, 0) << fast.err;
        ASSERT_EQ(brute.code, 0) << brute.err;
        auto f = nlohmann::json::parse(fast.out), b = nlohmann::json::parse(brute.out);
        for (const char* key :
             {"hitFrequency", "rtpEnumerated", "combinations", "winningCombinations", "distribution"})
            EXPECT_EQ(f[key], b[key]) << key << seed;
    }
    for (const char* seed : {"0", "18446744073709551615"}) {
        ToolRun r =
            slotmath(std::string("rtp vellamire --method random --spins 20000 --seed ") + seed + " --json");
        ASSERT_EQ(r.code, 0) << r.err;
        auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["seed"].dump(), seed);
        EXPECT_GT(j["winningSpins"].get<uint64_t>(), 0u);
    }
}

} // namespace
} // namespace vmtest
