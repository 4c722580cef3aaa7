/*
 * Draws stages whose content is clipped, captured, wrapped or cut from a sheet, and checks the
 * pixels that come out. Each test adds objects to the fixture's scene layer, renders the whole
 * stage and compares colours at chosen points or counts them in a box. The background is black, so
 * a black pixel means nothing was drawn there. Objects are centred on their position unless their
 * anchor is changed, which is where the expected coordinates come from.
 */
#include "renderFixture.h"

namespace vmtest {
namespace {

using namespace eng;

TEST_F(RenderTest, ContainerClipsItsChildrenPixels) {
    auto& box = scene().add<Container>(100, 60);
    box.setPosition(300, 300); // 250..350 x 270..330
    // Far larger than the box and centred on it, so it fills the box completely and would spill
    // over every side if the clip failed.
    auto& wide = box.add<Rect>(400, 400);
    wide.setFillColor(Color{1, 1, 1, 1});
    // A nested container clips to the overlap of both boxes.
    auto& inner = box.add<Container>(100, 100);
    inner.setPosition(50, 0); // 300..400 x 250..350 before the outer clip
    auto& red = inner.add<Rect>(400, 400);
    red.setFillColor(Color{1, 0, 0, 1});

    PixelBuffer px = screen();
    // Red covers the right half of the box, 300..350, and leaves white in 250..300; each half is
    // 50 * 60 = 3000 pixels.
    EXPECT_EQ(countColour(px, {250, 270, 50, 60}, 255, 255, 255), 50 * 60);
    EXPECT_EQ(countColour(px, {300, 270, 50, 60}, 255, 0, 0), 50 * 60);
    EXPECT_EQ(countColour(px, {200, 200, 300, 70}, 0, 0, 0), 300 * 70) << "nothing above the box";
    EXPECT_EQ(countColour(px, {351, 250, 60, 100}, 0, 0, 0), 60 * 100) << "nothing right of it";
}

TEST_F(RenderTest, SnapshotRedrawsOnlyAfterInvalidate) {
    auto& snap = scene().add<Snapshot>(100, 100);
    snap.setPosition(200, 200);
    auto& fill = snap.group().add<Rect>(50, 50); // the group's origin is the snapshot's centre
    fill.setFillColor(Color{0, 1, 0, 1});

    PixelBuffer first = screen();
    EXPECT_TRUE(near(first.at(200, 200), 0, 255, 0));
    // The fill spans 175..225, so this point lies inside the snapshot (150..250) but outside the
    // fill.
    EXPECT_TRUE(near(first.at(170, 170), 0, 0, 0));
    EXPECT_EQ(snap.redrawCount(), 1u);

    // Changing a child does not mark the snapshot as stale; it keeps its old picture until it is
    // invalidated.
    fill.setFillColor(Color{0, 0, 1, 1});
    snap.setPosition(400, 200); // moving the snapshot does not redraw its content
    PixelBuffer stale = screen();
    EXPECT_TRUE(near(stale.at(400, 200), 0, 255, 0)) << "still the captured picture";
    EXPECT_EQ(snap.redrawCount(), 1u);

    snap.invalidate();
    // Invalidating only sets the mark. The redraw, and the higher count, come with the next
    // rendering.
    EXPECT_TRUE(snap.needsRedraw());
    PixelBuffer fresh = screen();
    EXPECT_TRUE(near(fresh.at(400, 200), 0, 0, 255));
    EXPECT_EQ(snap.redrawCount(), 2u);
    EXPECT_FALSE(snap.needsRedraw());
}

// White at half alpha gives 255 * 0.5, about 128. Applying the alpha twice would give about 64,
// far outside the tolerance of 6.
TEST_F(RenderTest, TranslucentSnapshotContentKeepsItsColour) {
    auto& snap = scene().add<Snapshot>(40, 40);
    snap.setPosition(100, 100);
    snap.group().add<Rect>(40, 40).setFillColor(Color{1, 1, 1, 0.5f});
    // Half-white over black is mid grey, not darker (the target's colour is not weighted by alpha twice).
    EXPECT_TRUE(near(screen().at(100, 100), 128, 128, 128, 6));
}

TEST_F(RenderTest, TextRendersAndWraps) {
    const char* words = "Spin the reels of the enchanted forest";
    auto& line = scene().add<Text>(words, TextStyle{"native.systemFont", 24});
    line.setAnchor(0, 0);
    line.setPosition(20, 20);
    auto& wrapped = scene().add<Text>(words, TextStyle{"native.systemFontBold", 24, TextAlign::Center, 150});
    wrapped.setAnchor(0, 0);
    wrapped.setPosition(20, 200);
    wrapped.setFillGradient({Color{1, 1, 0, 1}, Color{1, 0, 0, 1}});

    PixelBuffer px = screen();
    Box one = line.contentBounds();
    Box many = wrapped.contentBounds();
    EXPECT_GT(one.w, 300);
    EXPECT_EQ(many.w, 150);
    // Both texts have size 24, so more than 2.5 times the height means at least three lines.
    EXPECT_GT(many.h, 2.5f * one.h) << "wrapped onto several lines";

    // Looks at red alone, because both ends of the gradient, yellow and red, have it at full
    // strength.
    auto lit = [&](Box b) {
        int n = 0;
        for (int y = int(b.y); y < int(b.y + b.h); ++y)
            for (int x = int(b.x); x < int(b.x + b.w); ++x)
                n += px.at(x, y).r > 128;
        return n;
    };
    EXPECT_GT(lit(one), 300);
    int topHalf = lit({many.x, many.y, many.w, many.h / 2});
    int bottomHalf = lit({many.x, many.y + many.h / 2, many.w, many.h / 2});
    EXPECT_GT(topHalf, 100);
    EXPECT_GT(bottomHalf, 100) << "glyphs on the lower lines too";
    EXPECT_EQ(lit({many.x + many.w + 2, many.y, 100, many.h}), 0) << "nothing past the wrap width";

    // The gradient runs from yellow at the top to red at the bottom.
    int yellowTop = 0, yellowBottom = 0;
    for (int y = int(many.y); y < int(many.y + many.h); ++y)
        for (int x = int(many.x); x < int(many.x + many.w); ++x) {
            auto p = px.at(x, y);
            // Green falls from 255 at the top to 0 at the bottom, so a value above 150 is found
            // only in about the upper 40 percent of the text.
            if (p.r > 200 && p.g > 150) (y < many.y + many.h / 2 ? yellowTop : yellowBottom)++;
        }
    // The floor of 1 keeps the check meaningful when no yellow is found below: more than 4 pixels
    // are still needed above.
    EXPECT_GT(yellowTop, 4 * std::max(1, yellowBottom));
}

TEST_F(RenderTest, SpriteDrawsTheCurrentFrameOfItsSheet) {
    // A sheet of two 10 x 10 frames: red, then blue.
    PixelBuffer sheetPx{20, 10, {}};
    // Pixels are appended row by row, four bytes each, so y has to be the outer loop.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            sheetPx.rgba.insert(sheetPx.rgba.end(),
                                {uint8_t(x < 10 ? 255 : 0), 0, uint8_t(x < 10 ? 0 : 255), 255});
    ASSERT_TRUE(savePng(sheetPx, m_dir / "res/sheet.png"));
    auto sheet = std::make_shared<ImageSheet>(ImageSheet::grid(m_assets.get(), "sheet.png", 10, 10, 2));
    auto& s = scene().add<Sprite>(sheet, std::vector<SpriteSequence>{{"all", 1, 2, {}, 200, 0}});
    s.setPosition(50, 50);
    EXPECT_TRUE(near(screen().at(50, 50), 255, 0, 0));
    // Frames count from 1, so 2 is the blue one.
    s.setFrame(2);
    EXPECT_TRUE(near(screen().at(50, 50), 0, 0, 255));
}

} // namespace
} // namespace vmtest
