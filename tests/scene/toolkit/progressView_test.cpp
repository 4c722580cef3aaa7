/*
 * Checks progress bars built from a picture or from two colours: how a percentage becomes a width,
 * how the width slides there over time, and which options give a bar at all. Tests set a progress,
 * advance the harness clock part of the way and then past the end of the slide, and read the bar's
 * width at each point.
 */
#include "toolkitFixture.h"

#include "engine/anim/Tweens.h"
#include "engine/display/Objects.h"
#include "game/toolkit/utilityProgressView.h"

namespace vmtest {
namespace {

using namespace vm;

class ProgressViewTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        writePicture("hud/images/progress-bar.png", 16, 8);
        boot();
    }
    ProgressView* makeBar() {
        // The maker is a local that is gone when makeBar returns, so the bar's later slides must
        // not depend on it.
        UtilityProgressView views(engine().tweens());
        ProgressViewOptions o;
        o.x = 797;
        o.y = 60;
        o.width = 268;
        o.height = 40;
        o.id = "progressLevel";
        o.fileName = "hud/images/progress-bar.png";
        return views.newBar(scene(), o);
    }
};

TEST_F(ProgressViewTest, FillsFromTheLeftEndClampedAndSlidingForATenthOfASecond) {
    ProgressView* bar = makeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->id(), "progressLevel");
    EXPECT_EQ(bar->maxWidth(), 268);
    EXPECT_EQ(bar->bar().width(), 0) << "a new bar is empty";

    struct Case {
        double percent;
        float width;
    };
    // Half of 268 is 134 and a quarter is 67, while 150 and -5 are held to the full width and to
    // 0. Each case slides from where the one before it ended, so growing and shrinking are both
    // covered.
    for (Case c : {Case{50, 134}, Case{150, 268}, Case{-5, 0}, Case{25, 67}}) {
        float before = bar->bar().width();
        bar->setProgress(c.percent);
        // The slide lasts 100 ms: at 50 ms the width lies between its ends, and at 110 ms it has
        // arrived.
        m_harness->advance(50);
        float mid = bar->bar().width();
        EXPECT_GT(std::abs(mid - before), 0) << c.percent << " % starts moving";
        EXPECT_LT(std::abs(mid - before), std::abs(c.width - before)) << c.percent << " % is not there yet";
        m_harness->advance(60);
        EXPECT_FLOAT_EQ(bar->bar().width(), c.width) << c.percent << " %";
        eng::Box box = bar->bar().contentBounds();
        EXPECT_FLOAT_EQ(box.x, 797) << "the left end stays put";
        EXPECT_FLOAT_EQ(box.y + box.h / 2, 60);
    }
}

TEST_F(ProgressViewTest, ANewFillCutsARunningSlideShortAtItsTarget) {
    ProgressView* bar = makeBar();
    bar->setProgress(100);
    m_harness->advance(20);
    // The first slide is only 20 ms old here. Its width is set to its target of 268 at once, and
    // the new slide to 0 starts from there.
    bar->setProgress(0);
    EXPECT_FLOAT_EQ(bar->bar().width(), 268) << "jumps to where the first slide was going";
    m_harness->advance(110);
    EXPECT_FLOAT_EQ(bar->bar().width(), 0);
}

TEST_F(ProgressViewTest, ColoursWinOverAPictureAndNeitherMakesNoBar) {
    UtilityProgressView views(engine().tweens());
    ProgressViewOptions both;
    both.width = 100;
    both.height = 10;
    both.color1 = eng::Color{1, 0, 0, 1};
    both.color2 = eng::Color{0, 0, 1, 1};
    both.fileName = "hud/images/progress-bar.png";
    ProgressView* rect = views.newBar(scene(), both);
    ASSERT_NE(rect, nullptr);
    auto* r = dynamic_cast<eng::Rect*>(&rect->bar());
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(r->fill().gradient);
    EXPECT_EQ(r->fill().gradient->top, (eng::Color{1, 0, 0, 1}));
    EXPECT_EQ(r->fill().gradient->bottom, (eng::Color{0, 0, 1, 1}));

    ProgressViewOptions oneColour = both;
    // With one colour missing the picture is used instead; once the file name is cleared as well
    // there is nothing to draw, and newBar returns null without adding a child.
    oneColour.color2.reset();
    ProgressView* image = views.newBar(scene(), oneColour);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(dynamic_cast<eng::Image*>(&image->bar()), nullptr) << "one colour is not enough for a gradient";

    oneColour.fileName.clear();
    int children = scene().numChildren();
    EXPECT_EQ(views.newBar(scene(), oneColour), nullptr);
    EXPECT_EQ(scene().numChildren(), children);
}

} // namespace
} // namespace vmtest
