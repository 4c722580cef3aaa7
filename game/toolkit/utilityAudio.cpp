/*
 * Plays sounds by name through the mixer and keeps two records: the sound id filed under each
 * name, and the name last started on each channel. Loading resolves the path, has the mixer load
 * the file and files the id; play looks that id up and records the channel the mixer answers with.
 * The on/off switch begins with the stored setting, then follows the bus events, and play is the
 * method that obeys it.
 */
#include "game/toolkit/utilityAudio.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/display/Assets.h"
#include "game/core/eventBus.h"
#include "game/store/storeTable.h"

namespace vm {

UtilityAudio::UtilityAudio(eng::Mixer& mixer, const eng::Assets& assets, EventBus& bus,
                           const StoreTable& store)
    : m_mixer(mixer), m_assets(assets), m_bus(bus) {
    const Store& s = store.store();
    m_enabled = s.has({"settings", "sound"}) && s.integer({"settings", "sound"}, 0) == 1;
    m_bus.listen(kListener, [this](const Event& e) { return table().dispatch(*this, e); });
}

// Built once, on first use, and shared: it holds member function pointers but no instance, which
// dispatch is given with each event.
const ListenerTable<UtilityAudio>& UtilityAudio::table() {
    static const ListenerTable<UtilityAudio> t{
        {audio::kEnable, &UtilityAudio::onEnable},
        {audio::kDisable, &UtilityAudio::onDisable},
    };
    return t;
}

Value UtilityAudio::onEnable(const Event&) {
    m_enabled = true;
    return {};
}
Value UtilityAudio::onDisable(const Event&) {
    m_enabled = false;
    return {};
}

// The bus holds a handler that captured this, so it has to be removed before the object is gone.
UtilityAudio::~UtilityAudio() { m_bus.remove(kListener); }

bool UtilityAudio::load(const std::string& name, const std::string& path, eng::BaseDir base) {
    std::filesystem::path file = m_assets.resolve(path, base);
    if (file.empty()) return false; // resolve() has said why
    eng::SoundId sound = m_mixer.load(file);
    if (sound == eng::kNoSound) return false;
    auto it = m_files.find(name);
    if (it != m_files.end()) {
        eng::SoundId old = it->second;
        // The new id must be filed before the old one is released: release searches m_files, and
        // an old id still under this name would count as shared and stay loaded. If the mixer
        // gives the same id again, there is nothing to release.
        it->second = sound;
        if (old != sound) release(old);
    } else {
        m_files.emplace(name, sound);
    }
    return true;
}

bool UtilityAudio::loadSound(const std::string& name, const std::string& path, eng::BaseDir base) {
    return load(name, path, base);
}

bool UtilityAudio::loadStream(const std::string& name, const std::string& path, eng::BaseDir base) {
    return load(name, path, base);
}

bool UtilityAudio::release(eng::SoundId sound) {
    // The mixer caches sounds by file, so two names may share one; free it only with its last name.
    bool shared =
        std::any_of(m_files.begin(), m_files.end(), [&](const auto& f) { return f.second == sound; });
    return !shared && m_mixer.free(sound);
}

int UtilityAudio::play(const std::string& name, int channel, int times) {
    if (!m_enabled) return 0;
    auto it = m_files.find(name);
    int used = 0;
    if (it != m_files.end()) {
        // The mixer is given the repeats after the first play: times 1 becomes 0, 3 becomes 2, and
        // 0 or less becomes -1, for ever.
        int loops = times >= 1 ? times - 1 : -1;
        used = m_mixer.play(it->second, channel, loops);
    }
    // An unknown name leaves used at 0 just as a refusal by the mixer does, so both are logged
    // here.
    if (used == 0) {
        eng::Log::info("");
        eng::Log::info("Trying to play sound: " + name + " but it failed");
        return 0;
    }
    // A sound that ends by itself keeps its record, which goes or changes only through stop,
    // destroy or a later play on this channel.
    m_channels[used] = name;
    return used;
}

void UtilityAudio::stop(int channel) {
    auto it = m_channels.find(channel);
    if (it == m_channels.end()) return;
    m_channels.erase(it);
    m_mixer.stop(channel);
}

void UtilityAudio::stop() {
    m_mixer.stopAll();
    m_channels.clear();
}

bool UtilityAudio::destroy(const std::string& name) {
    auto it = m_files.find(name);
    if (it == m_files.end()) {
        eng::Log::info("Trying to destroy sound: " + name + " but it doesn't exist");
        return false;
    }
    eng::SoundId sound = it->second;
    // Erased first, because release frees only an id that no name holds any more.
    m_files.erase(it);
    // Freeing stops the channels that played it, so their records go too.
    if (release(sound)) std::erase_if(m_channels, [&](const auto& c) { return c.second == name; });
    return true;
}

std::string UtilityAudio::channelSound(int channel) const {
    auto it = m_channels.find(channel);
    return it == m_channels.end() ? std::string() : it->second;
}

} // namespace vm
