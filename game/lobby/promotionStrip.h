#pragma once
// The lobby's promotion strip: a small window at the bottom of the screen that shows one card at a time
// (coins for visiting the game's social page, a request to rate the app, an advert for another of the
// maker's apps). With more than one card it advances by itself every 5 s and can be swiped or stepped
// with the arrows beside it; a tap on a card or an arrow stops the advance until the strip is rebuilt.
// With one card or none it is locked.
//
// The lobby theme owns one and places it in its own group:
//   PromotionStrip strip(game, themeGroup, {[&] { return fb.findIncentiveAmount(); },
//                                           [&] { fb.likeFacebook(); }});
//   strip.create();   // on changeUser
//   strip.update();   // on every resume
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/Timers.h"
#include "engine/display/DisplayObject.h"
#include "game/services/utilityHouseAd.h"

namespace eng {
class Group;
class ScrollView;
struct TouchEvent;
} // namespace eng

namespace vm {

class Game;

// The social card's offer comes from the social-page reward: what it pays, and the visit a tap starts.
// Without both the strip shows no social card.
struct SocialReward {
    std::function<int64_t()> amount;
    std::function<void()> visit;
};

class PromotionStrip {
  public:
    static constexpr float kWidth = 196, kHeight = 107; // one card
    static constexpr float kArrowGap = 5;
    static constexpr double kAdvanceMs = 5000;
    static constexpr double kMoveMs = 400;      // an animated move of the strip
    static constexpr float kSwipeDistance = 50; // a swipe that moves the content further changes card

    enum class Move { Auto, Left, Right, SnapBack };

    PromotionStrip(Game& game, eng::Group& parent, SocialReward social = {});
    // Removes what is still up, without the game (which may be gone at shutdown).
    ~PromotionStrip();
    PromotionStrip(const PromotionStrip&) = delete;
    PromotionStrip& operator=(const PromotionStrip&) = delete;

    // Builds the strip from the store and the house ads (a strip already up is removed first).
    void create();
    // Stops the advance and removes the strip, its cards and its arrows.
    void destroy();
    // destroy(), then create(): the store may have changed (a rating, a paid reward, a new house ad).
    void update();

    // Moves the strip one card (Auto wraps back to the first); `start` defaults to where it is now.
    // Ignored while a move runs.
    void move(Move direction, std::optional<float> start = std::nullopt);

    // What the strip shows, for the lobby and for tests.
    bool isBuilt() const;
    std::vector<std::string> cardKinds() const; // "fbLike", "rateUs", "promoApp", in order
    eng::ScrollView* view() const;
    bool advancing() const;
    bool busy() const { return m_busy; }
    // The card now in the window (0-based).
    int currentCard() const;

  private:
    struct Card {
        std::string kind;
        eng::NodeRef node;
        HouseAd ad; // "promoApp"
    };
    void addCard(std::string kind, eng::DisplayObject& node, HouseAd ad = {});
    void addArrow(const char* direction);
    void onTouch(const eng::TouchEvent& e);
    void tapCard(size_t index);
    void stopAdvance();
    void rateApp();
    std::string font() const;

    Game& m_game;
    eng::Group& m_parent;
    SocialReward m_social;
    eng::NodeRef m_view;
    std::vector<eng::NodeRef> m_arrows;
    std::vector<Card> m_cards;
    eng::TimerId m_advance;
    bool m_busy = false;
    float m_touchStartX = 0;
};

} // namespace vm
