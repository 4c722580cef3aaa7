/*
 * Plays sounds for the mixer through SDL_mixer. openAudioDevice starts the audio subsystem and the
 * output, then returns a device that keeps loaded chunks in a map under the caller's sound
 * numbers. The map owns the chunks until free or the destructor releases them.
 */
#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <memory>

#include "engine/core/Log.h"
#include "engine/media/AudioDevice.h"
#include "engine/platform/Backend.h"

namespace eng {
namespace {

// SDL_mixer numbers its channels from 0 and takes -1 for all of them.
int mixChannel(int channel) { return channel == 0 ? -1 : channel - 1; }

class SdlAudio : public AudioDevice {
  public:
    ~SdlAudio() override {
        // Channels are stopped before their chunks are freed; the steps after that undo
        // openAudioDevice in reverse order.
        Mix_HaltChannel(-1);
        for (auto& [id, chunk] : m_chunks)
            Mix_FreeChunk(chunk);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool load(int sound, const std::string& path, double& lengthMs, std::string& error) override {
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            error = Mix_GetError();
            return false;
        }
        lengthMs = 0;
        int freq = 0, channels = 0;
        Uint16 format = 0;
        if (Mix_QuerySpec(&freq, &format, &channels) && freq > 0 && channels > 0) {
            // Loading converted the sound to the output format, so its byte count gives the time:
            // 16-bit stereo takes 4 bytes per frame, and 176400 bytes at 44100 Hz last 1000 ms.
            double bytesPerFrame = (SDL_AUDIO_BITSIZE(format) / 8.0) * channels;
            lengthMs = chunk->alen / bytesPerFrame * 1000.0 / freq;
        }
        m_chunks[sound] = chunk;
        return true;
    }

    void free(int sound) override {
        auto it = m_chunks.find(sound);
        if (it == m_chunks.end()) return;
        Mix_FreeChunk(it->second);
        m_chunks.erase(it);
    }

    bool play(int channel, int sound, int loops, int durationMs, std::string& error) override {
        auto it = m_chunks.find(sound);
        // A negative duration becomes -1, which SDL_mixer takes as no time limit.
        if (it == m_chunks.end() || Mix_PlayChannelTimed(mixChannel(channel), it->second, loops,
                                                         durationMs >= 0 ? durationMs : -1) < 0) {
            error = Mix_GetError();
            return false;
        }
        return true;
    }

    void halt(int channel) override { Mix_HaltChannel(mixChannel(channel)); }
    void pause(int channel) override { Mix_Pause(mixChannel(channel)); }
    void resume(int channel) override { Mix_Resume(mixChannel(channel)); }
    void setVolume(int channel, float volume) override {
        // Adding a half rounds to the nearest step of 128: 0.3 gives 38.
        Mix_Volume(mixChannel(channel), static_cast<int>(volume * MIX_MAX_VOLUME + 0.5f));
    }
    bool isPlaying(int channel) const override { return Mix_Playing(mixChannel(channel)) != 0; }
    bool isPaused(int channel) const override {
        // SDL_mixer can still report a channel as paused after it was halted, so it must also
        // count as playing.
        return Mix_Paused(mixChannel(channel)) != 0 && Mix_Playing(mixChannel(channel)) != 0;
    }

  private:
    std::map<int, Mix_Chunk*> m_chunks;
};

} // namespace

std::unique_ptr<AudioDevice> openAudioDevice(int channels) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warning(std::string("mixer: no audio (") + SDL_GetError() + "); sounds are silent");
        return nullptr;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Log::warning(std::string("mixer: cannot open the audio device (") + Mix_GetError() +
                     "); sounds are silent");
        // No SdlAudio exists yet whose destructor would undo the earlier steps.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(channels);
    return std::make_unique<SdlAudio>();
}

} // namespace eng
