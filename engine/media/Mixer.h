#pragma once
// Sound on numbered channels 1..kChannels. Sounds are loaded whole from a file (.wav, .ogg, .mp3) and
// cached by path. The silent mixer (headless runs, tests, or a machine without an audio device) plays
// nothing but keeps a record of every play, stop and free, and counts a channel as busy for the length of
// what was started on it (read from the file's header where it can be, else 0, so the channel is free
// again at once).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/AudioDevice.h"

namespace eng {

class Clock;

using SoundId = int;
inline constexpr SoundId kNoSound = 0;

struct MixerEvent {
    enum class Kind { Play, Stop, Pause, Resume, Free };
    Kind kind;
    int channel = 0;     // 0 for a stop, pause or resume of every channel, and for a free
    std::string file;    // the sound's path (Play and Free; Stop of one channel: what was on it)
    int loops = 0;       // Play: repeats after the first time, -1 forever
    int durationMs = -1; // Play: cut off after this many ms, -1 none
    double atMs = 0;     // the mixer's clock when it happened
};

class Mixer {
  public:
    static constexpr int kChannels = 32;

    // Plays through `device`; without one (headless runs, tests, or no audio device could be opened:
    // see openAudioDevice()) the mixer is silent. The clock, when given, is the time base of the silent
    // mixer's busy channels (the virtual clock of headless runs); without one it reads the monotonic
    // clock.
    explicit Mixer(std::unique_ptr<AudioDevice> device, const Clock* clock = nullptr);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    bool isSilent() const;

    // Loads (or finds in the cache) the sound at `file`. A missing or undecodable file logs one line and
    // gives kNoSound; playing kNoSound plays nothing.
    SoundId load(const std::filesystem::path& file);
    // Frees a loaded sound, stopping the channels that play it. False when the id is not loaded.
    bool free(SoundId sound);
    // Length of one pass of the sound in ms (0 when unknown).
    double lengthMs(SoundId sound) const;
    const std::string& path(SoundId sound) const;

    // Plays on `channel` (1..kChannels; 0 picks the first free one), stopping what played there.
    // loops: repeats after the first pass (-1 forever). durationMs: stop after this long (-1: no limit).
    // Returns the channel used, or 0 when the sound is not loaded, no channel is free or the channel
    // number is out of range.
    int play(SoundId sound, int channel = 0, int loops = 0, int durationMs = -1);
    // channel 0: every channel.
    void stop(int channel);
    void stopAll() { stop(0); }
    void pause(int channel);
    void resume(int channel);
    // 0..1 on one channel, or on every channel with channel 0.
    void setVolume(int channel, float volume);
    float volume(int channel) const;
    // Playing or paused with something still to play.
    bool isPlaying(int channel) const;
    bool isPaused(int channel) const;
    // The first channel with nothing on it, or 0.
    int firstFreeChannel() const;

    // What was started, stopped and freed, in order (kept by every mixer, silent or not). Only the last
    // kHistoryLimit events are kept, so a long headless run does not grow without end.
    static constexpr size_t kHistoryLimit = 4096;
    const std::deque<MixerEvent>& history() const;
    void clearHistory();
    // Plays recorded for a file (its path as loaded).
    int playCount(const std::string& file) const;

    // Length in ms of a sound file read from its header or frames, without decoding it: WAV (RIFF
    // header), Ogg Vorbis (last page's granule position), MP3 (frame headers, or the Xing/Info frame
    // count). 0 when it cannot tell.
    static double estimateLengthMs(const std::filesystem::path& file);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace eng
