/*
 * Checks the named colour table behind UtilityColors: lookup by name, the numbering from 1, and
 * random picks. Expected colours are built with rgb255 or taken from the table itself. The
 * numbering and random tests reduce colours to red, green and blue tuples, so that whole
 * collections can be compared at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/toolkit/utilityColors.h"

namespace vmtest {
namespace {

using namespace vm;

TEST(UtilityColors, LookupsByName) {
    eng::Random random(1);
    UtilityColors colors(random);
    struct Case {
        const char* name;
        int r, g, b;
    };
    // Covers plain names, mixed case ("DarkBlue" gives the same 0, 0, 139 as "darkblue"), and the
    // fallback: an unknown or empty name gives white.
    for (Case c : {Case{"darkblue", 0, 0, 139}, Case{"red", 255, 0, 0}, Case{"blue", 0, 0, 255},
                   Case{"aliceblue", 240, 248, 255}, Case{"yellowgreen", 154, 205, 50},
                   Case{"lightgoldenrodyellow", 250, 250, 210}, Case{"rebeccapurple", 255, 255, 255},
                   Case{"DarkBlue", 0, 0, 139}, Case{"", 255, 255, 255}}) {
        EXPECT_EQ(colors.newColor(c.name), eng::Color::rgb255(c.r, c.g, c.b)) << c.name;
    }
    for (auto [a, b] : {std::pair{"grey", "gray"},
                        {"darkslategrey", "darkslategray"},
                        {"aqua", "cyan"},
                        {"fuchsia", "magenta"},
                        {"lightgrey", "lightgray"}}) {
        EXPECT_EQ(colors.newColor(a), colors.newColor(b)) << a;
    }
    // newColor answers white for a missing name, so only find tells a miss from a real entry.
    EXPECT_FALSE(UtilityColors::find("rebeccapurple")) << "a later name, not in the table";
    EXPECT_TRUE(UtilityColors::find("gainsboro"));
}

TEST(UtilityColors, UnknownNameSaysSo) {
    std::vector<std::string> log;
    eng::Log::setSink([&](eng::LogLevel, std::string_view l) { log.emplace_back(l); });
    eng::Random random(1);
    UtilityColors colors(random);
    colors.newColor("notacolour");
    // The sink refers to the local log, so it is removed before the assertion below, which can
    // leave the test early.
    eng::Log::setSink(nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("notacolour"), std::string::npos);
}

using Rgb = std::tuple<float, float, float>;
// The sets need an ordering, which tuples supply. Alpha is dropped.
Rgb rgbOf(eng::Color c) { return {c.r, c.g, c.b}; }

TEST(UtilityColors, NumberingCoversTheTableOnceAndStartsWithColoursThatShowOnTheReels) {
    eng::Random random(1);
    UtilityColors colors(random);
    std::set<std::string> names;
    // Multisets, because some names share a colour, such as aqua and cyan. Plain sets would hide
    // an entry numbered twice or left out.
    std::multiset<Rgb> table, numbered;
    for (int i = 0; i < UtilityColors::kCount; ++i) {
        const NamedColor& e = UtilityColors::entry(i);
        names.insert(e.name);
        table.insert(rgbOf(eng::Color::rgb255(e.r, e.g, e.b)));
        // Table entries count from 0 and colour numbers from 1, hence i + 1.
        numbered.insert(rgbOf(colors.indexColor(i + 1)));
    }
    EXPECT_EQ(names.size(), 147u);
    EXPECT_EQ(numbered, table) << "1..147 names every entry once";

    std::set<Rgb> lines;
    for (int n = 1; n <= 30; ++n) {
        eng::Color c = colors.indexColor(n);
        lines.insert(rgbOf(c));
        // The strongest channel must reach 200 of 255. Darkblue, at 139, would fail as a pay line
        // colour.
        EXPECT_GE(std::max({c.r, c.g, c.b}), 200 / 255.f) << "pay line " << n << " is too dark";
    }
    EXPECT_EQ(lines.size(), 30u) << "thirty pay lines, thirty colours";

    // Numbers wrap both ways round the 147 entries: 148 becomes 1, and 0 becomes 147.
    EXPECT_EQ(colors.indexColor(148), colors.indexColor(1)) << "past the end wraps";
    EXPECT_EQ(colors.indexColor(0), colors.indexColor(147));
}

TEST(UtilityColors, RandomColoursReachEveryEntry) {
    eng::Random random(42);
    UtilityColors colors(random);
    std::set<Rgb> seen;
    // 5000 draws over 147 entries average about 34 each, so an even draw is very unlikely to miss
    // one. The fixed seed keeps the outcome repeatable.
    for (int i = 0; i < 5000; ++i) {
        eng::Color c = colors.rndColor();
        EXPECT_EQ(c.a, 1);
        seen.insert(rgbOf(c));
    }
    // Compares distinct colours, so entries that share a colour cannot be told apart here.
    std::set<Rgb> all;
    for (int i = 0; i < UtilityColors::kCount; ++i)
        all.insert(rgbOf(colors.indexColor(i + 1)));
    EXPECT_EQ(seen, all);
}

} // namespace
} // namespace vmtest
