/*
 * Counts coins up once a second into the stored `freeCoins` value and pays them out on Collect.
 * Bus events drive it: create() builds the display and stamps m_reference, then the start event
 * reads the stored count and calls createTimer(). Collect sends pause and then payout; payout()
 * moves the count into the credit journal and flies the coins, and once they land a reset event
 * starts the count again from zero. create() has to come before start, because start measures
 * elapsed time from m_reference. updateFreeCoins() writes the store and the text together.
 */
#include "game/lobby/scripts/scriptFreeCoins.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/core/listenerTable.h"
#include "game/hud/hudEvents.h"
#include "game/lobby/scripts/freeCoinEvents.h"
#include "game/machine/restoredGrants.h"
#include "game/store/storeTable.h"

namespace vm {

const ListenerTable<ScriptFreeCoins>& ScriptFreeCoins::table() {
    static const ListenerTable<ScriptFreeCoins> t{
        {freeCoins::kStart, &ScriptFreeCoins::onStart},   {freeCoins::kPause, &ScriptFreeCoins::onPause},
        {freeCoins::kStop, &ScriptFreeCoins::onPause},    {freeCoins::kReset, &ScriptFreeCoins::onReset},
        {freeCoins::kPayout, &ScriptFreeCoins::onPayout},
    };
    return t;
}

ScriptFreeCoins::ScriptFreeCoins(Game& game) : m_game(game) {}

// Both timer callbacks hold this, so they are cancelled before the object goes.
ScriptFreeCoins::~ScriptFreeCoins() {
    eng::Timers& timers = m_game.engine().timers();
    if (m_tick) timers.cancel(m_tick);
    if (m_enable) timers.cancel(m_enable);
}

// The padding is a minimum width: a count of more than six digits comes back whole, not cut.
std::string ScriptFreeCoins::padded(int64_t count) {
    std::string digits = std::to_string(count);
    if (digits.size() < static_cast<size_t>(kNumOf0s))
        digits.insert(0, static_cast<size_t>(kNumOf0s) - digits.size(), '0');
    return digits;
}

int64_t ScriptFreeCoins::coinsFlown(int64_t count) {
    return count <= kMaxCoinsFlown ? count : kMaxCoinsFlown;
}

// Integer division drops the remainder: 57 coins fly as 10 with a step of 5, and the difference is
// made up when the journal applies the full 57. Up to 10 coins the step is 1, so a small payout
// does not step by 0.
int64_t ScriptFreeCoins::interimStep(int64_t count) {
    return count <= kMaxCoinsFlown ? 1 : count / kMaxCoinsFlown;
}

eng::Group* ScriptFreeCoins::group() const { return m_group.as<eng::Group>(); }
eng::Text* ScriptFreeCoins::countText() const { return m_text.as<eng::Text>(); }
eng::Button* ScriptFreeCoins::collectButton() const { return m_collect.as<eng::Button>(); }
bool ScriptFreeCoins::ticking() const { return m_tick && m_game.engine().timers().isActive(m_tick); }

std::unique_ptr<eng::Group> ScriptFreeCoins::create(const std::string& theme) {
    destroy();
    // The new generation number cuts this meter off from a payout still in the air: that payout's
    // restart compares its saved number, finds another and returns. The flight flags are cleared
    // here because that restart will not do it.
    ++m_generation;
    m_inFlight = m_pausedInFlight = false;
    m_reference = m_game.engine().clock().nowMs();
    m_count = 0;

    const std::string folder = "lobby/themes/" + theme + "/images/freeCoins/";
    auto meter = std::make_unique<eng::Group>();
    meter->setName("freeCoins");
    meter->add<eng::Image>(folder + "bg.png");

    auto& text =
        meter->add<eng::Text>(padded(0), eng::TextStyle{"freeCoins", kTextSize, eng::TextAlign::Center});
    text.setFillColor(eng::Color{0, 0, 0, 1});
    text.setPosition(0, kTextY);
    text.setName("freeCoinsCount");
    m_text = text.ref();

    eng::ButtonOptions bo;
    bo.id = "btnFreeCoinsCollect";
    bo.defaultFile = folder + "imgCollect.png";
    bo.overFile = folder + "imgCollectPushed.png";
    bo.width = kCollectW;
    bo.height = kCollectH;
    bo.onRelease = [this](eng::Button&, const eng::TouchEvent&) { collect(); };
    auto& button = meter->add<eng::Button>(bo);
    // The y is the button's centre: -6 + 16 + 25 = 35, so its top edge lies at 10, which is 16
    // from the count's line.
    button.setPosition(0, kTextY + kCollectBelowText + kCollectH / 2);
    m_collect = button.ref();
    // Nothing to collect until the meter has ticked.
    setCollectLive(false);

    m_group = meter->ref();
    return meter;
}

void ScriptFreeCoins::destroy() {
    stopTicking();
    if (m_enable) m_game.engine().timers().cancel(m_enable);
    m_enable = {};
    if (eng::DisplayObject* g = m_group.get()) {
        // A group that was never placed has no parent to be removed from; it still belongs to
        // whoever took it from create().
        if (g->parent()) g->removeSelf();
    }
    m_group = m_text = m_collect = {};
}

void ScriptFreeCoins::show(int64_t count) {
    if (eng::Text* t = countText()) t->setText(padded(count));
}

void ScriptFreeCoins::updateFreeCoins(int64_t count) {
    StoreTable& store = m_game.store();
    store.setFreeCoins(count);
    store.save();
    show(count);
}

void ScriptFreeCoins::stopTicking() {
    if (m_tick) m_game.engine().timers().cancel(m_tick);
    m_tick = {};
}

void ScriptFreeCoins::setCollectLive(bool live) {
    eng::Button* b = collectButton();
    if (!b) return;
    b->setEnabled(live);
    const float shade = live ? 1.0f : kDimmed;
    for (int i = 0; i < b->numChildren(); ++i)
        if (auto* img = dynamic_cast<eng::Image*>(b->child(i)))
            img->setFillColor(eng::Color{shade, shade, shade, 1});
}

// Start, reset, an empty Collect and a refused payout all end here, so earlier timers are
// cancelled first; otherwise two ticks could run and count double.
void ScriptFreeCoins::createTimer() {
    eng::Timers& timers = m_game.engine().timers();
    stopTicking();
    if (m_enable) timers.cancel(m_enable);
    const eng::NodeRef owner = m_group;
    m_tick = timers.every(
        kIncrement,
        [this](const eng::TimerEvent&) {
            m_count += kIncrementAmount;
            // The tick that reaches 50,000 leaves the timer running; the next one makes 50,001, is
            // cut back to 50,000 and stops it.
            if (m_count > kMaxCoins) {
                m_count = kMaxCoins;
                stopTicking();
            }
            updateFreeCoins(m_count);
        },
        0, owner);
    m_enable = timers.after(
        kIncrement,
        [this] {
            // The one-shot timer has fired, so its id is forgotten and no later cancel uses it.
            m_enable = {};
            setCollectLive(true);
        },
        owner);
}

Value ScriptFreeCoins::freeCoinListener(const Event& e) { return table().dispatch(*this, e); }

Value ScriptFreeCoins::onStart(const Event&) {
    // A lobby-mode run begins here: what an earlier run granted and did not pay is paid now.
    if (!m_restoredStarted) {
        m_restoredStarted = true;
        RestoredGrants* restored = m_game.find<RestoredGrants>();
        if (!restored) restored = &m_game.install(std::make_unique<RestoredGrants>(m_game));
        restored->start();
    }
    const double now = m_game.engine().clock().nowMs();
    // A negative stored value counts as 0.
    const int64_t stored = std::max<int64_t>(0, m_game.store().freeCoins());
    int64_t count = stored;
    // Time since m_reference is added, rounded to the nearest tick: 2,600 ms gives 3 coins. Right
    // after create() the difference is close to 0, while a start that follows a pause without a
    // new create() adds the paused time.
    if (m_reference < now)
        count =
            stored + static_cast<int64_t>(std::llround((now - m_reference) / kIncrement)) * kIncrementAmount;
    m_count = std::min(count, kMaxCoins);
    updateFreeCoins(m_count);
    createTimer();
    return {};
}

Value ScriptFreeCoins::onPause(const Event&) {
    // Noted even when nothing is ticking, as is the case during a flight: restart reads it and
    // then leaves the meter still.
    if (m_inFlight) m_pausedInFlight = true;
    if (ticking()) {
        m_reference = m_game.engine().clock().nowMs();
        stopTicking();
    }
    return {};
}

Value ScriptFreeCoins::onReset(const Event&) {
    stopTicking();
    m_count = 0;
    updateFreeCoins(0);
    createTimer();
    return {};
}

Value ScriptFreeCoins::onPayout(const Event&) {
    payout();
    return {};
}

void ScriptFreeCoins::collect() {
    setCollectLive(false);
    // Pausing first stops the tick, so m_count stays fixed while the payout reads it.
    freeCoins::pause(m_game.bus());
    if (m_count > 0) {
        freeCoins::payout(m_game.bus());
    } else {
        // Nothing to pay: the meter goes on, and so does the button a second later.
        createTimer();
    }
}

void ScriptFreeCoins::payout() {
    // Copied before m_count is emptied below; the grant, the step and the number of coins all use
    // this copy.
    const int64_t amount = m_count;
    if (amount <= 0) return;
    stopTicking();
    StoreTable& store = m_game.store();
    CreditJournal& journal = store.journal();
    const std::string id =
        journal.uniqueId(std::string(grant::kFreeCoins) + ":" + std::to_string(m_game.appNow()));
    // The grant and the emptied meter go into one save: the coins are either on the meter or owed.
    if (journal.grant(grant::kFreeCoins, amount, id, nlohmann::ordered_json::object(), false) !=
        CreditJournal::Granted::New) {
        eng::Log::warning("Free coins: the payout of " + std::to_string(amount) +
                          " was refused; the meter keeps it");
        createTimer();
        return;
    }
    m_count = 0;
    store.setFreeCoins(0);
    store.save();
    show(0);

    Game& game = m_game;
    const uint64_t generation = m_generation;
    m_inFlight = true;
    m_pausedInFlight = false;
    // Restarts the meter after the flight if it is still the same one, still displayed and was not
    // paused meanwhile. Reset goes out on the bus and comes back through onReset().
    std::function<void()> restart = m_alive.guard([this, generation] {
        if (generation != m_generation) return;
        m_inFlight = false;
        if (m_group && !m_pausedInFlight) freeCoins::reset(m_game.bus());
    });
    // Holds the game and the grant's id instead of this, so applying the grant does not depend on
    // the meter; restart is the part that touches it.
    auto landed = [&game, id, restart] {
        game.store().journal().apply(id);
        hud::updateScore(game.bus());
        restart();
    };
    EventBus& bus = m_game.bus();
    if (!bus.has(hud::kListener)) {
        // No bar to fly into: the coins are paid at once.
        landed();
        return;
    }
    const int64_t step = interimStep(amount);
    hud::CoinsFlight f;
    f.xOrigin = kFlightX;
    f.yOrigin = kFlightY;
    f.number = coinsFlown(amount);
    f.timeMs = kFlightMs;
    f.glow = true;
    // Each call returns the next running total, for example 1,005 from 1,000 with a step of 5. The
    // grant itself is applied in landed.
    f.perNumber = [&bus, step](double running) {
        const double next = running + static_cast<double>(step);
        hud::updateScore(bus, {.number = next, .glow = true});
        return next;
    };
    f.onComplete = landed;
    hud::flyCoins(bus, std::move(f));
}

} // namespace vm
