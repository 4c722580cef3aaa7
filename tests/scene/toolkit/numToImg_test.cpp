/*
 * Checks how a number becomes a row of digit pictures: the layout of the row, characters that have
 * no picture, and sets that are unknown or registered twice. SetUp writes two folders of pictures
 * before the engine boots and registers the first under the set name payline. Each test then
 * builds a row in the scene and reads its children, its bounds and the captured log.
 */
#include "toolkitFixture.h"

#include "engine/display/Objects.h"
#include "game/toolkit/utilityNumToImg.h"

namespace vmtest {
namespace {

using namespace vm;

class NumToImgTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // Every digit a different width, so a picture placed by the wrong digit's width shows.
        for (int d = 0; d < 10; ++d)
            writePicture("digits/a/" + std::to_string(d) + ".png", 20 + 4 * d, 50);
        // The second folder has one width for all digits, 10, which no picture of the first folder
        // has, so a row's width tells which folder it came from.
        for (int d = 0; d < 10; ++d)
            writePicture("digits/b/" + std::to_string(d) + ".png", 10, 10);
        boot();
        m_numbers.createTable("payline", "digits/a");
    }
    std::vector<eng::Image*> digits(eng::Group& row) {
        std::vector<eng::Image*> out;
        // A child that is not an Image comes out as null, which keeps the indices in step with the
        // row's children.
        for (int i = 0; i < row.numChildren(); ++i)
            out.push_back(dynamic_cast<eng::Image*>(row.child(i)));
        return out;
    }
    UtilityNumToImg m_numbers;
};

TEST_F(NumToImgTest, MultiDigitNumberIsLaidOutInOrderTouchingAndCentredOnX) {
    eng::Group& row = m_numbers.toImage(scene(), {"payline", 405, 300, 200, 0.5f});
    auto images = digits(row);
    ASSERT_EQ(images.size(), 3u);
    const char* expected[] = {"digits/a/4.png", "digits/a/0.png", "digits/a/5.png"};
    // Pictures are 20 + 4 * digit wide, so 4, 0 and 5 give 36, 20 and 40, halved by the scale. The
    // sum is 48, so a row centred on 300 starts at 276 and its digits at 276, 294 and 304.
    float widths[] = {36 * 0.5f, 20 * 0.5f, 40 * 0.5f};
    float left = row.contentBounds().x;
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(images[i], nullptr);
        EXPECT_EQ(images[i]->sourcePath(), expected[i]);
        eng::Box b = images[i]->contentBounds();
        EXPECT_FLOAT_EQ(b.x, left) << "digit " << i << " starts where the previous one ends";
        EXPECT_FLOAT_EQ(b.w, widths[i]);
        EXPECT_FLOAT_EQ(b.y + b.h / 2, 200);
        left += widths[i];
    }
    eng::Box all = row.contentBounds();
    EXPECT_FLOAT_EQ(all.x + all.w / 2, 300);
    EXPECT_FLOAT_EQ(all.w, 18 + 10 + 20);
}

TEST_F(NumToImgTest, CharactersWithoutPicturesAreLoggedAndSkipped) {
    eng::Group& row = m_numbers.toImage(scene(), {"payline", 2.5, 100, 100, 1});
    auto images = digits(row);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->sourcePath(), "digits/a/2.png");
    EXPECT_EQ(images[1]->sourcePath(), "digits/a/5.png");
    EXPECT_TRUE(logged("ERROR: no image path specified for the string character of: ."));

    m_numbers.toImage(scene(), {"payline", -7, 100, 100, 1});
    EXPECT_TRUE(logged("ERROR: no image path specified for the string character of: -"));
}

TEST_F(NumToImgTest, UnknownSetGivesAnEmptyGroupAndTheFirstFolderStays) {
    eng::Group& none = m_numbers.toImage(scene(), {"nosuchset", 12, 0, 0, 1});
    EXPECT_EQ(none.numChildren(), 0);
    EXPECT_EQ(none.parent(), &scene());
    EXPECT_TRUE(logged("ERROR: no id set or defined"));

    m_numbers.createTable("payline", "digits/b");
    EXPECT_EQ(m_numbers.digitPath("payline", '7'), "digits/a/7.png");
    eng::Group& row = m_numbers.toImage(scene(), {"payline", 7, 0, 0, 1});
    // A 7 from digits/a is 20 + 4 * 7 = 48 wide; from digits/b it would be 10.
    EXPECT_FLOAT_EQ(row.contentBounds().w, 48);
}

} // namespace
} // namespace vmtest
