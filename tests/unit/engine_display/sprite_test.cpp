#include <gtest/gtest.h>

#include "engine/core/Clock.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"

namespace vmtest {
namespace {

using namespace eng;

// Frames advance on the virtual frame clock; no picture is needed for the timing.
struct SpriteClock : ::testing::Test {
    Stage stage{1280, 720};
    Clock clock{Clock::Mode::Virtual};
    std::shared_ptr<ImageSheet> sheet =
        std::make_shared<ImageSheet>(ImageSheet::grid(nullptr, "fx/sheet.png", 10, 10, 8));

    Sprite& make(std::vector<SpriteSequence> seqs) {
        return stage.sceneLayer().add<Sprite>(sheet, std::move(seqs));
    }
    // Runs whole frames until `ms` more have passed, as the frame loop does.
    void run(double ms) {
        double until = clock.nowMs() + ms;
        while (clock.nowMs() + 1e-6 < until) {
            clock.tick();
            stage.context().updateSprites(clock.nowMs());
        }
    }
};

TEST_F(SpriteClock, PlaysLoopsAndStops) {
    // 4 frames over 400 ms: 100 ms a frame.
    auto& s = make({{"spin", 1, 4, {}, 400, 0}, {"once", 5, 3, {}, 300, 1}});
    EXPECT_EQ(s.width(), 10);
    s.setSequence("spin");
    s.play();
    run(1); // anchors the clock on the first frame
    EXPECT_EQ(s.frame(), 1);
    run(100);
    EXPECT_EQ(s.frame(), 2);
    run(200);
    EXPECT_EQ(s.frame(), 4);
    run(100);
    EXPECT_EQ(s.frame(), 1) << "loops forever";
    s.pause();
    run(500);
    EXPECT_EQ(s.frame(), 1);

    s.setSequence("once");
    s.play();
    run(1);
    run(1000);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.frame(), 3) << "a finished run rests on its last frame";
}

TEST_F(SpriteClock, StartsAtAChosenFrameAndOnlyOnStage) {
    auto& s = make({{"run", 1, 0, {2, 4, 6, 8}, 400, 0}});
    s.setFrame(3);
    s.play();
    run(1);
    EXPECT_EQ(s.frame(), 3);
    run(100);
    EXPECT_EQ(s.frame(), 4);

    Group offstage;
    auto& idle = offstage.add<Sprite>(sheet, std::vector<SpriteSequence>{{"a", 1, 4, {}, 400, 0}});
    idle.play();
    run(250);
    EXPECT_EQ(idle.frame(), 1) << "sprites not on a stage do not advance";
    idle.update(clock.nowMs());
    idle.update(clock.nowMs() + 250);
    EXPECT_EQ(idle.frame(), 3) << "update() moves one sprite directly";
}

} // namespace
} // namespace vmtest
