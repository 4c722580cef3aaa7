#include "game/hud/scripts/scriptDiamondAnimate.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/display/Objects.h"

namespace vm {

ScriptDiamondAnimate::ScriptDiamondAnimate(eng::Engine& engine) : m_engine(engine) {}

ScriptDiamondAnimate::~ScriptDiamondAnimate() {
    for (const auto& w : m_flights)
        if (auto fl = w.lock())
            for (const auto& r : fl->diamonds)
                if (auto* obj = r.get()) obj->removeSelf();
}

int ScriptDiamondAnimate::animate(DiamondFlight f) {
    auto* parent = f.parent.as<eng::Group>();
    if (!parent) {
        eng::Log::warning("scriptDiamondAnimate: the group to draw the diamonds in is gone; nothing flies");
        return 0;
    }
    int drawn = std::min(f.number, kMaxDiamonds);
    if (drawn <= 0) return 0;

    // The flight lives in the tweens' callbacks; the module only keeps an eye on it.
    auto flight = std::make_shared<Flight>();
    flight->onComplete = std::move(f.onComplete);
    std::erase_if(m_flights, [](const std::weak_ptr<Flight>& w) { return w.expired(); });
    m_flights.push_back(flight);

    eng::Random& random = m_engine.random();
    eng::Tweens& tweens = m_engine.tweens();
    // The hover points are drawn in whole pixels; a strip far off any screen (or no number at all) is
    // held to a range whose conversion to whole numbers is defined.
    auto pixels = [](float v) -> int64_t {
        constexpr float kFar = 1'000'000;
        return std::isfinite(v) ? static_cast<int64_t>(std::clamp(v, -kFar, kFar)) : 0;
    };
    const int64_t x0 = pixels(f.xOrigin), y0 = pixels(f.yOrigin), width = pixels(f.xWidth);
    for (int i = 1; i <= drawn; ++i) {
        double hoverX = static_cast<double>(random.range(x0, x0 + width));
        double hoverY = static_cast<double>(random.range(y0, y0 + static_cast<int64_t>(kHoverBand)));
        float scale = static_cast<float>(random.range(90, 100)) / 100.f;

        auto& d = parent->add<eng::Image>(kPicture);
        d.setPosition(f.xOrigin + f.xWidth / 2, f.yOrigin);
        d.setScale(scale, scale);
        d.setAlpha(0);
        eng::NodeRef ref = d.ref();
        flight->diamonds.push_back(ref);

        bool last = i == drawn;
        auto arrive = [flight, last] {
            // Only a diamond that still exists gets here (the tween of a removed one ends silently).
            if (!last) return;
            for (auto& r : flight->diamonds)
                if (auto* obj = r.get()) obj->removeSelf();
            flight->diamonds.clear();
            auto done = std::move(flight->onComplete);
            flight->onComplete = {};
            if (done) done();
        };
        auto flyOn = [&tweens, ref, destX = f.destX, destY = f.destY, speed = f.speedMs, pause = f.upPauseMs,
                      arrive] {
            if (auto* obj = ref.get())
                tweens.to(*obj, {{"x", destX}, {"y", destY}},
                          {.timeMs = speed, .delayMs = pause, .onComplete = arrive});
        };
        tweens.to(d, {{"alpha", 1}, {"x", hoverX}, {"y", hoverY - f.upY}},
                  {.timeMs = f.upSpeedMs, .delayMs = f.delayMs, .onComplete = flyOn});
    }
    return drawn;
}

int ScriptDiamondAnimate::diamondsInFlight() const {
    int n = 0;
    for (const auto& w : m_flights)
        if (auto fl = w.lock())
            for (const auto& r : fl->diamonds)
                n += r ? 1 : 0;
    return n;
}

} // namespace vm
