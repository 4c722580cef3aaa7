// A process killed in the middle of saving the game store must leave a file that decodes to one of the
// states it saved: the old one or the new one, never a torn mix.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/store/storeTable.h"
#include "game/store/utilityLoadSave.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The content saved at step n; its size changes from step to step so partial writes would show.
json machineMap(int64_t n) {
    json m = json::object();
    for (int64_t i = 0; i < n % 97; ++i)
        m["machine" + std::to_string(i)] = n * 31 + i;
    return m;
}

[[noreturn]] void saveForever(const fs::path& dir, int readyFd) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    UtilityLoadSave io(dir); // with sync, as the game saves
    eng::Random random(1);
    StoreTable table(io, random, [] { return int64_t{1766400000}; }, {});
    int64_t n = table.score();
    // Tell the parent the saving starts now, so its kills land inside the loop.
    char ready = 1;
    if (::write(readyFd, &ready, 1) != 1) ::_exit(1);
    for (;;) {
        ++n;
        table.setScore(n);
        table.data()["stats"]["spinsPerMachine"] = machineMap(n);
        table.data()["note"] = std::string(static_cast<size_t>(n % 700), 'x');
        table.save();
    }
}

TEST(StoreCrash, KilledSaverAlwaysLeavesASavedState) {
    // A RAM disk keeps the syncs cheap, so the loop saves often between kills.
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path dir = base / ("vm_store_crash_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    UtilityLoadSave io(dir);

    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> waitUs(0, 8000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int64_t last = 0;
    int kills = 0, advanced = 0;
    for (; kills < 300 && std::chrono::steady_clock::now() < deadline; ++kills) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            saveForever(dir, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char ready = 0;
        ssize_t got = ::read(pipeFds[0], &ready, 1);
        ::close(pipeFds[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(waitUs(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_EQ(got, 1) << "the saver did not start";

        json loaded;
        LoadStatus st = io.load(StoreTable::kFileName, loaded);
        if (st == LoadStatus::Missing && last == 0) continue; // killed before the first save
        ASSERT_EQ(st, LoadStatus::Ok) << "after kill " << kills << ": " << loadStatusName(st);
        ASSERT_TRUE(loaded["score"].is_number_integer());
        int64_t n = loaded["score"].get<int64_t>();
        ASSERT_GE(n, last) << "a saved state was lost";
        if (n != 1000 || loaded.contains("note")) { // 1000: the defaults' first save
            ASSERT_EQ(loaded["stats"]["spinsPerMachine"], machineMap(n)) << "torn state at step " << n;
            ASSERT_EQ(loaded["note"], std::string(static_cast<size_t>(n % 700), 'x'));
        }
        advanced += n > last;
        last = n;
    }
    // How far the saver gets between kills depends on the machine's load; what matters is that kills
    // landed while saves were going on, many times over.
    EXPECT_GE(kills, 100);
    EXPECT_GE(advanced, 20) << "the saver should make progress between kills";
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos)
            << "no file was ever found corrupt";
    fs::remove_all(dir);
}

} // namespace
} // namespace vmtest
