#pragma once
// The client of the game's own web server: score and state upload, rank, restore, override removal and
// the remote machine configuration. Every call has the same timeout; the blocking ones (restore and
// configuration) are made only during start-up and from the menu's restore taps. Answers are
// size-capped by the HTTP client; an answer that is missing, too big or malformed is logged and changes
// nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/value.h"

namespace eng {
struct HttpRequest;
struct HttpResponse;
} // namespace eng

namespace vm {

class Game;

// The web windows (leaderboard, support) belong to the menu family; they fill these in.
struct WebWindowHooks {
    std::function<void(const std::string& period, bool toast)> showLeaderboards;
    std::function<void()> showSupport;
    // A window was asked for and will not come (the upload with messages failed).
    std::function<void()> notOpened;
};

class UtilityNetworkCalls {
  public:
    static constexpr const char* kDash = "--------------------------------------------------";

    explicit UtilityNetworkCalls(Game& game);
    // Requests still on their way are cancelled: their answers never reach a module that is gone.
    ~UtilityNetworkCalls();
    UtilityNetworkCalls(const UtilityNetworkCalls&) = delete;
    UtilityNetworkCalls& operator=(const UtilityNetworkCalls&) = delete;

    // The app name as it appears in addresses: form-encoded, stripped of everything but A-Z, a-z, 0-9,
    // "-" and "_", lower-cased ("A's Slots" gives "a27sslots").
    static std::string normaliseAppName(std::string_view appName);
    const std::string& appName() const { return m_appName; }
    // The server base without a trailing "/" ("" when none is set: every call is then skipped).
    const std::string& serverBase() const { return m_base; }

    // The store's emailAddress when set and not empty, else the device id.
    std::string getUsersID() const;

    // The score form: "&score=..&username=..&appName=..&userData=..&avatar=..&email=.." (or "&deviceID=..").
    std::string scoreFormBody() const;
    // Posts the score form; `messages` shows the toasts; afterwards opens the leaderboard (or support)
    // window through the hooks.
    void submitUsersData(bool leaderboards, bool messages, bool support);
    // Asks for the player's rank for `score`; a numeric answer is stored, saved and toasted.
    void currentRank(int64_t score);
    // Blocking: restores the player's data from the server. True when it was restored.
    bool fetchUsersData();
    // Blocking: fetches, stores and answers the machine configuration document; nil when no usable
    // answer came.
    Value getMachineConfigs();

    // Downloads the surveys file (the house-ad list). `done` gets the answer's text, or nothing when no
    // usable answer came (logged); it never runs inside this call.
    void fetchSurveys(std::function<void(std::optional<std::string> text)> done);

    // The window steps: the leaderboard's toast, then the hooks (nothing when none is set).
    void showLeaderboards(const std::string& period, bool toast);
    void showSupportOverlay();
    void setWebWindows(WebWindowHooks hooks) { m_windows = std::move(hooks); }

    // Addresses (server base, then the path).
    std::string scoreUrl() const;
    std::string rankUrl(int64_t score) const;
    std::string restoreUrl() const;
    std::string removeOverrideUrl() const;
    std::string machineDataUrl() const;
    std::string leaderboardUrl(const std::string& period, int64_t score) const;
    std::string supportUrl() const;
    std::string surveysUrl() const;

    // Logs an answer between the frame lines: dashes, "-- title", dashes, the text indented by four
    // spaces, dashes, "-- END title", dashes.
    void logFrame(const std::string& title, std::string_view text) const;

    int timeoutMs() const { return m_timeoutMs; }

  private:
    std::string redact(std::string text) const;
    bool haveServer(const char* call) const;
    // A blocking GET; in a run on the virtual clock the game's time moves on by the time it took.
    struct Answer {
        bool ok = false;
        int status = 0;
        std::string body;
        std::string error;
    };
    Answer blockingGet(const std::string& url);
    void post(const std::string& url, const std::string& body, std::function<void(const Answer&)> done);
    void send(eng::HttpRequest request, std::function<void(const eng::HttpResponse&)> onDone);

    Game& m_game;
    std::string m_appName;
    std::string m_base;
    int m_timeoutMs;
    WebWindowHooks m_windows;
    std::vector<uint64_t> m_inFlight;
};

} // namespace vm
