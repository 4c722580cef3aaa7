/*
 * Keeps the server's data in PostgreSQL through libpq, over a small pool of connections. Each
 * operation holds a Lease for its whole body and runs its SQL through Result or exec; the lease
 * hands the connection back on return and on exception alike. migrate() has to run first, since it
 * creates the tables the other calls use. It alone opens an explicit transaction; elsewhere each
 * statement commits by itself, so a change that must be atomic is written as one statement.
 * Failures surface as StorageError with the text flattened to one line.
 */
#include "server/pgStorage.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <variant>

#include <libpq-fe.h>

namespace vm::server {

namespace {

using Param = std::variant<int64_t, std::string, std::nullptr_t>;

// libpq ends its messages with a newline and may spread them over several; trimming and joining
// keeps an error to one log line. PQconnectdb gives a null connection only when memory runs out.
std::string connectionError(PGconn* c) {
    std::string e = c ? PQerrorMessage(c) : "out of memory";
    while (!e.empty() && (e.back() == '\n' || e.back() == ' '))
        e.pop_back();
    for (char& ch : e)
        if (ch == '\n') ch = ' ';
    return e;
}

PGconn* connect(const std::string& url) {
    PGconn* c = PQconnectdb(url.c_str());
    // A null connection also counts as not OK, so it takes this path too. The reason is copied
    // before PQfinish, which frees the buffer holding it.
    if (PQstatus(c) != CONNECTION_OK) {
        std::string why = connectionError(c);
        PQfinish(c);
        throw StorageError("postgresql: cannot connect: " + why);
    }
    // The server's notices ("relation ... already exists, skipping") are not for the operator's log.
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    return c;
}

// The answer of one parameterised statement; cleared on every path out.
class Result {
  public:
    // Values travel apart from the SQL as $1, $2 and so on, in list order, so they need no
    // quoting. All go in text form, integers as decimals, and PostgreSQL infers each type from its
    // place in the statement.
    Result(PGconn* c, const char* sql, std::initializer_list<Param> params) {
        std::vector<std::string> texts;
        // `values` keeps pointers into these strings. Without the reserve, a growing vector would
        // move them, and a short string's characters move with it, leaving earlier pointers
        // dangling.
        texts.reserve(params.size());
        std::vector<const char*> values;
        for (const Param& p : params) {
            if (auto* n = std::get_if<int64_t>(&p)) {
                texts.push_back(std::to_string(*n));
                values.push_back(texts.back().c_str());
            } else if (auto* s = std::get_if<std::string>(&p)) {
                texts.push_back(*s);
                values.push_back(texts.back().c_str());
            } else {
                texts.emplace_back();
                // A null pointer is libpq's form of SQL NULL; a pointer to "" would send an empty
                // text instead.
                values.push_back(nullptr);
            }
        }
        m_res = PQexecParams(c, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0);
        auto status = PQresultStatus(m_res);
        // A query that finds no rows is still PGRES_TUPLES_OK, so emptiness is not an error and
        // callers test rows(). A null result has a failed status, and its reason is then read from
        // the connection.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string why = m_res ? PQresultErrorMessage(m_res) : connectionError(c);
            while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
                why.pop_back();
            for (char& ch : why)
                if (ch == '\n') ch = ' ';
            // The destructor does not run when a constructor throws, so the result is freed here,
            // after its message was copied.
            PQclear(m_res);
            m_res = nullptr;
            throw StorageError("postgresql: " + why);
        }
    }
    ~Result() { PQclear(m_res); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int rows() const { return PQntuples(m_res); }
    bool isNull(int r, int c) const { return PQgetisnull(m_res, r, c); }
    std::string text(int r, int c) const {
        // SQL NULL also reads as an empty string here; a caller that must tell the two apart asks
        // isNull() first.
        return std::string(PQgetvalue(m_res, r, c), static_cast<size_t>(PQgetlength(m_res, r, c)));
    }
    int64_t integer(int r, int c) const { return std::strtoll(PQgetvalue(m_res, r, c), nullptr, 10); }
    // In text form a boolean arrives as "t" or "f". NULL arrives as an empty string and so reads
    // as false.
    bool flag(int r, int c) const { return PQgetvalue(m_res, r, c)[0] == 't'; }

  private:
    PGresult* m_res = nullptr;
};

// The same steps as the embedded database's, in this database's words; never changed once released.
const char* const kMigrations[] = {
    R"(CREATE TABLE players(
         app TEXT NOT NULL, id TEXT NOT NULL, key_digest TEXT,
         username TEXT NOT NULL DEFAULT '', avatar TEXT NOT NULL DEFAULT '',
         coins BIGINT NOT NULL DEFAULT 0, user_data TEXT, force_update BOOLEAN NOT NULL DEFAULT FALSE,
         created_at BIGINT NOT NULL, scored_at BIGINT,
         PRIMARY KEY(app, id));
       CREATE INDEX players_by_coins ON players(app, coins) WHERE scored_at IS NOT NULL;
       CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
       CREATE TABLE messages(number BIGSERIAL PRIMARY KEY, app TEXT NOT NULL, player TEXT NOT NULL,
         contact TEXT NOT NULL, text TEXT NOT NULL, at BIGINT NOT NULL);)",
};

// Several servers may start at once against one database: the migration runs under this lock.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7405611)";

// For SQL without parameters. PQexec accepts several statements in one string, which the
// migrations rely on; PQexecParams, used by Result, accepts only one.
void exec(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    auto status = PQresultStatus(r);
    std::string why = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!why.empty()) {
        while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
            why.pop_back();
        throw StorageError("postgresql: " + why);
    }
}

} // namespace

// A connection taken from the pool for one call, and handed back afterwards.
class PgStorage::Lease {
  public:
    // When acquire() throws, no Lease exists and its destructor does not run, so acquire() itself
    // must return any connection it had taken.
    explicit Lease(PgStorage& s) : m_s(s), m_c(s.acquire()) {}
    ~Lease() { m_s.release(m_c); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* get() const { return m_c; }

  private:
    PgStorage& m_s;
    PGconn* m_c;
};

PgStorage::PgStorage(const std::string& url, int connections) : m_url(url) {
    // The first connection is required, and its failure leaves the constructor as a StorageError.
    // The later ones are optional, so the pool holds at least one connection whatever count is
    // asked for.
    m_all.push_back(connect(url));
    for (int i = 1; i < connections; ++i) {
        try {
            m_all.push_back(connect(url));
        } catch (const StorageError&) {
            break; // fewer connections than asked for still serve
        }
    }
    // m_all owns the connections until the destructor closes them; m_idle lists just those not
    // lent out at the moment.
    m_idle = m_all;
}

PgStorage::~PgStorage() {
    // Lent connections are closed too, so no call may still be running when the storage is
    // destroyed.
    for (PGconn* c : m_all)
        PQfinish(c);
}

PGconn* PgStorage::acquire() {
    std::unique_lock lock(m_mutex);
    // The condition is tested again at each wake-up, so a spurious one or a connection taken by
    // another thread only continues the wait. After five seconds with none idle the call fails.
    if (!m_free.wait_for(lock, std::chrono::seconds(5), [this] { return !m_idle.empty(); }))
        throw StorageError("postgresql: every connection is busy");
    PGconn* c = m_idle.back();
    m_idle.pop_back();
    // Reconnecting can take long, so it happens outside the lock while others go on using the
    // pool. This connection has left m_idle, so no other thread can touch it.
    lock.unlock();
    // A connection that broke is opened again; while the database is away this fails, and the call
    // with it.
    if (PQstatus(c) != CONNECTION_OK) {
        PQreset(c);
        if (PQstatus(c) != CONNECTION_OK) {
            std::string why = connectionError(c);
            // The broken connection goes back so that the pool does not shrink; whoever takes it
            // next tries the reset again. release() locks m_mutex itself, which is possible only
            // because the lock was dropped above.
            release(c);
            throw StorageError("postgresql: the database is unreachable: " + why);
        }
    }
    return c;
}

void PgStorage::release(PGconn* c) {
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(c);
    }
    // Notified after the lock is gone, so the woken thread does not at once block on it. One
    // connection came back, so one waiter is enough.
    m_free.notify_one();
}

int PgStorage::schemaVersion() {
    Lease l(*this);
    // Creating the table if needed lets this answer 0 on a database that was never migrated.
    exec(l.get(), "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    Result r(l.get(), "SELECT max(version) FROM schema_version", {});
    // max() over an empty table still gives one row, holding NULL, hence both tests before the
    // value is read.
    return r.rows() && !r.isNull(0, 0) ? static_cast<int>(r.integer(0, 0)) : 0;
}

void PgStorage::migrate() {
    Lease l(*this);
    PGconn* c = l.get();
    // PostgreSQL runs table creation inside transactions too, so a failure in any step undoes all
    // of them together with their version rows.
    exec(c, "BEGIN");
    try {
        // Taken before the version is read: a second server waits here until the first commits,
        // then reads the new version and finds nothing left to do. The lock ends with the
        // transaction.
        exec(c, kMigrationLock);
        exec(c, "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
        Result r(c, "SELECT max(version) FROM schema_version", {});
        int have = r.rows() && !r.isNull(0, 0) ? static_cast<int>(r.integer(0, 0)) : 0;
        int newest = static_cast<int>(std::size(kMigrations));
        if (have > newest)
            throw StorageError("the database has schema version " + std::to_string(have) +
                               ", newer than this server knows (" + std::to_string(newest) + ")");
        // Entry v takes the schema from version v to v + 1. With one entry, an empty database runs
        // kMigrations[0] and records 1; at version 1 the loop does nothing. New steps therefore go
        // at the end of the array.
        for (int v = have; v < newest; ++v) {
            exec(c, kMigrations[v]);
            Result(c, "INSERT INTO schema_version(version) VALUES($1)", {int64_t(v + 1)});
        }
        exec(c, "COMMIT");
    } catch (...) {
        // The outcome of the rollback is ignored on purpose: exec could throw here and replace the
        // error that is being reported.
        PQclear(PQexec(c, "ROLLBACK"));
        throw;
    }
}

KeyCheck PgStorage::checkKey(const std::string& app, const std::string& id, const std::string& keyDigest,
                             int64_t now) {
    Lease l(*this);
    // Nearly every call is from the bound device: one read answers it. Binding is left to single
    // statements, each atomic: of two first calls at once, one binds and the other compares.
    auto compare = [&]() -> std::optional<KeyCheck> {
        // Nothing is returned both for a missing player and for one without a key, since either
        // can still be bound. The NULL test comes before flag(), because comparing with a NULL key
        // yields NULL, which would read as a refusal.
        Result r(l.get(), "SELECT key_digest, key_digest = $3 FROM players WHERE app = $1 AND id = $2",
                 {app, id, keyDigest});
        if (!r.rows()) return std::nullopt;
        if (r.isNull(0, 0)) return std::nullopt;
        return r.flag(0, 1) ? KeyCheck::Matches : KeyCheck::Refused;
    };
    if (auto known = compare()) return *known;
    // RETURNING gives a row only if this statement inserted one; on a conflict there are none and
    // the code moves on to the existing player.
    if (Result(l.get(),
               "INSERT INTO players(app, id, key_digest, created_at) VALUES($1, $2, $3, $4) "
               "ON CONFLICT (app, id) DO NOTHING RETURNING 1",
               {app, id, keyDigest, now})
            .rows())
        return KeyCheck::Bound;
    // Covers a player who exists without a key, as after forceRestore(). Of two such updates at
    // once, the second waits for the first, tests key_digest IS NULL again and changes nothing.
    if (Result(l.get(),
               "UPDATE players SET key_digest = $3 WHERE app = $1 AND id = $2 AND key_digest IS NULL "
               "RETURNING 1",
               {app, id, keyDigest})
            .rows())
        return KeyCheck::Bound;
    // Reached when another call bound the player in between, so its key decides. If there is still
    // no key to compare with, the answer is Refused.
    return compare().value_or(KeyCheck::Refused);
}

// Creates the player or overwrites the submitted fields. On an existing row created_at, key_digest
// and force_update stay as they were; for a new one $7 serves as both creation and score time.
void PgStorage::submit(const std::string& app, const Submission& s, int64_t now) {
    Lease l(*this);
    Result(l.get(),
           "INSERT INTO players(app, id, username, avatar, coins, user_data, created_at, scored_at) "
           "VALUES($1, $2, $3, $4, $5, $6, $7, $7) "
           "ON CONFLICT (app, id) DO UPDATE SET username = excluded.username, avatar = excluded.avatar, "
           "coins = excluded.coins, user_data = excluded.user_data, scored_at = excluded.scored_at",
           {app, s.id, s.username, s.avatar, s.coins, s.userData, now});
}

// Counts strictly greater coins, so ties do not push a player down: among 50, 40, 40, 30 the count
// above 40 is 1. `since` is inclusive.
int64_t PgStorage::countAbove(const std::string& app, int64_t coins, int64_t since) {
    Lease l(*this);
    Result r(l.get(),
             "SELECT count(*) FROM players WHERE app = $1 AND coins > $2 AND scored_at IS NOT NULL "
             "AND scored_at >= $3",
             {app, coins, since});
    return r.rows() ? r.integer(0, 0) : 0;
}

// The fields are read by column position, so the SELECT list and the indexes below must change
// together. A missing state comes back as "" and a player who never scored as scoredAt 0.
std::optional<Player> PgStorage::player(const std::string& app, const std::string& id) {
    Lease l(*this);
    Result r(
        l.get(),
        "SELECT id, username, avatar, coins, coalesce(user_data, ''), force_update, key_digest IS NOT NULL, "
        "created_at, coalesce(scored_at, 0) FROM players WHERE app = $1 AND id = $2",
        {app, id});
    if (!r.rows()) return std::nullopt;
    Player p;
    p.id = r.text(0, 0);
    p.username = r.text(0, 1);
    p.avatar = r.text(0, 2);
    p.coins = r.integer(0, 3);
    p.userData = r.text(0, 4);
    p.forceUpdate = r.flag(0, 5);
    p.keyBound = r.flag(0, 6);
    p.createdAt = r.integer(0, 7);
    p.scoredAt = r.integer(0, 8);
    return p;
}

// Ascending, with one entry per scored player, so equal amounts appear repeatedly.
std::vector<int64_t> PgStorage::allCoins(const std::string& app) {
    Lease l(*this);
    Result r(l.get(), "SELECT coins FROM players WHERE app = $1 AND scored_at IS NOT NULL ORDER BY coins",
             {app});
    std::vector<int64_t> out;
    out.reserve(static_cast<size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        out.push_back(r.integer(i, 0));
    return out;
}

// Among equal coins the earlier score comes first, then the smaller id. That makes the order
// complete, so the cut at LIMIT does not vary between calls.
std::vector<BoardRow> PgStorage::leaderboard(const std::string& app, int64_t since, int limit) {
    Lease l(*this);
    Result r(l.get(),
             "SELECT id, username, avatar, coins FROM players WHERE app = $1 AND scored_at IS NOT NULL "
             "AND scored_at >= $2 ORDER BY coins DESC, scored_at ASC, id ASC LIMIT $3",
             {app, since, int64_t(limit)});
    std::vector<BoardRow> rows;
    for (int i = 0; i < r.rows(); ++i)
        rows.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3)});
    return rows;
}

void PgStorage::clearForceUpdate(const std::string& app, const std::string& id) {
    Lease l(*this);
    Result(l.get(), "UPDATE players SET force_update = FALSE WHERE app = $1 AND id = $2", {app, id});
}

// Clearing the key lets the next checkKey() bind whichever device calls. A player created here has
// no scored_at and stays out of rankings until submit(); an existing one keeps coins and score
// time.
void PgStorage::forceRestore(const std::string& app, const std::string& id, const std::string& userData,
                             int64_t now) {
    Lease l(*this);
    Result(l.get(),
           "INSERT INTO players(app, id, user_data, force_update, created_at) VALUES($1, $2, $3, TRUE, $4) "
           "ON CONFLICT (app, id) DO UPDATE SET user_data = excluded.user_data, force_update = TRUE, "
           "key_digest = NULL",
           {app, id, userData, now});
}

// An absent setting gives nothing, which differs from one stored as an empty string.
std::optional<std::string> PgStorage::setting(const std::string& name) {
    Lease l(*this);
    Result r(l.get(), "SELECT value FROM settings WHERE name = $1", {name});
    if (!r.rows()) return std::nullopt;
    return r.text(0, 0);
}

void PgStorage::setSetting(const std::string& name, const std::string& value) {
    Lease l(*this);
    Result(l.get(),
           "INSERT INTO settings(name, value) VALUES($1, $2) ON CONFLICT (name) DO UPDATE SET value = "
           "excluded.value",
           {name, value});
}

// The message number comes from the table's own sequence, and messages() sorts by it to list the
// newest first.
void PgStorage::addMessage(const Message& m) {
    Lease l(*this);
    Result(l.get(), "INSERT INTO messages(app, player, contact, text, at) VALUES($1, $2, $3, $4, $5)",
           {m.app, m.player, m.contact, m.text, m.at});
}

std::vector<Message> PgStorage::messages(int limit) {
    Lease l(*this);
    Result r(l.get(),
             "SELECT number, app, player, contact, text, at FROM messages ORDER BY number DESC LIMIT $1",
             {int64_t(limit)});
    std::vector<Message> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back(
            {r.integer(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.integer(i, 5)});
    return out;
}

} // namespace vm::server
