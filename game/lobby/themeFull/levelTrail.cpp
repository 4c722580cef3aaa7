/*
 * Lays out a wandering line of unlit dots in a group of its own, files each under its level, and
 * returns where the next thing in the row can start.
 */
#include "game/lobby/themeFull/levelTrail.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Random.h"
#include "engine/display/Objects.h"

namespace vm {

float LevelTrail::build(eng::Group& row, float x, float y, int position, int levelsPerMachine,
                        eng::Random& random, std::map<int, eng::NodeRef>& dots) {
    auto& trail = row.add<eng::Group>();
    trail.setName("levelTrail");
    trail.setPosition(x, y);
    // After the first machine the trail starts at level 2: level 1 is where the player begins.
    const int count = std::max(0, position == 1 ? levelsPerMachine - 2 : levelsPerMachine - 1);
    // Holds the level before the first dot. With 10 levels per machine, position 1 gives dots 2 to
    // 9 and position 2 gives 11 to 19.
    int level = position == 1 ? 1 : (position - 1) * levelsPerMachine;
    // At least 1, or the remainder below would divide by zero when `levelsPerMachine` is 0 or 1.
    const int turnEvery = std::max(1, static_cast<int>(std::lround(levelsPerMachine / 3.0)));
    bool up = random.upTo(2) == 1;
    float height = 0;
    for (int i = 1; i <= count; ++i) {
        if (i % turnEvery == 0) up = !up;
        const float step = static_cast<float>(random.range(0, kMaxStep));
        height += up ? -step : step;
        ++level;
        auto& dot = trail.add<eng::Image>(kOff, kDot, kDot);
        dot.setAnchor(0, 0.5f);
        dot.setPosition(static_cast<float>(i - 1) * kDot, height);
        dot.setName("level" + std::to_string(level));
        dots[level] = dot.ref();
    }
    return x + static_cast<float>(count) * kDot;
}

} // namespace vm
