/*
 * Builds particle emitters from JSON description files and files them in a registry that maps an
 * id to a node reference and the timer of a stop still to come. newEmitter() reads, checks and
 * creates; the other calls look the id up afresh each time, so an emitter removed elsewhere is
 * found gone rather than reached through a stale pointer. An id has to be filed by newEmitter()
 * before the other calls have any effect on it.
 */
#include "game/toolkit/utilityParticleEmitter.h"

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/JsonLimits.h"
#include "engine/data/JsonRead.h"
#include "engine/display/Assets.h"
#include "engine/display/Stage.h"
#include "engine/media/Particles.h"
#include "engine/services/Files.h"

namespace vm {

UtilityParticleEmitter::UtilityParticleEmitter(eng::Engine& engine) : m_engine(engine) {}

eng::Emitter* UtilityParticleEmitter::newEmitter(const ParticleEmitterOptions& o) {
    // Folder and name are joined with nothing between them, so the folder must bring its own final
    // slash: "a/" and "b" give "a/b.json", but "a" and "b" give "ab.json".
    std::string file = o.filePath + o.fileName + ".json";
    std::filesystem::path path = m_engine.assets().resolve(file, eng::BaseDir::Resource);
    eng::FileRead text =
        path.empty() ? eng::FileRead{} : eng::readRegularFile(path, eng::kMaxConfigFileBytes);
    if (!text) {
        eng::Log::error("utilityParticleEmitter: cannot read " + file + " for emitter " + o.id +
                        (text.error.empty() ? "" : " (" + text.error + ")"));
        return nullptr;
    }
    // Copying and reading the description go one call deeper per level of nesting.
    if (!eng::jsonWithinLimits(text.text)) {
        eng::Log::error("utilityParticleEmitter: " + file +
                        " nests too deeply or holds too many keys in one record; no emitter " + o.id);
        return nullptr;
    }
    auto json = eng::parseBoundedJson(text.text);
    if (json.is_discarded() || !json.is_object()) {
        eng::Log::error("utilityParticleEmitter: " + file + " is not a JSON record; no emitter " + o.id);
        return nullptr;
    }
    // Written into the record before fromJson() reads it, so the caller's count is taken as if the
    // file had held it. Writing by key needs a JSON object, which the check above has ensured.
    if (o.maxParticles) json["maxParticles"] = *o.maxParticles;
    auto description = eng::EmitterDescription::fromJson(json, o.filePath);
    if (!description) return nullptr; // fromJson has said why

    eng::Group& parent = o.parent ? *o.parent : m_engine.stage().root();
    eng::Emitter* emitter = m_engine.particles().create(parent, *description);
    if (!emitter) return nullptr;
    emitter->setPosition(o.x, o.y);
    emitter->stop();

    // An emitter that loses its id keeps a stop it was given: it is still on screen.
    m_registry[o.id] = Entry{emitter->ref(), {}};
    return emitter;
}

// An entry stays in the map after its emitter has gone, so finding the id is not enough and the
// reference is tested too. The pointer leads into the map and holds until that entry is erased.
UtilityParticleEmitter::Entry* UtilityParticleEmitter::live(const std::string& id) {
    auto it = m_registry.find(id);
    return (it == m_registry.end() || !it->second.emitter) ? nullptr : &it->second;
}

void UtilityParticleEmitter::dropPendingStop(Entry& entry) {
    if (entry.pendingStop) m_engine.timers().cancel(entry.pendingStop);
    entry.pendingStop = {};
}

eng::Emitter* UtilityParticleEmitter::get(const std::string& id) const {
    auto it = m_registry.find(id);
    return it == m_registry.end() ? nullptr : it->second.emitter.as<eng::Emitter>();
}

void UtilityParticleEmitter::start(const std::string& id, double stopAfterMs) {
    Entry* entry = live(id);
    if (!entry) return;
    // Without this, start(id, 500) followed 300 ms later by start(id, 2000) would let the first
    // timer end the second run after only 200 ms.
    dropPendingStop(*entry);
    entry->emitter.as<eng::Emitter>()->start();
    if (stopAfterMs > 0) {
        eng::NodeRef target = entry->emitter;
        // The callback holds the node reference and neither this object nor the entry, so it still
        // finds the right emitter when the id has passed to another one.
        entry->pendingStop = m_engine.timers().after(
            stopAfterMs,
            [target] {
                if (auto* e = target.as<eng::Emitter>()) e->stop();
            },
            target);
    }
}

void UtilityParticleEmitter::move(const std::string& id, std::optional<float> x, std::optional<float> y) {
    Entry* entry = live(id);
    if (!entry) return;
    auto* e = entry->emitter.as<eng::Emitter>();
    e->move(x.value_or(e->x()), y.value_or(e->y()));
}

// A stop scheduled by start() is left in place here, so it still comes due during a pause.
void UtilityParticleEmitter::pause(const std::string& id) {
    Entry* entry = live(id);
    if (!entry) return;
    entry->emitter.as<eng::Emitter>()->pause();
}

void UtilityParticleEmitter::stop(const std::string& id) {
    Entry* entry = live(id);
    if (!entry) return;
    dropPendingStop(*entry);
    entry->emitter.as<eng::Emitter>()->stop();
}

// Searches the map itself instead of calling live(), so that an entry whose emitter is already
// gone is erased as well.
void UtilityParticleEmitter::destroy(const std::string& id) {
    auto it = m_registry.find(id);
    if (it == m_registry.end()) return;
    dropPendingStop(it->second);
    if (auto* e = it->second.emitter.get()) e->removeSelf();
    m_registry.erase(it);
}

} // namespace vm
