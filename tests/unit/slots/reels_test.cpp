/*
 * Drives the reel engine through whole spins on a clock that the tests move by hand, so stop times
 * can be checked to within a few frames. A test sets up a reel set, gets a handle, spins it and
 * advances the clock. Each step updates the engine, which fires the column and completion
 * callbacks and changes the model that the test then reads. Handles, columns and rows count from 1
 * in calls to the engine, while the model's vectors count from 0. Strip building and number
 * formatting are checked directly, without a clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Clock.h"
#include "game/core/numberFormat.h"
#include "game/slots/scriptPayouts.h"
#include "game/slots/scriptReels.h"
#include "slotsFixture.h"

namespace vmtest {
namespace {

using namespace vm;

// A reel engine on a virtual clock, stepped a frame at a time.
struct Rig {
    // Members are built in this order, and the later ones depend on it: payouts takes the library,
    // and reels takes random, payouts and a callback that reads now. The fixed seed 42 makes every
    // shuffle repeatable, and the simulation figures further down rely on that.
    MachineLibrary library{themesRoot()};
    ScriptPayouts payouts{library};
    eng::Random random{42};
    double now = 0;
    ScriptReels reels{random, payouts, [this] { return now; }};

    Rig() { EXPECT_TRUE(payouts.bind("vellamire")); }

    void run(double ms) {
        // The last step is cut short to land exactly on the end time, so successive runs add up
        // without drift. The 1e-9 margin stops rounding from adding one more, almost empty, frame.
        for (double end = now + ms; now + 1e-9 < end;) {
            now = std::min(end, now + eng::kFrameMs);
            reels.update();
        }
    }
    int setup(const std::string& machine, ReelSetOptions o = {}, int index = 1) {
        // Overwrites the machine and index in the passed options, so callers fill in just the
        // callbacks and lobby settings. Returns the handle, or 0 when the index names a reel set
        // the machine does not have.
        o.machine = library.get(machine);
        o.machineIndex = index;
        return reels.setupReels(std::move(o));
    }
};

TEST(Strips, ShufflesKeepEachColumnsSymbols) {
    for (const char* id : {"vellamire", "bonusMachine", "twoMachines"}) {
        auto m = builtIn(id);
        const int cols = static_cast<int>(m->machineSetup[0].regular.columns.size());
        auto plain = buildStrips(m->reels, cols);
        for (uint64_t seed : {1ull, 2ull, 99ull}) {
            eng::Random r(seed);
            auto shuffled = buildShuffledStrips(m->reels, cols, r);
            for (int c = 0; c < cols; ++c) {
                auto a = plain[c], b = shuffled[c];
                // Only the shuffled copy needs sorting, because the plain strip is already in
                // ascending id order. Equality then means the same symbols with the same number of
                // copies.
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b) << id << " column " << c + 1 << " seed " << seed;
            }
            // Compares all columns together, since a shuffle may by chance leave a single short
            // column unchanged.
            EXPECT_NE(plain, shuffled) << id;
        }
    }
    // Built in list order before the shuffle.
    auto m = builtIn("vellamire");
    auto plain = buildStrips(m->reels, 5);
    // Symbol 1 appears three times in column 1, symbol 3 five times and symbol 7 once. The 19
    // entries are the length the wrap-around test uses for this column.
    EXPECT_EQ(plain[0], (Strip{1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 5, 6, 7}));
}

TEST(Reels, SetupDrawsSlotsAndEverySetShufflesItsOwn) {
    Rig rig;
    int a = rig.setup("vellamire");
    int b = rig.setup("vellamire");
    ASSERT_EQ(a, 1);
    ASSERT_EQ(b, 2);
    const ReelSetModel* s = rig.reels.returnReelTable(a);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->cols, 5);
    EXPECT_EQ(s->scene, "regular");
    EXPECT_NE(*rig.reels.getReelStrips(a), *rig.reels.getReelStrips(b));
    for (int c = 0; c < 5; ++c) {
        const auto& col = s->reelIcons[c];
        // Three visible rows plus one hidden slot that brings the next symbol in.
        ASSERT_EQ(col.slots.size(), 4u);
        // The column height of 415 is shared by the three visible rows, about 138.33 for each.
        EXPECT_DOUBLE_EQ(col.spaceBetweenReelIcons, 415.0 / 3);
        for (int r = 0; r < 4; ++r) {
            EXPECT_EQ(col.slots[r].id, s->reelStrips[c][r]);
            EXPECT_DOUBLE_EQ(col.slots[r].y, r * 415.0 / 3);
        }
        // Four entries went into the slots, so the next draw takes the entry at index 4.
        EXPECT_EQ(s->reelStripIndex[c], 4);
    }
}

// The vellamire timing: columns are told to stop 900, 1300, 1700, 2100 and 2500 ms after the spin,
// and each completes after its 400 ms bounce.
TEST(Reels, SpinStopsColumnsLeftToRight) {
    Rig rig;
    std::vector<std::pair<int, double>> columns;
    std::vector<std::string> completed;
    ReelSetOptions o;
    o.onColumnComplete = [&](const ColumnCompleteEvent& e) {
        columns.push_back({e.column, rig.now});
        EXPECT_EQ(e.reels.size(), 4u);
    };
    o.onComplete = [&](const SpinCompleteEvent& e) {
        completed.push_back(e.machineName);
        EXPECT_EQ(e.reelTableIndex, 1);
        EXPECT_EQ(e.machineIndex, 1);
        EXPECT_EQ(e.reels.size(), 5u);
    };
    int h = rig.setup("vellamire", o);
    // A copy, because the set's own index moves on during the spin.
    auto before = rig.reels.returnReelTable(h)->reelStripIndex;
    ASSERT_TRUE(rig.reels.spin(h));
    EXPECT_FALSE(rig.reels.spin(h)); // still spinning
    rig.run(3500);
    ASSERT_EQ(columns.size(), 5u);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(columns[c].first, c + 1);
        double expected = 900 + 400 * c + 400;
        // The stop request and the end of the bounce are each noticed on a frame, so completion
        // may come up to two frames late. Column 1 is due at 1300 ms and column 5 at 2900 ms.
        EXPECT_GE(columns[c].second, expected);
        EXPECT_LT(columns[c].second, expected + 2 * eng::kFrameMs);
    }
    EXPECT_EQ(completed, (std::vector<std::string>{"vellamire_1"}));
    const ReelSetModel* s = rig.reels.returnReelTable(h);
    EXPECT_FALSE(s->reelsSpinning);
    // The strips moved on, and every visible symbol came from its column's strip.
    for (int c = 0; c < 5; ++c) {
        EXPECT_NE(s->reelStripIndex[c], before[c]);
        for (int r = 0; r < 3; ++r) {
            const auto& strip = s->reelStrips[c];
            EXPECT_NE(std::find(strip.begin(), strip.end(), s->reelIcons[c].slots[r].id), strip.end());
            EXPECT_DOUBLE_EQ(s->reelIcons[c].slots[r].y, r * 415.0 / 3);
        }
        // The hidden slot started below the window, at 415, and rests one row above it after a
        // spin.
        EXPECT_DOUBLE_EQ(s->reelIcons[c].slots[3].y, -415.0 / 3);
    }
    // Mid-bounce the column's symbols are pushed down, at rest they are not.
    ASSERT_TRUE(rig.reels.spin(h));
    // Column 1 is told to stop at 900 ms, so 1100 ms is halfway through its 400 ms bounce, where
    // the offset reaches the full 60. The tolerance of 1.5 covers the frame on which the bounce
    // began.
    rig.run(900 + 200);
    const auto& col = rig.reels.returnReelTable(h)->reelIcons[0];
    EXPECT_TRUE(col.bouncing);
    EXPECT_NEAR(col.bounceOffset(rig.now, 200, 60), 60, 1.5);
    rig.run(3000);
    EXPECT_EQ(col.bounceOffset(rig.now, 200, 60), 0);
    EXPECT_EQ(completed.size(), 2u);
}

// The strip index is the next entry to draw and must stay within the strip's length, both in the
// simulation and in animated spins.
TEST(Reels, StripPositionWrapsAround) {
    Rig rig;
    int h = rig.setup("vellamire");
    const ReelSetModel* s = rig.reels.returnReelTable(h);
    // Each walk spin takes rows + 2 entries; 20 spins go round every strip at least twice.
    rig.reels.getRTP({h}, 20);
    // From index 4, 20 spins of 5 entries lead to 104. On the strip of 19 that is 104 - 95 = 9,
    // and on the strip of 42 it is 104 - 84 = 20.
    std::vector<int> lengths{19, 22, 42, 35, 40};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(s->reelStripIndex[c], (4 + 20 * 5) % lengths[c]) << c;
    // Spinning draws past the end and carries on from the start.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(rig.reels.spin(h));
        // The last column finishes at about 2900 ms, so the set is at rest before the next spin,
        // which would otherwise be refused.
        rig.run(3000);
    }
    for (int c = 0; c < 5; ++c) {
        EXPECT_GE(s->reelStripIndex[c], 0);
        EXPECT_LT(s->reelStripIndex[c], lengths[c]);
    }
}

TEST(Reels, StickyWildSurvivesTheSpin) {
    Rig rig;
    int columnsDone = 0;
    ReelSetOptions o;
    o.onColumnComplete = [&](const ColumnCompleteEvent&) { ++columnsDone; };
    int h = rig.setup("vellamire", o);
    const ReelSlot* slot = rig.reels.replaceIconWithWild(h, 3, 2);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->id, 10);
    ASSERT_TRUE(rig.reels.addStickyReel(h, 3, 2));
    // Row 4 is the hidden slot and column 6 does not exist, so both calls must be refused without
    // touching the set.
    EXPECT_FALSE(rig.reels.addStickyReel(h, 3, 4)); // the hidden slot cannot be held
    EXPECT_FALSE(rig.reels.addStickyReel(h, 6, 1));
    const ReelSetModel* s = rig.reels.returnReelTable(h);
    int drawnBefore = s->reelStripIndex[2];
    ASSERT_TRUE(rig.reels.spin(h));
    rig.run(3500);
    // Column 3 still reports completion, because its two other visible slots were free to move.
    EXPECT_EQ(columnsDone, 5);
    const auto& col = s->reelIcons[2];
    EXPECT_EQ(col.slots[1].id, 10);
    EXPECT_TRUE(col.slots[1].stickyReel);
    EXPECT_DOUBLE_EQ(col.slots[1].y, 415.0 / 3);
    // The rest of the column drew new strip entries (several rounds of its slots).
    int drawn = (s->reelStripIndex[2] - drawnBefore + 42) % 42;
    // The index may have passed the end of the 42-entry strip, so the difference is taken modulo
    // 42: from 40 to 5 counts as 7. Full rounds are lost this way, so the check is a lower bound.
    EXPECT_GE(drawn, 3);
    ASSERT_TRUE(rig.reels.removeStickyReel(h, 3, 2));
    EXPECT_FALSE(col.slots[1].stickyReel);
}

// A column counts as held when all its visible rows are sticky. It fires no column event, and the
// set completes without waiting for it.
TEST(Reels, AllStickyColumnStaysStillAndIsNotCounted) {
    Rig rig;
    std::vector<int> columns;
    int completes = 0;
    ReelSetOptions o;
    o.onColumnComplete = [&](const ColumnCompleteEvent& e) { columns.push_back(e.column); };
    o.onComplete = [&](const SpinCompleteEvent&) { ++completes; };
    int h = rig.setup("vellamire", o);
    for (int r = 1; r <= 3; ++r)
        rig.reels.addStickyReel(h, 2, r);
    auto ids = rig.reels.returnReelTable(h)->visibleIds();
    ASSERT_TRUE(rig.reels.spin(h));
    // Column 1 completes at 1300 ms and the next column could not do so before 1700 ms, so two
    // frames short of that the list holds column 1 alone.
    rig.run(1300 + 400 - 2 * eng::kFrameMs);
    EXPECT_EQ(columns, std::vector<int>{1});
    rig.run(2000);
    EXPECT_EQ(columns, (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(completes, 1);
    auto after = rig.reels.returnReelTable(h)->visibleIds();
    // Visible ids run column by column with three to a column, so column 2 occupies positions 3 to
    // 5.
    EXPECT_TRUE(std::equal(ids.begin() + 3, ids.begin() + 6, after.begin() + 3));

    // A set held everywhere has nothing to wait for and completes at once.
    for (int c = 1; c <= 5; ++c)
        for (int r = 1; r <= 3; ++r)
            rig.reels.addStickyReel(h, c, r);
    ASSERT_TRUE(rig.reels.spin(h));
    // The clock has not moved since the spin, so the completion callback must have run inside the
    // spin call itself.
    EXPECT_EQ(completes, 2);
}

TEST(Reels, UnknownAndDestroyedHandles) {
    Rig rig;
    int calls = 0;
    ReelSetOptions o;
    o.onColumnComplete = [&](const ColumnCompleteEvent&) { ++calls; };
    o.onComplete = [&](const SpinCompleteEvent&) { ++calls; };
    int h = rig.setup("vellamire", o);
    // Handle 1 is in use, so 2 is the next free place and must be refused like zero, negative and
    // distant values.
    for (int bad : {0, -1, 2, 99})
        EXPECT_FALSE(rig.reels.spin(bad)) << bad;
    EXPECT_EQ(rig.reels.returnReelTable(99), nullptr);
    EXPECT_EQ(rig.reels.replaceIconWithWild(99, 1, 1), nullptr);
    EXPECT_EQ(rig.setup("vellamire", {}, 2), 0); // vellamire has one reel set

    // Destroyed in the middle of a spin: nothing of it runs afterwards.
    ASSERT_TRUE(rig.reels.spin(h));
    // Column 1 was told to stop at 900 ms but bounces until 1300 ms, so the set is destroyed with
    // one column bouncing, four still moving and no callback fired yet.
    rig.run(1000);
    EXPECT_EQ(calls, 0);
    rig.reels.destroy(h);
    rig.run(5000);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(rig.reels.spin(h));
    EXPECT_EQ(rig.reels.returnReelTable(h), nullptr);
    EXPECT_TRUE(rig.reels.getRTP({h}).empty());
    rig.reels.destroy(h); // twice is harmless

    // Destroyed from its own callback.
    ReelSetOptions o2;
    // Declared before the callback, which captures it by reference and reads the handle assigned
    // after set-up.
    int h2 = 0;
    o2.onColumnComplete = [&](const ColumnCompleteEvent&) {
        ++calls;
        rig.reels.destroy(h2);
    };
    o2.onComplete = [&](const SpinCompleteEvent&) { ++calls; };
    h2 = rig.setup("vellamire", o2);
    EXPECT_EQ(h2, 1); // the first place after the last occupied one
    ASSERT_TRUE(rig.reels.spin(h2));
    rig.run(5000);
    // The first column event destroys the set, so the engine must drop the other four column
    // events and the completion while it is still handling that one.
    EXPECT_EQ(calls, 1);
}

// A gap is not reused while a later handle is alive. With 1 and 3 in use the next handle is 4.
// Once 4 and 3 are gone, 1 is the last occupied and the next is 2.
TEST(Reels, HandlesTakeThePlaceAfterTheLastOccupied) {
    Rig rig;
    int a = rig.setup("vellamire"), b = rig.setup("vellamire"), c = rig.setup("vellamire");
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({1, 2, 3}));
    rig.reels.destroy(b);
    EXPECT_EQ(rig.setup("vellamire"), 4);
    rig.reels.destroy(4);
    rig.reels.destroy(c);
    EXPECT_EQ(rig.setup("vellamire"), 2);
    EXPECT_EQ(rig.reels.handles(), (std::vector<int>{1, 2}));
}

TEST(Reels, LobbySetsWaitOffScreenAndPauseBetweenSpins) {
    Rig rig;
    bool onScreen = true;
    std::vector<double> starts, ends;
    int h = 0;
    ReelSetOptions o;
    o.isLobby = true;
    o.isOnScreen = [&] { return onScreen; };
    o.onComplete = [&](const SpinCompleteEvent&) {
        ends.push_back(rig.now);
        // Spinning again from inside the callback works because the set no longer counts as
        // spinning when it runs; a spin during another one is refused.
        if (ends.size() < 3) rig.reels.spin(h); // the lobby spins its miniatures again at once
    };
    h = rig.setup("vellamire", o);
    const ReelSetModel* s = rig.reels.returnReelTable(h);
    EXPECT_EQ(s->scene, "lobby");
    EXPECT_DOUBLE_EQ(s->reelIcons[0].bottomOfReels, 120);
    ASSERT_TRUE(rig.reels.spin(h));
    // 1000 ms start delay, then stops at 900 ... 2500 and a 200 ms bounce.
    // Each timer and the bounce's end wait for the next frame, so a frame or three late.
    rig.run(1000 + 2500 + 200 + 4 * eng::kFrameMs);
    ASSERT_EQ(ends.size(), 1u);
    // The small allowance absorbs rounding from adding up many frame steps.
    EXPECT_GE(ends[0], 3700 - 1e-6);
    EXPECT_LT(ends[0], 3700 + 4 * eng::kFrameMs);

    // The second spin starts 1000 ms after the first ended; off screen nothing moves or stops.
    rig.run(1500);
    onScreen = false;
    auto ids = s->visibleIds();
    auto index = s->reelStripIndex;
    // Long enough for all five stop times to pass while the set is hidden, so the requests pile
    // up.
    rig.run(5000);
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(s->visibleIds(), ids);
    EXPECT_EQ(s->reelStripIndex, index);
    onScreen = true;
    rig.run(2 * eng::kFrameMs);
    EXPECT_TRUE(s->reelIcons[0].isStopped); // the waiting stop requests are served at once
    // Covers the 200 ms lobby bounce that all columns now do together.
    rig.run(300);
    ASSERT_EQ(ends.size(), 2u);
}

TEST(Reels, PauseHoldsMovementButNotTimers) {
    Rig rig;
    int completes = 0;
    ReelSetOptions o;
    o.onComplete = [&](const SpinCompleteEvent&) { ++completes; };
    int h = rig.setup("vellamire", o);
    ASSERT_TRUE(rig.reels.spin(h));
    rig.run(300);
    rig.reels.pause(h);
    const ReelSetModel* s = rig.reels.returnReelTable(h);
    EXPECT_FALSE(s->reelsSpinning);
    auto index = s->reelStripIndex;
    // Takes the clock to 3300 ms, past the last stop request at 2500 ms and past 2900 ms, when the
    // unpaused spin would have completed.
    rig.run(3000);
    EXPECT_EQ(s->reelStripIndex, index);
    EXPECT_EQ(completes, 0);
    rig.reels.resume(h);
    EXPECT_TRUE(s->reelsSpinning);
    // All columns stop together on resuming, so a single 400 ms bounce remains instead of the
    // usual staggered stops.
    rig.run(2 * eng::kFrameMs + 400);
    EXPECT_EQ(completes, 1); // every stop request was already due
}

// When several symbols carry the wild tag the highest id wins, and when none does the engine falls
// back to symbol 1.
TEST(Reels, WildSymbolIsTheLastTaggedWild) {
    const char* base =
        R"({"configs":{"winningPaylineTime":1},"machineSetup":[{"spinLength":1,"machineStartDelay":0,
      "reelStartDelay":0,"reelStopDelay":0,
      "regular":{"speed":1,"bounceTime":1,"bounceDistance":1,"columns":[{"x":0,"y":0,"width":1,"height":2,"rows":2}]},
      "lobby":{"speed":1,"bounceTime":1,"bounceDistance":1,"columns":[{"x":0,"y":0,"width":1,"height":2,"rows":2}]}}],
      "reels":[{"reelStrips":[2],"tags":["a"]},{"reelStrips":[1],"tags":["%1"]},{"reelStrips":[1],"tags":["%2"]}]})";
    const char* payouts = R"({"tags":[["a",1]],"paylines":[[1]]})";
    struct Case {
        const char* t2;
        const char* t3;
        int wild;
    };
    for (Case c : {Case{"wild", "wild", 3}, Case{"wild", "b", 2}, Case{"b", "c", 1}}) {
        // Each case starts from a new copy of the template, so both placeholders are there to be
        // replaced.
        std::string m = base;
        m.replace(m.find("%1"), 2, c.t2);
        m.replace(m.find("%2"), 2, c.t3);
        MachineLoad load = loadMachineTexts("w", m, payouts);
        ASSERT_TRUE(load.ok()) << load.errorText();
        Rig rig;
        // Set-up looks machines up by name, so the loaded one must be in the library first.
        rig.library.add(load.machine);
        int h = rig.setup("w");
        ASSERT_NE(h, 0);
        EXPECT_EQ(rig.reels.replaceIconWithWild(h, 1, 2)->id, c.wild);
    }
}

// The simulation steps along the strips without drawing random numbers, so its result follows from
// the shuffled strips and the starting index. Changing the seed or the shuffle changes the
// expected figures.
TEST(Reels, ReturnToPlayerSimulation) {
    Rig rig;
    int h = rig.setup("vellamire");
    int h2 = rig.setup("vellamire");
    const ReelSetModel* s = rig.reels.returnReelTable(h);
    ASSERT_EQ(s->reelStripIndex, (std::vector<int>{4, 4, 4, 4, 4}));

    // Figures of the walk from where the seeded reels stand, worked out once.
    auto records = rig.reels.getRTP({h}, 5000);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].totalSpins, 5000u);
    EXPECT_EQ(records[0].winningSpins, 1272u);
    EXPECT_EQ(records[0].totalPayouts, 5449);
    // 5449 paid over 5000 spins is 1.0898 a spin, or 108.98 percent.
    EXPECT_EQ(records[0].rtp, "108.98");
    EXPECT_EQ(records[0].machineName, "vellamire");
    // The walk leaves the reels where it stopped.
    EXPECT_EQ(s->reelStripIndex, (std::vector<int>{0, 12, 14, 14, 4}));

    std::string report = rig.reels.debug({h, h2}, 1000);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // report's prefix.
    EXPECT_EQ(report.rfind("\n\nStarting Payout Calculations...\n\n\ntable: ", 0), 0u) << report;
    EXPECT_NE(report.find("  [2] => table: "), std::string::npos);
    EXPECT_NE(report.find("           [totalSpins] => 500\n"), std::string::npos) << report;
    EXPECT_NE(report.find("[machineName] => \"vellamire\""), std::string::npos);
    std::string block =
        std::string(50, '-') + "\n-- vellamire OVERALL RTP\n" + std::string(50, '-') + "\nTotal Spins: 500\n";
    EXPECT_NE(report.find(block), std::string::npos) << report;
    // The figures follow from 500 spins: 500 / 120 is 4.17, and 566 / 500 is 1.132. The average is
    // therefore per spin, not per winning spin.
    EXPECT_NE(report.find("Total Winning Spins: 120(1 out of every 4.17 spins)\nAverage Win Amount: 1.132\n"
                          "Total Payout: 566\nTotal RTP: 113.20%\n\n"),
              std::string::npos)
        << report;
}

TEST(Reels, NumberFormat) {
    struct Case {
        double v;
        int d;
        const char* s;
    };
    // Halves round away from zero, so 0.5 gives 1 and 1234.5 gives 1,235. Rounding comes before
    // grouping: 1999.999 carries over to 2,000.00.
    for (Case c : {Case{1234.5, 2, "1,234.50"}, Case{1234.5, 0, "1,235"}, Case{0.5, 0, "1"},
                   Case{1999.999, 2, "2,000.00"}, Case{12.3, 2, "12.30"}, Case{999, 0, "999"},
                   Case{1234567, 0, "1,234,567"}, Case{0, 2, "0.00"}})
        EXPECT_EQ(number_format(c.v, c.d), c.s) << c.v;
}

} // namespace
} // namespace vmtest
