// The whole game played end to end by the vellamire program: the first run's welcome and its 25 free
// spins, then a script of 300 spins at the lowest bet, with a stretch of auto spin, on a fresh
// documents folder; the seed brings a bonus game on the way. The same script runs twice with the same
// seed and clock: as the player's game (its log must hold nothing but the expected warnings of an
// unreachable server) and in the simulator, whose printed lines account for every coin that moved.
// Both must end with the same store, and the store must agree with that account; the game must be
// idle at the end (the closing tap on the raise-bet button takes effect).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/localHttpServer.h"
#include "support/programRun.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// One tap-and-wait per spin. Waits are long enough for the longest payout; the two taps after each
// spin collect a level-up reward (its Collect button; on the bare machine the tap lands on the
// lower-bet button, which does nothing at the lowest bet) and a tournament prize (on the bare machine:
// the bottom bar).
std::string playScript() {
    // The welcome is collected once its count-up has ended; its free spins play by themselves.
    std::string s = "wait-scene sceneMachine 15000\nwait 3500\ntap 640 505\nwait 120000\nwait 60000\n";
    s += "tap 610 595\nwait 300\n";
    const std::string collect = "tap 640 578\nwait 300\ntap 640 550\nwait 700\n";
    const std::string spin = "tap 1140 575\nwait 9000\n" + collect;
    for (int i = 0; i < 150; ++i)
        s += spin;
    // Ten free spins bought in the power-ups menu: they play at the ladder's ninth step and give the
    // player's bet back at their end.
    s += "tap 138 594\nwait 1500\ntap 320 577\nwait 120000\n" + collect;
    s += "hold 1140 575 1200\nwait 60000\ntap 1140 575\nwait 9000\n" + collect;
    for (int i = 0; i < 150; ++i)
        s += spin;
    // Whatever is still under way (a free-spin run) ends; then a bet change proves the machine idle.
    s += "wait 90000\n" + collect + "wait 6000\ntap 763 595\nwait 500\nquit\n";
    return s;
}

// What the simulator's printed lines say happened. The wins of a bonus game (from its first spin to its
// winnings) are the bonus machine's.
struct Ledger {
    int64_t paidSpins = 0, freeSpins = 0, bonusSpins = 0, bonusGames = 0;
    int64_t bets = 0, wins = 0, bonusWins = 0, rewards = 0, prizes = 0, grants = 0;
    int64_t betsSinceReport = 0, winsSinceReport = 0;
    std::vector<std::string> problems;

    explicit Ledger(const std::string& out) {
        const std::regex bet(R"(SPIN BET: (\d+))"), free(R"((BONUS )?FREE SPIN: \d+ left)"),
            win(R"(WIN CREDITED: (\d+))"), reward(R"(LEVEL UP REWARD: (\d+))"),
            prize(R"(TOURNAMENT PRIZE: (\d+))"),
            grant(R"(OUT OF CREDITS: \w+, balance (-?\d+) set to (\d+))"), spins(R"(SPINS:    (\d+))"),
            betReport(R"(BET AMOUNT:    (\d+))"), winReport(R"(WINNINGS:    (\d+))"),
            bonusWon(R"(BONUS GAME WON: (\d+))");
        std::smatch m;
        bool inBonus = false;
        int64_t bonusGameWins = 0;
        for (const std::string& l : linesOf(out)) {
            if (std::regex_match(l, m, bonusWon)) {
                ++bonusGames;
                if (std::stoll(m[1]) != bonusGameWins)
                    problems.push_back(l + " but its spins won " + std::to_string(bonusGameWins));
                inBonus = false;
                bonusGameWins = 0;
                continue;
            }
            if (std::regex_match(l, m, bet)) {
                ++paidSpins;
                bets += std::stoll(m[1]);
                betsSinceReport += std::stoll(m[1]);
            } else if (std::regex_match(l, m, free)) {
                ++freeSpins;
                if (m[1].matched) {
                    ++bonusSpins;
                    inBonus = true;
                }
            } else if (std::regex_match(l, m, win)) {
                wins += std::stoll(m[1]);
                if (inBonus) {
                    bonusWins += std::stoll(m[1]);
                    bonusGameWins += std::stoll(m[1]);
                } else {
                    winsSinceReport += std::stoll(m[1]);
                }
            } else if (std::regex_match(l, m, reward)) {
                rewards += std::stoll(m[1]);
            } else if (std::regex_match(l, m, prize)) {
                prizes += std::stoll(m[1]);
            } else if (std::regex_match(l, m, grant)) {
                grants += std::stoll(m[2]) - std::stoll(m[1]);
            } else if (std::regex_match(l, m, spins)) {
                if (std::stoll(m[1]) != paidSpins) problems.push_back("report after " + l + " paid spins");
            } else if (std::regex_match(l, m, betReport)) {
                if (std::stoll(m[1]) != betsSinceReport)
                    problems.push_back(l + " but bets were " + std::to_string(betsSinceReport));
                betsSinceReport = 0;
            } else if (std::regex_match(l, m, winReport)) {
                if (std::stoll(m[1]) != winsSinceReport)
                    problems.push_back(l + " but wins were " + std::to_string(winsSinceReport));
                winsSinceReport = 0;
            }
        }
    }
};

TEST(PlayThrough, ThreeHundredSpinsFromAFreshStartKeepTheBooksAndEndIdle) {
    std::random_device rd;
    const fs::path base = fs::temp_directory_path() / ("vellamire-play-" + std::to_string(rd()));
    fs::create_directories(base);
    const fs::path script = base / "play.txt";
    std::ofstream(script) << playScript();
    // Seed 6 brings two bonus games into the 300 spins (three gifts are rare at the lowest bet's reels).
    const std::string common =
        "--seed 6 --clock 2026-01-01T12:00:00Z --device-id play-9 --server http://127.0.0.1:" +
        std::to_string(vmtest::LocalHttpServer::refusedPort());

    ProgramRun player(base / "player"), simulator(base / "simulator");
    ASSERT_EQ(player.runFile(script, common), 0) << player.err;
    ASSERT_EQ(simulator.runFile(script, common + " --simulator"), 0) << simulator.out.substr(0, 2000);

    // The player's log: only the unreachable server.
    const std::regex expected("(restore users data|fetch machine configs): no answer .*");
    for (const std::string& l : linesOf(player.err))
        EXPECT_TRUE(std::regex_match(l, expected)) << "unexpected log line: " << l;

    const json store = player.store();
    ASSERT_TRUE(store.is_object());
    EXPECT_EQ(simulator.store(), store) << "the simulator played the same game";
    const Ledger led(simulator.out);
    EXPECT_TRUE(led.problems.empty()) << led.problems.front();
    const json& stats = store["stats"];
    EXPECT_EQ(store["score"].get<int64_t>(),
              1000 - led.bets + led.wins + led.rewards + led.prizes + led.grants);
    EXPECT_EQ(stats["spins"].get<int64_t>(), led.paidSpins + led.freeSpins);
    EXPECT_EQ(stats["spinsPerMachine"]["vellamire"].get<int64_t>(), led.paidSpins);
    EXPECT_EQ(stats["betsPerMachine"]["vellamire"].get<double>(), led.betsSinceReport);
    EXPECT_EQ(stats["winningsPerMachine"]["vellamire"].get<double>(), led.winsSinceReport);
    EXPECT_EQ(stats["winningsPerMachine"].value("bonusMachine", 0.0), led.bonusWins);
    EXPECT_FALSE(stats.contains("spinsPerMachine") && stats["spinsPerMachine"].contains("bonusMachine"))
        << "the bonus machine never takes a paid spin";
    EXPECT_GE(led.bonusGames, 1) << "the session passed through a bonus game";
    // Ten spins a bonus game, and ten more for each three scatters in it.
    EXPECT_GE(led.bonusSpins, 10 * led.bonusGames);
    EXPECT_EQ(led.bonusSpins % 10, 0);
    EXPECT_GE(led.freeSpins - led.bonusSpins, 25 + 10)
        << "the welcome's and the bought free spins were played";
    EXPECT_NE(simulator.out.find("Machines:Bonus Selected:Free Spins"), std::string::npos)
        << "the free spins were bought in the power-ups menu";
    EXPECT_FALSE(store.contains("freeSpinRuns")) << "no run is left over";
    EXPECT_EQ(led.bets, led.paidSpins) << "every paid spin at the lowest bet";
    EXPECT_GE(led.paidSpins, 250) << "the script's taps found the machine ready";
    EXPECT_GT(stats["autoSpinsPerSession"].get<int64_t>(), 0);
    EXPECT_GT(led.rewards, 0) << "levels were reached and their rewards collected";
    EXPECT_EQ(store["betAmount"].get<int64_t>(), 5) << "the last tap found the machine idle";

    std::cout << "[ FIGURES  ] spins " << stats["spins"] << " (paid " << led.paidSpins << ", free "
              << led.freeSpins << ", of them " << led.bonusSpins << " in " << led.bonusGames
              << " bonus games winning " << led.bonusWins << ", auto " << stats["autoSpinsPerSession"]
              << "); bets " << led.bets << ", wins " << led.wins << ", level rewards " << led.rewards
              << ", prizes " << led.prizes << ", out-of-credits grants " << led.grants << "; coins "
              << store["score"] << ", level " << store["level"] << "\n";
    std::error_code ec;
    fs::remove_all(base, ec);
}

} // namespace
} // namespace vmtest
