/*
 * Builds and animates the tournament panel on the stage root: one lasting base group and, inside
 * it, one display at a time (live, end, offer or opted-in), with covers laid over it. Each display
 * builder makes sure the base exists, clears the previous display through destroyDisplays(), then
 * fills a new group and keeps node references to the parts that are rewritten later. Scores,
 * places and seconds left are read from the engine when a display is built or refreshed.
 * Animations are tweens whose ids are stored, so they can be stopped before the nodes they move
 * are removed.
 */
#include "game/tournaments/tournamentPanel.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/Engine.h"
#include "engine/anim/Easing.h"
#include "engine/display/Stage.h"
#include "engine/input/Events.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configFonts.h"
#include "game/store/storeTournament.h"
#include "game/tournaments/tournamentEngine.h"
#include "game/tournaments/tournamentRow.h"

namespace vm {

namespace {
const std::string kFolderPath = TournamentPanel::kFolder;
std::string art(const char* file) { return kFolderPath + file; }
constexpr eng::Color kGold{1, 0.84f, 0.3f, 1};
constexpr eng::Color kCream{1, 0.95f, 0.79f, 1};
} // namespace

// Loads fonts 1 to 3 into slots 0 to 2. font() subtracts one and checks no range, so the index
// given to addText() must be 1, 2 or 3.
TournamentPanel::TournamentPanel(Game& game, TournamentEngine& engine)
    : m_game(game), m_engine(engine), m_tweens(game.engine().tweens()) {
    for (int i = 1; i <= 3; ++i)
        m_fonts.push_back(game.configFonts().get("machine", i));
}

TournamentPanel::~TournamentPanel() { destroy(); }

bool TournamentPanel::autoShow() const { return m_game.tournamentStore().autoShow(); }
float TournamentPanel::shownX() const { return static_cast<float>(m_engine.settings().x); }
// Shifts by the background's width alone. The arrow and tab start at x = m_bgWidth, so on a tucked
// panel they land exactly at shownX() and stay within reach.
float TournamentPanel::tuckedX() const { return shownX() - m_bgWidth; }

// Negative times count as zero. Whole hours drop out: 3725 seconds is 62 minutes and 5 seconds,
// shown as "02:05". The two remainders keep each number to two digits, so the text fits the
// buffer.
std::string TournamentPanel::clockText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>((seconds / 60) % 60),
                  static_cast<int>(seconds % 60));
    return buf;
}

eng::Text& TournamentPanel::addText(eng::Group& parent, const std::string& text, int fontIndex, float size,
                                    float y, eng::Color color) {
    auto& t = parent.add<eng::Text>(text, eng::TextStyle{font(fontIndex), size, eng::TextAlign::Center, 0});
    t.setPosition(centreX(), y);
    t.setFillColor(color);
    return t;
}

// --- Base and tab -----------------------------------------------------------------------------------------

void TournamentPanel::createBaseDisplay() {
    if (m_base) return;
    auto& stage = m_game.engine().stage();
    auto& base = stage.root().add<eng::Group>();
    base.setName("tournamentPanel");
    auto& bg = base.add<eng::Image>(art("bg.png"));
    // A missing picture has no size of its own: keep the panel's usual size.
    if (bg.width() <= 0 || bg.height() <= 0) bg.setSize(m_bgWidth, m_bgHeight);
    // The measured size must be stored before setArrow() runs, because the arrow, the tab,
    // centreX() and tuckedX() are all derived from it.
    m_bgWidth = bg.width();
    m_bgHeight = bg.height();
    bg.setAnchor(0, 0);
    m_bg = bg.ref();
    // setArrow() finds its parent through base(), so m_base has to be set first or no arrow and
    // tab would be made.
    m_base = base.ref();
    setArrow(autoShow());
    base.setPosition(autoShow() ? shownX() : tuckedX(), static_cast<float>(m_engine.settings().y));
}

// The two directions use different pictures, so the arrow image is replaced on each call. The tab
// is made only once, with its width taken from the first arrow plus 25.
void TournamentPanel::setArrow(bool shown) {
    auto* base = this->base();
    if (!base) return;
    if (auto* old = m_arrow.get()) old->removeSelf();
    auto& arrow = base->add<eng::Image>(art(shown ? "Arrow-Backward.png" : "Arrow-Forward.png"));
    if (arrow.width() <= 0) arrow.setSize(30, 70);
    arrow.setAnchor(0, 0.5f);
    arrow.setPosition(m_bgWidth, m_bgHeight / 2);
    m_arrow = arrow.ref();
    if (!m_tab) {
        auto& tab = base->add<eng::Rect>(arrow.width() + kTabExtraWidth, m_bgHeight);
        tab.setAnchor(0, 0);
        tab.setPosition(m_bgWidth, 0);
        // The tab is invisible and serves only as a touch area over the arrow, so hit testing is
        // switched on explicitly.
        tab.setAlpha(0);
        tab.setHitTestable(true);
        tab.setName("tournamentTab");
        tab.addTapListener([this](eng::TapEvent&) {
            tapTab();
            return true;
        });
        m_tab = tab.ref();
    }
}

// The store is changed before the slide, since autoShow() reads it and other methods use it to
// decide whether the panel is shown.
void TournamentPanel::tapTab() {
    bool shown = !autoShow();
    m_game.tournamentStore().setAutoShow(shown);
    m_game.tournamentStore().save();
    m_game.logEvent(shown ? "Tournament:Show_Hide:Show" : "Tournament:Show_Hide:Hide", Value(1));
    toggleMainDisplay(shown);
}

void TournamentPanel::toggleMainDisplay(bool shown) {
    if (!base()) return;
    setArrow(shown);
    slideTo(shown ? shownX() : tuckedX());
}

void TournamentPanel::slideTo(float x) {
    auto* base = this->base();
    if (!base) return;
    // A slide still running is ended at its own target, not where it happens to be, so the new one
    // starts from a resting position. A second tap in mid-slide therefore makes the panel jump to
    // the end and slide back.
    if (m_slide && m_tweens.isActive(m_slide)) {
        m_tweens.cancel(m_slide);
        base->setX(m_slideTarget);
    }
    m_slideTarget = x;
    eng::TweenOptions o;
    o.timeMs = kSlideMs;
    o.onComplete = [this] { m_slide = {}; };
    m_slide = m_tweens.to(*base, {{"x", x}}, o);
}

// --- Displays ---------------------------------------------------------------------------------------------

void TournamentPanel::liveDisplay() {
    createBaseDisplay();
    auto* base = this->base();
    // Undoes the hiding done by lockUserIdleOverlay(): the panel becomes visible while still off
    // to the left and slides back by the stored distance. The stored value is used because the
    // group's content, and so its width, may have changed since.
    if (autoShow() && m_hiddenByIdle) {
        m_hiddenByIdle = false;
        base->setVisible(true);
        slideTo(base->x() + m_idleShift);
    }
    destroyDisplays();
    auto& live = base->add<eng::Group>();
    live.setName("tournamentLive");
    m_live = live.ref();

    auto& countdown = addText(live, clockText(m_engine.secondsLeft()), 3, 35, 68);
    m_countdown = countdown.ref();
    m_countdownKind = CountdownKind::Live;
    addText(live, "1st Place Prize", 1, 18, 105, kCream);
    m_prize = firstPrize(m_engine.numOfPlayers(), m_engine.settings().winMultiplier);
    addText(live, comma_value(static_cast<double>(m_prize)), 1, 45, 138, kGold);

    auto& window = live.add<eng::Container>(kWindowWidth, kWindowHeight);
    window.setPosition(centreX(), kWindowY);
    m_window = window.ref();
    m_rows.clear();
    auto& me = createRow(window, true);
    // Until the first updateLiveDisplay() the neighbours stand 94 above and 94 below the player's
    // row, with avatar 1 and no place.
    for (int i = 0; i < 2; ++i) {
        auto& other = createRow(window, false);
        other.updateLive({1, std::nullopt, std::nullopt, (i == 0 ? -1.f : 1.f) * kRowSpacing});
        m_rows.push_back(other.ref());
    }
    // The player's row goes to the head of the list, though playerRow() and updateLiveDisplay()
    // find it by isPlayer() and not by its position.
    m_rows.insert(m_rows.begin(), me.ref());
    me.toFront();

    // Made hidden, and shown only while runRankAnimation() is in progress.
    auto& grey = window.add<eng::Image>(art("Overlay-Grey.png"), kWindowWidth, kWindowHeight);
    grey.setVisible(false);
    m_grey = grey.ref();
}

TournamentRow& TournamentPanel::createRow(eng::Group& parent, bool isPlayer) {
    return parent.add<TournamentRow>(m_game.configFonts(), isPlayer);
}

TournamentRow* TournamentPanel::playerRow() const {
    for (const auto& r : m_rows)
        if (auto* row = r.as<TournamentRow>(); row && row->isPlayer()) return row;
    return nullptr;
}

// Sorted by y because the order in m_rows is fixed while the rows change places on screen. Rows
// hidden for lack of a competitor are left out.
std::vector<TournamentRow*> TournamentPanel::rows() const {
    std::vector<TournamentRow*> out;
    for (const auto& r : m_rows)
        if (auto* row = r.as<TournamentRow>(); row && row->isVisible()) out.push_back(row);
    std::sort(out.begin(), out.end(), [](TournamentRow* a, TournamentRow* b) { return a->y() < b->y(); });
    return out;
}

std::vector<eng::Image*> TournamentPanel::rankArrows() const {
    std::vector<eng::Image*> out;
    for (auto* a : {m_arrowLeft.as<eng::Image>(), m_arrowRight.as<eng::Image>()})
        if (a) out.push_back(a);
    return out;
}

void TournamentPanel::updateLiveDisplay() {
    if (!liveUp()) return;
    // Every refresh first ends a running animation and resets scale, width and cover, so the rows
    // are laid out from a resting state. This happens even when the score list turns out to be
    // empty.
    cancelRankAnimation();
    std::vector<ScoreEntry> scores = m_engine.scores();
    int n = static_cast<int>(scores.size());
    if (n == 0) return;
    SelfStats me = m_engine.self();
    // The place is used as an index into the scores below, so it is forced into 1..n.
    int p = std::clamp(me.place, 1, n);
    // The window of places: the player's and one each side, held inside the list at its ends.
    int span = std::min(3, n);
    // With 10 entries, place 5 shows 4 to 6, place 1 shows 1 to 3 and place 10 shows 8 to 10. With
    // 2 entries the span is 2, so the window starts at 1 and the third slot stays empty.
    int first = std::clamp(p - 1, 1, n - span + 1);
    // Scores are kept in bet multiples, so they are turned into coins here: 12.5 at a displayed
    // bet of 200 gives 2500.
    double bet = static_cast<double>(m_engine.displayedBet());

    std::vector<TournamentRow*> others;
    TournamentRow* mine = nullptr;
    for (const auto& r : m_rows) {
        auto* row = r.as<TournamentRow>();
        if (!row) continue;
        if (row->isPlayer())
            mine = row;
        else
            others.push_back(row);
    }
    size_t next = 0;
    float playerY = 0;
    for (int i = 0; i < 3; ++i) {
        int place = first + i;
        // The slots lie at -94, 0 and 94. The player's row is in the middle only when it has a
        // neighbour on each side; in first place it takes the top slot.
        float y = static_cast<float>(i - 1) * kRowSpacing;
        if (place > n) continue;
        const ScoreEntry& e = scores[place - 1];
        if (place == p && mine) {
            mine->updateLive({std::nullopt, place, e.score * bet, y});
            playerY = y;
        } else if (next < others.size()) {
            // The two neighbour rows are handed out in order from the top. One may have been
            // hidden by an earlier, shorter list, so it is made visible again.
            TournamentRow* row = others[next++];
            row->setVisible(true);
            row->updateLive({e.isPlayer() ? 1 : e.avatar, place, e.score * bet, y});
        }
    }
    // Rows without an entry are hidden and kept for later: with one entry both go, with two
    // entries one does.
    for (; next < others.size(); ++next)
        others[next]->setVisible(false);
    if (mine) mine->toFront();
    if (auto* grey = m_grey.get()) grey->toFront();

    // Negative means a better place. Going from 5 to 4 gives -1 and animates, 4 to 5 gives 1 and
    // is passed over, 4 to 6 gives 2 and animates. The new place is remembered even when the
    // animation is held back, so the same change is not played later.
    int change = p - m_engine.rememberedPlace();
    m_engine.setRememberedPlace(p);
    if (autoShow() && !processingUp() && me.score > 0 && (change < 0 || change >= 2))
        runRankAnimation(change < 0, playerY);
}

// Three movements run together: two arrows travel 25 units up or down beside the row, the row
// grows and shrinks, and the window widens and narrows with it. All tween ids go into
// m_rankTweens, which is what lets cancelRankAnimation() stop everything at once.
void TournamentPanel::runRankAnimation(bool improved, float rowY) {
    auto* window = rankWindow();
    auto* row = playerRow();
    auto* grey = m_grey.get();
    if (!window || !row || !grey) return;
    m_rankAnimating = true;
    grey->setVisible(true);
    grey->toFront();
    for (auto* a : {m_arrowLeft.get(), m_arrowRight.get()})
        if (a) a->removeSelf();
    const char* file = improved ? "Rank-Arrow-Up.png" : "Rank-Arrow-Down.png";
    float dy = improved ? -kArrowTravel : kArrowTravel;
    m_arrowHomeY = rowY;
    // The arrows stand at x = -73.5 and 73.5, 28 units inside the window's edges.
    for (int side = -1; side <= 1; side += 2) {
        auto& arrow = window->add<eng::Image>(art(file));
        if (arrow.width() <= 0) arrow.setSize(40, 52);
        arrow.setPosition(static_cast<float>(side) * (kWindowWidth / 2 - 28), rowY);
        (side < 0 ? m_arrowLeft : m_arrowRight) = arrow.ref();
        eng::TweenOptions o;
        o.timeMs = kArrowSlideMs;
        o.easing = eng::ease::outCirc;
        // Both arrows take 1200 ms, so one completion is enough to end the whole animation.
        // Growing and shrinking need 500 + 300 = 800 ms and are over by then.
        if (side > 0) o.onComplete = [this] { cancelRankAnimation(); };
        m_rankTweens.push_back(m_tweens.to(arrow, {{"y", rowY + dy}}, o));
    }
    // The cover dims the neighbours; the player's row and the arrows stay above it.
    grey->toFront();
    row->toFront();
    for (auto* a : rankArrows())
        a->toFront();

    eng::TweenOptions grow;
    grow.timeMs = kRowGrowMs;
    grow.onComplete = [this] {
        // Row and window are looked up again instead of captured, as they may have been removed
        // while the row was growing.
        auto* row = playerRow();
        auto* window = rankWindow();
        if (!row || !window) return;
        eng::TweenOptions shrink;
        shrink.timeMs = kRowShrinkMs;
        m_rankTweens.push_back(m_tweens.to(*row, {{"xScale", 1}, {"yScale", 1}}, shrink));
        m_rankTweens.push_back(m_tweens.to(*window, {{"width", kWindowWidth}}, shrink));
    };
    m_rankTweens.push_back(m_tweens.to(*row, {{"xScale", kRowGrowScale}, {"yScale", kRowGrowScale}}, grow));
    // At scale 1.2 the 200-wide row measures 240, more than the window's usual 203, so the window
    // opens to 244 in the same time.
    eng::TweenOptions widen;
    widen.timeMs = kRowGrowMs;
    m_rankTweens.push_back(m_tweens.to(*window, {{"width", kWindowWideWidth}}, widen));
}

// Also serves as the normal ending, called by the right arrow's completion. It can be called with
// nothing running: it then merely sets the resting values again.
void TournamentPanel::cancelRankAnimation() {
    std::vector<eng::TweenId> tweens;
    // The list is emptied before the cancelling starts, so m_rankTweens holds no stale ids
    // afterwards.
    tweens.swap(m_rankTweens);
    for (auto id : tweens)
        m_tweens.cancel(id);
    m_rankAnimating = false;
    if (auto* row = playerRow()) row->setScale(1, 1);
    if (auto* window = rankWindow()) window->setWidth(kWindowWidth);
    if (auto* grey = m_grey.get()) grey->setVisible(false);
    for (auto* a : {m_arrowLeft.get(), m_arrowRight.get()})
        if (a) a->removeSelf();
    m_arrowLeft = m_arrowRight = {};
}

void TournamentPanel::endDisplay(std::function<void()> onOptIn) {
    createBaseDisplay();
    if (m_turn) {
        m_tweens.cancel(m_turn);
        m_turn = {};
    }
    destroyDisplays();
    auto& end = base()->add<eng::Group>();
    end.setName("tournamentEnd");
    m_end = end.ref();
    addStartsIn(end, CountdownKind::End);
    // With an Opt-In button the last result moves down to make room for it.
    const bool offer = static_cast<bool>(onOptIn);
    if (offer) addOptInButton(end, kEndOptInY, std::move(onOptIn));
    float lastY = offer ? 310.f : 225.f;
    auto& last = addText(end, "Last Tournament", 2, 18, lastY, kCream);
    addText(end, "Your Rank", 2, 18, lastY + last.height() + 5, kCream);
    auto& row = createRow(end, true);
    row.setX(centreX());
    const SelfStats& me = m_engine.self();
    row.updateLive({std::nullopt, me.place, me.score * static_cast<double>(m_engine.displayedBet()),
                    offer ? 400.f : 350.f});
    m_rows = {row.ref()};
}

void TournamentPanel::availableDisplay(std::function<void()> onOptIn) {
    createBaseDisplay();
    destroyDisplays();
    auto& offer = base()->add<eng::Group>();
    offer.setName("tournamentOffer");
    m_avail = offer.ref();
    addStartsIn(offer, CountdownKind::Avail);
    addSignUpBlock(offer);
    addOptInButton(offer, kOptInY, std::move(onOptIn));
}

void TournamentPanel::optedInDisplay(int64_t entry) {
    createBaseDisplay();
    destroyDisplays();
    auto& wait = base()->add<eng::Group>();
    wait.setName("tournamentOptedIn");
    m_optedIn = wait.ref();
    addStartsIn(wait, CountdownKind::OptIn);
    addSignUpBlock(wait);
    auto& row = createRow(wait, true);
    row.setPosition(centreX(), kOptInY);
    row.showEntry(entry);
    m_rows = {row.ref()};
}

// Makes its text the one countdown that setCountdownText() and the blink work on; the kind tells
// the engine's clock which display it belongs to.
void TournamentPanel::addStartsIn(eng::Group& display, CountdownKind kind) {
    addText(display, "Starts In", 3, 25, 68);
    auto& countdown = addText(display, clockText(m_engine.secondsLeft()), 1, 45, 125, kGold);
    m_countdown = countdown.ref();
    m_countdownKind = kind;
}

void TournamentPanel::addOptInButton(eng::Group& display, float y, std::function<void()> onOptIn) {
    eng::ButtonOptions b;
    b.id = "tournamentOptIn";
    b.defaultFile = art("Opt-In.png");
    b.overFile = art("Opt-In-pushed.png");
    // One opt-in per display: the display goes as the player opts in, but a second finger on the same
    // frame must not enter twice.
    auto once = std::make_shared<bool>(false);
    // The flag is shared because the handler is stored in a copyable function object: each copy
    // must see the same flag. It is set before cb() runs, so a release arriving during the call is
    // ignored too.
    b.onRelease = [once, cb = std::move(onOptIn)](eng::Button&, const eng::TouchEvent&) {
        if (*once || !cb) return;
        *once = true;
        cb();
    };
    auto& button = display.add<eng::Button>(b);
    button.setPosition(centreX(), y);
    m_optIn = button.ref();
}

// The order in which children are added matters: updateTourneyInfoDisplay() finds the count at
// index 2 and the prizes at 3 to 5. The texts start as placeholders, so an update only has to
// replace their wording.
void TournamentPanel::addSignUpBlock(eng::Group& display) {
    auto& block = display.add<eng::Group>();
    block.setName("tournamentSignUp");
    auto& plate = block.add<eng::Image>(art("SignUp-BG.png"));
    plate.setPosition(centreX(), kSignUpY + 53);
    addText(block, "Users Entered", 2, 15, kSignUpY, kCream);
    addText(block, "0 of 0", 1, 22, kSignUpY + 25, kGold);
    // The prize lines come out at y = 246, 270 and 294.
    for (int place = 1; place <= 3; ++place)
        addText(block, "", 2, 20, kSignUpY + 32 + 24.f * static_cast<float>(place));
    m_signUp = block.ref();
}

void TournamentPanel::updateTourneyInfoDisplay(int64_t users, int64_t players, int64_t winMultiplier) {
    auto* block = m_signUp.as<eng::Group>();
    if (!block || (!availableUp() && !optedInUp())) return;
    // Children: the plate, "Users Entered", the count, then one line per prize.
    auto text = [block](int i) { return dynamic_cast<eng::Text*>(block->child(i)); };
    if (auto* t = text(2))
        t->setText(comma_value(static_cast<double>(users)) + " of " +
                   comma_value(static_cast<double>(players + 50)));
    for (int place = 1; place <= 3; ++place)
        if (auto* t = text(2 + place))
            t->setText(std::to_string(place) + ordinalSuffix(place) + " " +
                       comma_value(static_cast<double>(prizeForPlace(place, users, winMultiplier))));
}

std::vector<std::string> TournamentPanel::signUpLines() const {
    std::vector<std::string> out;
    auto* block = m_signUp.as<eng::Group>();
    if (!block) return out;
    // The plate is an image, so the cast fails for it and only the text lines are collected.
    for (int i = 0; i < block->numChildren(); ++i)
        if (auto* t = dynamic_cast<const eng::Text*>(block->child(i))) out.push_back(t->text());
    return out;
}

void TournamentPanel::removeEndDisplay() {
    if (!m_end) return;
    // A blink on this display's countdown is stopped while the text still exists. A countdown of
    // another kind is left blinking.
    if (m_countdown && m_countdownKind == CountdownKind::End) stopBlink();
    m_end.get()->removeSelf();
    m_end = {};
    m_optIn = {};
}

// Used for whole displays as well as covers. The reference is cleared even when its node is
// already gone, so the state queries report false afterwards.
void TournamentPanel::removeCover(eng::NodeRef& cover) {
    if (auto* c = cover.get()) c->removeSelf();
    cover = {};
}

// Lies over the current display without destroying it. A repeated call replaces the earlier cover
// and its turning indicator, so they never pile up.
void TournamentPanel::lockOverlay() {
    createBaseDisplay();
    if (m_turn) m_tweens.cancel(m_turn);
    m_turn = {};
    removeCover(m_processing);
    auto& cover = base()->add<eng::Group>();
    cover.setName("tournamentProcessing");
    cover.setPosition(centreX(), kWindowY);
    auto& veil = cover.add<eng::Image>(art("Overlay-Processing.png"), kWindowWidth, kWindowHeight);
    veil.setAlpha(0.9f);
    auto& indicator = cover.add<eng::Image>(art("Indicator.png"));
    if (indicator.width() <= 0) indicator.setSize(64, 64);
    indicator.setY(-50);
    m_indicator = indicator.ref();
    m_processing = cover.ref();
    // The new cover was added last and would lie above these two. Bringing the tab forward after
    // the arrow leaves it on top, where it can take the tap.
    if (auto* a = m_arrow.get()) a->toFront();
    if (auto* t = m_tab.get()) t->toFront();
    if (autoShow()) turnIndicator();
}

void TournamentPanel::turnIndicator() {
    auto* indicator = m_indicator.get();
    if (!indicator) {
        m_turn = {};
        return;
    }
    // A full turn ends at 360, which looks the same as 0, so the reset between turns is not
    // visible. Each completion starts the next turn until the indicator is gone or m_turn is
    // cancelled.
    indicator->setRotation(0);
    eng::TweenOptions o;
    o.timeMs = kIndicatorTurnMs;
    o.easing = eng::ease::inOutCubic;
    o.onComplete = [this] { turnIndicator(); };
    m_turn = m_tweens.to(*indicator, {{"rotation", 360}}, o);
}

void TournamentPanel::lockUserIdleOverlay() {
    createBaseDisplay();
    auto* base = this->base();
    removeCover(m_idle);
    auto& cover = base->add<eng::Group>();
    cover.setName("tournamentIdle");
    auto& shade = cover.add<eng::Rect>(m_bgWidth, m_bgHeight);
    shade.setAnchor(0, 0);
    shade.setFillColor({0, 0, 0, 1});
    shade.setAlpha(0.9f);
    addText(cover, "Entering", 1, 25, 100);
    addText(cover, "Tournament", 1, 25, 150);
    m_idle = cover.ref();
    if (auto* a = m_arrow.get()) a->toFront();
    if (auto* t = m_tab.get()) t->toFront();
    // A shown panel is moved off by its own width and hidden until liveDisplay() brings it back.
    // The m_hiddenByIdle check keeps a repeated call from shifting it twice.
    if (autoShow() && !m_hiddenByIdle) {
        // The slide is settled first, so the shift starts from a resting position. With x = 10 and
        // a width of 260 the panel goes to -250, and adding 260 later returns it to 10.
        if (m_slide) {
            m_tweens.cancel(m_slide);
            m_slide = {};
            base->setX(m_slideTarget);
        }
        m_idleShift = base->width();
        base->setX(base->x() - m_idleShift);
        base->setVisible(false);
        m_hiddenByIdle = true;
    }
}

void TournamentPanel::setCountdownText(const std::string& text) {
    if (auto* t = countdown()) t->setText(text);
}

// Two tweens of 450 ms alternate, out and then in, and m_blink holds the id of whichever is
// running. A call while it is set does nothing, which prevents a second chain.
void TournamentPanel::startBlink() {
    auto* t = countdown();
    if (!t || m_blink) return;
    eng::TweenOptions out;
    out.timeMs = kBlinkCycleMs / 2;
    out.onComplete = [this] {
        // The text is fetched anew, because the countdown may have been removed during the fade.
        auto* t = countdown();
        if (!t || !m_blink) return;
        eng::TweenOptions in;
        in.timeMs = kBlinkCycleMs / 2;
        in.onComplete = [this] {
            if (!m_blink) return;
            // Must be cleared before the restart, or startBlink() would take the blink as still
            // running and return.
            m_blink = {};
            startBlink();
        };
        m_blink = m_tweens.to(*t, {{"alpha", 1}}, in);
    };
    m_blink = m_tweens.to(*t, {{"alpha", 0}}, out);
}

void TournamentPanel::stopBlink() {
    if (m_blink) m_tweens.cancel(m_blink);
    m_blink = {};
    // The fade may have been cut off halfway, so full opacity is restored.
    if (auto* t = countdown()) t->setAlpha(1);
}

// --- Cancelling and removing ------------------------------------------------------------------------------

void TournamentPanel::cancelTransitions(bool all) {
    cancelRankAnimation();
    if (!all) return;
    // The panel is put where the slide was heading, so it never rests between shown and tucked
    // away.
    if (m_slide) {
        m_tweens.cancel(m_slide);
        m_slide = {};
        if (auto* base = this->base()) base->setX(m_slideTarget);
    }
    if (m_turn) m_tweens.cancel(m_turn);
    m_turn = {};
    stopBlink();
}

// Leaves the base, its arrow, its tab and a running slide alone. liveDisplay() relies on this: the
// slide it starts just before this call goes on while the content is replaced.
void TournamentPanel::destroyDisplays() {
    cancelRankAnimation();
    stopBlink();
    if (m_turn) m_tweens.cancel(m_turn);
    m_turn = {};
    for (auto* ref : {&m_live, &m_end, &m_avail, &m_optedIn, &m_processing, &m_idle, &m_countdown})
        removeCover(*ref);
    // These nodes are children of the displays and covers removed above, so only the references
    // need clearing.
    m_optIn = m_signUp = {};
    m_countdownKind = CountdownKind::None;
    m_rows.clear();
    m_window = m_grey = m_indicator = {};
    m_prize = 0;
}

// Transitions are cancelled first, while the base they act on still exists; their callbacks also
// hold this panel's pointer. A second call, such as the destructor's, finds nothing left to
// remove, and createBaseDisplay() can build the panel anew afterwards.
void TournamentPanel::destroy() {
    cancelTransitions(true);
    destroyDisplays();
    if (auto* base = m_base.get()) base->removeSelf();
    m_base = m_bg = m_arrow = m_tab = {};
    m_hiddenByIdle = false;
}

} // namespace vm
