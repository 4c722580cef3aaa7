/*
 * Pins the easing curves down in three ways: exact values at chosen times, the common behaviour at
 * and beyond both ends, and a steady rise for curves that should not swing. The curves are reached
 * by name through easingByName or by walking the easings() table, and the second test checks that
 * both ways lead to the same function.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/anim/Easing.h"

namespace vmtest {
namespace {

using namespace eng;

TEST(Easing, ValuesAtSamplePoints) {
    struct Case {
        const char* name;
        double t;
        double expected;
    };
    // The compound shapes squeeze two halves together: inOutQuad at 0.25 is half of inQuad(0.5),
    // 0.125, while outInQuad at 0.75 is 0.5 plus half of inQuad(0.5), 0.625. The in and out forms
    // mirror each other: inBounce(0.5) = 1 - outBounce(0.5) = 1 - 0.765625 = 0.234375.
    const Case cases[] = {
        {"linear", 0.25, 0.25},
        {"inQuad", 0.5, 0.25},
        {"outQuad", 0.5, 0.75},
        {"inOutQuad", 0.25, 0.125},
        {"inOutQuad", 0.75, 0.875},
        {"outInQuad", 0.25, 0.375},
        {"outInQuad", 0.75, 0.625},
        {"inCubic", 0.5, 0.125},
        {"outCubic", 0.5, 0.875},
        {"inOutCubic", 0.25, 0.0625},
        {"outInCubic", 0.75, 0.5625},
        {"inSine", 0.5, 0.2928932188},
        {"outSine", 0.5, 0.7071067812},
        {"inOutSine", 0.25, 0.1464466094},
        {"inOutSine", 0.5, 0.5},
        {"outInSine", 0.25, 0.3535533906},
        {"inCirc", 0.5, 0.1339745962},
        {"outCirc", 0.5, 0.8660254038},
        {"inOutCirc", 0.25, 0.0669872981},
        {"inBack", 0.5, -0.0876975},
        {"outBack", 0.5, 1.0876975},
        {"inOutBack", 0.25, -0.04384875},
        {"outBounce", 0.5, 0.765625},
        {"outBounce", 1 / 2.75, 1.0},
        {"inBounce", 0.5, 0.234375},
        {"inQuart", 0.5, 0.0625},
        {"outQuint", 0.5, 0.96875},
        {"inExpo", 0.5, 0.03125},
    };
    for (const auto& c : cases) {
        Easing e = easingByName(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_NEAR(e(c.t), c.expected, 1e-7) << c.name << " at " << c.t;
    }
}

TEST(Easing, EveryEasingStartsAtZeroEndsAtOneAndHoldsOutsideTheRange) {
    std::set<std::string> names;
    for (const auto& e : easings()) {
        EXPECT_TRUE(names.insert(std::string(e.name)).second) << "duplicate " << e.name;
        // Compared without a tolerance on purpose: a bare 2^(10(t-1)) gives about 0.001 at 0, so
        // such a curve must treat its ends apart.
        EXPECT_EQ(e.fn(0.0), 0.0) << e.name;
        EXPECT_EQ(e.fn(1.0), 1.0) << e.name;
        EXPECT_EQ(e.fn(-0.5), 0.0) << e.name;
        EXPECT_EQ(e.fn(1.5), 1.0) << e.name;
        EXPECT_EQ(easingByName(e.name), e.fn);
    }
    // The set the game names.
    for (const char* family : {"Sine", "Quad", "Cubic", "Circ", "Back", "Bounce"})
        for (const char* shape : {"in", "out", "inOut", "outIn"})
            EXPECT_NE(easingByName(std::string(shape) + family), nullptr) << shape << family;
    EXPECT_EQ(easingByName("outQuadratic"), nullptr);
    EXPECT_EQ(easingByNameOr("outQuadratic"), &ease::linear);
}

TEST(Easing, CurvesWithoutOvershootNeverGoBack) {
    for (const auto& e : easings()) {
        const std::string n(e.name);
        // These families overshoot the range or fall back on their way, so a steady rise can't be
        // asked of them.
        if (n.find("Back") != std::string::npos || n.find("Elastic") != std::string::npos ||
            n.find("Bounce") != std::string::npos)
            continue;
        double prev = 0;
        for (int i = 1; i <= 200; ++i) {
            const double v = e.fn(i / 200.0);
            // The 1e-12 only forgives rounding between neighbouring samples.
            EXPECT_GE(v, prev - 1e-12) << n << " at " << i / 200.0;
            EXPECT_LE(v, 1.0 + 1e-12) << n;
            prev = v;
        }
    }
}

} // namespace
} // namespace vmtest
