/*
 * Runs the server's admin commands in-process and checks their exit status and printed text.
 * Scores and a message are first posted to a test server, then read back by commands working on
 * that same server's storage, so both sides must agree on what is kept. Refused commands must name
 * a reason, and refused writes must leave no config or player behind.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/server/serverFixture.h"
#include "server/admin.h"

namespace vmtest {
namespace {

using namespace vm::server;

struct AdminRun {
    int status;
    std::string out, err;
};

AdminRun admin(Storage& storage, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runAdmin(args, storage, "vellamire", out, err);
    return {status, out.str(), err.str()};
}

TEST(AdminCommands, ShowPlayersTheLeaderboardAndMessages) {
    TestServer server;
    // The state {"a":1} is seven characters long, hence the 7 bytes expected below.
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(1234567, "Ann", "{\"a\":1}", "dev-1")).status,
              200);
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(99, "Bob", "{}", "dev-2")).status, 200);
    // In the form body %40 stands for @ and %0A for a line break, so the message is listed as two
    // indented lines.
    ASSERT_EQ(
        server.post("/post/vellamire/webviewsupport/dev-2/", "contact=bob%40x.org&message=Hi%0Athere", "")
            .status,
        200);

    AdminRun p = admin(server.storage(), {"player", "dev-1"});
    EXPECT_EQ(p.status, 0) << p.err;
    for (const char* line : {"username:    Ann\n", "coins:       1,234,567\n", "rank:        #1\n",
                             "forceUpdate: false\n", "device key:  bound\n", "saved state: 7 bytes\n"})
        EXPECT_NE(p.out.find(line), std::string::npos) << line << p.out;

    AdminRun board = admin(server.storage(), {"leaderboard", "--limit", "5"});
    EXPECT_EQ(board.status, 0);
    EXPECT_EQ(board.out, "#1  1,234,567  Ann  (dev-1)\n#2  99  Bob  (dev-2)\n");

    AdminRun messages = admin(server.storage(), {"messages"});
    EXPECT_EQ(messages.status, 0);
    EXPECT_NE(messages.out.find(" vellamire from dev-2 <bob@x.org>\n    Hi\n    there\n"), std::string::npos)
        << messages.out;
}

TEST(AdminCommands, BadCommandsAndFilesAreRefusedWithAReason) {
    TestServer server;
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // path is returned.
    auto file = [&](const std::string& name, const std::string& text) {
        std::ofstream(server.folder() / name) << text;
        return (server.folder() / name).string();
    };
    // Status 2 means the command line itself is wrong, as with a missing player ID; status 1 means
    // a well-formed command failed on its data, as with an unknown player.
    struct {
        std::vector<std::string> args;
        int status;
        const char* reason;
    } cases[] = {
        {{"nothing"}, 2, "unknown command nothing"},
        {{"player"}, 2, "player ID"},
        {{"player", "nobody"}, 1, "no player nobody"},
        {{"set-config", file("none.json", R"({"ads": {}})")}, 1, "has no configs record"},
        {{"set-config", file("bad.json", "{\"configs\": ")}, 1, "is not a JSON record"},
        {{"set-config", (server.folder() / "missing.json").string()}, 1, "cannot read"},
        {{"restore", "dev-1", file("list.json", "[1, 2]")}, 1, "is not a JSON record"},
        {{"leaderboard", "--period", "year"}, 2, "unknown period year"},
        {{"messages", "--limit", "many"}, 2, "--limit wants a number"},
    };
    for (const auto& c : cases) {
        AdminRun r = admin(server.storage(), c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args[0] << ": " << r.err;
    }
    // Nothing was posted in this test, so a config or player found here could only come from a
    // refused command.
    EXPECT_FALSE(server.storage().setting(configName("vellamire")));
    EXPECT_FALSE(server.storage().player("vellamire", "dev-1"));
}

} // namespace
} // namespace vmtest
