#pragma once
// The analytics events waiting for the collector, kept in an SQLite file in the documents folder so they
// survive a restart and an unreachable service. Oldest first; at most kMaxEvents are kept, the oldest
// dropped (and counted) beyond that. A file that cannot be read as a queue is moved aside with one log
// line and a fresh one is started.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace vm {

class AnalyticsQueue {
  public:
    static constexpr const char* kFileName = "analytics.sqlite";
    static constexpr size_t kMaxEvents = 10000;

    struct Entry {
        int64_t id = 0;
        std::string json; // one event object
    };

    explicit AnalyticsQueue(const std::filesystem::path& documents, size_t maxEvents = kMaxEvents);
    ~AnalyticsQueue();
    AnalyticsQueue(const AnalyticsQueue&) = delete;
    AnalyticsQueue& operator=(const AnalyticsQueue&) = delete;

    bool open() const { return m_db != nullptr; }
    void push(const std::string& eventJson);
    // The oldest `limit` entries, in order.
    std::vector<Entry> front(size_t limit) const;
    // Removes every entry up to and including `lastId` (a batch the service accepted or refused for good).
    void removeThrough(int64_t lastId);
    size_t size() const;
    // Events dropped because the queue was full, over every run.
    int64_t dropped() const { return counter("dropped"); }
    // Small counters kept with the queue (the session number).
    int64_t counter(const char* key) const;
    void setCounter(const char* key, int64_t value);

  private:
    bool openFile(const std::filesystem::path& file);
    void close();
    bool exec(const char* sql) const;
    sqlite3* m_db = nullptr;
    size_t m_max;
};

} // namespace vm
