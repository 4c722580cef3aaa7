/*
 * Builds a row of promotion cards inside a one-card scroll window and moves it a card at a time.
 * create() decides from the store, the social reward and the house ads which cards to add; with
 * two or more it also adds arrows and a repeating timer. The timer, the arrows and the swipes all
 * go through move(), where a busy flag lets one animated move run at a time. Taps go by the card's
 * index to tapCard(), which stops the timer before acting. Nothing here changes a card in place: a
 * change in the store shows after update() has rebuilt the strip.
 */
#include "game/lobby/promotionStrip.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/display/Group.h"
#include "engine/display/Image.h"
#include "engine/display/Text.h"
#include "engine/input/Input.h"
#include "engine/services/Device.h"
#include "engine/ui/ScrollView.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/configs/configMain.h"
#include "game/configs/deploymentSettings.h"
#include "game/store/storeTable.h"

namespace vm {
namespace {

constexpr float kScreenWidth = 1280, kScreenHeight = 720;
// The window: its bottom edge on the bottom of the screen, centred on the screen's centre line.
constexpr float kLeft = (kScreenWidth - PromotionStrip::kWidth) / 2;
// Together with kLeft this puts the window's top left corner at 542, 613.
constexpr float kTop = kScreenHeight - PromotionStrip::kHeight;

constexpr const char* kSocialPicture = "lobby/themes/themeFull/images/menuFacebook.png";
constexpr const char* kRatePicture = "lobby/themes/themeFull/images/menuRate.png";
constexpr const char* kLeftArrow = "lobby/themes/themeFull/images/menuArrowLeft.png";
constexpr const char* kRightArrow = "lobby/themes/themeFull/images/menuArrowRight.png";

} // namespace

PromotionStrip::PromotionStrip(Game& game, eng::Group& parent, SocialReward social)
    : m_game(game), m_parent(parent), m_social(std::move(social)) {}

// The game may be gone already (its scenes outlive it at shutdown): only the strip's own objects are
// touched, through their handles. The advance timer belongs to the window and goes with it.
PromotionStrip::~PromotionStrip() {
    if (auto* v = view()) v->removeSelf();
    for (auto& a : m_arrows)
        if (auto* o = a.get()) o->removeSelf();
}

eng::ScrollView* PromotionStrip::view() const { return static_cast<eng::ScrollView*>(m_view.get()); }

bool PromotionStrip::isBuilt() const { return view() != nullptr; }

std::vector<std::string> PromotionStrip::cardKinds() const {
    std::vector<std::string> kinds;
    if (!isBuilt()) return kinds;
    for (const Card& c : m_cards)
        kinds.push_back(c.kind);
    return kinds;
}

// The id alone does not tell: the timer belongs to the window and ends with it, while the id stays
// until stopAdvance() clears it.
bool PromotionStrip::advancing() const { return m_advance && m_game.engine().timers().isActive(m_advance); }

int PromotionStrip::currentCard() const {
    eng::ScrollView* v = view();
    // The content's x falls as the strip advances, hence the minus sign: -392 gives card 2, the
    // third. During a move the nearer card counts, so -100 gives 1. With no strip up the answer is
    // 0, the same as for the first card.
    return v ? static_cast<int>(std::lround(-v->contentPosition().x / kWidth)) : 0;
}

std::string PromotionStrip::font() const {
    // The lobby's first font, as the configuration lists it (a remote override may change the list).
    const auto& list = m_game.configMain().get("lobby").value("font", nlohmann::ordered_json());
    // Only a list whose first entry is a string is used; anything else falls back to the lobby
    // group of the font configuration.
    if (list.is_array() && !list.empty() && list[0].is_string()) return list[0].get<std::string>();
    return m_game.configFonts().get("lobby", 1);
}

void PromotionStrip::create() {
    destroy();
    eng::ScrollViewOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.horizontal = true;
    o.vertical = false;
    o.listener = [this](eng::ScrollView&, const eng::TouchEvent& e) { onTouch(e); };
    auto& view = m_parent.add<eng::ScrollView>(m_game.engine().input(), std::move(o));
    view.setName("promotionStrip");
    view.setPosition(kLeft, kTop);
    m_view = view.ref();
    eng::Group& content = view.content();
    StoreTable& store = m_game.store();

    // Cards are placed in the order they are added, so one that is skipped leaves no gap: with the
    // social card gone, the rating card takes the first place.
    if (store.store().integer({"likeFacebook"}) == 0) {
        if (m_social.amount && m_social.visit) {
            auto& card = content.add<eng::Group>();
            auto& picture = card.add<eng::Image>(kSocialPicture, kWidth, kHeight);
            picture.setAnchor(0, 0);
            // The amount is read once, as the card is built; a later change shows only after a
            // rebuild.
            auto& text = card.add<eng::Text>("Earn: " + std::to_string(m_social.amount()) + " Coins",
                                             eng::TextStyle{font(), 20, eng::TextAlign::Center});
            text.setFillColor({0, 0, 0, 1});
            text.setPosition(kWidth / 2, kHeight / 2 + 30);
            addCard("fbLike", card);
        } else {
            eng::Log::info("promotion strip: the social-page reward is not wired in; no social card");
        }
    }
    if (store.store().integer({"ratedApp"}) == 0) {
        auto& picture = content.add<eng::Image>(kRatePicture, kWidth, kHeight);
        picture.setAnchor(0, 0);
        addCard("rateUs", picture);
    }
    if (auto* houseAds = m_game.find<UtilityHouseAd>()) {
        if (auto ad = houseAds->getNextAvailableAd()) {
            eng::Image* picture = houseAds->createThumbNail(content, *ad, kWidth, kHeight);
            if (picture)
                addCard("promoApp", *picture, *ad);
            else
                m_game.print({"ERROR: Failed to Create House Ad Machine in Scroll Menu"});
        }
    }

    // One card has nowhere to go, so it gets no arrows and no timer, and the lock keeps it from
    // being dragged.
    if (m_cards.size() > 1) {
        addArrow("left");
        addArrow("right");
        m_advance = m_game.engine().timers().every(
            kAdvanceMs, [this](const eng::TimerEvent&) { move(Move::Auto); }, 0, m_view);
    } else {
        view.setIsLocked(true);
    }
}

void PromotionStrip::addCard(std::string kind, eng::DisplayObject& node, HouseAd ad) {
    size_t index = m_cards.size();
    node.setPosition(static_cast<float>(index) * kWidth, 0);
    node.setName(kind);
    // The index is captured instead of a pointer, because m_cards can move its elements as it
    // grows. It stays right since cards are only appended, and destroy() clears them all together.
    node.addTapListener([this, index](eng::TapEvent& e) {
        if (e.numTaps != 1) return false;
        tapCard(index);
        return true;
    });
    // This comes last because it moves the kind out of the parameter, which setName() above still
    // reads.
    m_cards.push_back(Card{std::move(kind), node.ref(), std::move(ad)});
}

void PromotionStrip::addArrow(const char* direction) {
    bool left = std::string_view(direction) == "left";
    auto& arrow = m_parent.add<eng::Image>(left ? kLeftArrow : kRightArrow);
    // Its right edge 5 left of the strip, or its left edge 5 right of it, both at the strip's top.
    arrow.setAnchor(left ? 1.f : 0.f, 0);
    arrow.setPosition(left ? kLeft - kArrowGap : kLeft + kWidth + kArrowGap, kTop);
    arrow.setName(left ? "menuArrowLeft" : "menuArrowRight");
    arrow.addTapListener([this, left](eng::TapEvent& e) {
        if (e.numTaps != 1) return false;
        // Stopped before the move, so that the tap ends the advance even when move() ignores it as
        // busy.
        stopAdvance();
        move(left ? Move::Left : Move::Right);
        return true;
    });
    m_arrows.push_back(arrow.ref());
}

void PromotionStrip::destroy() {
    stopAdvance();
    if (auto* v = view()) v->removeSelf();
    for (auto& a : m_arrows)
        if (auto* o = a.get()) o->removeSelf();
    m_view = {};
    m_arrows.clear();
    m_cards.clear();
    // The removed window may never report the end of a running move; with the flag left set, the
    // next strip would ignore the arrows and the timer.
    m_busy = false;
}

void PromotionStrip::update() {
    destroy();
    create();
}

void PromotionStrip::stopAdvance() {
    if (m_advance) m_game.engine().timers().cancel(m_advance);
    // Clearing the id makes a second call harmless and lets advancing() answer false at once.
    m_advance = {};
}

void PromotionStrip::move(Move direction, std::optional<float> start) {
    eng::ScrollView* v = view();
    if (!v || m_busy) return;
    // The advance waits while the finger holds the strip.
    if (direction == Move::Auto && v->isMoving()) return;
    m_busy = true;
    float from = start.value_or(v->contentPosition().x);
    float contentWidth = v->contentWidth();
    float target = from;
    switch (direction) {
    case Move::Auto:
        // With three cards the content is 588 wide and the last card rests at -392. From there the
        // target would be -588, beyond the limit of 392, so the strip goes back to 0.
        target = from - kWidth;
        if (std::fabs(target) > contentWidth - kWidth) target = 0;
        break;
    case Move::Right:
        // From -392 in a 588 wide strip the target is -588, which reaches 587.5 and is refused;
        // from -196 it is -392 and goes ahead. The half unit allows for rounding in the positions.
        target = from - kWidth;
        if (std::fabs(target) >= std::round(contentWidth) - 0.5f) {
            // Already on the last card.
            m_busy = false;
            return;
        }
        break;
    case Move::Left:
        // Capped at 0, so a step left from the first card stays on it instead of wrapping.
        target = std::min(0.f, from + kWidth);
        break;
    // The target is the start itself: the content returns to the card from which the swipe was
    // counted.
    case Move::SnapBack:
        break;
    }
    // The flag is released only when the scroll reports its end, so taps and timer ticks during
    // the 400 ms are dropped, not queued.
    v->scrollToPosition(target, std::nullopt, kMoveMs, [this] { m_busy = false; });
}

void PromotionStrip::onTouch(const eng::TouchEvent& e) {
    eng::ScrollView* v = view();
    if (!v) return;
    switch (e.phase) {
    case eng::TouchPhase::Began:
        // A finger stops a move in progress where it is, and that move never reports its end; the swipe
        // then counts from the card nearest to where it stopped, so the strip never rests between cards.
        m_busy = false;
        // A strip stopped at -250 gives -1.28 cards, rounded to -1, so the swipe counts from -196.
        m_touchStartX = std::round(v->contentPosition().x / kWidth) * kWidth;
        break;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled: {
        if (v->isLocked()) return;
        // Counting from -196, a release at -130 has moved 66 and goes left to 0, one at -250 has
        // moved -54 and goes right to -392, and one at -220 snaps back. The start is handed to
        // move() so that the target is a whole card away from it, not from where the finger let
        // go. A swipe leaves the advance timer running.
        float moved = v->contentPosition().x - m_touchStartX;
        if (moved > kSwipeDistance)
            move(Move::Left, m_touchStartX);
        else if (moved < -kSwipeDistance)
            move(Move::Right, m_touchStartX);
        else
            move(Move::SnapBack, m_touchStartX);
        break;
    }
    case eng::TouchPhase::Moved:
        break;
    }
}

void PromotionStrip::tapCard(size_t index) {
    if (index >= m_cards.size()) return;
    stopAdvance();
    const Card card = m_cards[index]; // the actions below may rebuild the strip
    if (card.kind == "fbLike") {
        if (m_social.visit) m_social.visit();
    } else if (card.kind == "rateUs") {
        rateApp();
    } else if (card.kind == "promoApp") {
        if (auto* houseAds = m_game.find<UtilityHouseAd>()) houseAds->openInStore(card.ad);
    }
}

void PromotionStrip::rateApp() {
    StoreTable& store = m_game.store();
    // Recorded at the tap, whatever the player then does in the store. The card itself stays up
    // until the next rebuild, when create() finds the value no longer 0.
    store.store().setInteger({"ratedApp"}, 1);
    store.save();
    eng::Device& device = m_game.engine().device();
    if (device.showStorePopup(eng::StorePopup{})) return;
    // No store pop-up on this system: the maker's store page, where the app can be rated.
    const std::string& page = m_game.settings().storePageUrl();
    if (!page.empty()) device.openUrl(page);
}

} // namespace vm
