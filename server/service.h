#pragma once
// What the server answers, apart from the wire: every address the game calls, the leaderboard and
// support pages and the surveys file, with the limits, the device keys and the per-client rate limits.
// handle() is called from many connection threads at once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/log.h"
#include "server/storage.h"

namespace vm::server {

struct Request {
    std::string method;
    std::string target;                         // path and query as sent
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string client; // the peer's address
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The header that carries the device's secret.
inline constexpr const char* kKeyHeader = "x-vellamire-key";

// Requests per second and burst for one address from one client.
struct Rate {
    double perSecond = 0;
    double burst = 0;
};

struct ServiceOptions {
    // The app names served; any other gets 404.
    std::vector<std::string> apps{"vellamire"};
    bool rateLimits = true;
    // By kind: "rank", "score", "account" (restore, configuration, remove override), "page", "message".
    std::map<std::string, Rate> rates{{"rank", {10, 60}},
                                      {"score", {5, 30}},
                                      {"account", {2, 20}},
                                      {"page", {5, 30}},
                                      {"message", {0.2, 5}}};
    // Ranks are answered from a sorted copy of every player's coins, read again when older than this
    // (a rank may lag submissions by as much); 0 counts in the database on every request.
    int rankRefreshMs = 1000;
    // Seconds since the epoch; the system clock unless set.
    std::function<int64_t()> now;
};

inline constexpr size_t kMaxBody = 4u << 20;     // a request body
inline constexpr size_t kMaxUserData = 1u << 20; // userData once decoded
inline constexpr size_t kMaxName = 15;           // the profile's user-name limit, in bytes
inline constexpr size_t kMaxId = 254;            // an e-mail address at most
inline constexpr size_t kMaxAvatar = 64;
inline constexpr size_t kMaxMessage = 4000;
inline constexpr int kBoardSize = 100;

class Service {
  public:
    Service(Storage& storage, Log& log, ServiceOptions options = {});
    // Answers one request and logs it: method, the path with ids and numbers replaced by their names,
    // status and time in milliseconds.
    Response handle(const Request& request);

  private:
    struct Route;
    Response route(const Request& request, std::string& logPath);
    // A short text answer: a refusal's reason, or an acknowledgement.
    Response plain(int status, const std::string& text) const;
    // Each client has a budget per address, at the rate of the address's kind.
    bool allow(const std::string& kind, const std::string& address, const std::string& client);
    // 0 when the call may go on; else the status to refuse with (reason in `why`).
    int checkKey(const Request& request, const std::string& app, const std::string& id, const char* what,
                 std::string& why);

    Response score(const Request& request, const std::string& app);
    Response rank(const std::string& app, const std::string& score);
    Response restore(const Request& request, const std::string& app, const std::string& id);
    Response removeOverride(const Request& request, const std::string& app);
    Response machineData(const Request& request, const std::string& app, const std::string& id);
    Response leaderboardPage(const std::string& app, const std::string& period, const std::string& score,
                             const std::string& id);
    Response supportPage(const std::string& app, const std::string& id, const std::string& note);
    Response supportPost(const Request& request, const std::string& app, const std::string& id);
    Response surveys(const std::string& app);

    int64_t now() const;
    // 1 + the number of players of `app` with more than `coins`.
    int64_t rankOf(const std::string& app, int64_t coins);

    Storage& m_storage;
    Log& m_log;
    ServiceOptions m_options;

    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point at;
    };
    struct RankCopy {
        std::shared_ptr<const std::vector<int64_t>> coins; // smallest first
        std::chrono::steady_clock::time_point at;
        bool loading = false;
    };
    std::mutex m_rankMutex;
    std::condition_variable m_rankLoaded;
    std::map<std::string, RankCopy> m_ranks;

    std::mutex m_rateMutex;
    std::unordered_map<std::string, Bucket> m_buckets;
};

// Names of the stored documents: the configuration for everyone, one pushed to a single player, the
// surveys file.
std::string configName(const std::string& app);
std::string playerConfigName(const std::string& app, const std::string& id);
std::string surveysName(const std::string& app);

// The id rule of the game: an id is 1..kMaxId bytes of UTF-8 without control characters.
bool validId(const std::string& id);

} // namespace vm::server
