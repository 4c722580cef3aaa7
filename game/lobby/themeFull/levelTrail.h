#pragma once
// The trail of level dots from one machine's tile to the next: one dot per level between the two
// opening levels, drifting up and down at random and turning back every third dot.
#include <map>

#include "engine/display/DisplayObject.h"

namespace eng {
class Group;
class Random;
} // namespace eng

namespace vm {

struct LevelTrail {
    static constexpr float kDot = 25;   // each dot 25 x 25, touching the one before
    static constexpr int kMaxStep = 25; // the most a dot moves up or down from the one before
    static constexpr const char* kOff = "lobby/themes/themeFull/images/levelOff.png";
    static constexpr const char* kOn = "lobby/themes/themeFull/images/levelOn.png";

    // Builds the trail after the tile of the machine at `position` (1-based) in `row`, its group at
    // (x, y); each dot is filed in `dots` under its level. Answers the trail's right end.
    static float build(eng::Group& row, float x, float y, int position, int levelsPerMachine,
                       eng::Random& random, std::map<int, eng::NodeRef>& dots);
};

} // namespace vm
