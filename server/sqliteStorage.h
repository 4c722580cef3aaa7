#pragma once
// The embedded database: one SQLite file in WAL mode, one connection shared by the request threads
// under a lock (SQLite calls take microseconds; the lock keeps statements and transactions whole).
// Score submissions are committed in groups: each call returns once its own commit is done. Reads use
// a few connections of their own, so they never wait behind a commit.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/storage.h"

struct sqlite3;

namespace vm::server {

class SqliteStorage : public Storage {
  public:
    // Creates the file (and its folder) when missing. Throws StorageError when it cannot be opened or is
    // not a database.
    explicit SqliteStorage(const std::string& path);
    ~SqliteStorage() override;

    void migrate() override;
    int schemaVersion() override;
    KeyCheck checkKey(const std::string& app, const std::string& id, const std::string& keyDigest,
                      int64_t now) override;
    void submit(const std::string& app, const Submission& s, int64_t now) override;
    int64_t countAbove(const std::string& app, int64_t coins, int64_t since) override;
    std::optional<Player> player(const std::string& app, const std::string& id) override;
    std::vector<int64_t> allCoins(const std::string& app) override;
    std::vector<BoardRow> leaderboard(const std::string& app, int64_t since, int limit) override;
    void clearForceUpdate(const std::string& app, const std::string& id) override;
    void forceRestore(const std::string& app, const std::string& id, const std::string& userData,
                      int64_t now) override;
    std::optional<std::string> setting(const std::string& name) override;
    void setSetting(const std::string& name, const std::string& value) override;
    void addMessage(const Message& m) override;
    std::vector<Message> messages(int limit) override;

  private:
    struct Pending;
    class ReadLease;
    sqlite3* openConnection();
    int schemaVersionLocked();
    void upsert(const std::string& app, const Submission& s, int64_t now);
    sqlite3* m_db = nullptr;
    std::string m_path;
    std::mutex m_mutex;
    // Submissions that arrive while a commit is under way wait for the next one and go in together.
    std::mutex m_queueMutex;
    std::condition_variable m_queueDone;
    std::vector<Pending*> m_queue;
    bool m_committing = false;
    // Reads go through connections of their own: in WAL mode they do not wait for a commit.
    std::mutex m_readMutex;
    std::condition_variable m_readFree;
    std::vector<sqlite3*> m_readIdle;
    std::vector<sqlite3*> m_readAll;
    // Checkpoints (the WAL copied into the database, with its fsync) run on a thread of their own, once
    // a second, instead of inside whichever commit fills the log.
    void checkpointLoop();
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stop = false;
    std::thread m_checkpointer;
};

} // namespace vm::server
