// The whole game killed at random moments while it plays, and started again on the same documents
// folder each time: no coin a spin, a level, a tournament or a free-spin run granted is ever lost or paid
// twice. The child is the vellamire program playing a script of spins, collecting every overlay it
// meets; each run has its own seed and starts later on the clock than the one before, so tournaments
// also end between runs. The books are kept from the child's own journal lines, which the game writes
// just before the save that carries each change: after each kill the saved store must hold exactly the
// balance and pending grants those lines add up to, with the one change in flight at the kill either
// wholly in or wholly out. A payment logged "with the next save" is carried by whichever save comes
// next, so the changes since the last save that is sure (the one before the last change with a save of
// its own) are in the file as far as some point among them, never in part.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/store/storeTable.h"
#include "game/store/utilityLoadSave.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// One change of the books, as the journal logs it.
struct Change {
    enum Kind { Bet, Granted, Amended, Applied, Credited } kind;
    std::string id, grantKind;
    int64_t amount = 0;
    bool withNextSave = false; // no save of its own: the next one carries it
    std::string line;
};

std::vector<Change> changesIn(const std::string& log) {
    std::vector<Change> out;
    std::istringstream in(log);
    const std::string prefix = "Credit journal: ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::istringstream words(line.substr(prefix.size()));
        std::string verb;
        words >> verb;
        Change c;
        c.line = line;
        if (verb == "bet") {
            c.kind = Change::Bet;
            words >> c.amount;
        } else if (verb == "granted" || verb == "amended" || verb == "applied" || verb == "credited") {
            c.kind = verb == "granted"   ? Change::Granted
                     : verb == "amended" ? Change::Amended
                     : verb == "applied" ? Change::Applied
                                         : Change::Credited;
            words >> c.id >> c.amount;
            std::string kind;
            if (c.kind != Change::Applied && words >> kind && kind.size() > 2)
                c.grantKind = kind.substr(1, kind.size() - 2);
            c.withNextSave = c.kind == Change::Applied && line.ends_with(" (with the next save)");
        } else {
            continue; // notes that change nothing ("restored ...", "... pending already")
        }
        EXPECT_FALSE(words.fail()) << "unreadable journal line: " << line;
        out.push_back(std::move(c));
    }
    return out;
}

// The books as the journal lines tell them.
struct Books {
    int64_t score = 1000;
    std::map<std::string, int64_t> pending;
    std::set<std::string> applied;
    int64_t bets = 0, granted = 0;
    std::map<std::string, int> grantsByKind;

    // Answers an error, or "" when the change is one the books allow.
    std::string take(const Change& c) {
        switch (c.kind) {
        case Change::Bet:
            score -= c.amount;
            bets += c.amount;
            return {};
        case Change::Granted:
            if (pending.count(c.id) || applied.count(c.id)) return "granted twice: " + c.line;
            pending[c.id] = c.amount;
            granted += c.amount;
            ++grantsByKind[c.grantKind];
            return {};
        case Change::Amended:
            if (!pending.count(c.id)) return "amended a grant not pending: " + c.line;
            granted += c.amount - pending[c.id];
            pending[c.id] = c.amount;
            return {};
        case Change::Applied:
            if (applied.count(c.id)) return "applied twice: " + c.line;
            if (!pending.count(c.id) || pending[c.id] != c.amount)
                return "applied what was not pending: " + c.line;
            pending.erase(c.id);
            applied.insert(c.id);
            score += c.amount;
            return {};
        case Change::Credited:
            if (pending.count(c.id) || applied.count(c.id)) return "credited twice: " + c.line;
            applied.insert(c.id);
            score += c.amount;
            granted += c.amount;
            ++grantsByKind[c.grantKind];
            return {};
        }
        return {};
    }
    bool matches(const json& store) const {
        if (!store.is_object() || !store["score"].is_number_integer() ||
            store["score"].get<int64_t>() != score)
            return false;
        std::map<std::string, int64_t> saved;
        for (const json& e : store["creditJournal"]["pending"])
            saved[e["id"].get<std::string>()] = e["amount"].get<int64_t>();
        return saved == pending;
    }
    std::string describe() const {
        std::string s = "score " + std::to_string(score) + ", pending";
        for (const auto& [id, a] : pending)
            s += " " + id + "=" + std::to_string(a);
        return s;
    }
};

std::string playScript() {
    // Each spin: the spin, time for it and any count-up, then COLLECT on a level-up or tournament-end
    // overlay (those taps land on the bet buttons when no overlay is up), then the bet set back to 10.
    std::string cycle = "tap 1140 575\nwait 9000\ntap 640 578\nwait 300\ntap 640 550\nwait 700\n"
                        "tap 610 595\ntap 610 595\ntap 763 595\ntap 763 595\nwait 100\n";
    std::string s = "wait-scene sceneMachine 15000\nwait 300\ntap 640 578\nwait 300\ntap 640 550\nwait 700\n";
    for (int i = 0; i < 40; ++i)
        s += cycle;
    return s + "quit\n";
}

// Starts the program on `docs`; its printed lines go to `log`.
pid_t startGame(const fs::path& docs, const fs::path& script, const fs::path& log, int run) {
    const std::string program = std::string(VELLAMIRE_BINARY_DIR) + "/vellamire";
    const std::string seed = std::to_string(1000 + run);
    // A run starts 1,000 s after the one before, later than any run can play to.
    char clock[32];
    std::time_t t = 1767268800 + static_cast<std::time_t>(run) * 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(clock, sizeof clock, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::vector<std::string> args = {program,
                                     "--headless",
                                     "--simulator",
                                     "--documents",
                                     docs.string(),
                                     "--resources",
                                     VELLAMIRE_RESOURCE_DIR,
                                     "--script",
                                     script.string(),
                                     "--seed",
                                     seed,
                                     "--clock",
                                     clock,
                                     "--server",
                                     "http://127.0.0.1:1",
                                     "--device-id",
                                     "kill-test"};
    pid_t child = ::fork();
    if (child != 0) return child;
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Whether the child has not ended yet (it is left to be reaped).
bool running(pid_t child) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    return info.si_pid == 0;
}

TEST(CreditKill, KilledAtRandomTheGameNeverLosesNorDoublesAGrant) {
    // A RAM disk keeps the saves' syncs cheap, so a run plays far between kills.
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path dir = base / ("vm_credit_kill_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "docs");
    const fs::path docs = dir / "docs", script = dir / "play.txt";
    std::ofstream(script) << playScript();
    UtilityLoadSave io(docs);

    std::mt19937 rng(8642);
    // Half the runs are killed after a random time, half just after the game booked its k-th grant
    // (k random), when a grant is most likely still waiting for its count-up or overlay.
    std::uniform_int_distribution<int> lifeMs(10, 300), nthGrant(1, 25), afterUs(0, 500);
    Books books;
    int kills = 0, quits = 0, inFlightIn = 0, inFlightOut = 0, restored = 0, freeSpinRuns = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int run = 0;
    for (; kills < 200 && std::chrono::steady_clock::now() < deadline; ++run) {
        // A log of its own per run: the child truncating a shared one could come after the parent's
        // first look, which would then read the lines of the run before.
        const fs::path log = dir / ("run" + std::to_string(run) + ".log");
        pid_t child = startGame(docs, script, log, run);
        ASSERT_GT(child, 0);
        if (run % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(lifeMs(rng)));
        } else {
            const size_t k = static_cast<size_t>(nthGrant(rng));
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
            while (std::chrono::steady_clock::now() < giveUp && running(child)) {
                const std::string sofar = readFile(log);
                size_t grants = 0;
                for (size_t at = sofar.find("journal: granted"); at != std::string::npos;
                     at = sofar.find("journal: granted", at + 1))
                    ++grants;
                if (grants >= k) break;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(afterUs(rng)));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool killed = WIFSIGNALED(status);
        if (killed) {
            ++kills;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << " failed";
            ++quits;
        }
        const std::string printed = readFile(log);
        if (printed.find("from an earlier run") != std::string::npos) ++restored;
        if (printed.find("FREE SPIN:") != std::string::npos) ++freeSpinRuns;
        std::vector<Change> changes = changesIn(printed);

        json store;
        LoadStatus st = io.load(StoreTable::kFileName, store);
        if (st == LoadStatus::Missing && changes.empty()) continue; // killed before the first save
        ASSERT_EQ(st, LoadStatus::Ok) << "run " << run << ": " << loadStatusName(st);

        // Every change up to the last one with a save of its own is saved, unless the kill came as
        // that save was made (nothing logged after it): then only up to the one with a save before.
        // The file holds the changes after those as far as some point among them, each one whole.
        auto lastOwnSave = [&](size_t end) {
            while (end > 0 && changes[end - 1].withNextSave)
                --end;
            return end; // just past it; 0 when there is none
        };
        size_t sure = lastOwnSave(changes.size());
        if (killed && sure == changes.size() && sure > 0) sure = lastOwnSave(sure - 1);
        for (size_t i = 0; i < sure; ++i) {
            std::string err = books.take(changes[i]);
            ASSERT_TRUE(err.empty()) << "run " << run << ": " << err;
        }
        if (sure < changes.size()) {
            std::vector<Books> upTo{books}; // the books after 0, 1, ... of the changes in flight
            for (size_t i = sure; i < changes.size(); ++i) {
                upTo.push_back(upTo.back());
                std::string err = upTo.back().take(changes[i]);
                ASSERT_TRUE(err.empty()) << "run " << run << ": " << err;
            }
            size_t in = upTo.size() - 1;
            while (in > 0 && !upTo[in].matches(store))
                --in;
            books = upTo[in];
            (in > 0 ? inFlightIn : inFlightOut)++;
        }
        ASSERT_TRUE(books.matches(store))
            << "run " << run << " (" << (killed ? "killed" : "quit") << "): the books say "
            << books.describe() << "; the store holds score " << store["score"] << ", pending "
            << store["creditJournal"]["pending"];
        // The balance is what the player started with, less every bet, plus every grant, paid or pending.
        int64_t pendingTotal = 0;
        for (const auto& [id, a] : books.pending)
            pendingTotal += a;
        ASSERT_EQ(books.score + pendingTotal, 1000 - books.bets + books.granted);
    }
    std::cout << "[ credit kill ] " << run << " runs: " << kills << " killed, " << quits
              << " quit by themselves; "
              << "the change in flight was in " << inFlightIn << " times, out " << inFlightOut << " times; "
              << restored << " runs paid grants left by the run before; " << freeSpinRuns
              << " runs played free spins; bets " << books.bets << ", grants " << books.granted << " (";
    for (const auto& [kind, n] : books.grantsByKind)
        std::cout << kind << " " << n << " ";
    std::cout << ")\n";
    EXPECT_GE(kills, 150);
    EXPECT_GE(restored, 5) << "kills should often fall between a grant and its payment";
    EXPECT_GT(books.grantsByKind["spin"], 0);
    EXPECT_GT(books.grantsByKind["levelUp"], 0);
    fs::remove_all(dir);
}

} // namespace
} // namespace vmtest
