/*
 * Exercises particle emitters that are made from JSON descriptions and then driven by id: start,
 * move, pause, stop and destroy. SetUp writes one good description and one cut short, boots the
 * engine and builds the emitter utility on it. Tests make emitters in the scene through make() and
 * move the harness clock on to see particles appear and timed stops fall due. The last test feeds
 * in descriptions that cannot be loaded and expects neither an emitter nor a change to the scene.
 */
#include "toolkitFixture.h"

#include <sys/stat.h>

#include "engine/display/Objects.h"
#include "engine/media/Particles.h"
#include "game/toolkit/utilityParticleEmitter.h"

namespace vmtest {
namespace {

using namespace vm;

class ParticleEmitterTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        writePicture("fx/particles/spark.png", 8, 8);
        // The file asks for 50 particles while make() asks for 20 by default, so a test can tell
        // whose count was used.
        writeFile("fx/particles/spark.json", R"({
            "emitterType": 0, "maxParticles": 50, "particleLifespan": 0.5, "angle": 90, "speed": 100,
            "startParticleSize": 8, "textureFileName": "spark.png", "duration": -1
        })");
        writeFile("fx/particles/broken.json", R"({"maxParticles": )");
        boot();
        m_emitters = std::make_unique<UtilityParticleEmitter>(engine());
    }
    void TearDown() override {
        // The utility was built on the engine, which the base TearDown destroys, so it has to go
        // first.
        m_emitters.reset();
        ToolkitTest::TearDown();
    }
    // Passing nullopt for max leaves the option unset, and the count from the description then
    // stands.
    eng::Emitter* make(const std::string& id, std::optional<int> max = 20) {
        ParticleEmitterOptions o;
        o.filePath = "fx/particles/";
        o.fileName = "spark";
        o.id = id;
        o.x = 640;
        o.y = 720;
        o.maxParticles = max;
        o.parent = &scene();
        return m_emitters->newEmitter(o);
    }
    std::unique_ptr<UtilityParticleEmitter> m_emitters;
};

TEST_F(ParticleEmitterTest, NewEmitterIsPlacedStoppedAndTakesTheCallersCount) {
    eng::Emitter* e = make("partMachine");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parent(), &scene());
    EXPECT_FLOAT_EQ(e->x(), 640);
    EXPECT_FLOAT_EQ(e->y(), 720);
    EXPECT_EQ(e->description().maxParticles, 20);
    EXPECT_EQ(e->description().textureFileName, "fx/particles/spark.png");
    EXPECT_FALSE(e->texture()->isPlaceholder());
    m_harness->advance(500);
    EXPECT_EQ(e->liveParticles(), 0) << "nothing until start";

    m_emitters->start("partMachine");
    m_harness->advance(300);
    EXPECT_GT(e->liveParticles(), 0);
    EXPECT_LE(e->liveParticles(), 20);

    eng::Emitter* full = make("partOther", std::nullopt);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->description().maxParticles, 50) << "the file's count without an option";
}

TEST_F(ParticleEmitterTest, StartWithAStopTimeStopsThatLongAfter) {
    eng::Emitter* e = make("partLevelUp");
    m_emitters->start("partLevelUp", 2000);
    // The clock stops 50 ms short of the 2000 ms stop, and the next step carries it to 2050 ms,
    // just past it.
    m_harness->advance(1950);
    EXPECT_TRUE(e->isEmitting());
    m_harness->advance(100);
    EXPECT_FALSE(e->isEmitting());

    // A later start without a stop time drops the pending stop.
    m_emitters->start("partLevelUp", 1000);
    // The second start comes 500 ms into the first one's 1000 ms. The clock then reaches 1500 ms,
    // so a stop left over from the first start would have struck by the check.
    m_harness->advance(500);
    m_emitters->start("partLevelUp");
    m_harness->advance(1000);
    EXPECT_TRUE(e->isEmitting());
}

TEST_F(ParticleEmitterTest, OperationsByIdAndUnknownIdsAreHarmless) {
    eng::Emitter* e = make("partForeground");
    m_emitters->start("partForeground");
    // An empty optional leaves that coordinate as it was, so y stays at the 720 given by make().
    m_emitters->move("partForeground", 300, std::nullopt);
    EXPECT_FLOAT_EQ(e->x(), 300);
    EXPECT_FLOAT_EQ(e->y(), 720);
    m_emitters->pause("partForeground");
    EXPECT_EQ(e->state(), eng::Emitter::State::Paused);
    m_emitters->stop("partForeground");
    EXPECT_EQ(e->state(), eng::Emitter::State::Stopped);

    for (const char* id : {"nosuch", ""}) {
        m_emitters->start(id, 100);
        m_emitters->move(id, 1, 2);
        m_emitters->pause(id);
        m_emitters->stop(id);
        m_emitters->destroy(id);
    }
    EXPECT_EQ(m_emitters->get("partForeground"), e);

    // The reference is taken while the emitter exists. After destroy the raw pointer must not be
    // followed, but the reference can still be asked whether the node is there.
    eng::NodeRef ref = e->ref();
    m_emitters->destroy("partForeground");
    EXPECT_FALSE(ref) << "off the screen";
    EXPECT_EQ(m_emitters->get("partForeground"), nullptr);
    // The id is unknown by now, so a second destroy and a late start must do nothing, and the
    // clock moves on to let any timer still pending show itself.
    m_emitters->destroy("partForeground");
    m_emitters->start("partForeground");
    m_harness->advance(100);
}

TEST_F(ParticleEmitterTest, ANewEmitterTakesTheIdOverAndTheOldOneStaysOnScreen) {
    eng::Emitter* first = make("partMega");
    // The stop is due at 500 ms and belongs to this emitter, not to the id. It has to outlast both
    // the takeover of the id and the destruction of the second emitter, which is checked at 600
    // ms.
    m_emitters->start("partMega", 500);
    eng::Emitter* second = make("partMega");
    ASSERT_NE(second, first);
    EXPECT_EQ(m_emitters->get("partMega"), second);
    m_emitters->destroy("partMega");
    eng::NodeRef firstRef = first->ref();
    m_harness->advance(600);
    ASSERT_TRUE(firstRef) << "the older emitter cannot be reached by id, so it stays";
    EXPECT_FALSE(first->isEmitting()) << "and keeps the stop it was given";
}

TEST_F(ParticleEmitterTest, MissingOrBrokenDescriptionsMakeNoEmitter) {
    // Counted before any attempt, so that a half-built emitter left in the scene would show as an
    // extra child.
    int children = scene().numChildren();
    ParticleEmitterOptions o;
    o.filePath = "fx/particles/";
    o.id = "x";
    o.parent = &scene();
    // A description nested 100,000 deep, one with 50,000 keys, a pipe and an endless device
    // are refused at the read, with no crash and no hang.
    writeFile("fx/particles/deep.json",
              "{\"maxParticles\": 5, \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    std::string wide = "{\"maxParticles\": 5";
    for (int i = 0; i < 50000; ++i)
        wide += ",\"k" + std::to_string(i) + "\": 0";
    writeFile("fx/particles/wide.json", wide + "}");
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a loader
    // that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo((m_res / "fx/particles/pipe.json").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", m_res / "fx/particles/zero.json");
    for (const char* name : {"absent", "broken", "deep", "wide", "pipe", "zero"}) {
        o.fileName = name;
        EXPECT_EQ(m_emitters->newEmitter(o), nullptr) << name;
    }
    o.filePath = "../";
    o.fileName = "spark";
    EXPECT_EQ(m_emitters->newEmitter(o), nullptr) << "outside the resources";
    EXPECT_EQ(scene().numChildren(), children);
    EXPECT_EQ(m_emitters->get("x"), nullptr);
    EXPECT_FALSE(m_log.empty());
}

} // namespace
} // namespace vmtest
