/*
 * Keeps players, settings and messages in one SQLite file in WAL mode. Writes go through m_db
 * under m_mutex, while lookups borrow a separate connection through ReadLease and so can run
 * beside a writer. Score submissions that arrive together share one transaction. Automatic
 * checkpoints are off; a background thread does that work once a second. migrate() must run before
 * the calls that use players, settings or messages, since it creates those tables, and SQLite's
 * failures reach the caller as StorageError.
 */
#include "server/sqliteStorage.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>
#include <variant>

#include <sqlite3.h>

namespace vm::server {

namespace {

using Param = std::variant<int64_t, std::string, std::nullptr_t>;

// One prepared statement, its parameters bound by position; finalised on every path out.
class Statement {
  public:
    // SQLITE_TRANSIENT makes SQLite copy each text, because the parameter list can be gone before
    // step() runs. Only the first statement in `sql` is compiled, so scripts of several go through
    // exec().
    Statement(sqlite3* db, const char* sql, std::initializer_list<Param> params) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) fail("prepare");
        int i = 1;
        for (const Param& p : params) {
            int rc = SQLITE_OK;
            if (auto* n = std::get_if<int64_t>(&p))
                rc = sqlite3_bind_int64(m_stmt, i, *n);
            else if (auto* s = std::get_if<std::string>(&p))
                rc = sqlite3_bind_text(m_stmt, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else
                rc = sqlite3_bind_null(m_stmt, i);
            if (rc != SQLITE_OK) fail("bind");
            ++i;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True while there is a row to read.
    bool step() {
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail("step");
        return false;
    }
    void run() {
        while (step()) {
        }
    }
    int64_t integer(int col) { return sqlite3_column_int64(m_stmt, col); }
    bool isNull(int col) { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    std::string text(int col) {
        // The text is fetched before its length, since fetching may convert the value and change
        // the byte count. NULL comes back as an empty string; callers that must tell the two apart
        // ask isNull().
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_stmt, col))) : std::string();
    }

  private:
    [[noreturn]] void fail(const char* what) {
        throw StorageError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(m_db));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied before sqlite3_free() releases the message.
        std::string what = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw StorageError("sqlite: " + what);
    }
}

// A transaction that rolls back unless committed.
class Transaction {
  public:
    // IMMEDIATE takes the write lock at the start, so a competing writer is met here and not
    // halfway through the changes.
    explicit Transaction(sqlite3* db) : m_db(db) { exec(db, "BEGIN IMMEDIATE"); }
    // Calls sqlite3_exec() directly and ignores the result, because exec() could throw out of a
    // destructor.
    ~Transaction() {
        if (!m_done) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        exec(m_db, "COMMIT");
        // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
        m_done = true;
    }

  private:
    sqlite3* m_db;
    bool m_done = false;
};

// Each step brings the schema from its index to the next version; steps are never changed once
// released, only added.
const char* const kMigrations[] = {
    R"(CREATE TABLE players(
         app TEXT NOT NULL, id TEXT NOT NULL, key_digest TEXT,
         username TEXT NOT NULL DEFAULT '', avatar TEXT NOT NULL DEFAULT '',
         coins INTEGER NOT NULL DEFAULT 0, user_data TEXT, force_update INTEGER NOT NULL DEFAULT 0,
         created_at INTEGER NOT NULL, scored_at INTEGER,
         PRIMARY KEY(app, id));
       CREATE INDEX players_by_coins ON players(app, coins) WHERE scored_at IS NOT NULL;
       CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
       CREATE TABLE messages(number INTEGER PRIMARY KEY AUTOINCREMENT, app TEXT NOT NULL,
         player TEXT NOT NULL, contact TEXT NOT NULL, text TEXT NOT NULL, at INTEGER NOT NULL);)",
};

} // namespace

sqlite3* SqliteStorage::openConnection() {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(m_path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which carries the message and has to be
        // closed. It is null when memory ran out, and closing null does nothing.
        std::string what = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StorageError("cannot open the database " + m_path + ": " + what);
    }
    // A call waits up to 5 s for a lock held by another connection before it fails as busy.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

SqliteStorage::SqliteStorage(const std::string& path) : m_path(path) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    // The error code is ignored: if the directory is still missing, opening the file fails and
    // reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    m_db = openConnection();
    try {
        // Reading the schema is the first thing that finds a file that is not a database.
        exec(m_db, "PRAGMA journal_mode=WAL");
        // In WAL mode NORMAL does not sync at each commit: a power cut can lose the latest commits
        // but does not corrupt the database.
        exec(m_db, "PRAGMA synchronous=NORMAL");
        exec(m_db, "PRAGMA foreign_keys=ON");
        exec(m_db, "PRAGMA wal_autocheckpoint=0");
    } catch (const StorageError& e) {
        // The destructor does not run when the constructor throws, so the connection is closed
        // here.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StorageError("cannot use the database " + path + ": " + e.what());
    }
    // Started last: had a later step thrown with the thread running, destroying the joinable
    // std::thread would end the process.
    m_checkpointer = std::thread([this] { checkpointLoop(); });
}

void SqliteStorage::checkpointLoop() {
    sqlite3* db = nullptr;
    try {
        db = openConnection();
        exec(db, "PRAGMA wal_autocheckpoint=0");
    } catch (const StorageError&) {
        sqlite3_close(db);
        db = nullptr;
    }
    std::unique_lock lock(m_stopMutex);
    // wait_for tests m_stop before it sleeps, so a stop set while the lock was released for a
    // checkpoint is seen at once, even if its notification found nobody waiting.
    while (!m_stopCv.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
        if (!db) continue;
        lock.unlock();
        // Passive: it copies what no reader still needs and never blocks the writer.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    sqlite3_close(db);
}

// A read connection for one call, made when none is free (at most four), handed back afterwards.
class SqliteStorage::ReadLease {
  public:
    explicit ReadLease(SqliteStorage& s) : m_s(s) {
        std::unique_lock lock(s.m_readMutex);
        if (s.m_readIdle.empty() && s.m_readAll.size() < 4) {
            // Opening a file can take a while; unlocked, other calls can return and take
            // connections meanwhile. If it throws, neither list has changed.
            lock.unlock();
            sqlite3* db = s.openConnection();
            lock.lock();
            // m_readAll keeps the connection until the storage is destroyed; m_readIdle lists it
            // only while no lease has it. The lock stays held from here to the pop, so the wait
            // below finds a connection at once.
            s.m_readAll.push_back(db);
            s.m_readIdle.push_back(db);
        }
        s.m_readFree.wait(lock, [&] { return !s.m_readIdle.empty(); });
        m_db = s.m_readIdle.back();
        s.m_readIdle.pop_back();
    }
    ~ReadLease() {
        {
            std::lock_guard lock(m_s.m_readMutex);
            m_s.m_readIdle.push_back(m_db);
        }
        m_s.m_readFree.notify_one();
    }
    ReadLease(const ReadLease&) = delete;
    ReadLease& operator=(const ReadLease&) = delete;
    sqlite3* get() const { return m_db; }

  private:
    SqliteStorage& m_s;
    sqlite3* m_db = nullptr;
};

// No other call may be running by now. The thread is joined first and closes its own connection;
// the read connections and m_db are closed after it.
SqliteStorage::~SqliteStorage() {
    {
        std::lock_guard lock(m_stopMutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
    if (m_checkpointer.joinable()) m_checkpointer.join();
    for (sqlite3* db : m_readAll)
        sqlite3_close(db);
    sqlite3_close(m_db);
}

// The caller holds m_mutex. Each migration step adds a row, so the highest number counts. max()
// over an empty table still yields one row, holding NULL, which is read as version 0.
int SqliteStorage::schemaVersionLocked() {
    exec(m_db, "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    Statement q(m_db, "SELECT max(version) FROM schema_version", {});
    return q.step() && !q.isNull(0) ? static_cast<int>(q.integer(0)) : 0;
}

int SqliteStorage::schemaVersion() {
    std::lock_guard lock(m_mutex);
    return schemaVersionLocked();
}

// A new database has version 0 and one step is known, so the loop runs once with v = 0, applies
// kMigrations[0] and records version 1. On the next start `have` is 1 and nothing runs.
void SqliteStorage::migrate() {
    std::lock_guard lock(m_mutex);
    int have = schemaVersionLocked();
    int newest = static_cast<int>(std::size(kMigrations));
    if (have > newest)
        throw StorageError("the database has schema version " + std::to_string(have) +
                           ", newer than this server knows (" + std::to_string(newest) + ")");
    for (int v = have; v < newest; ++v) {
        // The step and its version row commit together, so a step that fails leaves the old
        // version and is tried again by the next migrate().
        Transaction t(m_db);
        exec(m_db, kMigrations[v]);
        Statement(m_db, "INSERT INTO schema_version(version) VALUES(?)", {int64_t(v + 1)}).run();
        t.commit();
    }
}

KeyCheck SqliteStorage::checkKey(const std::string& app, const std::string& id, const std::string& keyDigest,
                                 int64_t now) {
    // Nearly every call is from the bound device: a read answers it. Binding writes only where the id
    // is new or was freed, and reads again, so that of two binding at once one wins.
    auto bound = [&](sqlite3* db) -> std::optional<std::optional<std::string>> {
        Statement q(db, "SELECT key_digest FROM players WHERE app = ? AND id = ?", {app, id});
        if (!q.step()) return std::nullopt;
        return q.isNull(0) ? std::optional<std::string>() : std::optional<std::string>(q.text(0));
    };
    // Two levels: the outer optional is empty when there is no such player, the inner one when the
    // player exists but no key is bound. The first case leads to the INSERT below, the second to
    // the UPDATE.
    std::optional<std::optional<std::string>> have;
    {
        // The block hands the read connection back before this call waits for m_mutex.
        ReadLease lease(*this);
        have = bound(lease.get());
    }
    if (have && *have) return **have == keyDigest ? KeyCheck::Matches : KeyCheck::Refused;
    std::lock_guard lock(m_mutex);
    have = bound(m_db);
    if (have && *have) return **have == keyDigest ? KeyCheck::Matches : KeyCheck::Refused;
    if (!have)
        Statement(m_db,
                  "INSERT INTO players(app, id, key_digest, created_at) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(app, id) DO NOTHING",
                  {app, id, keyDigest, now})
            .run();
    else
        Statement(m_db, "UPDATE players SET key_digest = ? WHERE app = ? AND id = ? AND key_digest IS NULL",
                  {keyDigest, app, id})
            .run();
    // Zero when the INSERT met an existing row or the UPDATE found a key already set. m_mutex
    // keeps other writes on m_db from changing the count in between.
    bool mine = sqlite3_changes(m_db) > 0;
    if (mine) return KeyCheck::Bound;
    have = bound(m_db);
    return have && *have && **have == keyDigest ? KeyCheck::Matches : KeyCheck::Refused;
}

// The caller holds m_mutex. For an existing player key_digest, force_update and created_at stay as
// they are; coins take the new value even when it is lower.
void SqliteStorage::upsert(const std::string& app, const Submission& s, int64_t now) {
    Statement(m_db,
              "INSERT INTO players(app, id, username, avatar, coins, user_data, created_at, scored_at) "
              "VALUES(?, ?, ?, ?, ?, ?, ?, ?) "
              "ON CONFLICT(app, id) DO UPDATE SET username = excluded.username, avatar = excluded.avatar, "
              "coins = excluded.coins, user_data = excluded.user_data, scored_at = excluded.scored_at",
              {app, s.id, s.username, s.avatar, s.coins, s.userData, now, now})
        .run();
}

// One waiting submission. It lives on the stack of its submit() call and refers to that call's
// arguments, which holds because submit() does not return before `done` is set.
struct SqliteStorage::Pending {
    const std::string& app;
    const Submission& submission;
    int64_t now;
    bool done = false;
    std::exception_ptr error;
};

// Groups submissions: while A commits, B and C queue up and wait. When A is finished all wake;
// whichever of B and C gets the lock first commits both, and the other finds its `done` set and
// returns.
void SqliteStorage::submit(const std::string& app, const Submission& s, int64_t now) {
    Pending me{app, s, now, false, nullptr};
    std::unique_lock queue(m_queueMutex);
    m_queue.push_back(&me);
    while (!me.done) {
        if (m_committing) {
            m_queueDone.wait(queue);
            continue;
        }
        // This call commits everything waiting, its own submission with it.
        m_committing = true;
        // The swap leaves an empty queue for submissions that arrive during the commit; they form
        // the next batch. The queue lock is released before m_mutex is taken, so they can be added
        // meanwhile.
        std::vector<Pending*> batch;
        batch.swap(m_queue);
        queue.unlock();
        {
            std::lock_guard lock(m_mutex);
            try {
                Transaction t(m_db);
                for (Pending* p : batch)
                    upsert(p->app, p->submission, p->now);
                t.commit();
            } catch (const StorageError&) {
                // One by one, so that each gets its own answer.
                for (Pending* p : batch) {
                    // The failed transaction was rolled back as `t` went out of scope, so none of
                    // the batch is stored yet and each upsert now commits by itself. Its error is
                    // kept for the thread that submitted it.
                    try {
                        upsert(p->app, p->submission, p->now);
                    } catch (const StorageError&) {
                        p->error = std::current_exception();
                    }
                }
            }
        }
        queue.lock();
        // Set under the queue lock. Once the lock is released an owner may return and its Pending
        // is gone, so the batch must not be touched after that.
        for (Pending* p : batch)
            p->done = true;
        m_committing = false;
        m_queueDone.notify_all();
    }
    if (me.error) std::rethrow_exception(me.error);
}

// Players without a submission have no scored_at and are not counted. `since` of 0 takes in
// everyone with one. In this and the other reads the lease is declared before the statement, so
// the statement is finalised before the connection goes back.
int64_t SqliteStorage::countAbove(const std::string& app, int64_t coins, int64_t since) {
    ReadLease lease(*this);
    Statement q(lease.get(),
                "SELECT count(*) FROM players WHERE app = ? AND coins > ? AND scored_at IS NOT NULL "
                "AND scored_at >= ?",
                {app, coins, since});
    return q.step() ? q.integer(0) : 0;
}

std::optional<Player> SqliteStorage::player(const std::string& app, const std::string& id) {
    ReadLease lease(*this);
    Statement q(lease.get(),
                "SELECT id, username, avatar, coins, user_data, force_update, key_digest IS NOT NULL, "
                "created_at, scored_at FROM players WHERE app = ? AND id = ?",
                {app, id});
    if (!q.step()) return std::nullopt;
    Player p;
    p.id = q.text(0);
    p.username = q.text(1);
    p.avatar = q.text(2);
    p.coins = q.integer(3);
    p.userData = q.text(4);
    p.forceUpdate = q.integer(5) != 0;
    p.keyBound = q.integer(6) != 0;
    p.createdAt = q.integer(7);
    // 0 stands for a player who never submitted, such as one added by checkKey() or
    // forceRestore().
    p.scoredAt = q.isNull(8) ? 0 : q.integer(8);
    return p;
}

// Service::rankOf() does a binary search on the result, so the ascending order is required.
std::vector<int64_t> SqliteStorage::allCoins(const std::string& app) {
    ReadLease lease(*this);
    Statement q(lease.get(),
                "SELECT coins FROM players WHERE app = ? AND scored_at IS NOT NULL ORDER BY coins", {app});
    std::vector<int64_t> out;
    while (q.step())
        out.push_back(q.integer(0));
    return out;
}

// Among equal coins the earlier submission comes first, then the smaller id, so the order is the
// same on each call: of two players with 500, one scored at time 100 stands above one scored at
// 200.
std::vector<BoardRow> SqliteStorage::leaderboard(const std::string& app, int64_t since, int limit) {
    ReadLease lease(*this);
    Statement q(lease.get(),
                "SELECT id, username, avatar, coins FROM players WHERE app = ? AND scored_at IS NOT NULL "
                "AND scored_at >= ? ORDER BY coins DESC, scored_at ASC, id ASC LIMIT ?",
                {app, since, int64_t(limit)});
    std::vector<BoardRow> rows;
    while (q.step())
        rows.push_back({q.text(0), q.text(1), q.text(2), q.integer(3)});
    return rows;
}

// An unknown player matches no row, which is not an error. The saved state stays.
void SqliteStorage::clearForceUpdate(const std::string& app, const std::string& id) {
    std::lock_guard lock(m_mutex);
    Statement(m_db, "UPDATE players SET force_update = 0 WHERE app = ? AND id = ?", {app, id}).run();
}

// Dropping key_digest frees the id, so the next key that checkKey() sees for it is bound. Coins
// and scored_at are not touched, and a player added here stays out of the rankings until a
// submission.
void SqliteStorage::forceRestore(const std::string& app, const std::string& id, const std::string& userData,
                                 int64_t now) {
    std::lock_guard lock(m_mutex);
    Statement(m_db,
              "INSERT INTO players(app, id, user_data, force_update, created_at) VALUES(?, ?, ?, 1, ?) "
              "ON CONFLICT(app, id) DO UPDATE SET user_data = excluded.user_data, force_update = 1, "
              "key_digest = NULL",
              {app, id, userData, now})
        .run();
}

// No value means the name is not stored; a stored empty text comes back as an empty string.
std::optional<std::string> SqliteStorage::setting(const std::string& name) {
    ReadLease lease(*this);
    Statement q(lease.get(), "SELECT value FROM settings WHERE name = ?", {name});
    if (!q.step()) return std::nullopt;
    return q.text(0);
}

// The upsert replaces an earlier value in one statement.
void SqliteStorage::setSetting(const std::string& name, const std::string& value) {
    std::lock_guard lock(m_mutex);
    Statement(m_db,
              "INSERT INTO settings(name, value) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET value = "
              "excluded.value",
              {name, value})
        .run();
}

void SqliteStorage::addMessage(const Message& m) {
    std::lock_guard lock(m_mutex);
    Statement(m_db, "INSERT INTO messages(app, player, contact, text, at) VALUES(?, ?, ?, ?, ?)",
              {m.app, m.player, m.contact, m.text, m.at})
        .run();
}

// Newest first, by number rather than by time, so a changed system clock does not alter the order.
std::vector<Message> SqliteStorage::messages(int limit) {
    ReadLease lease(*this);
    Statement q(lease.get(),
                "SELECT number, app, player, contact, text, at FROM messages ORDER BY number DESC LIMIT ?",
                {int64_t(limit)});
    std::vector<Message> out;
    while (q.step())
        out.push_back({q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5)});
    return out;
}

} // namespace vm::server
