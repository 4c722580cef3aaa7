/*
 * Tests the server from outside, by the bytes it answers, the lines it logs and the data it keeps.
 * Most cases start a TestServer in this process and use its get and post, or rawExchange where the
 * request must be broken or pipelined. Storage failures come from a SQLite subclass with a switch
 * and from stopping a shared PostgreSQL cluster, while the migration tests use the storage classes
 * directly. The last test runs the built program as a child process and judges it by its log, its
 * exit status and the database it leaves behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "e2e/server/pgCluster.h"
#include "e2e/server/serverFixture.h"
#include "server/pgStorage.h"
#include "server/sqliteStorage.h"
#include "support/readFile.h"

namespace vmtest {
namespace {

using namespace vm::server;
namespace fs = std::filesystem;

TEST(ServerWire, MalformedAndTruncatedRequestsGetA400AndTheServerGoesOn) {
    TestServer server;
    // Each case pairs raw bytes with the reason expected both as the response body and in the log.
    // The first promises 100 bytes of body and sends 14. The two truncated cases depend on
    // rawExchange shutting its sending side, which tells the server that nothing more will come.
    struct {
        const char* what;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"body shorter than its length",
         "POST /post/vellamire/score/ HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n&score=12&user",
         "truncated request"},
        {"headers cut off", "GET /get/vellamire/currentrank/5/ HTTP/1.1\r\nHost: x", "truncated request"},
        {"not HTTP", "HELLO THERE\r\n\r\n", "malformed request"},
        {"bad length", "POST /post/vellamire/score/ HTTP/1.1\r\nContent-Length: many\r\n\r\n",
         "malformed request"},
        {"headers too large", "GET / HTTP/1.1\r\nX-A: " + std::string(20000, 'a') + "\r\n\r\n",
         "headers too large"},
    };
    for (const auto& c : cases) {
        Reply r = rawExchange(server.port(), c.bytes);
        EXPECT_EQ(r.status, 400) << c.what;
        EXPECT_EQ(r.body, c.reason) << c.what;
        EXPECT_TRUE(server.logged("127.0.0.1 bad request: " + c.reason)) << c.what;
    }
    // A normal request after all the bad ones shows that the server still works. With no scores
    // stored, 5 coins rank first.
    EXPECT_EQ(server.get("/get/vellamire/currentrank/5/", "").body, "1");
}

TEST(ServerWire, KeepAliveServesSeveralRequestsOnOneConnection) {
    TestServer server;
    std::string one = "GET /get/vellamire/currentrank/5/ HTTP/1.1\r\nHost: x\r\n\r\n";
    // The third request ends the input, and rawExchange then reads until the server closes. It
    // parses only the first answer's head, so the other two answers, heads included, are in
    // r.body.
    Reply r =
        rawExchange(server.port(), one + one + "GET /get/vellamire/surveys/ HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(r.status, 200);
    // All three answers came back on the one connection, the last one the surveys file.
    size_t answers = 0;
    for (size_t at = r.body.find("HTTP/1.1 200 OK"); at != std::string::npos;
         at = r.body.find("HTTP/1.1 200 OK", at + 1))
        ++answers;
    // Three answers less the one parsed into r.status leaves two status lines in the body.
    EXPECT_EQ(answers, 2u) << r.body;
    // The surveys request was sent last, so its "[]" at the very end shows that the answers keep
    // the order of the requests.
    EXPECT_TRUE(r.body.ends_with("[]")) << r.body;
}

TEST(ServerWire, EachClientHasABudgetPerAddress) {
    // Starts from plain ServiceOptions because quiet() would switch the rate limits off. The
    // second number of each pair is how many requests pass before a 429: three for rank, one each
    // for score and account.
    ServiceOptions options;
    options.rates = {{"rank", {0.001, 3}}, {"score", {0.001, 1}}, {"account", {0.001, 1}}};
    TestServer server(options);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.get("/get/vellamire/currentrank/5/", "").status, 200) << i;
    Reply limited = server.get("/get/vellamire/currentrank/5/", "");
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.header("retry-after"), "1");
    // Another address has a budget of its own, also where it shares the kind's rate.
    EXPECT_EQ(server.post("/post/vellamire/score/", scoreForm(1, "a", "{}", "d")).status, 200);
    EXPECT_EQ(server.post("/post/vellamire/score/", scoreForm(2, "a", "{}", "d")).status, 429);
    // The second path's first call still gets a 200 after the first path's budget is spent, so the
    // two do not draw on one count.
    for (const char* path : {"/get/vellamire/restore/d/", "/get/vellamire/machinedata/d/"}) {
        EXPECT_EQ(server.get(path).status, 200) << path;
        EXPECT_EQ(server.get(path).status, 429) << path;
    }
    // The refused post carried 2 coins; the stored 1 shows that it never changed the player.
    EXPECT_EQ(server.storage().player("vellamire", "d")->coins, 1);
}

// The SQLite file, with every call failing while `failing` is set: the database gone away.
class FlakyStorage : public SqliteStorage {
  public:
    using SqliteStorage::SqliteStorage;
    // Atomic because the test sets it while the server's threads may be reading it.
    std::atomic<bool> failing{false};
    // Each override calls this before the SQLite call, so a failing call leaves the database
    // untouched. Methods not overridden here still reach SQLite while the switch is on.
    void check() {
        if (failing) throw StorageError("disk I/O error");
    }
    KeyCheck checkKey(const std::string& a, const std::string& i, const std::string& k, int64_t n) override {
        check();
        return SqliteStorage::checkKey(a, i, k, n);
    }
    void submit(const std::string& a, const Submission& s, int64_t n) override {
        check();
        SqliteStorage::submit(a, s, n);
    }
    int64_t countAbove(const std::string& a, int64_t c, int64_t s) override {
        check();
        return SqliteStorage::countAbove(a, c, s);
    }
};

TEST(ServerWire, ADatabaseThatFailsGetsA503AndALogLineAndNothingAcceptedIsLost) {
    fs::path dir = fs::temp_directory_path() / ("vellamire-flaky-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto storage = std::make_unique<FlakyStorage>((dir / "db").string());
    // Taken before the pointer is moved into the server, which owns the object from then on. The
    // reference is good only while that server lives, hence the inner block.
    FlakyStorage& flaky = *storage;
    {
        TestServer server(TestServer::quiet(), std::move(storage));
        ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(100, "a", "{}", "d")).status, 200);
        flaky.failing = true;
        Reply r = server.post("/post/vellamire/score/", scoreForm(200, "a", "{}", "d"));
        EXPECT_EQ(r.status, 503);
        EXPECT_EQ(r.body, "the server cannot reach its database; try again later");
        EXPECT_EQ(server.get("/get/vellamire/currentrank/5/", "").status, 503);
        EXPECT_TRUE(server.logged("storage error on POST /post/vellamire/score/: disk I/O error"));
        flaky.failing = false;
        // One player has 100 coins, more than 5, so the rank is 2. The first accepted score is
        // still there after the failure.
        EXPECT_EQ(server.get("/get/vellamire/currentrank/5/", "").body, "2");
        // The post answered with a 503 carried 200 coins and must not show up later.
        EXPECT_EQ(server.storage().player("vellamire", "d")->coins, 100);
    }
    // This folder is not the TestServer's own, so the test removes it, after the block has closed
    // the database.
    fs::remove_all(dir);
}

TEST(ServerWire, PostgreSqlGoingAwayGetsA503AndTheServerServesAgainWhenItIsBack) {
    PgCluster& cluster = PgCluster::shared();
    if (!cluster.up()) GTEST_SKIP() << "PostgreSQL could not start: " << cluster.why();
    TestServer server(Backend::Postgres);
    ASSERT_EQ(server.post("/post/vellamire/score/", scoreForm(100, "a", "{}", "d")).status, 200);
    // The cluster is shared, so this stop also affects other users of it until the start below.
    // The server object stays alive throughout, which is what makes this a test of reconnecting.
    ASSERT_TRUE(cluster.stop());
    Reply gone = server.post("/post/vellamire/score/", scoreForm(200, "a", "{}", "d"));
    EXPECT_EQ(gone.status, 503);
    EXPECT_EQ(server.get("/get/vellamire/currentrank/5/", "").status, 503);
    EXPECT_TRUE(server.logged("storage error on POST /post/vellamire/score/: postgresql:"));
    ASSERT_TRUE(cluster.start()) << cluster.why();
    // The broken connections are opened again on their next use.
    EXPECT_EQ(server.get("/get/vellamire/currentrank/5/", "").body, "2");
    EXPECT_EQ(server.storage().player("vellamire", "d")->coins, 100);
    // A higher score accepted after the restart shows that writes work again as well as reads.
    EXPECT_EQ(server.post("/post/vellamire/score/", scoreForm(300, "a", "{}", "d")).status, 200);
    EXPECT_EQ(server.storage().player("vellamire", "d")->coins, 300);
}

TEST(ServerWire, PostgreSqlMigrationsRunOnceForServersStartingTogether) {
    PgCluster& cluster = PgCluster::shared();
    if (!cluster.up()) GTEST_SKIP() << "PostgreSQL could not start: " << cluster.why();
    std::string url = cluster.newDatabase();
    ASSERT_FALSE(url.empty());
    std::vector<std::thread> starts;
    std::atomic<int> failures{0};
    // Four storages, each with its own connection, migrate the same empty database at the same
    // time, as several servers starting together would.
    for (int i = 0; i < 4; ++i)
        starts.emplace_back([&] {
            // An exception leaving a thread's function would end the whole test process, so a
            // StorageError is counted here and checked after the joins.
            try {
                PgStorage(url, 1).migrate();
            } catch (const StorageError&) {
                ++failures;
            }
        });
    for (auto& t : starts)
        t.join();
    EXPECT_EQ(failures, 0);
    PgStorage s(url, 1);
    EXPECT_EQ(s.schemaVersion(), 1);
    // The throw is expected from openStorage itself, with no further call needed to notice that
    // the database cannot be reached.
    EXPECT_THROW(openStorage("postgresql://postgres@127.0.0.1:1/none"), StorageError);
}

TEST(ServerWire, SchemaMigrationsRunOnceAndADamagedDatabaseIsRefused) {
    fs::path dir = fs::temp_directory_path() / ("vellamire-migrate-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string db = (dir / "v.db").string();
    {
        SqliteStorage s(db);
        // Opening a new file leaves it at version 0; the schema appears only with migrate().
        EXPECT_EQ(s.schemaVersion(), 0);
        s.migrate();
        EXPECT_EQ(s.schemaVersion(), 1);
        s.submit("vellamire", {"d", "a", "1", "{}", 5}, 1);
    }
    {
        // The first storage was closed at the end of its block, so the version and the 5 coins
        // read here come from the file.
        SqliteStorage s(db);
        s.migrate(); // nothing to do: the data stays
        EXPECT_EQ(s.schemaVersion(), 1);
        EXPECT_EQ(s.player("vellamire", "d")->coins, 5);
        s.setSetting("x", "y");
    }
    // The temporary stream closes at the end of this statement, so the junk is on disk before
    // SQLite opens the file.
    std::ofstream(dir / "junk.db") << std::string(4096, 'j');
    EXPECT_THROW(SqliteStorage((dir / "junk.db").string()).migrate(), StorageError);
    EXPECT_THROW(openStorage("mysql://x"), StorageError);
    fs::remove_all(dir);
}

// The program itself, started as an operator would.
class ServerProgram {
  public:
    // `asUser`: run as that account (through runuser; the tests run as root).
    ServerProgram(const fs::path& dir, const std::vector<std::string>& args, const std::string& asUser = "")
        : m_log(dir / "server.log") {
        std::vector<std::string> all;
        // runuser comes first because execve takes argv[0] as the program to run. The "--" keeps
        // runuser from reading the server's options as its own.
        if (!asUser.empty()) all = {"/usr/sbin/runuser", "-u", asUser, "--"};
        all.push_back(std::string(VELLAMIRE_BINARY_DIR) + "/server/vellamire-server");
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of `all`, which must not change any more before the
        // exec. The null ends the list for execve.
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child's environment holds this one variable, so its data folder lies under `dir` and
        // nothing is inherited from the test run.
        std::string data = "XDG_DATA_HOME=" + (dir / "data").string();
        char* env[] = {data.data(), nullptr};
        // Each start empties server.log, so programs sharing a `dir` must run one after another,
        // with the log read before the next start. O_CLOEXEC closes this descriptor at the exec,
        // while the dup2 copy on standard error stays open.
        int fd = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // All strings are built before the fork, leaving the child only dup2 and execve. If the
        // exec fails, _exit ends the child with 127 without running the test process's exit
        // handlers.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fd, 2);
            ::execve(argv[0], argv.data(), env);
            ::_exit(127);
        }
        ::close(fd);
    }
    ~ServerProgram() { stop(); }
    // The port from the first log line; 0 when the program ended first or said nothing in time.
    int waitForPort() {
        // 500 rounds of 20 ms give the program about ten seconds.
        for (int i = 0; i < 500; ++i) {
            std::string text = readFile(m_log);
            // The searched text is 30 characters long, so the port's digits start at at + 30; stoi
            // stops at the first character after them.
            if (auto at = text.find("listening on http://127.0.0.1:"); at != std::string::npos)
                return std::stoi(text.substr(at + 30));
            int status = 0;
            // WNOHANG only asks whether the child has ended. Once it is reaped, its number may go
            // to another process, so m_pid is cleared and stop() returns the saved status without
            // sending a signal.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_pid = -1;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    // May be called repeatedly, and the destructor calls it too: only the first call on a running
    // child signals and waits. Returns the exit status, or -1 when a signal killed the program.
    int stop() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
        }
        return m_exit;
    }
    std::string log() const { return readFile(m_log); }

  private:
    fs::path m_log;
    pid_t m_pid = -1;
    int m_exit = -1;
};

TEST(ServerWire, TheProgramKeepsItsDatabaseInTheDataFolderAndStopsOnTerm) {
    fs::path dir = fs::temp_directory_path() / ("vellamire-program-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        ServerProgram program(dir, {"--listen", "127.0.0.1:0"});
        int port = program.waitForPort();
        ASSERT_GT(port, 0) << program.log();
        // The headers are written out because TestServer::post works only with its own server. The
        // length is taken from the same scoreForm call that makes the body.
        Reply r = rawExchange(
            port, "POST /post/vellamire/score/ HTTP/1.1\r\nContent-Type: " + std::string(kFormType) +
                      "\r\nX-Vellamire-Key: " + kKeyA +
                      "\r\nContent-Length: " + std::to_string(scoreForm(5, "a", "{}", "d").size()) +
                      "\r\n\r\n" + scoreForm(5, "a", "{}", "d"));
        EXPECT_EQ(r.status, 200) << r.body;
        // stop() waits for the program to end, so the log read next is complete.
        EXPECT_EQ(program.stop(), 0);
        std::string log = program.log();
        EXPECT_NE(log.find("127.0.0.1 POST /post/vellamire/score/ 200 "), std::string::npos) << log;
        EXPECT_NE(log.find(" ms\n"), std::string::npos) << log;
        // The player's key must not appear in the log.
        EXPECT_EQ(log.find(kKeyA), std::string::npos);
        EXPECT_TRUE(fs::exists(dir / "data/vellamire-server/vellamire-server.db-wal") ||
                    fs::exists(dir / "data/vellamire-server/vellamire-server.db"));
    }
    // The data survived the stop.
    SqliteStorage kept((dir / "data/vellamire-server/vellamire-server.db").string());
    EXPECT_EQ(kept.player("vellamire", "d")->coins, 5);

    // A damaged database file or a bad command line: a clear message and a failing exit status.
    std::ofstream(dir / "junk.db") << std::string(4096, 'j');
    ServerProgram junk(dir, {"--db", "sqlite:" + (dir / "junk.db").string(), "--listen", "127.0.0.1:0"});
    // 0 here means that the program ended before it listened; stop() then hands back the status
    // saved by waitForPort.
    EXPECT_EQ(junk.waitForPort(), 0);
    EXPECT_EQ(junk.stop(), 1);
    EXPECT_NE(junk.log().find("file is not a database"), std::string::npos) << junk.log();
    // A database file the server may not write (and a folder where it cannot make the WAL files):
    // SQLite cannot even read it, so the server says so and does not start.
    if (::geteuid() == 0 && fs::exists("/usr/sbin/runuser")) {
        fs::path ro = dir / "ro";
        fs::create_directories(ro);
        { SqliteStorage((ro / "ro.db").string()).migrate(); }
        // The block above has closed the migrated file by now, so only its permissions stand in
        // the way of the server.
        fs::permissions(ro / "ro.db", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Switching the account needs root, hence the check above. The log is opened before the
        // switch, so the program can still write its message there.
        ServerProgram readOnly(dir, {"--db", "sqlite:" + (ro / "ro.db").string(), "--listen", "127.0.0.1:0"},
                               "nobody");
        EXPECT_EQ(readOnly.waitForPort(), 0);
        EXPECT_EQ(readOnly.stop(), 1);
        EXPECT_NE(readOnly.log().find("attempt to write a readonly database"), std::string::npos)
            << readOnly.log();
    }
    ServerProgram bad(dir, {"--listen", "nowhere"});
    EXPECT_EQ(bad.waitForPort(), 0);
    // A bad command line exits with 2, a database that cannot be used with 1.
    EXPECT_EQ(bad.stop(), 2);
    EXPECT_NE(bad.log().find("--listen wants HOST:PORT"), std::string::npos) << bad.log();
    fs::remove_all(dir);
}

} // namespace
} // namespace vmtest
