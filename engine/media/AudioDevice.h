#pragma once
// The sound device under the mixer. No platform type appears here: the one that plays through the
// system's audio lives in engine/platform/sdl (openAudioDevice() in engine/platform/Backend.h). The mixer
// keeps the channels' bookkeeping and the history itself, so a missing device only means silence.
#include <string>

namespace eng {

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;

    // Decodes the whole sound file at `path` and keeps it under `sound` (a number the mixer chose).
    // On success sets lengthMs (one pass; 0 when the device cannot tell); on failure sets error.
    virtual bool load(int sound, const std::string& path, double& lengthMs, std::string& error) = 0;
    virtual void free(int sound) = 0;

    // Channels count from 1; channel 0 means every channel where it is allowed.
    // loops: repeats after the first pass (-1 forever); durationMs: cut off after it (-1: no limit).
    virtual bool play(int channel, int sound, int loops, int durationMs, std::string& error) = 0;
    virtual void halt(int channel) = 0; // 0: every channel
    virtual void pause(int channel) = 0;
    virtual void resume(int channel) = 0;
    virtual void setVolume(int channel, float volume) = 0; // 0..1
    virtual bool isPlaying(int channel) const = 0;         // playing or paused
    virtual bool isPaused(int channel) const = 0;
};

} // namespace eng
