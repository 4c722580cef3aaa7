#pragma once
// Where the server keeps its players, settings and support messages. Every implementation is safe to
// call from several request threads at once and throws StorageError when the database cannot do what
// was asked; a call that threw changed nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vm::server {

struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the first call for an id did with the key digest it carried.
enum class KeyCheck { Bound, Matches, Refused };

struct Submission {
    std::string id;
    std::string username;
    std::string avatar;
    std::string userData;
    int64_t coins = 0;
};

struct Player {
    std::string id;
    std::string username;
    std::string avatar;
    int64_t coins = 0;
    std::string userData; // "" before the first submission
    bool forceUpdate = false;
    bool keyBound = false;
    int64_t createdAt = 0;
    int64_t scoredAt = 0; // 0 before the first submission
};

struct BoardRow {
    std::string id;
    std::string username;
    std::string avatar;
    int64_t coins = 0;
};

struct Message {
    int64_t number = 0;
    std::string app;
    std::string player;
    std::string contact;
    std::string text;
    int64_t at = 0;
};

class Storage {
  public:
    virtual ~Storage() = default;

    // Brings the schema to the newest version; run once at start.
    virtual void migrate() = 0;
    virtual int schemaVersion() = 0;

    // An id never seen is created and bound to `keyDigest`; an id bound to another digest is refused;
    // an id whose binding an operator cleared is bound again.
    virtual KeyCheck checkKey(const std::string& app, const std::string& id, const std::string& keyDigest,
                              int64_t now) = 0;
    virtual void submit(const std::string& app, const Submission& s, int64_t now) = 0;
    // Players of `app` with a submission at or after `since` and more than `coins`.
    virtual int64_t countAbove(const std::string& app, int64_t coins, int64_t since) = 0;
    virtual std::optional<Player> player(const std::string& app, const std::string& id) = 0;
    // The coins of every player of `app` with a submission, smallest first.
    virtual std::vector<int64_t> allCoins(const std::string& app) = 0;
    // The best `limit` players with a submission at or after `since`, most coins first.
    virtual std::vector<BoardRow> leaderboard(const std::string& app, int64_t since, int limit) = 0;
    virtual void clearForceUpdate(const std::string& app, const std::string& id) = 0;
    // An operator's restore: the state replaces the player's, forceUpdate is set and the key binding is
    // cleared, so that the next device to call with this id takes the account over.
    virtual void forceRestore(const std::string& app, const std::string& id, const std::string& userData,
                              int64_t now) = 0;

    // Named documents: the remote configuration, the surveys file. Nothing when never set.
    virtual std::optional<std::string> setting(const std::string& name) = 0;
    virtual void setSetting(const std::string& name, const std::string& value) = 0;

    virtual void addMessage(const Message& m) = 0;
    virtual std::vector<Message> messages(int limit) = 0;
};

// "sqlite:PATH" or "postgresql://..."; throws StorageError when the database cannot be opened.
std::unique_ptr<Storage> openStorage(const std::string& spec);

} // namespace vm::server
