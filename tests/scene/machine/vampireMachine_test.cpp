// The night-castle machine played as the player has it: its reels built from its own theme, fifty paid
// spins of the seeded game, the balance kept straight, and every credited win the one the designers'
// tool finds on the grid the reels show.
#include "machineFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/display/Image.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

constexpr const char* kMachine = "vampireMachine";

// The symbol id a visible cell shows, read from its picture (".../images/reels/<id>.png"); 0 when the
// picture is not one of the machine's symbols.
int shownId(const ReelSetView& view, int column, int row) {
    eng::Image* image = view.imageAt(column, row);
    if (!image) return 0;
    const std::string& path = image->sourcePath();
    const std::string folder = std::string("slots/themes/") + kMachine + "/images/reels/";
    auto at = path.find(folder);
    if (at == std::string::npos || path.size() < 4 || path.compare(path.size() - 4, 4, ".png") != 0) return 0;
    std::string digits = path.substr(at + folder.size(), path.size() - 4 - at - folder.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(digits);
}

// Runs the built slotmath tool on the themes the game loaded; answers its exit status and stdout.
int slotmath(const std::string& args, std::string& out) {
    std::string cmd = std::string(VELLAMIRE_BINARY_DIR) + "/slotmath --themes " + VELLAMIRE_RESOURCE_DIR +
                      "/slots/themes " + args;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    for (size_t got; (got = fread(buf.data(), 1, buf.size(), p)) > 0;)
        out.append(buf.data(), got);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MachineTest, VampireMachineBuildsItsReelsFromItsOwnTheme) {
    SceneMachine& s = enter(kMachine);
    ASSERT_EQ(s.handles().size(), 1u);
    ReelSetView* view = s.reelView(1);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->columns(), 5);
    for (int c = 1; c <= 5; ++c) {
        ASSERT_EQ(view->rows(c), 3);
        for (int r = 1; r <= 3; ++r) {
            SCOPED_TRACE("column " + std::to_string(c) + ", row " + std::to_string(r));
            ASSERT_NE(view->imageAt(c, r), nullptr);
            EXPECT_FALSE(view->imageAt(c, r)->isPlaceholder()) << view->imageAt(c, r)->sourcePath();
            int id = shownId(*view, c, r);
            EXPECT_GE(id, 1);
            EXPECT_LE(id, s.machine()->symbolCount());
        }
    }
    EXPECT_EQ(s.machine()->payouts.paylines.size(), 25u);
    for (const auto& e : errors)
        EXPECT_EQ(e.find(kMachine), std::string::npos) << e;
}

TEST_F(MachineTest, VampireMachinePaysFiftySeededSpinsAsTheToolEvaluatesTheShownGrids) {
    constexpr int64_t kStart = 100000;
    constexpr int64_t kBet = 100;
    constexpr int kSpins = 50;
    store().setScore(kStart);
    store().setBetAmount(kBet);
    SceneMachine& s = enter(kMachine);
    ReelSetView* view = s.reelView(1);
    ASSERT_NE(view, nullptr);

    std::vector<std::vector<int>> grids;
    std::vector<int64_t> credited;
    std::vector<std::vector<int>> paidLines;
    int64_t won = 0;
    for (int spin = 0; spin < kSpins; ++spin) {
        SCOPED_TRACE("spin " + std::to_string(spin + 1));
        const int64_t before = store().score();
        tapButton("spinButton");
        ASSERT_TRUE(spinning());
        ASSERT_TRUE(waitIdle());
        ASSERT_FALSE(vars().has("freeSpins")) << "no feature interrupts the paid spins of this seed";
        std::vector<int> grid;
        for (int c = 1; c <= view->columns(); ++c)
            for (int r = 1; r <= view->rows(c); ++r)
                grid.push_back(shownId(*view, c, r));
        grids.push_back(grid);
        const int64_t coins = store().score() - (before - kBet);
        credited.push_back(coins);
        won += coins;
        ASSERT_EQ(s.lastWins().size(), 1u);
        paidLines.push_back(s.lastWins()[0].winningPaylines);
        EXPECT_EQ(s.winText(), number_format(static_cast<double>(coins), 0));
    }
    EXPECT_EQ(store().score(), kStart - kSpins * kBet + won);
    EXPECT_EQ(store().machineStat("winningsPerMachine", kMachine), won);
    EXPECT_EQ(store().machineStat("spinsPerMachine", kMachine), kSpins);

    const fs::path file = fs::temp_directory_path() / ("vampire-grids-" + std::to_string(getpid()));
    {
        std::ofstream out(file);
        for (const auto& g : grids) {
            for (size_t i = 0; i < g.size(); ++i)
                out << (i ? " " : "") << g[i];
            out << '\n';
        }
    }
    std::string out;
    const int code = slotmath(std::string("eval ") + kMachine + " --file " + file.string(), out);
    fs::remove(file);
    ASSERT_EQ(code, 0) << out;
    std::istringstream lines(out);
    std::string line;
    int wins = 0;
    for (int spin = 0; spin < kSpins; ++spin) {
        SCOPED_TRACE("spin " + std::to_string(spin + 1));
        ASSERT_TRUE(std::getline(lines, line)) << "slotmath answered fewer grids than were played";
        auto record = nlohmann::json::parse(line);
        EXPECT_EQ(credited[spin], record["winAmount"].get<double>() * kBet);
        EXPECT_EQ(paidLines[spin], record["winningPaylines"].get<std::vector<int>>());
        wins += credited[spin] > 0;
    }
    // The seed gives a fair mix of winning and losing spins, so both paths were checked.
    EXPECT_GT(wins, 5);
    EXPECT_LT(wins, kSpins - 5);
}

} // namespace
} // namespace vmtest
