#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/services/Files.h"

namespace vmtest {
namespace {

using namespace eng;

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("vm-files-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "res/configs");
        std::ofstream(m_dir / "res/configs/main.json") << R"({"a":1})";
        std::ofstream(m_dir / "outside.txt") << "keep";
        Log::setSink([this](LogLevel, std::string_view line) { m_log.emplace_back(line); });
    }
    void TearDown() override {
        Log::setSink(nullptr);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    std::vector<std::string> m_log;
};

TEST_F(FilesTest, DocumentsAndResourcesRoundTrip) {
    Files files(m_dir / "docs/deep", m_dir / "res");
    EXPECT_TRUE(fs::is_directory(m_dir / "docs/deep")); // made when missing

    EXPECT_FALSE(files.readText("gamestore.json"));
    EXPECT_TRUE(files.write("gamestore.json", "one"));
    EXPECT_TRUE(files.makeFolder("vellamire/small"));
    EXPECT_TRUE(files.writeAtomic("vellamire/small/1-small.png", std::string("\x89PNG\0\1", 6)));
    EXPECT_EQ(files.readText("gamestore.json"), "one");
    EXPECT_EQ(files.readBytes("vellamire/small/1-small.png")->size(), 6u);
    EXPECT_EQ(files.list(), (std::vector<std::string>{"gamestore.json", "vellamire"}));
    EXPECT_TRUE(files.isFolder("vellamire"));

    EXPECT_TRUE(files.move("gamestore.json", "gamestore.json.corrupt-100"));
    EXPECT_FALSE(files.exists("gamestore.json"));
    EXPECT_EQ(files.readText("gamestore.json.corrupt-100"), "one");
    EXPECT_TRUE(files.remove("gamestore.json.corrupt-100"));
    EXPECT_TRUE(files.remove("gamestore.json.corrupt-100")); // already gone: fine

    EXPECT_EQ(files.readText("configs/main.json", Folder::Resources), R"({"a":1})");
    EXPECT_EQ(files.list("configs", Folder::Resources), std::vector<std::string>{"main.json"});
    EXPECT_TRUE(m_log.empty());
}

TEST_F(FilesTest, PathsThatLeaveTheirFolderAreRefused) {
    Files files(m_dir / "docs", m_dir / "res");
    const std::string escapes[] = {"../outside.txt", "/etc/passwd", (m_dir / "outside.txt").string(),
                                   "a/../../outside.txt", "sub/.."};
    for (const std::string& p : escapes) {
        SCOPED_TRACE(p);
        m_log.clear();
        EXPECT_FALSE(files.write(p, "bad"));
        EXPECT_FALSE(files.writeAtomic(p, "bad"));
        EXPECT_FALSE(files.remove(p));
        EXPECT_FALSE(files.readText(p));
        EXPECT_FALSE(files.readText(p, Folder::Resources));
        EXPECT_FALSE(files.move("x", p));
        EXPECT_EQ(m_log.size(), 6u);
        EXPECT_NE(m_log.at(0).find("refused"), std::string::npos) << m_log.at(0);
    }
    std::ifstream in(m_dir / "outside.txt");
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "keep");
}

// A process killed at a random moment while saving again and again must leave the old or the new
// content, never a mix or a truncated file.
TEST_F(FilesTest, AtomicWriteLeavesOldOrNewContentWhenKilled) {
    const std::string a(256 * 1024, 'a'), b(256 * 1024 + 17, 'b');
    for (int round = 0; round < 12; ++round) {
        Files files(m_dir / "docs", m_dir / "res");
        ASSERT_TRUE(files.writeAtomic("gamestore.json", a, false));
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i)
                files.writeAtomic("gamestore.json", i % 2 ? a : b, false);
        }
        ::usleep(2000 + round * 1500);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        auto text = files.readText("gamestore.json");
        ASSERT_TRUE(text);
        EXPECT_TRUE(*text == a || *text == b)
            << "torn file of " << text->size() << " bytes in round " << round;
    }
}

TEST_F(FilesTest, AtomicWriteReplacesAndKeepsOldContentOnFailure) {
    Files files(m_dir / "docs", m_dir / "res");
    ASSERT_TRUE(files.writeAtomic("store.json", "old"));
    ASSERT_TRUE(files.writeAtomic("store.json", "new"));
    EXPECT_EQ(files.readText("store.json"), "new");
    // A folder stands where the file should go: the rename fails and nothing else is touched.
    ASSERT_TRUE(files.makeFolder("blocked/inner"));
    m_log.clear();
    EXPECT_FALSE(files.writeAtomic("blocked", "data"));
    EXPECT_TRUE(files.isFolder("blocked/inner"));
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(files.list(), (std::vector<std::string>{"blocked", "store.json"})); // no temporary left behind
}

} // namespace
} // namespace vmtest
