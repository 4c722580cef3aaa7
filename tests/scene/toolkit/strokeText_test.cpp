/*
 * Tests outlined text, which is built from one fill text and shifted copies behind it that form
 * the outline. Some tests inspect the pieces directly: the number and offsets of the copies, the
 * canvas size, the colours and the number of redraws. Another renders a frame and counts pixels by
 * colour to see that the fill lies above the outline.
 */
#include "toolkitFixture.h"

#include <set>

#include "engine/display/Objects.h"
#include "game/toolkit/utilityStrokeText.h"

namespace vmtest {
namespace {

using namespace vm;

using Rgba = eng::PixelBuffer::Rgba;

// Counts the pixels in the area whose red, green and blue each lie within tol of the wanted
// colour; alpha is not compared. The area's edges are cut down to whole pixels.
int countNear(const eng::PixelBuffer& px, eng::Box area, Rgba c, int tol = 40) {
    int n = 0;
    for (int y = int(area.y); y < int(area.y + area.h); ++y)
        for (int x = int(area.x); x < int(area.x + area.w); ++x) {
            Rgba p = px.at(x, y);
            n += std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
        }
    return n;
}

class StrokeTextTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        boot();
    }
};

TEST_F(StrokeTextTest, OutlineCopiesSurroundTheFillAndFollowUpdates) {
    for (int w : {1, 2}) {
        StrokeTextOptions o;
        o.text = "120";
        o.fontSize = 35;
        o.strokeWidth = w;
        StrokeText& t = UtilityStrokeText::newText(scene(), o);
        // The copies fill a square grid of whole offsets without its centre: width 1 gives 3 * 3 -
        // 1 = 8 copies and width 2 gives 5 * 5 - 1 = 24.
        ASSERT_EQ(t.strokes().size(), size_t((2 * w + 1) * (2 * w + 1) - 1));
        EXPECT_EQ(t.group().child(t.group().numChildren() - 1), &t.unstroked()) << "the fill is drawn last";
        // A set drops duplicates, so its size matches the number of copies only if no two share an
        // offset.
        std::set<std::pair<float, float>> offsets;
        for (eng::Text* s : t.strokes()) {
            offsets.insert({s->x(), s->y()});
            EXPECT_LE(std::abs(s->x()), w);
            EXPECT_LE(std::abs(s->y()), w);
        }
        EXPECT_EQ(offsets.size(), t.strokes().size()) << "every offset once";
        EXPECT_FALSE(offsets.count({0.f, 0.f}));
        EXPECT_FLOAT_EQ(t.width(), t.unstroked().width() + 2 * w);
        EXPECT_FLOAT_EQ(t.height(), t.unstroked().height() + 2 * w);

        float canvas = t.width();
        m_harness->frames(1);
        // Drawing once here settles the redraw count, so that the one extra redraw after update()
        // is the cost of changing the fill and all its copies together.
        screenshot();
        uint64_t drawn = t.redrawCount();
        t.update("1,234,567");
        EXPECT_EQ(t.text(), "1,234,567");
        EXPECT_EQ(t.unstroked().text(), "1,234,567");
        for (eng::Text* s : t.strokes())
            EXPECT_EQ(s->text(), "1,234,567");
        EXPECT_FLOAT_EQ(t.width(), canvas) << "the canvas keeps the size it was made with";
        screenshot();
        EXPECT_EQ(t.redrawCount(), drawn + 1);
        EXPECT_EQ(m_harness->findByText("1,234,567"), &t) << "scripts find it by the text it shows";
        // The next pass shows the same text, so this one leaves the scene first and findByText has
        // a single match.
        t.removeSelf();
    }
}

TEST_F(StrokeTextTest, AskedBoxWidensTheCanvasAndPositionIsTheCanvas) {
    StrokeTextOptions o;
    o.text = "Bo";
    o.fontSize = 35;
    o.width = 170;
    o.height = 35;
    o.strokeWidth = 2;
    o.x = 100;
    o.y = 29;
    StrokeText& t = UtilityStrokeText::newText(scene(), o);
    // The stroke adds 2 on each side: 170 + 4 = 174 wide and at least 35 + 4 = 39 high.
    EXPECT_FLOAT_EQ(t.width(), 174);
    EXPECT_GE(t.height(), 39);
    EXPECT_FLOAT_EQ(t.x(), 100);
    EXPECT_FLOAT_EQ(t.y(), 29);
}

TEST_F(StrokeTextTest, OutlineIsDrawnBehindTheFill) {
    // Blue differs from both white and red by far more than the tolerance, so the background adds
    // to neither count.
    auto& bg = scene().add<eng::Rect>(1280.f, 720.f);
    bg.setAnchor(0, 0);
    bg.setFillColor(eng::Color{0, 0, 1, 1});

    StrokeTextOptions o;
    o.text = "HH";
    o.fontSize = 120;
    o.strokeWidth = 3;
    o.color = eng::Color{1, 1, 1, 1};
    o.strokeColor = eng::Color{1, 0, 0, 1};
    o.x = 640;
    o.y = 360;
    StrokeText& t = UtilityStrokeText::newText(scene(), o);
    m_harness->frames(1);
    eng::Box box = t.contentBounds();
    eng::PixelBuffer shot = screenshot();
    int white = countNear(shot, box, {255, 255, 255, 255});
    int red = countNear(shot, box, {255, 0, 0, 255});

    // The same text alone, for how much fill there is to see.
    t.setVisible(false);
    eng::TextStyle style;
    style.size = 120;
    auto& plain = scene().add<eng::Text>("HH", style);
    plain.setPosition(640, 360);
    int plainWhite = countNear(screenshot(), box, {255, 255, 255, 255});

    ASSERT_GT(plainWhite, 500);
    // Copies drawn over the fill would hide much of the white. The tenth allowed for covers edge
    // pixels, which blend with red here and with blue in the plain text.
    EXPECT_GT(white, plainWhite * 9 / 10) << "the fill shows whole, above its outline";
    EXPECT_GT(red, plainWhite / 4) << "the outline shows around it";
    EXPECT_EQ(countNear(shot, {0, 0, 200, 200}, {255, 0, 0, 255}), 0) << "nothing outside the text";
}

TEST_F(StrokeTextTest, GradientFillReplacesTheColour) {
    StrokeTextOptions o;
    o.text = "55";
    o.fontSize = 55;
    o.strokeWidth = 2;
    o.color = eng::Color{1, 1, 1, 1};
    o.fillColor = eng::Paint::vertical(eng::Color{1, 0.5f, 0, 1}, eng::Color{1, 1, 0, 1});
    StrokeText& t = UtilityStrokeText::newText(scene(), o);
    ASSERT_TRUE(t.unstroked().fill().gradient);
    EXPECT_EQ(t.unstroked().fill().gradient->bottom, (eng::Color{1, 1, 0, 1}));
    // No stroke colour was given, so the copies are black: neither the white colour nor the
    // gradient reaches them.
    EXPECT_EQ(t.strokes().front()->fill().color, (eng::Color{0, 0, 0, 1}));
}

} // namespace
} // namespace vmtest
