/*
 * Flies spinning sprites from one point to the coin count and reports the landings through the
 * caller's callbacks. animate() creates the whole set at once, invisible, and gives each coin a
 * timer that calls launch(). launch() starts the tweens, and the end of the vertical one calls
 * land(), which runs a callback and removes the coin. Coins are found by their 1-based number in
 * m_coins, which holds the newest flight, while m_flight tells landings of older flights apart.
 */
#include "game/hud/scripts/scriptCoinAnimate.h"

#include <memory>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Random.h"
#include "engine/display/Objects.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {
constexpr int kFrames = 6;
constexpr int kFrameSize = 100;
constexpr float kSmall = 0.1f, kLarge = 0.6f;
} // namespace

ScriptCoinAnimate::ScriptCoinAnimate(eng::Engine& engine, const StoreTable& store)
    : m_engine(engine), m_store(store) {}

ScriptCoinAnimate::~ScriptCoinAnimate() {
    for (auto& [i, c] : m_coins)
        if (auto* obj = c.node.get()) obj->removeSelf();
}

void ScriptCoinAnimate::animate(eng::Group& layer, CoinFlight flight) {
    ++m_flight;
    m_coins.clear();
    m_running = static_cast<double>(m_store.score());
    m_perNumber = std::move(flight.perNumber);
    m_onComplete = std::move(flight.onComplete);

    auto sheet = std::make_shared<const eng::ImageSheet>(
        eng::ImageSheet::grid(&m_engine.assets(), kSheet, kFrameSize, kFrameSize, kFrames));
    eng::SpriteSequence flip;
    flip.name = "coinFlip";
    flip.start = 1;
    flip.count = kFrames;
    flip.timeMs = kFlipMs;
    flip.loopCount = 0;

    eng::Random& random = m_engine.random();
    // A count of 0 or less makes no coin, and then neither callback is called.
    for (int i = 1; i <= flight.count; ++i) {
        auto& coin = layer.add<eng::Sprite>(sheet, std::vector<eng::SpriteSequence>{flip});
        coin.setSequence("coinFlip");
        coin.setFrame(static_cast<int>(random.upTo(kFrames)));
        coin.play();
        coin.setScale(kSmall, kSmall);
        // The coins wait stacked on the origin, so they stay invisible until launch() fades them
        // in.
        coin.setAlpha(0);
        coin.setPosition(flight.xOrigin, flight.yOrigin);
        m_coins[i] = Coin{coin.ref(), flight.xOrigin, flight.yOrigin};

        eng::NodeRef ref = coin.ref();
        int count = flight.count;
        double timeMs = flight.timeMs;
        m_engine.timers().after(
            kLaunchStepMs * i, [this, i, count, timeMs] { launch(i, count, timeMs); }, ref);
    }
}

void ScriptCoinAnimate::launch(int position, int count, double timeMs) {
    auto* coin = this->coin(position);
    if (!coin) return;
    eng::Tweens& tweens = m_engine.tweens();
    eng::Random& random = m_engine.random();
    unsigned flight = m_flight;

    tweens.to(*coin, {{"alpha", 1}}, {.timeMs = 50});
    // The vertical tween spans the whole flight, so its end is the landing. With timeMs 1000, x
    // runs for 500 ms to a point between 375 and 425, then for 500 ms to one between 425 and 525,
    // while the scale goes from 0.1 to 0.6 and back.
    tweens.to(*coin, {{"y", kDestY}},
              {.timeMs = timeMs,
               .easing = eng::ease::inOutSine,
               .onComplete = [this, position, count, flight, ref = coin->ref()] {
                   // By now m_coins may hold a newer flight's coins under the same numbers, so an
                   // older coin is removed through its own handle.
                   if (flight == m_flight)
                       land(position, count);
                   else if (auto* obj = ref.get())
                       obj->removeSelf();
               }});
    // Out and to the left of the count, growing, then in past it, shrinking: a small arc.
    double midX = kDestX - static_cast<double>(random.range(0, 50));
    double endX =
        static_cast<double>(random.range(static_cast<int64_t>(kDestX), static_cast<int64_t>(kDestX) + 100));
    tweens.to(*coin, {{"x", midX}, {"xScale", kLarge}, {"yScale", kLarge}},
              {.timeMs = timeMs / 2, .easing = eng::ease::inOutSine});
    tweens.to(*coin, {{"x", endX}, {"xScale", kSmall}, {"yScale", kSmall}},
              {.timeMs = timeMs / 2, .delayMs = timeMs / 2, .easing = eng::ease::inSine});
}

void ScriptCoinAnimate::land(int position, int count) {
    if (position == count) {
        // Taken out first: the callback may start the next flight.
        auto done = std::move(m_onComplete);
        m_onComplete = {};
        if (done) done();
    } else if (m_perNumber) {
        // With 500 stored and a callback that adds 10, three coins give 510, then 520, and the
        // last calls onComplete instead.
        m_running = m_perNumber(m_running);
    }
    destroy(position);
}

void ScriptCoinAnimate::destroy(int position) {
    auto it = m_coins.find(position);
    if (it == m_coins.end()) return;
    if (auto* obj = it->second.node.get()) obj->removeSelf();
    m_coins.erase(it);
}

void ScriptCoinAnimate::reset(int position) {
    auto it = m_coins.find(position);
    if (it == m_coins.end()) return;
    if (auto* obj = it->second.node.get()) {
        obj->setAlpha(0);
        obj->setScale(1, 1);
        // x is left where it is, and the coin keeps its entry in m_coins.
        obj->setY(it->second.startY);
    }
}

eng::Sprite* ScriptCoinAnimate::coin(int position) const {
    auto it = m_coins.find(position);
    return it == m_coins.end() ? nullptr : it->second.node.as<eng::Sprite>();
}

int ScriptCoinAnimate::coinsInFlight() const {
    int n = 0;
    // Coins still waiting for their launch count too.
    for (const auto& [i, c] : m_coins)
        n += c.node ? 1 : 0;
    return n;
}

} // namespace vm
