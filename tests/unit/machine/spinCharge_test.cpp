// A paid spin's charge is in the file as soon as the charge returns: a game that dies right after it and
// loads the store again finds the bet taken and the spin counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "engine/core/Random.h"
#include "game/machine/spinCharge.h"
#include "game/store/storeTable.h"
#include "game/store/utilityLoadSave.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

class SpinChargeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vm_charge_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    UtilityLoadSave io() const {
        UtilityLoadSave::Options o;
        o.utcNow = [] { return int64_t{1766400000}; };
        return UtilityLoadSave(dir, o);
    }
    StoreTable open(const UtilityLoadSave& files) {
        return StoreTable(files, random, [] { return int64_t{1766400000}; }, {"ReservedA", "ReservedB"});
    }
    fs::path dir;
    eng::Random random{3};
};

TEST_F(SpinChargeTest, TheSavedFileHoldsTheBetTakenAndTheSpinCounted) {
    const UtilityLoadSave files = io();
    {
        StoreTable store = open(files);
        store.setScore(1000);
        store.setBetAmount(25);
        store.setStat("spins", 7);
        store.setMachineStat("spinsPerMachine", "vellamire", 3);
        store.setMachineStat("betsPerMachine", "vellamire", 40);
        store.save();
        EXPECT_EQ(chargeSpin(store, "vellamire"), 25);
        EXPECT_EQ(chargeSpin(store, "vellamire"), 25);
        // Changes after the charge that nobody saves are lost with the crash.
        store.setScore(1);
    }
    StoreTable after = open(files);
    EXPECT_EQ(after.score(), 950);
    EXPECT_EQ(after.betAmount(), 25);
    EXPECT_EQ(after.stat("spins"), 9);
    EXPECT_EQ(after.machineStat("spinsPerMachine", "vellamire"), 5);
    EXPECT_EQ(after.machineStat("betsPerMachine", "vellamire"), 90);
    EXPECT_EQ(after.machineStat("spinsPerMachine", "other"), 0) << "only the machine played counts";
}

} // namespace
} // namespace vmtest
