// slotmath: the machine designers' tool. Evaluates grids, runs the return-to-player simulations,
// computes the exact figures for uniform reel stops and validates theme folders.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/core/numberFormat.h"
#include "game/slots/machineLoader.h"
#include "game/slots/scriptReels.h"
#include "game/slots/slotMath.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Exit status 1 is kept for a check that ran and found errors in the theme, so a script can tell a
// bad theme from a command that could not run, which ends with 2.
constexpr int kExitFault = 1; // check found faults
constexpr int kExitError = 2; // usage, unreadable machine, bad input

// The text ends in a newline, and main relies on that: it looks at the last character of a message
// before adding one, so errors that append the usage text do not print a blank line.
const char* kUsage =
    "usage: slotmath [--themes DIR] COMMAND ...\n"
    "  eval MACHINE ID...           evaluate one grid (ids column by column, top to bottom)\n"
    "  eval MACHINE --file F        evaluate every line of F (one grid of space-separated ids a line)\n"
    "  rtp MACHINE [--spins N] [--threads T] [--seed S] [--method walk|random] [--json]\n"
    "                               simulate spins over all reel sets of the machine\n"
    "  exact MACHINE [--seed S] [--threads T] [--brute-force] [--json]\n"
    "                               exact line-pay RTP, hit frequency and win distribution for uniform "
    "stops\n"
    "                               (--brute-force: visit every stop combination, the cross-check)\n"
    "  check PATH                   validate a theme folder\n"
    "MACHINE is a built-in machine id or a theme folder path.\n";

// Thrown by fail and caught in main, which prints the message and returns the code as the exit
// status. It does not derive from std::exception, so it needs its own catch clause there.
struct Failure {
    std::string message;
    int code = kExitError;
};

// Being noreturn, it lets callers use it as the last statement of a branch, or of a function that
// must return a value, without a dummy return after it.
[[noreturn]] void fail(const std::string& message, int code = kExitError) { throw Failure{message, code}; }

// The options stay optional so that each command can apply its own default or react to absence:
// exact shuffles the strips only when a seed was given, while rtp falls back to seed 1.
struct Args {
    std::vector<std::string> positional;
    std::optional<std::string> themes, file, method;
    std::optional<uint64_t> spins, seed;
    std::optional<int> threads;
    bool json = false;
    bool bruteForce = false;
};

// Turns an option's text into a number, failing on anything but digits with at most one suffix
// letter. For "10M" the suffix is cut off, "10" is read digit by digit, and the result is 10 *
// 1000000 = 10000000.
uint64_t parseCount(const std::string& flag, const std::string& text) {
    // Accepts plain digits and the short forms 10M, 200k.
    if (text.empty()) fail(flag + " needs a number");
    uint64_t mult = 1;
    std::string digits = text;
    char last = digits.back();
    if (last == 'k' || last == 'K')
        mult = 1000, digits.pop_back();
    else if (last == 'm' || last == 'M')
        mult = 1000000, digits.pop_back();
    // A lone suffix such as "k" leaves no digits and is refused here, as are signs, spaces and
    // decimal points.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        fail(flag + " needs a whole number, got '" + text + "'");
    // Any value up to the largest 64-bit number (a seed may use every bit).
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (char d : digits) {
        uint64_t digit = static_cast<uint64_t>(d - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a further digit 5 gives exactly the 64-bit maximum and
        // passes, while a 6 lowers the limit to 1844674407370955160 and fails.
        if (value > (kMax - digit) / 10) fail(flag + " " + text + " is too large");
        value = value * 10 + digit;
    }
    // The same guard for the suffix: the digits alone may fit while their product with 1000 or
    // 1000000 does not.
    if (value > kMax / mult) fail(flag + " " + text + " is too large");
    return value * mult;
}

// Options and positional words may be mixed in any order. Positional word 0 is the command, word 1
// the machine or folder, and the rest are symbol ids for eval. A repeated option keeps its last
// value.
Args parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        // Takes the next word as the option's value and moves the loop index past it, so that word
        // is not parsed again. It is taken whatever it looks like: "--file --json" reads a file
        // named "--json".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(s + " needs a value");
            return argv[++i];
        };
        if (s == "--themes")
            a.themes = value();
        else if (s == "--file")
            a.file = value();
        else if (s == "--method")
            a.method = value();
        else if (s == "--spins")
            a.spins = parseCount(s, value());
        else if (s == "--seed")
            a.seed = parseCount(s, value());
        else if (s == "--threads") {
            uint64_t t = parseCount(s, value());
            // The range is checked on the 64-bit value, before the narrowing to int below could
            // change it.
            if (t < 1 || t > 1024) fail("--threads must be between 1 and 1024");
            a.threads = static_cast<int>(t);
        } else if (s == "--json")
            a.json = true;
        else if (s == "--brute-force")
            a.bruteForce = true;
        else if (s == "--help" || s == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0123456789", 1) != std::string::npos)
            fail("unknown option " + s + "\n" + kUsage);
        else
            a.positional.push_back(s);
    }
    return a;
}

// Order of choice: the --themes option, then the source tree named at build time, then a path
// relative to the current directory, which works only when the tool is started from the right
// place.
fs::path themesDir(const Args& a) {
    if (a.themes) return *a.themes;
#ifdef VELLAMIRE_SOURCE_DIR
    return fs::path(VELLAMIRE_SOURCE_DIR) / "assets" / "slots" / "themes";
#else
    return "assets/slots/themes";
#endif
}

// A machine argument: a folder path when it names one (or holds a path separator), else a built-in id.
vm::MachinePtr loadMachine(const Args& a, const std::string& name) {
    fs::path folder;
    bool looksLikePath = name.find('/') != std::string::npos || name == "." || name == "..";
    // A plain name that is both a folder here and a built-in id means the built-in machine;
    // writing "./name" selects the local folder, since the slash makes it a path. The check
    // command prefers the local folder instead.
    if (looksLikePath || (fs::is_directory(name) && !fs::is_directory(themesDir(a) / name))) {
        folder = name;
    } else {
        folder = themesDir(a) / name;
        if (!fs::is_directory(folder)) {
            std::string known;
            std::error_code ec;
            // With the error code passed in, an unreadable themes folder gives an empty listing
            // instead of an exception, and the message below then leaves out the list of built-in
            // machines.
            for (const auto& e : fs::directory_iterator(themesDir(a), ec))
                if (e.is_directory()) known += (known.empty() ? "" : ", ") + e.path().filename().string();
            fail("unknown machine '" + name + "'" +
                 (known.empty() ? "" : " (built-in machines: " + known + ")"));
        }
    }
    vm::MachineLoad load = vm::loadMachineFolder(folder);
    if (!load.ok()) fail("cannot load machine '" + name + "':\n" + load.errorText());
    return load.machine;
}

// The standard lets hardware_concurrency return 0 when the count is unknown, so the result is
// raised to at least one thread.
int hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// ---- eval --------------------------------------------------------------------------------------

// Whole amounts print as whole numbers (5, not 5.0).
ordered_json amountJson(double v) {
    // The bound lies just under 2 to the power 53 (about 9.007e15), up to which a double holds
    // every whole number exactly, and it keeps the cast within int64 range. 5.0 becomes 5, while
    // 2.5 and larger values stay floating point.
    if (std::floor(v) == v && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
    return v;
}

// Builds the one-line record that eval prints. The two per-line maps are keyed by the line number
// as text, and ordered_json keeps the keys in insertion order, so the output layout follows the
// statements here and the order of r.wins.
ordered_json evaluationRecord(const vm::PayoutResult& r) {
    ordered_json j;
    j["winningPaylines"] = r.winningPaylines();
    ordered_json icons = ordered_json::object(), amounts = ordered_json::object();
    for (const auto& w : r.wins) {
        icons[std::to_string(w.line)] = w.iconsInRow;
        amounts[std::to_string(w.line)] = amountJson(w.amount);
    }
    j["iconsInRow"] = icons;
    j["lineWinAmount"] = amounts;
    j["winAmount"] = amountJson(r.winAmount);
    j["fiveOfKind"] = r.fiveOfKind;
    return j;
}

// Turns words into the grid that the evaluator takes, one id per cell in the order given. The
// where prefix names file and line in messages and is empty for ids from the command line.
std::vector<uint8_t> parseGrid(const std::vector<std::string>& words, const vm::MachineConfig& m, int cells,
                               const std::string& where) {
    if (static_cast<int>(words.size()) != cells)
        fail(where + "a grid of machine '" + m.id + "' has " + std::to_string(cells) + " cells, got " +
             std::to_string(words.size()) + " ids");
    std::vector<uint8_t> grid;
    for (const auto& w : words) {
        // The limit of four characters, together with the digits-only test, keeps std::stoi from
        // throwing: the largest value it can see is 9999.
        if (w.empty() || w.size() > 4 || w.find_first_not_of("0123456789") != std::string::npos)
            fail(where + "'" + w + "' is not a symbol id");
        int id = std::stoi(w);
        // Ids count from 1, so 0 is refused as well as anything above the symbol count.
        if (id < 1 || id > m.symbolCount())
            fail(where + "symbol id " + w + " is outside the symbol list (1-" +
                 std::to_string(m.symbolCount()) + ")");
        grid.push_back(static_cast<uint8_t>(id));
    }
    return grid;
}

int cmdEval(const Args& a) {
    if (a.positional.size() < 2) fail("eval needs a machine\n" + std::string(kUsage));
    auto m = loadMachine(a, a.positional[1]);
    // The grid size comes from the machine's first reel set, so eval expects that set's cell count
    // even when the machine has several.
    const int cells = m->machineSetup.front().cellCount();
    vm::PayoutEvaluator ev(m->reels, m->payouts, cells);
    vm::PayoutResult result;
    if (a.file) {
        if (a.positional.size() > 2) fail("eval takes either ids or --file, not both");
        std::ifstream in(*a.file);
        if (!in) fail("cannot read " + *a.file);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            // Blank lines are skipped but still counted, so the number in an error message matches
            // the line an editor shows.
            ++number;
            std::istringstream ss(line);
            std::vector<std::string> words;
            for (std::string w; ss >> w;)
                words.push_back(w);
            if (words.empty()) continue;
            // A bad line ends the run, but the records of the lines before it have already been
            // written to the output.
            auto grid = parseGrid(words, *m, cells, *a.file + ":" + std::to_string(number) + ": ");
            ev.evaluate(grid, result);
            std::cout << evaluationRecord(result).dump() << '\n';
        }
        return 0;
    }
    std::vector<std::string> words(a.positional.begin() + 2, a.positional.end());
    auto grid = parseGrid(words, *m, cells, "");
    ev.evaluate(grid, result);
    std::cout << evaluationRecord(result).dump() << '\n';
    return 0;
}

// ---- shared set-up -----------------------------------------------------------------------------

struct Sets {
    std::vector<std::unique_ptr<vm::SimReelSet>> owned;
    std::vector<const vm::SimReelSet*> sets;
};

// Each reel set's strips, shuffled one after the other from one source as the reels build them, or in
// list order when no source is given.
Sets buildSets(const vm::MachineConfig& m, eng::Random* random) {
    // All sets draw from the same random source, so the strips of a later set depend on how much
    // the earlier ones drew. Changing the order of the sets, or drawing from the source in
    // between, gives other strips for the same seed.
    Sets out;
    for (const auto& cfg : m.machineSetup) {
        int cols = static_cast<int>(cfg.regular.columns.size());
        auto strips =
            random ? vm::buildShuffledStrips(m.reels, cols, *random) : vm::buildStrips(m.reels, cols);
        auto ev = std::make_shared<const vm::PayoutEvaluator>(m.reels, m.payouts, cfg.cellCount());
        out.owned.push_back(std::make_unique<vm::SimReelSet>(cfg, strips, ev));
        out.sets.push_back(out.owned.back().get());
    }
    return out;
}

// A progress bar on a terminal while workers count into `done`.
class Progress {
  public:
    // The thread starts in the constructor body, after all members are initialised, because run
    // reads them at once. A total of zero starts no thread, which also keeps run from dividing by
    // zero. The label and the counter must outlive this object.
    Progress(const char* label, uint64_t total, std::atomic<uint64_t>& done, bool enabled)
        : m_label(label), m_total(total), m_done(done) {
        if (enabled && isatty(STDERR_FILENO) && total > 0) m_thread = std::thread([this] { run(); });
    }
    // Joins on every way out of the scope, exceptions included; destroying a std::thread that is
    // still joinable would end the program.
    ~Progress() { stop(); }
    void stop() {
        // Without a started thread there is nothing to do, which covers a disabled bar, redirected
        // error output and a second call. Otherwise the join may wait out the 100 ms sleep in run.
        if (!m_thread.joinable()) return;
        m_stop = true;
        m_thread.join();
        // Overwrites the bar with 72 blanks and returns to the start of the row, so the next
        // output begins on a clean row. A longer label or more text in the bar would need a larger
        // width here.
        std::fprintf(stderr, "\r%*s\r", 72, "");
    }

  private:
    void run() {
        auto start = std::chrono::steady_clock::now();
        bool shown = false;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (secs < 0.5 && !shown) continue; // short runs need no bar
            shown = true;
            // Capped at the total so that filled stays at or below 30; beyond that the padding
            // width below would turn negative and print extra blanks.
            uint64_t done = std::min(m_done.load(), m_total);
            double f = static_cast<double>(done) / static_cast<double>(m_total);
            int filled = static_cast<int>(f * 30);
            // The first width cuts the row of 30 marks and the second pads the rest, so the bar
            // keeps its length: at 50 % it has 15 marks and 15 blanks. The leading carriage return
            // redraws it in place.
            std::fprintf(stderr, "\r%s [%.*s%*s] %5.1f%%  %.1f M/s", m_label, filled,
                         "##############################", 30 - filled, "", f * 100, done / secs / 1e6);
            std::fflush(stderr);
        }
    }
    const char* m_label;
    uint64_t m_total;
    std::atomic<uint64_t>& m_done;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// ---- rtp ---------------------------------------------------------------------------------------

int cmdRtp(const Args& a) {
    if (a.positional.size() != 2) fail("rtp needs one machine\n" + std::string(kUsage));
    auto m = loadMachine(a, a.positional[1]);
    std::string method = a.method.value_or("walk");
    if (method != "walk" && method != "random") fail("--method must be walk or random, got '" + method + "'");
    const uint64_t spins = a.spins.value_or(1000000);
    const uint64_t seed = a.seed.value_or(1);
    // Never more threads than spins, so each one gets at least one spin; with zero spins a single
    // thread still runs and returns an empty share.
    const int threads = static_cast<int>(
        std::min<uint64_t>(a.threads.value_or(hardwareThreads()), std::max<uint64_t>(spins, 1)));
    eng::Random random(seed);
    // The strips are shuffled once from the seed and then shared by all workers, whichever method
    // is chosen.
    Sets s = buildSets(*m, &random);

    // One slot per thread, sized before any thread starts. Each worker writes only its own
    // element, so no lock is needed, but the vector must not be resized until the workers are
    // joined.
    std::vector<vm::SimTotals> parts(threads);
    std::atomic<uint64_t> done{0};
    auto start = std::chrono::steady_clock::now();
    {
        Progress bar("spinning", spins, done, spins >= 2000000);
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            // In 128 bits: spins times the thread number may not fit in 64.
            auto share = [&](int k) {
                return static_cast<uint64_t>(static_cast<unsigned __int128>(spins) * k / threads);
            };
            // Neighbouring shares meet exactly, because one thread's end is computed the same way
            // as the next one's start. 10 spins on 4 threads give the bounds 0, 2, 5, 7 and 10,
            // that is 2, 3, 2 and 3 spins, with none lost or run twice.
            uint64_t from = share(t), to = share(t + 1);
            // The thread number and bounds are captured by value because they change with each
            // turn of the loop. The rest is captured by reference and stays valid because the pool
            // is joined before this block ends.
            pool.emplace_back([&, t, from, to] {
                if (method == "walk") {
                    // A fresh set has drawn rows + 1 entries per column for its first slots; each
                    // thread then takes its own stretch of the one walk.
                    std::vector<std::vector<int>> pos;
                    for (const auto* set : s.sets) {
                        std::vector<int> p;
                        for (int c = 0; c < set->columns(); ++c)
                            p.push_back((set->rows(c) + 1) % set->stripLength(c));
                        pos.push_back(std::move(p));
                    }
                    // Moves this thread's positions ahead by the spins that belong to the threads
                    // before it.
                    vm::advanceWalk(s.sets, pos, from);
                    parts[t] = vm::simulateWalk(s.sets, pos, to - from, &done);
                } else {
                    // Each thread has its own generator, seeded differently through its number;
                    // with seed 0 the threads get 1, 2, 3 and so on. The result of this method
                    // therefore depends on the thread count as well as the seed, so repeating a
                    // run needs both.
                    eng::Random r(seed * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(t) + 1);
                    parts[t] = vm::simulateRandom(s.sets, r, to - from, &done);
                }
            });
        }
        // All workers must be finished before the totals are merged, and before the bar and the
        // counter they share go out of scope.
        for (auto& th : pool)
            th.join();
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    vm::SimTotals total;
    for (const auto& p : parts)
        total.merge(p);
    // Half the width of the confidence interval, in the same percent units as the RTP, so the
    // limits printed below are the RTP minus and plus this value.
    double half = total.ciHalfWidth();
    double rate = secs > 0 ? static_cast<double>(total.spins) / secs : 0;

    if (a.json) {
        ordered_json j;
        j["machine"] = m->id;
        j["method"] = method;
        j["seed"] = seed;
        j["threads"] = threads;
        j["reelSets"] = m->machineSetup.size();
        j["spins"] = total.spins;
        j["winningSpins"] = total.winningSpins;
        j["totalPayout"] = amountJson(total.totalPayout);
        j["rtp"] = total.rtp();
        j["hitFrequency"] = total.hitFrequency();
        j["ciLow"] = total.rtp() - half;
        j["ciHigh"] = total.rtp() + half;
        j["seconds"] = secs;
        j["spinsPerSecond"] = rate;
        j["spinsPerSecondPerThread"] = rate / threads;
        std::cout << j.dump(2) << '\n';
        return 0;
    }
    std::cout << "machine:       " << m->id << " (" << m->machineSetup.size() << " reel set"
              << (m->machineSetup.size() == 1 ? "" : "s") << ", " << m->payouts.paylines.size() << " lines)\n"
              << "method:        " << method << ", seed " << seed << ", " << threads << " thread"
              << (threads == 1 ? "" : "s") << "\n"
              << "spins:         " << vm::number_format(static_cast<double>(total.spins), 0) << "\n"
              << "winning spins: " << vm::number_format(static_cast<double>(total.winningSpins), 0)
              << " (hit frequency " << fixed(total.hitFrequency(), 4) << ")\n"
              << "total payout:  " << vm::number_format(total.totalPayout, 2) << " bets\n"
              << "RTP:           " << fixed(total.rtp(), 3) << " % (95 % CI " << fixed(total.rtp() - half, 3)
              << " - " << fixed(total.rtp() + half, 3) << ")\n"
              << "rate:          " << fixed(rate / 1e6, 2) << " M spins/s (" << fixed(rate / threads / 1e6, 2)
              << " M per thread, " << fixed(secs, 2) << " s)\n";
    return 0;
}

// ---- exact -------------------------------------------------------------------------------------

int cmdExact(const Args& a) {
    if (a.positional.size() != 2) fail("exact needs one machine\n" + std::string(kUsage));
    auto m = loadMachine(a, a.positional[1]);
    std::optional<eng::Random> random;
    // Only a given seed creates the generator. Without one, buildSets receives a null pointer and
    // leaves the strips in list order.
    if (a.seed) random.emplace(*a.seed);
    Sets s = buildSets(*m, random ? &*random : nullptr);
    const int threads = a.threads.value_or(hardwareThreads());

    auto t0 = std::chrono::steady_clock::now();
    std::vector<vm::ExactLinePays> lines;
    double lineRtp = 0;
    for (const auto* set : s.sets) {
        lines.push_back(vm::exactLinePays(*set));
        // Each set's line-pay RTP is added up, so the machine's figure is the sum over its sets.
        lineRtp += lines.back().rtp;
    }
    auto t1 = std::chrono::steady_clock::now();
    std::vector<vm::WinDistribution> dists;
    double combos = 0;
    for (const auto* set : s.sets) {
        double c = 1;
        // The stop combinations of one set are the product of its strip lengths: five strips of 30
        // give 24300000. The sets are enumerated one after the other, so their counts are added,
        // not multiplied. A double is used because the product can exceed 64 bits.
        for (int col = 0; col < set->columns(); ++col)
            c *= set->stripLength(col);
        combos += c;
    }
    std::atomic<uint64_t> done{0};
    {
        // A count past 64 bits could never finish anyway; the bar then just stays near empty.
        uint64_t total =
            combos < 1.8e19 ? static_cast<uint64_t>(combos) : std::numeric_limits<uint64_t>::max();
        // The bar is shown only for brute force, the one path here that is handed the counter.
        Progress bar("enumerating", total, done, a.bruteForce);
        for (const auto* set : s.sets)
            dists.push_back(a.bruteForce ? vm::enumerateStops(*set, threads, &done)
                                         : vm::distributeStops(*set, threads));
    }
    auto t2 = std::chrono::steady_clock::now();
    // Merges the per-set results into one distribution, from which the hit frequency, the
    // enumerated RTP and the win table are all derived.
    vm::WinDistribution all = vm::combineDistributions(dists);
    double lineSecs = std::chrono::duration<double>(t1 - t0).count();
    double enumSecs = std::chrono::duration<double>(t2 - t1).count();
    // Both ratios fall back to 0 when there are no combinations, which avoids a division by zero.
    double hit = all.combinations > 0 ? all.winning() / all.combinations : 0;
    double enumRtp = all.combinations > 0 ? 100.0 * all.totalPayout() / all.combinations : 0;
    std::string strips = a.seed ? "shuffled with seed " + std::to_string(*a.seed) : std::string("unshuffled");

    if (a.json) {
        ordered_json j;
        j["machine"] = m->id;
        j["strips"] = a.seed ? "shuffled" : "unshuffled";
        if (a.seed) j["seed"] = *a.seed;
        j["reelSets"] = m->machineSetup.size();
        j["rtp"] = lineRtp;
        j["rtpEnumerated"] = enumRtp;
        j["hitFrequency"] = hit;
        j["combinations"] = amountJson(all.combinations);
        j["winningCombinations"] = amountJson(all.winning());
        ordered_json contrib = ordered_json::array();
        // lines and s.sets were filled in the same order, so index i means the same set in both.
        // That matters because a share's tag is an index into the tag names of its own set's
        // evaluator. The printed set number starts at 1.
        for (size_t i = 0; i < lines.size(); ++i)
            for (const auto& sh : lines[i].shares)
                contrib.push_back({{"reelSet", i + 1},
                                   {"tag", s.sets[i]->evaluator().tagNames()[sh.tag]},
                                   {"count", sh.count},
                                   {"lineProbability", sh.probability},
                                   {"rtp", sh.rtp}});
        j["contributions"] = contrib;
        ordered_json dist = ordered_json::array();
        for (const auto& [amount, count] : all.counts)
            dist.push_back({{"win", amountJson(amount)},
                            {"combinations", amountJson(count)},
                            {"probability", count / all.combinations}});
        j["distribution"] = dist;
        j["lineSeconds"] = lineSecs;
        j["enumerationSeconds"] = enumSecs;
        j["threads"] = threads;
        // Based on the full number of stop combinations, also when distributeStops was used, so
        // without --brute-force it is the rate of combinations covered.
        j["spinsPerSecond"] = enumSecs > 0 ? combos / enumSecs : 0;
        std::cout << j.dump(2) << '\n';
        return 0;
    }
    std::cout << "machine:        " << m->id << " (" << m->machineSetup.size() << " reel set"
              << (m->machineSetup.size() == 1 ? "" : "s") << ", " << m->payouts.paylines.size()
              << " lines), strips " << strips << "\n"
              << "line-pay RTP:   " << fixed(lineRtp, 4) << " %  (" << fixed(lineSecs * 1000, 2) << " ms)\n"
              << "enumerated RTP: " << fixed(enumRtp, 4) << " %  over "
              << vm::number_format(all.combinations, 0) << " stop combinations (" << fixed(enumSecs, 2)
              << " s, " << threads << " threads)\n"
              << "hit frequency:  " << fixed(hit, 6) << " (1 in " << fixed(hit > 0 ? 1 / hit : 0, 2)
              << " spins)\n\n"
              << "contributions (tag, in a row, probability per line summed over lines, RTP %):\n";
    for (size_t i = 0; i < lines.size(); ++i)
        for (const auto& sh : lines[i].shares) {
            std::string tag = s.sets[i]->evaluator().tagNames()[sh.tag];
            // The set number is prefixed only when there are several sets, where the same tag can
            // turn up in more than one of them.
            if (lines.size() > 1) tag = "set " + std::to_string(i + 1) + " " + tag;
            // The report mixes printf with std::cout. The order holds because the two are
            // synchronised by default; calling sync_with_stdio(false) in this tool could shuffle
            // the rows.
            std::printf("  %-24s %2d   %12.8f   %9.4f\n", tag.c_str(), sh.count, sh.probability, sh.rtp);
        }
    std::cout << "\nwin distribution (win in bets, probability):\n";
    for (const auto& [amount, count] : all.counts)
        std::printf("  %10s   %.10f\n",
                    vm::number_format(amount, amount == std::floor(amount) ? 0 : 2).c_str(),
                    count / all.combinations);
    return 0;
}

// ---- check -------------------------------------------------------------------------------------

int cmdCheck(const Args& a) {
    if (a.positional.size() != 2) fail("check needs one theme folder\n" + std::string(kUsage));
    std::string name = a.positional[1];
    fs::path folder = name;
    // A folder at the given path wins, and only a bare name that is no folder here is looked up
    // among the themes, so both "check some/path" and "check id" work.
    if (!fs::is_directory(folder) && name.find('/') == std::string::npos &&
        fs::is_directory(themesDir(a) / name))
        folder = themesDir(a) / name;
    if (!fs::is_directory(folder)) fail("'" + name + "' is not a theme folder");
    vm::MachineLoad load = vm::loadMachineFolder(folder);
    std::vector<vm::ConfigIssue> issues = load.issues;
    // Validation needs a loaded machine, so it runs only when loading succeeded. Its issues are
    // added to those of the loader, and the user sees both in one run.
    if (load.ok())
        for (auto& i : vm::validateMachine(*load.machine))
            issues.push_back(std::move(i));
    int errors = 0, warnings = 0;
    for (const auto& i : issues) {
        (i.isError() ? errors : warnings)++;
        std::cerr << folder.string() << ": " << i.text() << '\n';
    }
    // Only errors make the check fail. Warnings are printed to the error stream, but the folder
    // still counts as ok, with their number in the summary and exit status 0.
    if (errors > 0) {
        std::cerr << folder.string() << ": " << errors << " fault" << (errors == 1 ? "" : "s") << ", "
                  << warnings << " warning" << (warnings == 1 ? "" : "s") << '\n';
        return kExitFault;
    }
    const auto& mm = *load.machine;
    std::cout << folder.string() << ": ok (" << mm.symbolCount() << " symbols, " << mm.machineSetup.size()
              << " reel set" << (mm.machineSetup.size() == 1 ? "" : "s") << ", " << mm.payouts.paylines.size()
              << " pay lines" << (warnings ? ", " + std::to_string(warnings) + " warnings" : std::string())
              << ")\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Library log lines (a machine that cannot be read, ...) reach the user as the tool's own errors.
    eng::Log::setSink([](eng::LogLevel level, std::string_view line) {
        if (level >= eng::LogLevel::Warning) std::cerr << line << '\n';
    });
    try {
        Args a = parseArgs(argc, argv);
        // Without a command the usage text itself is the error, so the exit status is 2, while
        // --help prints the same text to standard output and ends with 0.
        if (a.positional.empty()) fail(kUsage);
        const std::string& cmd = a.positional[0];
        if (cmd == "eval") return cmdEval(a);
        if (cmd == "rtp") return cmdRtp(a);
        if (cmd == "exact") return cmdExact(a);
        if (cmd == "check") return cmdCheck(a);
        fail("unknown command '" + cmd + "'\n" + kUsage);
    } catch (const Failure& f) {
        std::cerr << "slotmath: " << f.message << (f.message.empty() || f.message.back() == '\n' ? "" : "\n");
        return f.code;
    } catch (const std::exception& e) {
        std::cerr << "slotmath: " << e.what() << '\n';
        return kExitError;
    }
}
