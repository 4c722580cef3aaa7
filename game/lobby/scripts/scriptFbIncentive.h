#pragma once
// scriptFbIncentive: the reward for a visit to the game's page on a social network. The lobby's
// promotion strip offers it ("Earn: " amount " Coins"); a tap opens the page in the system browser and
// the coins are paid when the player comes back to the app at least 10 seconds later, once ever (the
// store's `likeFacebook`). The page's address is a deployment setting; its `from` query names the
// app's version (white space removed), or "vellamire" without one.
//
// The scene-manager value "likeUs" holds the app-clock second from which a return pays; the lobby
// calls onApplicationResume() as the app resumes. The payment is a credit journal grant of its own kind
// ("fbIncentive"), made and paid in the same save that sets `likeFacebook`.
#include <cstdint>
#include <string>

namespace vm {

class Game;

class ScriptFbIncentive {
  public:
    static constexpr int64_t kRatio = 500;
    static constexpr int64_t kMinAmount = 1000;
    static constexpr double kPercentOfScore = 0.5;
    static constexpr int64_t kWaitSeconds = 10;
    static constexpr const char* kLikeUs = "likeUs";
    static constexpr const char* kPaidField = "likeFacebook";

    explicit ScriptFbIncentive(Game& game) : m_game(game) {}

    // The reward for the stored coins, kept as the reward last worked out.
    int64_t findIncentiveAmount();
    static int64_t amountFor(int64_t score);
    // Pays the reward last worked out (once ever). Answers whether it paid.
    bool payIncentive();
    // Sets "likeUs" 10 seconds ahead and opens the page.
    void likeFacebook();
    // The strip's card: a single tap visits the page.
    void tapListener(int numTaps);
    // The app has come back: pays when the visit's wait is over. Answers whether it paid.
    bool onApplicationResume();

    // The address opened: the page's base with `from` added.
    std::string pageUrl() const;
    static std::string pageUrlFor(const std::string& base, const std::string& version);
    bool paid() const;
    int64_t lastAmount() const { return m_amount; }

  private:
    Game& m_game;
    int64_t m_amount = 0;
};

} // namespace vm
