/*
 * Exercises Files and readRegularFile() against a real temporary directory, because the behaviour
 * at stake depends on the file system: renames, links, pipes and a process killed in mid-save. The
 * fixture builds a resource folder and a file outside both roots, and collects log lines in m_log.
 * Tests then compare return values, what is left on disk and how many lines were logged. Several
 * clear m_log just before the calls they count, so that setup cannot disturb the number.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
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

// Gives every test a fresh directory tree and its own log capture. The document folder is not made
// here, since Files has to create it.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep test processes that run side by side out of each
        // other's directories.
        m_dir = fs::temp_directory_path() / ("vm-files-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died before TearDown() may have left a directory
        // of this name.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "res/configs");
        std::ofstream(m_dir / "res/configs/main.json") << R"({"a":1})";
        // Lies beside the document and resource folders. If its content changes from "keep", some
        // write escaped its root.
        std::ofstream(m_dir / "outside.txt") << "keep";
        // The sink holds this fixture's address, so TearDown() has to remove it before m_log is
        // destroyed. GoogleTest runs TearDown() even after a fatal assertion in the test body.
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
    // The length is given because the data holds a zero byte: built from the bare literal, the
    // string would stop after 4 bytes instead of 6.
    EXPECT_TRUE(files.writeAtomic("vellamire/small/1-small.png", std::string("\x89PNG\0\1", 6)));
    EXPECT_EQ(files.readText("gamestore.json"), "one");
    EXPECT_EQ(files.readBytes("vellamire/small/1-small.png")->size(), 6u);
    // Only direct children are listed, so "vellamire/small" does not appear.
    EXPECT_EQ(files.list(), (std::vector<std::string>{"gamestore.json", "vellamire"}));
    EXPECT_TRUE(files.isFolder("vellamire"));

    EXPECT_TRUE(files.move("gamestore.json", "gamestore.json.corrupt-100"));
    EXPECT_FALSE(files.exists("gamestore.json"));
    EXPECT_EQ(files.readText("gamestore.json.corrupt-100"), "one");
    EXPECT_TRUE(files.remove("gamestore.json.corrupt-100"));
    EXPECT_TRUE(files.remove("gamestore.json.corrupt-100")); // already gone: fine

    EXPECT_EQ(files.readText("configs/main.json", Folder::Resources), R"({"a":1})");
    EXPECT_EQ(files.list("configs", Folder::Resources), std::vector<std::string>{"main.json"});
    // Reading a missing file and removing one that is already gone are ordinary outcomes, so
    // neither may log.
    EXPECT_TRUE(m_log.empty());
}

TEST_F(FilesTest, PathsThatLeaveTheirFolderAreRefused) {
    Files files(m_dir / "docs", m_dir / "res");
    // The absolute path to outside.txt is refused although the file exists and is writable.
    // "a/../../outside.txt" goes down one level and up two, ending above the root, while "sub/.."
    // resolves to the root itself, which is no file to write or remove.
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
        // Six calls, six lines: each refusal is logged once, including the move, where only the
        // destination is bad.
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
    // The two contents differ in letter and in length (262144 and 262161 bytes), so a truncated
    // file or a mixture equals neither.
    const std::string a(256 * 1024, 'a'), b(256 * 1024 + 17, 'b');
    for (int round = 0; round < 12; ++round) {
        Files files(m_dir / "docs", m_dir / "res");
        // Each round starts from a complete file, so there is valid old content even if the child
        // dies before its first save finishes.
        ASSERT_TRUE(files.writeAtomic("gamestore.json", a, false));
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child never leaves this loop and so never returns into the test framework; the
            // kill is its only way out. It starts with b, the content not yet on disk. The
            // parent's delay grows from 2 ms in round 0 to 18.5 ms in round 11, which moves the
            // kill to different points of a save.
            for (int i = 0;; ++i)
                files.writeAtomic("gamestore.json", i % 2 ? a : b, false);
        }
        ::usleep(2000 + round * 1500);
        ::kill(pid, SIGKILL);
        // Waiting for the child ensures that it has stopped writing before the file is read, and
        // leaves no zombie process.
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
    // Drops earlier lines so that the single line expected below belongs to the failed save.
    m_log.clear();
    EXPECT_FALSE(files.writeAtomic("blocked", "data"));
    EXPECT_TRUE(files.isFolder("blocked/inner"));
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(files.list(), (std::vector<std::string>{"blocked", "store.json"})); // no temporary left behind
}

// Whatever stands under a file's name, a read neither blocks, nor reads without end, nor
// takes what is not a regular file.
TEST_F(FilesTest, ReadsOnlyRegularFilesWithinTheirCap) {
    // A plain blocking open of a pipe for reading waits until a writer appears, and none ever does
    // here, so a reader without a check on the file type would hang the test.
    fs::path pipe = m_dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::path big = m_dir / "big";
    std::ofstream(big) << std::string(1000, 'x');
    fs::path linkToZero = m_dir / "zero";
    fs::create_symlink("/dev/zero", linkToZero);
    fs::path linkToBig = m_dir / "linkToBig";
    fs::create_symlink(big, linkToBig);

    // The cap is inclusive: 1000 bytes pass a cap of 1000 and fail one of 999, and then no partial
    // text is returned. Links are judged by what they lead to, so one to a regular file is read
    // and one to a device is not. The last case works because {"a":1} is exactly 7 bytes.
    struct Case {
        const char* what;
        fs::path file;
        size_t cap;
        ReadStatus status;
        size_t size;
    } cases[] = {
        {"a named pipe, with no writer", pipe, 1000, ReadStatus::NotRegular, 0},
        {"a link to an endless device", linkToZero, 1000, ReadStatus::NotRegular, 0},
        {"a folder", m_dir / "res", 1000, ReadStatus::NotRegular, 0},
        {"a missing file", m_dir / "none", 1000, ReadStatus::Missing, 0},
        {"a file one byte over its cap", big, 999, ReadStatus::TooLarge, 0},
        {"a file exactly at its cap", big, 1000, ReadStatus::Ok, 1000},
        {"a link to a regular file", linkToBig, 1000, ReadStatus::Ok, 1000},
        {"a small file at its size", m_dir / "res/configs/main.json", 7, ReadStatus::Ok, 7},
    };
    for (const auto& c : cases) {
        FileRead r = readRegularFile(c.file, c.cap);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.text.size(), c.size) << c.what;
        // A missing file carries no error text, so callers must look at the status to tell it from
        // a successful read of an empty file.
        EXPECT_EQ(r.error.empty(), c.status == ReadStatus::Ok || c.status == ReadStatus::Missing) << c.what;
    }

    // The whole test directory serves as the resource folder, which puts the pipe and the device
    // link within reach of the ordinary read methods.
    Files files(m_dir / "docs", m_dir);
    m_log.clear();
    EXPECT_FALSE(files.readText("pipe", Folder::Resources));
    EXPECT_FALSE(files.readBytes("zero", Folder::Resources));
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_NE(m_log[0].find("not a regular file"), std::string::npos) << m_log[0];
}

// A link planted under the temporary file's name must not make a save write elsewhere.
TEST_F(FilesTest, AtomicWriteNeverWritesThroughALinkedTemporaryFile) {
    Files files(m_dir / "docs", m_dir / "res");
    fs::path victim = m_dir / "outside.txt";
    // The first link leads to an existing file that could be overwritten; the second leads
    // nowhere, and opening it for creation would make nowhere.txt outside the root.
    for (const char* target : {"outside.txt", "nowhere.txt"}) {
        fs::create_symlink(m_dir / target, m_dir / "docs/gamestore.json.tmp");
        EXPECT_TRUE(files.writeAtomic("gamestore.json", target)) << target;
        EXPECT_EQ(files.readText("gamestore.json"), target);
        // symlink_status() looks at the link itself. A plain exists() follows it, and would report
        // a leftover dangling link as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir / "docs/gamestore.json.tmp"))) << target;
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    EXPECT_FALSE(fs::exists(m_dir / "nowhere.txt"));
    // A stale temporary file left by a crash is replaced as before.
    std::ofstream(m_dir / "docs/gamestore.json.tmp") << "stale and longer than the new content";
    // The stale text is longer than "new", so reusing the file without emptying it would leave a
    // visible tail.
    EXPECT_TRUE(files.writeAtomic("gamestore.json", "new"));
    EXPECT_EQ(files.readText("gamestore.json"), "new");
}

} // namespace
} // namespace vmtest
