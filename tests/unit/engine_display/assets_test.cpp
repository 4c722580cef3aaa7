/*
 * Tests the Assets service on real files: path resolution, the picture cache with its
 * placeholders, font look-up, and the text layout that depends on the fonts. Each test gets a
 * fresh temporary folder with a resource and a documents directory, a headless backend for the
 * render device, and a stage that points to the assets. Display objects added to that stage load
 * their pictures and fonts through it. The common rule is that a bad picture or font name yields
 * something usable instead of a failure.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/display/RenderDevice.h"
#include "engine/display/Stage.h"
#include "engine/display/SystemFonts.h"
#include "engine/platform/Backend.h"

namespace vmtest {
namespace {

using namespace eng;

namespace fs = std::filesystem;

class AssetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test runs that go on at the same time out of each other's folders.
        m_dir = fs::temp_directory_path() / ("vm-assets-" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "res/images");
        fs::create_directories(m_dir / "docs");
        // Three by two pixels at four bytes each. The odd, unequal size lets the tests tell the
        // real picture from a placeholder and width from height.
        PixelBuffer px{3, 2, std::vector<uint8_t>(3 * 2 * 4, 255)};
        ASSERT_TRUE(savePng(px, m_dir / "res/images/tiny.png"));
        std::ofstream(m_dir / "res/images/broken.png") << "not a picture";
        m_backend = makeHeadlessBackend({});
        m_assets = std::make_unique<Assets>(m_dir / "res", m_dir / "docs", m_backend->renderDevice());
        m_stage = std::make_unique<Stage>(1280, 720);
        m_stage->setAssets(m_assets.get());
    }
    void TearDown() override {
        // The order matters: the stage holds a bare pointer to the assets, and the assets were
        // built on the backend's render device, so each goes before what it relies on.
        m_stage.reset();
        m_assets.reset();
        m_backend.reset();
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Assets> m_assets;
    std::unique_ptr<Stage> m_stage;
    // Adds the text to the scene layer, so that it is on a stage with assets when it is measured.
    Text& text(std::string s, TextStyle style) {
        return m_stage->sceneLayer().add<Text>(std::move(s), style);
    }
};

TEST_F(AssetsTest, ResolveRefusesAbsolutePathsAndEscapes) {
    EXPECT_EQ(m_assets->resolve("images/tiny.png", BaseDir::Resource), m_dir / "res/images/tiny.png");
    EXPECT_EQ(m_assets->resolve("save.json", BaseDir::Documents), m_dir / "docs/save.json");
    // A path is refused when it ends up outside its base: in images/../../secret the first step up
    // returns to the base and the second leaves it. An empty path is the sign of refusal.
    for (const char* bad : {"/etc/passwd", "../docs/x.png", "images/../../secret", ""})
        EXPECT_TRUE(m_assets->resolve(bad, BaseDir::Resource).empty()) << bad;
    EXPECT_TRUE(m_assets->exists("images/tiny.png", BaseDir::Resource));
    // The file does exist, but from the documents folder it can be reached only by climbing out,
    // so the answer is no.
    EXPECT_FALSE(m_assets->exists("../res/images/tiny.png", BaseDir::Documents));
}

TEST_F(AssetsTest, PicturesAreCachedAndMissingOnesArePlaceholdersOfTheAskedSize) {
    auto a = m_assets->image("images/tiny.png", BaseDir::Resource);
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->isPlaceholder());
    EXPECT_EQ(a->width(), 3);
    EXPECT_EQ(a->height(), 2);
    // Compares the handles: the second request must give the same picture object, not an equal
    // one.
    EXPECT_EQ(a, m_assets->image("images/tiny.png", BaseDir::Resource));

    // A missing file, an unreadable one and a refused path end alike, in a placeholder of the
    // asked size, so a layout keeps its shape.
    for (const char* bad : {"images/nothere.png", "images/broken.png", "../escape.png"}) {
        auto p = m_assets->image(bad, BaseDir::Resource, 40, 30);
        ASSERT_TRUE(p) << bad;
        EXPECT_TRUE(p->isPlaceholder()) << bad;
        EXPECT_EQ(p->width(), 40) << bad;
        EXPECT_EQ(p->height(), 30) << bad;
    }
    auto dflt = m_assets->image("images/nothere.png", BaseDir::Resource);
    // With no size asked for, the placeholder is 64 wide.
    EXPECT_EQ(dflt->width(), 64);

    Image& img = m_stage->sceneLayer().add<Image>("images/nothere.png", 120, 80);
    EXPECT_TRUE(img.isPlaceholder());
    EXPECT_EQ(img.width(), 120);
    EXPECT_EQ(img.height(), 80);
    Image& own = m_stage->sceneLayer().add<Image>("images/tiny.png");
    EXPECT_FALSE(own.isPlaceholder());
    EXPECT_EQ(own.width(), 3);
    // Only pictures nothing holds any more leave the cache.
    a.reset();
    // The test's own handle is gone, but the Image on the stage still holds the picture. The
    // placeholders of the loop, long let go, do not add to the count either.
    EXPECT_EQ(m_assets->purgeUnused(), 0) << "the image still uses it";
    own.removeSelf();
    // Removing an object from a stage only parks it in the graveyard. It lets go of its picture
    // when the graveyard is collected, so without this call the purge would still find it in use.
    m_stage->context().collectGraveyard();
    EXPECT_EQ(m_assets->purgeUnused(), 1);
}

TEST_F(AssetsTest, FontsFallBackToTheSystemFont) {
    fs::path system = m_assets->fontFile("native.systemFont");
    EXPECT_TRUE(fs::exists(system)) << system;
    EXPECT_NE(m_assets->fontFile("native.systemFontBold"), system);
    EXPECT_EQ(m_assets->fontFile("NoSuchFont"), system);
    // This file has to be present on the machine, because a registered font whose file is missing
    // falls back to the system font, as Gone shows below.
    m_assets->registerFont("Mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    EXPECT_EQ(m_assets->fontFile("Mono"), "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    m_assets->registerFont("Gone", m_dir / "res/fonts/missing.ttf");
    EXPECT_EQ(m_assets->fontFile("Gone"), system);
}

TEST_F(AssetsTest, SystemFontsComeFromTheEnvironmentOrFontconfig) {
    const fs::path regular = m_assets->fontFile("native.systemFont"),
                   bold = m_assets->fontFile("native.systemFontBold");
    ASSERT_TRUE(fs::is_regular_file(regular)) << regular;
    ASSERT_TRUE(fs::is_regular_file(bold)) << bold;
    EXPECT_NE(regular, bold);
    EXPECT_EQ(matchFontFile(std::string(kSystemFontFamily) + ":bold"), bold);

    const fs::path mine = m_dir / "res/mine.ttf";
    // Not a font at all, which is enough here: the look-up takes the file by its path and does not
    // parse it.
    std::ofstream(mine) << "a font";
    struct Case {
        std::map<std::string, std::string> env;
        fs::path regular, bold;
    } cases[] = {
        {{}, regular, bold},
        {{{"VELLAMIRE_SYSTEM_FONT", mine.string()}}, mine, bold},
        {{{"VELLAMIRE_SYSTEM_FONT_BOLD", mine.string()}}, regular, mine},
        // A variable naming nothing is not trusted: the look-up decides.
        {{{"VELLAMIRE_SYSTEM_FONT", (m_dir / "none.ttf").string()}, {"VELLAMIRE_SYSTEM_FONT_BOLD", ""}},
         regular,
         bold},
    };
    for (const auto& c : cases) {
        // The environment is passed in as a function, so the cases need not change the variables
        // of the process. Each variable replaces just its own weight: setting the regular font
        // leaves the bold one to the look-up.
        SystemFonts found = findSystemFonts([&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional(it->second);
        });
        EXPECT_EQ(found.regular, c.regular);
        EXPECT_EQ(found.bold, c.bold);
    }
}

TEST_F(AssetsTest, TextWrapsAtTheWrapWidth) {
    Text& one = text("The quick brown fox jumps over the lazy dog", TextStyle{"native.systemFont", 20});
    Text& wrapped = text("The quick brown fox jumps over the lazy dog",
                         TextStyle{"native.systemFont", 20, TextAlign::Center, 120});
    EXPECT_GT(one.width(), 200);
    EXPECT_EQ(wrapped.width(), 120);
    // The line is over 200 wide and the limit is 120. Asking for more than 2.5 line heights means
    // that it must break into at least three lines.
    EXPECT_GT(wrapped.height(), 2.5f * one.height());
    EXPECT_GT(text("a\nb", TextStyle{}).height(), 1.5f * text("a", TextStyle{}).height());
    float before = one.width();
    one.setFontSize(40);
    // Twice the font size should give about twice the width; 1.8 leaves room for glyph rounding.
    EXPECT_GT(one.width(), 1.8f * before);
    one.setWrapWidth(100);
    // A wrapped text reports the wrap width itself, not the width of its longest line.
    EXPECT_EQ(one.width(), 100);
    EXPECT_GT(one.height(), 3 * text("a", TextStyle{"native.systemFont", 40}).height());
}

} // namespace
} // namespace vmtest
