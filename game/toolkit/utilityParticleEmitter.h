#pragma once
// Particle emitters made from description files and driven by an id chosen by the caller
// ("partMachine", "partLevelUp", ...). A new emitter under an id in use takes the id over; the older one
// stays where it is but can no longer be reached by id. Every operation on an id that names no live
// emitter does nothing, so a scene may tear down in any order.
//
// Pending stops hold the emitter, not the module, so the module may go before or after the engine.
#include <map>
#include <optional>
#include <string>

#include "engine/anim/Timers.h"
#include "engine/display/DisplayObject.h"

namespace eng {
class Engine;
class Emitter;
class Group;
} // namespace eng

namespace vm {

struct ParticleEmitterOptions {
    std::string filePath; // the folder, ending in "/" (slots/images/particles/)
    std::string fileName; // the description's name without ".json"
    std::string id;
    float x = 0, y = 0;
    std::optional<int> maxParticles; // replaces the description's count
    eng::Group* parent = nullptr;    // default: on top of the stage, above the scenes
};

class UtilityParticleEmitter {
  public:
    explicit UtilityParticleEmitter(eng::Engine& engine);
    UtilityParticleEmitter(const UtilityParticleEmitter&) = delete;
    UtilityParticleEmitter& operator=(const UtilityParticleEmitter&) = delete;

    // A new emitter, placed and stopped (it emits nothing until start()), filed under the id. nullptr,
    // with a log line, when the description cannot be read.
    eng::Emitter* newEmitter(const ParticleEmitterOptions& options);

    // Starts emitting; with stopAfterMs above 0 the emitter stops that long after. A later start, stop
    // or destroy of the id drops a stop still pending.
    void start(const std::string& id, double stopAfterMs = 0);
    // Moves the emission point; an absent coordinate stays as it is.
    void move(const std::string& id, std::optional<float> x, std::optional<float> y);
    void pause(const std::string& id);
    void stop(const std::string& id);
    // Takes the emitter off the screen and out of the registry.
    void destroy(const std::string& id);

    // The live emitter filed under the id, or nullptr.
    eng::Emitter* get(const std::string& id) const;

  private:
    struct Entry {
        eng::NodeRef emitter;
        eng::TimerId pendingStop = {};
    };
    Entry* live(const std::string& id);
    void dropPendingStop(Entry& entry);

    eng::Engine& m_engine;
    std::map<std::string, Entry> m_registry;
};

} // namespace vm
