/*
 * Stores events as rows of one SQLite table and named counters in another. A push appends a row
 * and trims the oldest beyond the limit. A sender reads a batch with front and confirms it with
 * removeThrough, passing the last id it got; until then the rows stay and are read again. When no
 * database could be opened, m_db is null, writes do nothing and reads give zero or an empty list.
 */
#include "game/services/analyticsQueue.h"

#include <sqlite3.h>

#include "engine/core/Log.h"

namespace vm {
namespace {

// A prepared statement that finalises itself.
struct Statement {
    Statement(sqlite3* db, const char* sql) {
        // If this fails, stmt stays null, which sqlite3_finalize accepts, so the destructor needs
        // no test.
        ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    sqlite3_stmt* stmt = nullptr;
    bool ok = false;
};

} // namespace

AnalyticsQueue::AnalyticsQueue(const std::filesystem::path& documents, size_t maxEvents) : m_max(maxEvents) {
    std::filesystem::path file = documents / kFileName;
    if (openFile(file)) return;
    // A failed open can still leave a handle behind, and it must be released before the file is
    // moved.
    close();
    std::error_code ec;
    std::filesystem::path aside = file;
    aside += ".damaged";
    // This overload reports through ec instead of throwing; a file that could not be moved is met
    // again by the second openFile.
    std::filesystem::rename(file, aside, ec);
    eng::Log::warning("analytics: the event queue was damaged; moved aside as analytics.sqlite.damaged and "
                      "started afresh");
    if (!openFile(file)) {
        close();
        eng::Log::error("analytics: no event queue could be opened; events of this run are not kept");
    }
}

AnalyticsQueue::~AnalyticsQueue() { close(); }

void AnalyticsQueue::close() {
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}

bool AnalyticsQueue::exec(const char* sql) const {
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool AnalyticsQueue::openFile(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return false;
    // Waits up to a second for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(m_db, 1000);
    // AUTOINCREMENT does not reuse ids, even after rows are deleted, so ids follow the order of
    // arrival and removeThrough cannot reach events pushed after the batch was read.
    if (!exec("CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, json TEXT NOT NULL);"
              "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"))
        return false;
    // A damaged file can still open, so its structure is tested too: quick_check answers one row,
    // "ok", for a sound file and describes the problems otherwise.
    Statement check(m_db, "PRAGMA quick_check;");
    if (!check.ok || sqlite3_step(check.stmt) != SQLITE_ROW) return false;
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0));
    return text && std::string(text) == "ok";
}

void AnalyticsQueue::push(const std::string& eventJson) {
    if (!m_db) return;
    {
        Statement ins(m_db, "INSERT INTO events (json) VALUES (?);");
        if (!ins.ok) return;
        sqlite3_bind_text(ins.stmt, 1, eventJson.c_str(), static_cast<int>(eventJson.size()),
                          SQLITE_TRANSIENT);
        if (sqlite3_step(ins.stmt) != SQLITE_DONE) {
            eng::Log::warning("analytics: an event could not be queued");
            return;
        }
    }
    size_t n = size();
    if (n <= m_max) return;
    // With a limit of 10000 and 10001 rows after the insert this is 1. It is larger when an
    // earlier trim did not happen, so the backlog is caught up here.
    int64_t over = static_cast<int64_t>(n - m_max);
    Statement del(m_db, "DELETE FROM events WHERE id IN (SELECT id FROM events ORDER BY id LIMIT ?);");
    // Adds to the stored total: 3 dropped earlier and 1 now make 4.
    Statement count(m_db, "INSERT INTO meta (key, value) VALUES ('dropped', ?) "
                          "ON CONFLICT(key) DO UPDATE SET value = value + excluded.value;");
    if (!del.ok || !count.ok) return;
    sqlite3_bind_int64(del.stmt, 1, over);
    sqlite3_bind_int64(count.stmt, 1, over);
    // Both changes share a transaction, so a process that stops between them leaves neither on
    // disk.
    exec("BEGIN;");
    sqlite3_step(del.stmt);
    sqlite3_step(count.stmt);
    exec("COMMIT;");
}

std::vector<AnalyticsQueue::Entry> AnalyticsQueue::front(size_t limit) const {
    std::vector<Entry> out;
    if (!m_db) return out;
    Statement sel(m_db, "SELECT id, json FROM events ORDER BY id LIMIT ?;");
    if (!sel.ok) return out;
    sqlite3_bind_int64(sel.stmt, 1, static_cast<int64_t>(limit));
    while (sqlite3_step(sel.stmt) == SQLITE_ROW) {
        // SQLite owns this text and may release it at the next step, so it is copied into the
        // entry right away.
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(sel.stmt, 1));
        out.push_back({sqlite3_column_int64(sel.stmt, 0), text ? text : ""});
    }
    return out;
}

void AnalyticsQueue::removeThrough(int64_t lastId) {
    if (!m_db) return;
    Statement del(m_db, "DELETE FROM events WHERE id <= ?;");
    if (!del.ok) return;
    sqlite3_bind_int64(del.stmt, 1, lastId);
    sqlite3_step(del.stmt);
}

// Zero also stands for a queue that is not open or a query that failed.
size_t AnalyticsQueue::size() const {
    if (!m_db) return 0;
    Statement c(m_db, "SELECT COUNT(*) FROM events;");
    if (!c.ok || sqlite3_step(c.stmt) != SQLITE_ROW) return 0;
    return static_cast<size_t>(sqlite3_column_int64(c.stmt, 0));
}

int64_t AnalyticsQueue::counter(const char* key) const {
    if (!m_db) return 0;
    Statement c(m_db, "SELECT value FROM meta WHERE key = ?;");
    if (!c.ok) return 0;
    sqlite3_bind_text(c.stmt, 1, key, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(c.stmt) != SQLITE_ROW) return 0;
    return sqlite3_column_int64(c.stmt, 0);
}

void AnalyticsQueue::setCounter(const char* key, int64_t value) {
    if (!m_db) return;
    // Replaces the old value, where the similar statement in push adds to it.
    Statement c(m_db, "INSERT INTO meta (key, value) VALUES (?, ?) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value;");
    if (!c.ok) return;
    sqlite3_bind_text(c.stmt, 1, key, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(c.stmt, 2, value);
    sqlite3_step(c.stmt);
}

} // namespace vm
