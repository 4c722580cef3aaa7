// A particle description as the engine and the game read it: the engine's own load from the
// resources, the game's emitter module (which reads the file itself and hands the record on), and a
// few frames of the emitter it made, emitting.
//
// The input is the description file as it stands.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "engine/Engine.h"
#include "engine/media/Particles.h"
#include "engine/testing/Harness.h"
#include "fuzz/fuzzSupport.h"
#include "game/toolkit/utilityParticleEmitter.h"

namespace {

struct World {
    eng::Harness harness;
    vm::UtilityParticleEmitter emitters;

    static eng::EngineOptions options() {
        const auto& folder = vmfuzz::scratchFolder("particles");
        std::filesystem::create_directories(folder / "res/fx");
        eng::EngineOptions o;
        o.resources = folder / "res";
        o.documents = folder / "docs";
        return o;
    }
    World() : harness(options()), emitters(harness.engine()) {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vmfuzz::quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lives for the whole run: the engine is made once, not per input.
    static World* world = new World;
    eng::Engine& engine = world->harness.engine();
    vmfuzz::writeFile(engine.options().resources / "fx/spark.json", vmfuzz::asText(data, size));

    (void)engine.particles().loadDescription("fx/spark.json");
    (void)eng::EmitterDescription::parse(vmfuzz::asText(data, size), "fx/");

    vm::ParticleEmitterOptions o;
    o.filePath = "fx/";
    o.fileName = "spark";
    o.id = "fuzz";
    o.x = 100;
    o.y = 100;
    if (world->emitters.newEmitter(o)) {
        world->emitters.start("fuzz");
        world->harness.frames(3);
        world->emitters.destroy("fuzz");
    }
    world->harness.frames(1);
    return 0;
}
