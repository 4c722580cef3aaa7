#include "renderFixture.h"

namespace vmtest {
namespace {

using namespace eng;

TEST_F(RenderTest, ScreenshotShowsARectangleWhereItWasDrawn) {
    auto& r = scene().add<Rect>(200, 100);
    // With the anchor at the top left, the position is the corner and not the centre.
    r.setAnchor(0, 0);
    r.setPosition(300, 200);
    r.setFillColor(Color::rgb255(30, 200, 90));

    auto file = m_dir / "shots/screen.png";
    // The fixture does not create the "shots" folder, so writing the file has to create it.
    ASSERT_TRUE(m_backend->renderStageToPng(*m_stage, file, 0.5f));
    PixelBuffer px = loadPng(file);
    ASSERT_EQ(px.width, 640);
    ASSERT_EQ(px.height, 360);
    // 300..500 x 200..300 in content units is 150..250 x 100..150 in pixels at half scale.
    EXPECT_EQ(countColour(px, {151, 101, 98, 48}, 30, 200, 90), 98 * 48);
    // The first four points lie 2 pixels outside the left, right, top and bottom edges.
    for (Vec2 outside : {Vec2{148, 120}, Vec2{252, 120}, Vec2{200, 98}, Vec2{200, 152}, Vec2{10, 10}})
        EXPECT_TRUE(near(px.at(int(outside.x), int(outside.y)), 0, 0, 0)) << outside.x << "," << outside.y;
}

TEST_F(RenderTest, MissingPictureDrawsAMagentaBoxOfTheAskedSize) {
    auto& img = scene().add<Image>("images/absent.png", 80, 40);
    img.setPosition(100, 100); // centred: 60..140 x 80..120
    EXPECT_TRUE(img.isPlaceholder());
    PixelBuffer px = screen();
    EXPECT_EQ(countColour(px, {60, 80, 80, 40}, 255, 0, 255), 80 * 40);
    // This area is 4 pixels larger on each side, yet the count must stay 80 * 40 = 3200.
    EXPECT_EQ(countColour(px, {56, 76, 88, 48}, 255, 0, 255), 80 * 40) << "and no bigger";

    // A file that exists but is no picture is treated the same way.
    std::ofstream(m_dir / "res/images/junk.png") << "junk";
    auto& junk = scene().add<Image>("images/junk.png", 10, 10);
    junk.setPosition(500, 500);
    EXPECT_TRUE(near(screen().at(500, 500), 255, 0, 255));

    // A picture whose header reads well but whose pixels are cut off fails only when drawn.
    writePicture("images/whole.png", 64, 64, {0, 255, 0, 255});
    // A PNG starts with an 8 byte signature and a 25 byte header chunk, 33 bytes in all. Cutting
    // at 40 keeps the size readable but loses the pixels.
    std::filesystem::resize_file(m_dir / "res/images/whole.png", 40);
    auto& cut = scene().add<Image>("images/whole.png");
    cut.setPosition(800, 500);
    // The width is known from the header, before any pixel is decoded.
    EXPECT_EQ(cut.width(), 64);
    PixelBuffer px2 = screen();
    EXPECT_EQ(countColour(px2, {768, 468, 64, 64}, 255, 0, 255), 64 * 64);
}

TEST_F(RenderTest, PicturesDrawTintedScaledAndRotated) {
    writePicture("images/white.png", 20, 10, {255, 255, 255, 255});
    auto& img = scene().add<Image>("images/white.png");
    EXPECT_EQ(img.width(), 20);
    img.setPosition(100, 100);
    // The fill colour multiplies the picture, so white turns into pure red.
    img.setFillColor(Color::rgb255(255, 0, 0));
    auto& turned = scene().add<Image>("images/white.png");
    turned.setPosition(400, 100);
    turned.setRotation(90);
    turned.setScale(2, 2); // 20 wide, 40 tall on screen
    auto& faded = scene().add<Image>("images/white.png");
    faded.setPosition(700, 100);
    faded.setAlpha(0.5f);

    // Left half red, right half blue: mirrored, the blue half shows on the left.
    PixelBuffer halves{20, 10, {}};
    // `i % 20` is the column, and 200 is the full 20 * 10 pixels.
    for (int i = 0; i < 200; ++i)
        halves.rgba.insert(halves.rgba.end(),
                           {uint8_t(i % 20 < 10 ? 255 : 0), 0, uint8_t(i % 20 < 10 ? 0 : 255), 255});
    ASSERT_TRUE(savePng(halves, m_dir / "res/images/halves.png"));
    auto& mirrored = scene().add<Image>("images/halves.png");
    mirrored.setPosition(1000, 100);
    mirrored.setXScale(-1);
    auto& turnedMirror = scene().add<Image>("images/halves.png");
    turnedMirror.setPosition(1000, 300);
    turnedMirror.setRotation(90);
    turnedMirror.setXScale(-1); // mirrored, then turned a quarter: the left half ends up at the bottom

    PixelBuffer px = screen();
    EXPECT_TRUE(near(px.at(995, 100), 0, 0, 255));
    EXPECT_TRUE(near(px.at(1005, 100), 255, 0, 0));
    // The points above and below the centre tell the order of the transforms: turning first and
    // mirroring afterwards would leave red on top.
    EXPECT_TRUE(near(px.at(1000, 295), 0, 0, 255));
    EXPECT_TRUE(near(px.at(1000, 305), 255, 0, 0));
    EXPECT_EQ(countColour(px, {91, 96, 18, 8}, 255, 0, 0), 18 * 8);
    // Scaled by 2 the picture is 40 x 20, and turned it covers 390..410 x 80..120. So 82 and 118
    // lie inside, while 385 would be covered only without the turn.
    EXPECT_TRUE(near(px.at(400, 82), 255, 255, 255));
    EXPECT_TRUE(near(px.at(400, 118), 255, 255, 255));
    EXPECT_TRUE(near(px.at(385, 100), 0, 0, 0)) << "turned: no longer wide";
    EXPECT_TRUE(near(px.at(700, 100), 128, 128, 128, 12));
}

TEST_F(RenderTest, ShapesFillWithGradientsAndStrokes) {
    auto& g = scene().add<Rect>(100, 100, 20);
    g.setPosition(200, 200); // 150..250
    g.setFillGradient({Color{1, 0, 0, 1}, Color{0, 0, 1, 1}});
    g.setStrokeWidth(6);
    g.setStrokeColor(Color{0, 1, 0, 1});
    auto& line = scene().add<Polyline>(std::vector<Vec2>{{0, 0}, {100, 0}, {100, 100}}, 8);
    line.setPosition(500, 200);
    line.setColor(Color{1, 1, 0, 1});

    PixelBuffer px = screen();
    // Both points are 10 pixels in from the edge, clear of the stroke of width 6. They lie at 10
    // and 90 percent of the gradient, so each end still shows a little of the other colour.
    auto top = px.at(200, 160), bottom = px.at(200, 240);
    EXPECT_GT(top.r, 200);
    EXPECT_LT(top.b, 60);
    EXPECT_GT(bottom.b, 200);
    EXPECT_LT(bottom.r, 60);
    EXPECT_TRUE(near(px.at(200, 150), 0, 255, 0)) << "stroke on the edge";
    // The corner's arc is centred at (170, 170) with radius 20. This point is about 27 away from
    // it, beyond the stroke as well.
    EXPECT_TRUE(near(px.at(151, 151), 0, 0, 0)) << "rounded corner left open";
    EXPECT_TRUE(near(px.at(550, 200), 255, 255, 0));
    EXPECT_TRUE(near(px.at(600, 250), 255, 255, 0));
    // The point lies midway between the line's two ends, so black here shows that the shape is
    // neither closed nor filled.
    EXPECT_TRUE(near(px.at(550, 250), 0, 0, 0));
}

TEST_F(RenderTest, ObjectScreenshotCoversItsBoundsOnly) {
    auto& g = scene().add<Group>();
    g.setPosition(600, 300);
    auto& a = g.add<Rect>(40, 20);
    a.setFillColor(Color{1, 0, 0, 1});
    auto& b = g.add<Rect>(40, 20);
    b.setPosition(40, 0);
    b.setFillColor(Color{0, 0, 1, 0.5f});
    auto file = m_dir / "obj.png";
    ASSERT_TRUE(m_backend->renderObjectToPng(g, file, 2));
    PixelBuffer px = loadPng(file);
    // The two rectangles span -20..20 and 20..60 within the group, 80 x 20 together, which is 160
    // x 40 at scale 2.
    ASSERT_EQ(px.width, 160);
    ASSERT_EQ(px.height, 40);
    EXPECT_TRUE(near(px.at(10, 10), 255, 0, 0));
    EXPECT_EQ(px.at(10, 10).a, 255);
    // The blue stays at 255 and the transparency is carried by alpha alone. Colour multiplied by
    // alpha would read about 128.
    EXPECT_TRUE(near(px.at(150, 30), 0, 0, 255)) << "straight colour in the file";
    EXPECT_NEAR(px.at(150, 30).a, 128, 3);
}

TEST_F(RenderTest, NothingIsRasterisedUntilPixelsAreAsked) {
    for (int i = 0; i < 50; ++i)
        scene().add<Rect>(10, 10).setPosition(i * 10.f, 10);
    for (int i = 0; i < 5; ++i)
        m_backend->present(*m_stage);
    // Presenting on the headless backend draws nothing; only asking for pixels does, with at least
    // one draw call for each of the 50 rectangles.
    EXPECT_EQ(m_backend->renderDevice().drawCalls(), 0u);
    screen();
    EXPECT_GE(m_backend->renderDevice().drawCalls(), 50u);
}

} // namespace
} // namespace vmtest
