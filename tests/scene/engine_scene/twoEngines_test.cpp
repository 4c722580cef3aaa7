// Two engines in one process, their frames interleaved: each stage keeps its own assets, removed objects,
// sprites and change counter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/platform/Backend.h"
#include "engine/testing/Harness.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

struct Game {
    fs::path resources;
    std::unique_ptr<Harness> harness;

    Game(const fs::path& dir, int pictureW, uint64_t seed) : resources(dir) {
        fs::create_directories(dir);
        // Same name in both resource folders, different sizes: a picture shows whose assets it came from.
        PixelBuffer px{pictureW, 2, std::vector<uint8_t>(static_cast<size_t>(pictureW) * 2 * 4, 255)};
        EXPECT_TRUE(savePng(px, dir / "pic.png"));
        EngineOptions o;
        o.resources = dir;
        o.seed = seed;
        harness = std::make_unique<Harness>(o);
    }
    Stage& stage() { return harness->engine().stage(); }
    DisplayContext& context() { return stage().context(); }
    Group& scene() { return stage().sceneLayer(); }
};

class TwoEngines : public ::testing::Test {
  protected:
    fs::path m_dir = fs::temp_directory_path() / ("vm-two-engines-" + std::to_string(::getpid()));
    Game a{m_dir / "a", 4, 1};
    Game b{m_dir / "b", 6, 2};
    ~TwoEngines() override {
        a.harness.reset();
        b.harness.reset();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
};

TEST_F(TwoEngines, PicturesResolveAgainstTheirOwnStagesAssets) {
    EXPECT_EQ(a.scene().add<Image>("pic.png").width(), 4);
    EXPECT_EQ(b.scene().add<Image>("pic.png").width(), 6);
    // A group that builds its children in its constructor measures them with its stage's assets.
    struct Holder : Group {
        float measured;
        Holder() : measured(add<Image>("pic.png").width()) {}
    };
    EXPECT_EQ(b.scene().add<Holder>().measured, 6);
    // Made outside any tree: a placeholder until inserted, then the picture of the stage it joined.
    auto loose = std::make_unique<Image>("pic.png");
    EXPECT_TRUE(loose->isPlaceholder());
    auto& joined = static_cast<Image&>(a.scene().insert(std::move(loose)));
    EXPECT_FALSE(joined.isPlaceholder());
    EXPECT_EQ(joined.width(), 4);
    // A free-standing tree in a stage's context (off-screen renders) has that stage's pictures too.
    Group offscreen(b.context());
    EXPECT_EQ(offscreen.add<Image>("pic.png").width(), 6);
}

TEST_F(TwoEngines, RemovedObjectsWaitForTheirOwnStagesFrame) {
    auto& doomed = a.scene().add<Group>();
    doomed.add<Rect>(10, 10);
    NodeRef ref = doomed.ref();
    doomed.removeSelf();
    EXPECT_FALSE(ref);
    EXPECT_EQ(a.context().buriedCount(), 1u);
    EXPECT_EQ(b.context().buriedCount(), 0u);
    b.harness->frames(2); // the other engine's frames neither free it nor keep it
    EXPECT_EQ(a.context().buriedCount(), 1u);
    a.harness->frames(1);
    EXPECT_EQ(a.context().buriedCount(), 0u);
}

TEST_F(TwoEngines, ChangesMarkOnlyTheirOwnStage) {
    auto& ra = a.scene().add<Rect>(10, 10);
    auto& rb = b.scene().add<Rect>(10, 10);
    a.harness->frames(1);
    b.harness->frames(1);
    const uint64_t beforeA = a.context().changeCounter(), beforeB = b.context().changeCounter();
    ra.setX(50);
    a.harness->frames(1);
    EXPECT_GT(a.context().changeCounter(), beforeA);
    EXPECT_EQ(b.context().changeCounter(), beforeB);
    rb.setAlpha(0.5f);
    EXPECT_GT(b.context().changeCounter(), beforeB);
}

TEST_F(TwoEngines, SpritesAdvanceOnlyOnTheirOwnStagesFrames) {
    auto sheet = std::make_shared<ImageSheet>(ImageSheet::grid(nullptr, "sheet.png", 10, 10, 4));
    std::vector<SpriteSequence> run{{"run", 1, 4, {}, 400, 0}};
    auto& sa = a.scene().add<Sprite>(sheet, run);
    auto& sb = b.scene().add<Sprite>(sheet, run);
    EXPECT_EQ(a.context().spriteCount(), 1u);
    EXPECT_EQ(b.context().spriteCount(), 1u);
    sa.play();
    sb.play();
    a.harness->advance(250);
    EXPECT_GT(sa.frame(), 1);
    EXPECT_EQ(sb.frame(), 1);
    // One engine going away leaves the other's sprites and tree whole.
    a.harness.reset();
    b.harness->advance(250);
    EXPECT_GT(sb.frame(), 1);
    EXPECT_EQ(b.context().spriteCount(), 1u);
}

} // namespace
} // namespace eng
