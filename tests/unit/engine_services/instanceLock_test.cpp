#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/services/InstanceLock.h"

namespace vmtest {
namespace {

using namespace eng;
namespace fs = std::filesystem;

// One holder at a time; the lock goes with its holder, and a folder no game has used is free.
TEST(InstanceLock, OneHolderAtATimeUntilItLetsGo) {
    const fs::path docs = fs::temp_directory_path() / ("vm-lock-" + std::to_string(::getpid()));
    fs::remove_all(docs);
    EXPECT_FALSE(InstanceLock::heldElsewhere(docs));
    {
        std::optional<InstanceLock> first = InstanceLock::take(docs);
        ASSERT_TRUE(first.has_value());
        EXPECT_TRUE(InstanceLock::heldElsewhere(docs));
        EXPECT_FALSE(InstanceLock::take(docs).has_value()) << "a second game on the folder";
        InstanceLock moved = std::move(*first);
        first.reset();
        EXPECT_TRUE(InstanceLock::heldElsewhere(docs)) << "moving keeps it held";
    }
    EXPECT_FALSE(InstanceLock::heldElsewhere(docs));
    EXPECT_TRUE(InstanceLock::take(docs).has_value());
    fs::remove_all(docs);
}

} // namespace
} // namespace vmtest
