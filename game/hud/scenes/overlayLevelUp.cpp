/*
 * Plays the level-up celebration and pays the reward when the overlay closes. Creation works out
 * the total from the old level, the new level and the base amount, builds the panel with most
 * parts invisible, and schedules the sequence: the terms fade in, the star flips to the new level,
 * and the terms give way to a running count. The last tick of that count reveals the Collect
 * button. Collect only starts the hiding; payment waits for the hide to reach its Did phase and
 * happens once per creation.
 */
#include "game/hud/scenes/overlayLevelUp.h"

#include <string>

#include "engine/Engine.h"
#include "engine/anim/Tweens.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configFonts.h"
#include "game/core/sceneParams.h"
#include "game/hud/hudEvents.h"
#include "game/hud/scripts/scriptLevel.h"
#include "game/services/adEvents.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityParticleEmitter.h"
#include "game/toolkit/utilityStrokeText.h"

namespace vm {

namespace {

const eng::Color kOrange{1, 0.46f, 0, 1};
const eng::Color kYellow{0.97f, 0.84f, 0.05f, 1};
const eng::Color kWhite{1, 1, 1, 1};

// Layout around the centre of the screen (the panel is 720 x 560 with its title across the top, a
// dark box across its lower half, where the reward is shown, and room under that for Collect).
constexpr float kStarY = 300;
constexpr float kStarNumberDY = 8; // the star's optical centre sits a little below its box's
constexpr float kLabelY = 440, kAmountY = 492, kTimesY = 475;
constexpr float kColumn = 180; // "Base Amount" left of the centre, "Level" right of it
constexpr float kRewardY = 475;
constexpr float kMoneyDX = -160, kMoneyW = 176, kMoneyH = 120;
constexpr float kCounterDX = 90;
constexpr float kCollectY = 578;

// Reuses the emitter module when the game already has one and installs it on first use, so
// repeated overlays share a single emitter.
UtilityParticleEmitter& particles(Game& game) {
    if (auto* p = game.find<UtilityParticleEmitter>()) return *p;
    return game.install(std::make_unique<UtilityParticleEmitter>(game.engine()));
}

} // namespace

OverlayLevelUp::OverlayLevelUp(Game& game) : m_game(game) {}

// Up to one level gained pays base times the new level. A larger jump sums base times level from
// oldLevel to newLevel, both ends included: base 1000 from level 3 to 5 gives 3000 + 4000 + 5000 =
// 12000.
int64_t OverlayLevelUp::reward(int64_t base, int64_t oldLevel, int64_t newLevel) {
    if (newLevel - oldLevel <= 1) return base * newLevel;
    int64_t sum = 0;
    for (int64_t i = oldLevel; i <= newLevel; ++i)
        sum += base * i;
    return sum;
}

// The value the count starts from. A single level counts up from 0; a jump starts at the total
// less the newest level's share, so the 12000 of levels 3 to 5 starts at 7000 and the count adds
// the last 5000.
int64_t OverlayLevelUp::counterStart(int64_t base, int64_t oldLevel, int64_t newLevel) {
    if (newLevel - oldLevel <= 1) return 0;
    return reward(base, oldLevel, newLevel) - base * newLevel;
}

// Divides the font size by more as the number gains digits, starting at 10000. The largest
// threshold must be tested first, since a big number passes the smaller ones too.
float OverlayLevelUp::shrink(float s, double v) {
    if (v >= 100000000) return s / 2;
    if (v >= 10000000) return s / 1.5f;
    if (v >= 1000000) return s / 1.4f;
    if (v >= 100000) return s / 1.3f;
    if (v >= 10000) return s / 1.2f;
    return s;
}

// Picks the next increment from what is still missing, so the count runs fast at first and slows
// near the end. The step is never larger than r, so the count can't overshoot. From 5000 it takes
// four steps of 1000, one of 500, four of 100, one of 50 and five of 10, fifteen ticks in all. The
// table comparison is strict: exactly 5000 yields 1000.
int64_t OverlayLevelUp::countStep(int64_t r) {
    static constexpr int64_t kSteps[] = {10000000000, 1000000000, 100000000, 10000000, 1000000, 100000,
                                         10000,       5000,       1000,      500,      100,     50};
    for (int64_t s : kSteps)
        if (r > s) return s;
    if (r >= 10) return 10;
    if (r >= 1) return 1;
    return 0;
}

void OverlayLevelUp::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    // Missing parameters fall back to the stored level, and the old level falls back to the new
    // one, which reward() treats like a single level gained.
    m_newLevel = static_cast<int64_t>(p["newLevel"].asNumber(static_cast<double>(m_game.store().level())));
    m_oldLevel = static_cast<int64_t>(p["oldLevel"].asNumber(static_cast<double>(m_newLevel)));
    m_base = static_cast<int64_t>(p["baseAmount"].asNumber(1000));
    m_onComplete = Completion(continuation(p["onComplete"]));
    // Decides how close() pays: a set id pays the entry already in the journal, an empty one makes
    // close() book the reward itself.
    m_grantId = p["grantId"].asString();
    m_collecting = m_paid = false;

    eng::Engine& engine = m_game.engine();
    eng::Tweens& tweens = engine.tweens();
    eng::Timers& timers = engine.timers();
    eng::Group& view = this->view();
    eng::NodeRef owner = view.ref();
    const float cx = engine.stage().contentWidth() / 2, cy = engine.stage().contentHeight() / 2;

    m_reward = reward(m_base, m_oldLevel, m_newLevel);
    m_counter = counterStart(m_base, m_oldLevel, m_newLevel);
    m_startSize = shrink(kCounterSize, static_cast<double>(m_counter));

    std::string bold = m_game.configFonts().get("machine", 1);
    auto gradientText = [&](const std::string& text, float size, float width, float x,
                            float y) -> StrokeText& {
        StrokeTextOptions o;
        o.text = text;
        o.font = bold;
        o.fontSize = size;
        o.width = width;
        o.align = eng::TextAlign::Center;
        o.x = x;
        o.y = y;
        o.strokeWidth = 2;
        o.fillColor = eng::Paint::vertical(kOrange, kYellow);
        return UtilityStrokeText::newText(view, o);
    };
    auto label = [&](const std::string& text, float x, float y) -> eng::Text& {
        auto& t = view.add<eng::Text>(text, eng::TextStyle{bold, 25, eng::TextAlign::Center, 0});
        t.setFillColor(kWhite);
        t.setPosition(x, y);
        return t;
    };

    view.add<eng::Image>("hud/images/level/Level-Up-Scren-BG.png").setPosition(cx, cy);
    auto& star = view.add<eng::Image>("hud/images/level/Star.png");
    star.setPosition(cx, kStarY);
    // The size is chosen by the new level although the old one is shown first, because the same
    // text object later takes the new number: going from 99 to 100 already starts at 45.
    StrokeText& starNumber = gradientText(std::to_string(m_oldLevel), m_newLevel >= 100 ? 45.f : 55.f, 100,
                                          cx, kStarY + kStarNumberDY);
    m_starNumber = starNumber.ref();

    eng::Text& baseLabel = label("Base Amount", cx - kColumn, kLabelY);
    StrokeText& baseAmount =
        gradientText(number_format(static_cast<double>(m_base), 0), 60, 0, cx - kColumn, kAmountY);
    StrokeText& times = gradientText("X", 50, 0, cx, kTimesY);
    eng::Text& levelLabel = label("Level", cx + kColumn, kLabelY);
    StrokeText& levelNumber = gradientText(std::to_string(m_newLevel), 60, 0, cx + kColumn, kAmountY);
    // The order matters: the first four fade in one after another by index, while the fifth, the
    // new level's number, is timed separately to go with the star.
    eng::DisplayObject* reveal[] = {&baseLabel, &baseAmount, &times, &levelLabel, &levelNumber};
    for (auto* o : reveal)
        o->setAlpha(0);

    auto& money = view.add<eng::Image>("hud/images/level/Money.png", kMoneyW, kMoneyH);
    money.setPosition(cx + kMoneyDX, kRewardY);
    money.setAlpha(0);
    m_money = money.ref();

    auto& counter = view.add<eng::Text>(number_format(static_cast<double>(m_counter), 0),
                                        eng::TextStyle{bold, m_startSize, eng::TextAlign::Center, 0});
    counter.setFillGradient(eng::Gradient{kOrange, kYellow});
    counter.setPosition(cx + kCounterDX, kRewardY);
    counter.setAlpha(0);
    m_counterText = counter.ref();

    eng::ButtonOptions bo;
    bo.id = "btnCollect";
    bo.defaultFile = "hud/images/level/COLLECT.png";
    bo.overFile = "hud/images/level/COLLECT-pushed.png";
    bo.width = 232;
    bo.height = 64;
    bo.onRelease = [this](eng::Button&, const eng::TouchEvent&) { collect(); };
    auto& button = view.add<eng::Button>(bo);
    button.setName("btnCollect");
    button.setPosition(cx, kCollectY);
    // Stays hidden until tick() reaches the total, so the player can't collect while the count is
    // still running.
    button.setVisible(false);
    m_collect = button.ref();

    // The celebration plays over the panel and goes with the overlay's view.
    UtilityParticleEmitter& fx = particles(m_game);
    ParticleEmitterOptions po;
    po.filePath = "slots/images/particles/";
    po.fileName = "levelup";
    po.id = kParticles;
    po.x = cx;
    po.y = cy;
    po.maxParticles = 200;
    po.parent = &view;
    fx.newEmitter(po);
    fx.start(kParticles);

    // The reward's parts, one after another, then the new level under "Level".
    for (int i = 0; i < 4; ++i)
        tweens.to(*reveal[i], {{"alpha", 1}}, {.timeMs = kRevealMs, .delayMs = kRevealMs * i});
    // The four fades start at 0, 1, 2 and 3 times kRevealMs, so this is the moment the last of
    // them ends. The star starts turning 100 ms later.
    const double flipAt = kRevealMs * 4;
    tweens.to(levelNumber, {{"alpha", 1}}, {.timeMs = kRevealMs, .delayMs = flipAt});

    // The star turns over from the old level to the new one.
    eng::NodeRef starRef = star.ref(), numberRef = starNumber.ref();
    std::string newText = std::to_string(m_newLevel);
    // Runs while both nodes are tiny and fully transparent, so the change of number isn't seen.
    // The nodes are held as refs and checked, since the view may be gone by then.
    auto growBack = [&tweens, starRef, numberRef, newText] {
        if (auto* n = numberRef.as<StrokeText>()) n->update(newText);
        for (const auto& r : {starRef, numberRef})
            if (auto* o = r.get())
                tweens.to(*o, {{"xScale", 1}, {"yScale", 1}, {"alpha", 1}, {"rotation", 0}}, {.timeMs = 200});
    };
    tweens.to(star, {{"xScale", 0.1}, {"yScale", 0.1}, {"alpha", 0}, {"rotation", 360}},
              {.timeMs = 100, .delayMs = flipAt + 100});
    // Only this tween carries the callback. The star's tween has the same timing, and growBack
    // restores both nodes, so hanging it on both would run it twice.
    tweens.to(starNumber, {{"xScale", 0.1}, {"yScale", 0.1}, {"alpha", 0}, {"rotation", 360}},
              {.timeMs = 100, .delayMs = flipAt + 100, .onComplete = growBack});

    std::vector<eng::NodeRef> texts;
    for (auto* o : reveal)
        texts.push_back(o->ref());
    // Clears the terms away and shows the money picture at the same delay at which the counter
    // begins to fade in, so one replaces the other in the same area.
    timers.after(
        kCountStartMs,
        [texts, moneyRef = m_money] {
            for (const auto& r : texts)
                if (auto* o = r.get()) o->setVisible(false);
            if (auto* m = moneyRef.get()) m->setAlpha(1);
        },
        owner);
    // Counting begins only after the fade has finished, so the player sees it from its starting
    // value. The handle is kept because tick() and destroy() cancel the timer through it.
    tweens.to(counter, {{"alpha", 1}},
              {.timeMs = kCounterFadeMs, .delayMs = kCountStartMs, .onComplete = [this, owner] {
                   m_ticker = m_game.engine().timers().every(
                       kTickMs, [this](const eng::TimerEvent&) { tick(); }, 0, owner);
               }});
}

// One step of the count. The final branch writes the exact total with its own font size, stops the
// timer and reveals Collect. A reward of 0 gets there on the first tick, so the button still
// appears.
void OverlayLevelUp::tick() {
    auto* counter = m_counterText.as<eng::Text>();
    if (!counter) return;
    counter->setFontSize(shrink(m_startSize, static_cast<double>(m_counter)));
    m_counter += countStep(m_reward - m_counter);
    if (m_counter >= m_reward) {
        counter->setText(number_format(static_cast<double>(m_reward), 0));
        counter->setFontSize(shrink(m_startSize, static_cast<double>(m_reward)));
        m_game.engine().timers().cancel(m_ticker);
        m_ticker = {};
        if (auto* b = m_collect.get()) b->setVisible(true);
    } else {
        counter->setText(number_format(static_cast<double>(m_counter), 0));
    }
}

// Ignores further taps while the overlay fades out. Nothing is paid here: hiding leads to hide()
// and from there to close().
void OverlayLevelUp::collect() {
    if (m_collecting) return;
    m_collecting = true;
    HideOptions o;
    o.effect = eng::Effect::Fade;
    m_game.hideOverlay(o);
}

void OverlayLevelUp::show(const eng::SceneEvent& e) {
    // The bar goes away before the overlay appears; close() brings it back.
    if (e.phase == eng::Phase::Will) hud::hide(m_game.bus());
}

void OverlayLevelUp::hide(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Did) close();
}

// The flag is set before anything else, so a second call, even one made from within the completion
// callback, pays nothing more. The bar is shown first so that the updated coins glow on a visible
// count.
void OverlayLevelUp::close() {
    if (m_paid) return;
    m_paid = true;
    EventBus& bus = m_game.bus();
    StoreTable& store = m_game.store();
    hud::show(bus);
    // The reward was booked in the credit journal with the level itself; Collect pays that entry. An
    // overlay opened without one (a test, the debugger) books and pays its reward at once.
    CreditJournal& journal = store.journal();
    // When the journal answers no amount, paid is 0 and the closing goes on as usual.
    const int64_t paid =
        m_grantId.empty()
            ? journal
                  .credit(grant::kLevelUp, m_reward, journal.uniqueId(ScriptLevel::rewardId(m_oldLevel + 1)))
                  .value_or(0)
            : journal.apply(m_grantId).value_or(0);
    m_game.print({"LEVEL UP REWARD: " + std::to_string(paid)});
    // Read after the payment, so the bar shows what the store holds and not a sum worked out here.
    hud::updateScore(bus, {.number = static_cast<double>(store.score()), .glow = true});
    // The caller may open the next overlay from here.
    m_onComplete();
    ads::show(bus, ads::kInter);
}

void OverlayLevelUp::destroy(const eng::SceneEvent&) {
    // Looks the emitter up without installing one, as teardown has nothing to remove if there is
    // none.
    if (auto* fx = m_game.find<UtilityParticleEmitter>()) fx->destroy(kParticles);
    // Needed when the overlay goes before the count has ended; after a finished count tick() has
    // already cleared the handle.
    if (m_ticker) m_game.engine().timers().cancel(m_ticker);
    m_ticker = {};
}

} // namespace vm
