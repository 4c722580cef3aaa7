#pragma once
// The game's sound player: sounds loaded under names chosen by the caller, played on the engine's
// numbered mixer channels, under the player's sound setting. The setting is read from the game store at
// start and afterwards follows the "audioListener" event ("enable", "disable") that the settings screen
// sends. Turning sound off only silences later plays; what already plays runs on.
//
// The mixer, the asset folders and the event bus must outlive this module.
#include <map>
#include <string>

#include "engine/display/Objects.h"
#include "engine/media/Mixer.h"
#include "game/core/listenerTable.h"
#include "game/toolkit/audioEvents.h"

namespace eng {
class Assets;
}

namespace vm {

class StoreTable;

class UtilityAudio {
  public:
    static constexpr const char* kListener = audio::kListener;

    // Registers "audioListener" on the bus. Sound starts on when the store's settings.sound is 1, off
    // when it is anything else or absent.
    UtilityAudio(eng::Mixer& mixer, const eng::Assets& assets, EventBus& bus, const StoreTable& store);
    ~UtilityAudio();
    UtilityAudio(const UtilityAudio&) = delete;
    UtilityAudio& operator=(const UtilityAudio&) = delete;

    // Load a sound of the resources (or, for a downloaded machine, of the documents folder) under
    // `name`; a name in use is refiled. False, with nothing filed or changed, when it cannot be loaded.
    // Music is loaded the same way: the mixer reads whole files.
    bool loadSound(const std::string& name, const std::string& path,
                   eng::BaseDir base = eng::BaseDir::Resource);
    bool loadStream(const std::string& name, const std::string& path,
                    eng::BaseDir base = eng::BaseDir::Resource);

    // Plays a filed sound `times` in a row (0 or less: for ever) on `channel` (0: the first free one).
    // Returns the channel, or 0 when sound is off (silently) or the sound or a channel is missing.
    int play(const std::string& name, int channel = 0, int times = 1);
    // Stops a channel this module started something on; other channels are left alone.
    void stop(int channel);
    // Stops every channel.
    void stop();
    // Frees a filed sound. False when nothing is filed under the name.
    bool destroy(const std::string& name);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isFiled(const std::string& name) const { return m_files.count(name) != 0; }
    // The name last started on a channel by this module ("" when none is recorded).
    std::string channelSound(int channel) const;

  private:
    static const ListenerTable<UtilityAudio>& table();
    Value onEnable(const Event& e);
    Value onDisable(const Event& e);

    bool load(const std::string& name, const std::string& path, eng::BaseDir base);
    bool release(eng::SoundId sound);

    eng::Mixer& m_mixer;
    const eng::Assets& m_assets;
    EventBus& m_bus;
    std::map<std::string, eng::SoundId> m_files;
    std::map<int, std::string> m_channels;
    bool m_enabled = false;
};

} // namespace vm
