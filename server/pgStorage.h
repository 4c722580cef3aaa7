#pragma once
// The shared database: PostgreSQL through libpq, so that several server processes behind a load
// balancer can serve the same players. A small pool of connections serves the request threads; a
// connection that broke (the database restarted or went away) is re-opened on its next use, and until
// it can be, calls throw StorageError.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage.h"

typedef struct pg_conn PGconn;

namespace vm::server {

class PgStorage : public Storage {
  public:
    // `url` as libpq takes it (postgresql://user@host:port/db?...). Throws StorageError when the first
    // connection cannot be made.
    explicit PgStorage(const std::string& url, int connections = 8);
    ~PgStorage() override;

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

    class Lease;

  private:
    PGconn* acquire();
    void release(PGconn* c);

    std::string m_url;
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<PGconn*> m_idle;
    std::vector<PGconn*> m_all;
};

} // namespace vm::server
