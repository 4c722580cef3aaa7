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
#include "game/slots/scriptReels.h"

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

// A spin as its reels came to rest: the grid they show, the lines the machine paid, the balance (this
// spin's bet taken, its win not yet counted up), the paid spins so far and the winnings booked so far
// (this spin's included: a win is booked as the grid is evaluated and paid when its count-up ends).
struct Played {
    std::vector<int> grid;
    std::vector<int> paidLines;
    int64_t balance = 0;
    double paidSpins = 0;
    double booked = 0;
};

TEST_F(MachineTest, VampireMachinePaysFiftySeededSpinsAsTheToolEvaluatesTheShownGrids) {
    constexpr int64_t kStart = 100000;
    constexpr int64_t kBet = 100;
    constexpr int kSpins = 50;
    store().setScore(kStart);
    store().setBetAmount(kBet);
    SceneMachine& s = enter(kMachine);
    ReelSetView* view = s.reelView(1);
    ASSERT_NE(view, nullptr);
    const ReelSetModel* model = machineModules(*game).reels.returnReelTable(s.handles().front());
    ASSERT_NE(model, nullptr);
    auto winnings = [&] { return store().machineStat("winningsPerMachine", kMachine); };

    // Plays on, free spins included, until the machine waits for the next tap; notes every spin as
    // its reels come to rest.
    std::vector<Played> played;
    auto playUntilIdle = [&] {
        bool wasSpinning = model->spinInProgress;
        for (double t = 0; t < 300000; t += 16) {
            h.advance(16);
            if (wasSpinning && !model->spinInProgress) {
                Played p;
                for (int c = 1; c <= view->columns(); ++c)
                    for (int r = 1; r <= view->rows(c); ++r)
                        p.grid.push_back(shownId(*view, c, r));
                EXPECT_FALSE(s.lastWins().empty());
                if (!s.lastWins().empty()) p.paidLines = s.lastWins().front().winningPaylines;
                p.balance = store().score();
                p.paidSpins = store().machineStat("spinsPerMachine", kMachine);
                p.booked = winnings();
                played.push_back(std::move(p));
            }
            wasSpinning = model->spinInProgress;
            if (!wasSpinning && !spinning() && vars().flag("userIdle") && !vars().has("freeSpins") &&
                game->currentOverlay().empty())
                return true;
        }
        return false;
    };
    for (int spin = 0; spin < kSpins; ++spin) {
        SCOPED_TRACE("paid spin " + std::to_string(spin + 1));
        tapButton("spinButton");
        ASSERT_TRUE(spinning());
        ASSERT_TRUE(playUntilIdle());
    }
    EXPECT_EQ(store().machineStat("spinsPerMachine", kMachine), kSpins);
    EXPECT_EQ(store().machineStat("betsPerMachine", kMachine), kSpins * kBet);
    // This seed brings free spins among the paid ones (ten a grant, at the same bet), so their wins are
    // checked too.
    ASSERT_GT(played.size(), static_cast<size_t>(kSpins));
    EXPECT_EQ((played.size() - kSpins) % 10, 0u);
    EXPECT_EQ(store().score(), kStart - kSpins * kBet + static_cast<int64_t>(winnings()));

    const fs::path file = fs::temp_directory_path() / ("vampire-grids-" + std::to_string(getpid()));
    {
        std::ofstream out(file);
        for (const auto& p : played) {
            for (size_t i = 0; i < p.grid.size(); ++i)
                out << (i ? " " : "") << p.grid[i];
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
    for (size_t k = 0; k < played.size(); ++k) {
        SCOPED_TRACE("spin " + std::to_string(k + 1));
        ASSERT_TRUE(std::getline(lines, line)) << "slotmath answered fewer grids than were played";
        auto record = nlohmann::json::parse(line);
        const double win = record["winAmount"].get<double>() * kBet;
        // What the balance gained from this spin: up to the next spin's rest, less that spin's bet.
        const bool last = k + 1 == played.size();
        const double next =
            last ? static_cast<double>(store().score()) : static_cast<double>(played[k + 1].balance);
        const double nextBets = last ? 0 : (played[k + 1].paidSpins - played[k].paidSpins) * kBet;
        const double credited = next + nextBets - static_cast<double>(played[k].balance);
        EXPECT_EQ(credited, win);
        EXPECT_EQ(played[k].booked - (k ? played[k - 1].booked : 0), win);
        EXPECT_EQ(played[k].paidLines, record["winningPaylines"].get<std::vector<int>>());
        wins += credited > 0;
    }
    // The seed gives a fair mix of winning and losing spins, so both paths were checked.
    EXPECT_GT(wins, 10);
    EXPECT_LT(wins, static_cast<int>(played.size()) - 10);
}

} // namespace
} // namespace vmtest
