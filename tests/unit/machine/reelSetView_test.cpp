// The drawing side of a reel set follows the model: every slot shows its symbol's picture where the
// model has it, a held symbol stays out of the bounce and above the moving ones, and once each slot has
// its pictures a spin makes no new display objects.
#include <gtest/gtest.h>

#include <functional>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/core/Random.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/testing/Harness.h"
#include "game/slots/machineLoader.h"
#include "game/slots/scriptPayouts.h"
#include "game/slots/scriptReels.h"
#include "game/slots/view/reelsDriver.h"

namespace vmtest {
namespace {

using namespace vm;

// Counts the object itself and everything below it. Only a Group has children to walk, so any
// other object counts as 1, and a group holding two plain images counts as 3.
int countObjects(const eng::DisplayObject& o) {
    int n = 1;
    if (auto* g = dynamic_cast<const eng::Group*>(&o))
        for (int i = 0; i < g->numChildren(); ++i)
            n += countObjects(*g->child(i));
    return n;
}

class ReelSetViewTest : public ::testing::Test {
  protected:
    // The harness takes its options on construction, so a lambda called in the initializer fills
    // them in first.
    ReelSetViewTest()
        : h([] {
              eng::EngineOptions o;
              o.resources = VELLAMIRE_RESOURCE_DIR;
              return o;
          }()) {}
    // Sets up the model before the view, because the view is attached by the handle that
    // setupReels returns. The payouts are bound to the same machine the reels are built from.
    void build(int prewarm) {
        payouts.bind("vellamire");
        ReelSetOptions o;
        o.machine = library.get("vellamire");
        ASSERT_TRUE(o.machine);
        handle = reels.setupReels(o);
        ASSERT_GT(handle, 0);
        auto& group = h.engine().stage().sceneLayer().add<eng::Group>();
        // Kept as a reference to the node so that a test can still look at the group after its set
        // is destroyed.
        root = group.ref();
        ReelSetViewOptions vo;
        vo.handle = handle;
        vo.imageFolder = "slots/themes/vellamire/images/reels/";
        vo.prewarmSymbols = prewarm;
        view = &driver.attach(group, vo);
    }
    // Every slot's shown picture and place agree with the model at this moment.
    void expectMirrorsModel() {
        const ReelSetModel* set = reels.returnReelTable(handle);
        const double now = h.engine().clock().nowMs();
        // Columns and rows count from 1 when asking the view, while the model's vectors start at
        // 0, hence the c - 1 and r - 1.
        for (int c = 1; c <= set->cols; ++c) {
            const ReelColumnModel& col = set->reelIcons[c - 1];
            const double bounce = col.bounceOffset(now, set->bounceTime, set->bounceDistance);
            for (int r = 1; r <= col.geometry.rows; ++r) {
                const ReelSlot& slot = col.slots[r - 1];
                eng::Image* img = view->imageAt(c, r);
                ASSERT_NE(img, nullptr);
                EXPECT_EQ(img->sourcePath(),
                          "slots/themes/vellamire/images/reels/" + std::to_string(slot.id) + ".png");
                // The model's slot.y leaves the bounce out, so it is added here from the column's
                // offset at the present time. A held slot gets 0 instead, and both get half the
                // icon spacing.
                const float expectY = static_cast<float>(slot.y + col.spaceBetweenReelIcons / 2 +
                                                         (slot.stickyReel ? 0 : bounce));
                EXPECT_NEAR(view->symbolAt(c, r)->y(), expectY, 0.01) << "column " << c << " row " << r;
            }
        }
    }

    // Members are built in this order and destroyed in reverse. The reels need the harness's
    // random source and the payouts, the payouts need the library, and the driver needs the engine
    // and the reels, so moving a line up would pass on an object that does not exist yet.
    eng::Harness h;
    MachineLibrary library{std::filesystem::path(VELLAMIRE_RESOURCE_DIR) / "slots" / "themes"};
    ScriptPayouts payouts{library};
    ScriptReels reels{h.engine().random(), payouts, [this] { return h.engine().clock().nowMs(); }};
    ReelsDriver driver{h.engine(), reels};
    ReelSetView* view = nullptr;
    eng::NodeRef root;
    int handle = 0;
};

TEST_F(ReelSetViewTest, FollowsTheModelWhileSpinningBouncingAndAtRest) {
    build(0);
    expectMirrorsModel();
    ASSERT_TRUE(reels.spin(handle));
    // Through the scrolling, the stops and the bounces of the five columns.
    for (int step = 1; step <= 12; ++step) {
        // Twelve steps of 230 ms look at the view up to 2760 ms into the spin. Whatever is left of
        // it is waited out below.
        h.advance(230);
        SCOPED_TRACE(step);
        expectMirrorsModel();
    }
    ASSERT_TRUE(h.waitUntil([&] { return !reels.returnReelTable(handle)->spinInProgress; }, 5000));
    expectMirrorsModel();
}

TEST_F(ReelSetViewTest, AHeldSymbolStaysPutAboveTheMovingOnes) {
    build(0);
    reels.replaceIconWithWild(handle, 3, 2);
    reels.addStickyReel(handle, 3, 2);
    ASSERT_TRUE(reels.spin(handle));
    h.advance(400);
    eng::Group* held = view->symbolAt(3, 2);
    ASSERT_NE(held, nullptr);
    eng::Group* moving = dynamic_cast<eng::Group*>(held->parent());
    ASSERT_NE(moving, nullptr);
    // Later children are drawn on top, so the held symbol has to be the last child of its parent.
    EXPECT_EQ(moving->indexOf(*held), moving->numChildren() - 1);
    expectMirrorsModel();
    // During the column's bounce the others dip, the held one does not.
    ASSERT_TRUE(h.waitUntil([&] { return reels.returnReelTable(handle)->reelIcons[2].bouncing; }, 5000));
    // Gives the dip time to grow. The check that it exceeds 10 makes the comparison after it
    // meaningful: a held symbol that wrongly bounced along would be off by more than 10, against a
    // tolerance of 0.01.
    h.advance(150);
    const ReelSetModel* set = reels.returnReelTable(handle);
    ASSERT_GT(
        set->reelIcons[2].bounceOffset(h.engine().clock().nowMs(), set->bounceTime, set->bounceDistance), 10);
    expectMirrorsModel();
}

TEST_F(ReelSetViewTest, PrewarmedSlotsMakeNoDisplayObjectsDuringASpin) {
    // Prewarms as many symbols as the machine has, so whatever symbol scrolls into a slot needs no
    // new picture.
    build(library.get("vellamire")->symbolCount());
    const int before = countObjects(*root.get());
    ASSERT_TRUE(reels.spin(handle));
    int most = before;
    // Counting after each frame catches a rise that is gone again by the end of the spin. The
    // limit of 10000 ms ends the loop if the spin never does.
    while (reels.returnReelTable(handle)->spinInProgress && h.engine().clock().nowMs() < 10000) {
        h.frames(1);
        most = std::max(most, countObjects(*root.get()));
    }
    EXPECT_EQ(most, before);
}

TEST_F(ReelSetViewTest, ADestroyedSetLeavesNoViewBehind) {
    build(0);
    ASSERT_TRUE(reels.spin(handle));
    h.advance(200);
    reels.destroy(handle);
    // The reels are destroyed through the model, so the driver gets two frames to drop its view.
    h.frames(2);
    EXPECT_EQ(driver.view(handle), nullptr);
    EXPECT_FALSE(root.as<eng::Group>()->numChildren() > 0) << "its pictures are gone";
}

} // namespace
} // namespace vmtest
