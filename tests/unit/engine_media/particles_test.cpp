/*
 * Checks particle emitters from their JSON description through the simulation to the pixels drawn.
 * The fixture writes a small resource tree to a temporary directory and wires a headless backend,
 * the assets, a stage and the particle system together. Tests create an emitter on the stage's
 * root, start it, step the system frame by frame and then look at the live particles. Emitters are
 * created stopped, so a test has to call start() before anything comes out. Randomness comes from
 * a seeded generator, which makes runs repeatable.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/display/Assets.h"
#include "engine/display/Stage.h"
#include "engine/media/Particles.h"
#include "engine/platform/Backend.h"

namespace vmtest {
namespace {

using namespace eng;

namespace fs = std::filesystem;

class ParticlesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("vm-particles-" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "res/fx");
        fs::create_directories(m_dir / "docs");
        // Opaque white, 4 x 4 pixels of 4 bytes, so the colour seen on screen is that of the
        // particle.
        PixelBuffer white{4, 4, std::vector<uint8_t>(4 * 4 * 4, 255)};
        ASSERT_TRUE(savePng(white, m_dir / "res/fx/dot.png"));
        writeDescription("fx/sparks.json", sparks());
        // Cut off in the middle of the object, so it does not parse. list.json does parse but is
        // not an object; the two fail for different reasons.
        std::ofstream(m_dir / "res/fx/broken.json") << R"({"maxParticles": 10,)";
        std::ofstream(m_dir / "res/fx/list.json") << "[1, 2]";
        m_backend = makeHeadlessBackend({});
        m_assets = std::make_unique<Assets>(m_dir / "res", m_dir / "docs", m_backend->renderDevice());
        m_stage->setAssets(m_assets.get());
        m_particles = std::make_unique<Particles>(*m_assets, m_clock, &m_random);
        // Set last, so lines logged while the fixture is built do not count in tests that expect
        // an exact number.
        Log::setSink([this](LogLevel, std::string_view line) { m_log.emplace_back(line); });
    }
    void TearDown() override {
        Log::setSink(nullptr);
        // Torn down from user to used: the stage with its emitters, then the system that updates
        // them, then the assets both draw on, and last the backend whose render device the assets
        // were given.
        m_stage.reset();
        m_particles.reset();
        m_assets.reset();
        m_backend.reset();
        fs::remove_all(m_dir);
    }

    // 50 particles living 1 s (+- 0.2 s): 50 a second while emitting.
    static nlohmann::json sparks() {
        // The rate follows from the cap and the mean life: 50 particles / 1.0 s. A duration of -1
        // means emission goes on until it is stopped.
        return {{"emitterType", 0},
                {"maxParticles", 50},
                {"duration", -1},
                {"particleLifespan", 1.0},
                {"particleLifespanVariance", 0.2},
                {"angle", 90},
                {"angleVariance", 30},
                {"speed", 120},
                {"speedVariance", 20},
                {"gravityx", 0},
                {"gravityy", -50},
                {"startParticleSize", 16},
                {"finishParticleSize", 4},
                {"startColorRed", 1},
                {"startColorGreen", 0.8},
                {"startColorBlue", 0.2},
                {"startColorAlpha", 1},
                {"finishColorAlpha", 0},
                {"blendFuncSource", 770},
                {"blendFuncDestination", 1},
                {"textureFileName", "dot.png"}};
    }
    void writeDescription(const std::string& rel, const nlohmann::json& j) {
        std::ofstream(m_dir / "res" / rel) << j.dump();
    }
    // Steps the simulation only. One update stands for a sixtieth of a second, so 30 frames are
    // half a second.
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            m_particles->update();
    }
    Group& layer() { return m_stage->root(); }

    fs::path m_dir;
    Clock m_clock{Clock::Mode::Virtual};
    Random m_random{42};
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<Assets> m_assets;
    std::unique_ptr<Particles> m_particles;
    // Built with the fixture itself and not in SetUp, which then only has to hand it the assets.
    std::unique_ptr<Stage> m_stage = std::make_unique<Stage>(1280.f, 720.f);
    std::vector<std::string> m_log;
};

TEST_F(ParticlesTest, EmitsOnlyWhileStartedAndDecaysAfterStop) {
    Emitter* e = m_particles->create(layer(), "fx/sparks.json");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind(), NodeKind::Emitter);
    EXPECT_EQ(e->parent(), &layer());
    ASSERT_TRUE(e->texture());
    EXPECT_FALSE(e->texture()->isPlaceholder()); // found beside the description
    EXPECT_EQ(e->texture()->width(), 4);
    e->move(640, 720);

    frames(120);
    EXPECT_EQ(e->liveParticles(), 0); // created stopped

    e->start();
    frames(30); // half a second at 50 a second
    EXPECT_NEAR(e->liveParticles(), 25, 1);
    frames(90);
    // Two seconds after the start the first particles have died and been replaced. With lives
    // between 0.8 and 1.2 s the number varies, but it may not pass the maximum of 50.
    EXPECT_GT(e->liveParticles(), 35);
    EXPECT_LE(e->liveParticles(), 50);

    e->stop();
    int before = e->liveParticles();
    frames(1);
    EXPECT_LE(e->liveParticles(), before);
    // Together with the frame above that is 73 frames, about 1.22 s, just past the longest life.
    frames(72); // the longest life is 1.2 s
    EXPECT_EQ(e->liveParticles(), 0);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ParticlesTest, UnreadableDescriptionsGiveNoEmitterAndOneLogLine) {
    // A named pipe would block a plain open for ever and an endless device would be read until memory
    // runs out: both are refused at once. So are a description nested 100,000 deep, which reading one
    // call a level would overflow the stack on, and one record of 50,000 keys.
    ASSERT_EQ(::mkfifo((m_dir / "res/fx/pipe.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", m_dir / "res/fx/zero.json");
    std::ofstream(m_dir / "res/fx/deep.json")
        << "{\"maxParticles\": 5, \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    // Valid JSON that is refused for its number of keys alone.
    std::string wide = "{\"maxParticles\": 5";
    for (int i = 0; i < 50000; ++i)
        wide += ",\"k" + std::to_string(i) + "\": 0";
    std::ofstream(m_dir / "res/fx/wide.json") << wide + "}";
    for (const char* path : {"fx/missing.json", "fx/broken.json", "fx/list.json", "../outside.json",
                             "fx/pipe.json", "fx/zero.json", "fx/deep.json", "fx/wide.json"}) {
        SCOPED_TRACE(path);
        m_log.clear();
        EXPECT_EQ(m_particles->create(layer(), path), nullptr);
        EXPECT_EQ(m_log.size(), 1u);
    }
    // A failed create must not leave a half-made emitter on the stage.
    EXPECT_EQ(layer().numChildren(), 2); // the stage's own layers only
    EXPECT_EQ(m_particles->liveEmitters(), 0);
}

TEST_F(ParticlesTest, BadValuesKeepDefaultsAndCapTheCount) {
    // Each value tests another rule: text that is no number, text that is one, a count over the
    // limit and a type given by its number.
    auto d = EmitterDescription::parse(
        R"({"speed": "fast", "angle": "45", "maxParticles": 1e9, "emitterType": 1})");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->speed, 0);
    EXPECT_EQ(d->angle, 45); // numbers written as text are read
    EXPECT_EQ(d->maxParticles, 10000);
    EXPECT_EQ(d->type, EmitterDescription::Type::Radial);
    // The angle written as text is accepted without a line.
    EXPECT_EQ(m_log.size(), 2u); // the bad speed and the cut count
}

// The description's space is y-up: 90 degrees is up the screen, positive gravity pulls up.
TEST_F(ParticlesTest, MotionFollowsTheDescriptionsAxes) {
    struct Case {
        const char* name;
        nlohmann::json extra;
        // At speed 100 half a second makes 50 units, negative on y when going up. Under a gravity
        // of 100 it is 100 * 0.5 * 0.5 / 2 = 12.5 units. A scale of 2 doubles the offset in the
        // parent, so 50 becomes 100.
        float dx, dy; // expected offset in parent coordinates (y down) after 0.5 s
        float scale = 1;
    };
    const Case cases[] = {
        {"straight up", {{"angle", 90}, {"speed", 100}}, 0, -50},
        {"to the left", {{"angle", 180}, {"speed", 100}}, -50, 0},
        {"scaled emitter", {{"angle", 90}, {"speed", 100}}, 0, -100, 2},
        {"gravity pulls down", {{"gravityy", -100}}, 0, 12.5f},
        {"gravity pulls right", {{"gravityx", 100}}, 12.5f, 0},
        // Radial: starts 100 units out opposite the angle (offset -cos, -sin) and closes in on the centre.
        {"radial inwards", {{"emitterType", 1}, {"angle", 0}, {"maxRadius", 100}, {"minRadius", 0}}, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A single particle that lives a second is still the same one after the 30 frames. Each
        // case's own keys are laid over this base, and keys that neither names keep their
        // defaults.
        nlohmann::json j = {{"maxParticles", 1}, {"particleLifespan", 1.0}, {"textureFileName", "dot.png"}};
        j.update(c.extra);
        auto d = EmitterDescription::fromJson(j, "fx/");
        ASSERT_TRUE(d);
        Emitter* e = m_particles->create(layer(), *d);
        e->move(300, 300);
        e->setScale(c.scale, c.scale);
        e->start();
        frames(1); // the first particle comes with the first step
        ASSERT_EQ(e->liveParticles(), 1);
        // A copy, because later frames change the emitter's particles in place.
        Particle p0 = e->particles()[0];
        Vec2 start = e->positionInParent(p0);
        // Life counts down, so this is the age. The particle may have lived part of a step
        // already, which is why ages are compared and not frame counts.
        float age0 = p0.lifespan - p0.life;
        frames(30);
        const Particle& p = e->particles().at(0);
        float age = p.lifespan - p.life;
        // Guards the position checks: a particle that was born again in the meantime would have
        // the wrong age and a meaningless offset.
        ASSERT_NEAR(age - age0, 0.5f, 0.01f);
        Vec2 now = e->positionInParent(p);
        // The margin covers what happened before the measurement began; under gravity the particle
        // may already have picked up some speed in the first step.
        EXPECT_NEAR(now.x - start.x, c.dx, 3.f);
        EXPECT_NEAR(now.y - start.y, c.dy, 3.f);
        e->removeSelf();
    }

    // A radial emitter turning 180 degrees a second: in half a second the offset from the centre turns a
    // quarter counter-clockwise on screen, keeping its radius.
    auto d = EmitterDescription::fromJson(nlohmann::json{{"emitterType", 1},
                                                         {"maxParticles", 1},
                                                         {"particleLifespan", 2.0},
                                                         {"angle", 30},
                                                         {"maxRadius", 100},
                                                         {"minRadius", 100},
                                                         {"rotatePerSecond", 180}});
    Emitter* e = m_particles->create(layer(), *d);
    e->move(300, 300);
    e->start();
    frames(1);
    Vec2 v0 = e->positionInParent(e->particles().at(0)) - Vec2{300, 300};
    frames(30);
    Vec2 v1 = e->positionInParent(e->particles().at(0)) - Vec2{300, 300};
    EXPECT_NEAR(std::hypot(v1.x, v1.y), 100, 0.5);
    // With y down, a quarter turn counter-clockwise takes (x, y) to (y, -x): an offset of (100, 0)
    // to the right becomes (0, -100), straight up.
    EXPECT_NEAR(v1.x, v0.y, 1);
    EXPECT_NEAR(v1.y, -v0.x, 1);
}

TEST_F(ParticlesTest, PauseFreezesDurationStopsAndRemovedEmittersDropOut) {
    nlohmann::json j = sparks();
    // Half a second is 30 frames of emission. The test runs 20, pauses for 60 and runs 20 more.
    j["duration"] = 0.5;
    auto d = EmitterDescription::fromJson(j, "fx/");
    Emitter* e = m_particles->create(layer(), *d);
    e->start();
    frames(20);
    e->pause();
    // A copy to compare with; the particles must neither move nor age during the pause.
    std::vector<Particle> frozen = e->particles();
    frames(60);
    ASSERT_EQ(e->particles().size(), frozen.size());
    EXPECT_EQ(e->particles()[0].x, frozen[0].x);
    e->start(); // goes on
    frames(20);
    // 40 running frames are about 0.67 s, past the limit. The emitter stops by itself.
    EXPECT_EQ(e->state(), Emitter::State::Stopped); // 0.5 s of emission are over
    int n = e->liveParticles();
    frames(10);
    // No more than before: particles still out may die, but none may be added.
    EXPECT_LT(e->liveParticles(), n + 1);

    EXPECT_EQ(m_particles->liveEmitters(), 1);
    e->removeSelf();
    // The system lets go of a removed emitter during an update, so the count is read after one
    // more frame.
    frames(1);
    EXPECT_EQ(m_particles->liveEmitters(), 0);
}

TEST_F(ParticlesTest, SameSeedSameParticles) {
    auto run = [&](uint64_t seed) {
        // Each run has its own generator and its own system, so neither random state nor emitters
        // carry over. Both runs must draw the same numbers in the same order to match.
        Random random(seed);
        Particles particles(*m_assets, m_clock, &random);
        Emitter* e = particles.create(layer(), "fx/sparks.json");
        e->start();
        // Steps the local system; frames() would step the fixture's one, which does not know this
        // emitter.
        for (int i = 0; i < 40; ++i)
            particles.update();
        // Both coordinates go into one number, so a change in either shows. Equal seeds must match
        // exactly, without a tolerance.
        std::vector<float> xs;
        for (const Particle& p : e->particles())
            xs.push_back(p.x + 1000 * p.y);
        // The layer outlives the local system, so the emitter is taken off before that system goes
        // out of scope.
        e->removeSelf();
        return xs;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST_F(ParticlesTest, DrawsParticlesWhereTheyWereEmitted) {
    // No speed or gravity is given, so the particle stays where it was born. Red at both ends of
    // its life and a life of 10 s keep the colour steady until the picture is taken.
    auto d = EmitterDescription::fromJson(nlohmann::json{{"maxParticles", 1},
                                                         {"particleLifespan", 10.0},
                                                         {"startParticleSize", 20},
                                                         {"startColorRed", 1},
                                                         {"startColorGreen", 0},
                                                         {"startColorBlue", 0},
                                                         {"finishColorRed", 1},
                                                         {"finishColorGreen", 0},
                                                         {"finishColorBlue", 0},
                                                         {"finishColorAlpha", 1},
                                                         {"textureFileName", "dot.png"}},
                                          "fx/");
    Emitter* e = m_particles->create(layer(), *d);
    e->move(100, 100);
    e->start();
    frames(1);
    ASSERT_EQ(e->liveParticles(), 1);
    // Stopped before the move, so that no new particle can be born at the new place.
    e->stop();
    e->move(400, 100); // particles already out stay where they are
    PixelBuffer px = m_backend->renderStage(*m_stage);
    ASSERT_FALSE(px.empty());
    // The particle is 20 units wide and centred here, so this pixel lies well inside it.
    auto at = px.at(100, 100);
    EXPECT_GT(at.r, 200);
    EXPECT_LT(at.g, 40);
    // (600, 600) is empty background, so equal pixels mean that nothing was drawn at x = 400.
    EXPECT_EQ(px.at(400, 100), px.at(600, 600)); // nothing drawn at the emitter's new place
}

} // namespace
} // namespace vmtest
