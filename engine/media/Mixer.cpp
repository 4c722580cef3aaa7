/*
 * Keeps a table of loaded sounds and a row of channel slots, and either drives an AudioDevice or,
 * without one, works out from the clock which channels are busy. load() turns a path into an id,
 * and play() ties that id to a channel, which keeps it until it is replaced, halted or the sound
 * is freed. All state sits in Impl, whose busy() decides whether a channel is in use. Playing,
 * stopping, pausing, resuming and freeing append to a bounded history that playCount() reads back.
 */
#include "engine/media/Mixer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <system_error>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/media/AudioDevice.h"

namespace eng {
namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

// Whether the file starts like a sound the mixer can play: a RIFF/WAVE, an Ogg stream or an MP3 (with
// an ID3 tag or a frame sync).
bool looksLikeSound(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file shorter than 12 bytes makes the read fail, but gcount() still tells how many bytes
    // arrived, so each test below checks that count first.
    unsigned char head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    std::streamsize n = in.gcount();
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) return true;
    if (n >= 4 && std::memcmp(head, "OggS", 4) == 0) return true;
    if (n >= 3 && std::memcmp(head, "ID3", 3) == 0) return true;
    // An MPEG frame starts with eleven set bits: 0xFF, then the top three bits of the next byte.
    // 0xFB passes, since 0xFB & 0xE0 is 0xE0; 0x5B gives 0x40 and fails.
    return n >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
}

struct Sound {
    std::string path;
    double lengthMs = 0;
};

struct Channel {
    SoundId sound = kNoSound;
    double endMs = 0; // silent mixer: when what was started here ends
    bool paused = false;
    double pausedAtMs = 0;
    float volume = 1;
};

} // namespace

struct Mixer::Impl {
    std::unique_ptr<AudioDevice> device; // none: silent
    const Clock* clock = nullptr;
    std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
    std::map<SoundId, Sound> sounds;
    // Inverse of sounds, keyed by the same normalized path; load() and free() must change both
    // maps together.
    std::map<std::string, SoundId> byPath;
    SoundId nextId = 1;
    std::array<Channel, kChannels + 1> channels{}; // [0] unused: channels count from 1
    std::deque<MixerEvent> history;

    double nowMs() const {
        if (clock) return clock->nowMs();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startedAt)
            .count();
    }
    static bool valid(int ch) { return ch >= 1 && ch <= kChannels; }

    // A device answers for itself. In the silent mixer a paused channel stays busy even past
    // endMs, which is not moved until resume().
    bool busy(int ch) const {
        if (device) return device->isPlaying(ch);
        const Channel& c = channels[ch];
        if (c.sound == kNoSound) return false;
        return c.paused || nowMs() < c.endMs;
    }

    void record(MixerEvent::Kind kind, int ch, std::string file, int loops = 0, int durationMs = -1) {
        history.push_back({kind, ch, std::move(file), loops, durationMs, nowMs()});
        if (history.size() > kHistoryLimit) history.pop_front();
    }

    // A channel keeps its sound id after the sound has run out, so the id alone does not prove
    // that something is playing; busy() must agree.
    std::string onChannel(int ch) const {
        SoundId s = channels[ch].sound;
        auto it = sounds.find(s);
        return (it != sounds.end() && busy(ch)) ? it->second.path : std::string();
    }

    // Leaves endMs alone: the silent busy() looks at the sound first, so clearing that is enough.
    // The volume stays with the channel too.
    void halt(int ch) {
        if (device) device->halt(ch);
        channels[ch].sound = kNoSound;
        channels[ch].paused = false;
    }
};

Mixer::Mixer(std::unique_ptr<AudioDevice> device, const Clock* clock) : m_impl(std::make_unique<Impl>()) {
    m_impl->clock = clock;
    m_impl->device = std::move(device);
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Mixer::~Mixer() = default;

bool Mixer::isSilent() const { return !m_impl->device; }

SoundId Mixer::load(const std::filesystem::path& file) {
    // Normalizing is purely textual: snd/./a.wav and snd/a.wav share one id.
    std::string key = file.lexically_normal().string();
    if (auto it = m_impl->byPath.find(key); it != m_impl->byPath.end()) return it->second;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        Log::warning("mixer: sound file not found: " + key);
        return kNoSound;
    }
    Sound s;
    s.path = key;
    // The id is used up only once loading succeeds. A failed load stores nothing, so a later call
    // for the same path tries again.
    SoundId id = m_impl->nextId;
    if (m_impl->device) {
        std::string error;
        if (!m_impl->device->load(id, key, s.lengthMs, error)) {
            Log::warning("mixer: cannot decode " + key + ": " + error);
            return kNoSound;
        }
    } else {
        if (!looksLikeSound(file)) {
            Log::warning("mixer: not a sound file (wav, ogg or mp3): " + key);
            return kNoSound;
        }
        s.lengthMs = estimateLengthMs(file);
    }
    ++m_impl->nextId;
    m_impl->sounds.emplace(id, std::move(s));
    m_impl->byPath.emplace(key, id);
    return id;
}

bool Mixer::free(SoundId sound) {
    auto it = m_impl->sounds.find(sound);
    if (it == m_impl->sounds.end()) return false;
    for (int ch = 1; ch <= kChannels; ++ch) {
        if (m_impl->channels[ch].sound != sound) continue;
        // Must come before halt(), which clears the sound id. A channel whose sound has already
        // ended is cleared without an event.
        if (m_impl->busy(ch)) m_impl->record(MixerEvent::Kind::Stop, ch, it->second.path);
        m_impl->halt(ch);
    }
    if (m_impl->device) m_impl->device->free(sound);
    m_impl->record(MixerEvent::Kind::Free, 0, it->second.path);
    // The path lives inside the sounds entry, so this erase has to come before that entry goes.
    m_impl->byPath.erase(it->second.path);
    m_impl->sounds.erase(it);
    return true;
}

double Mixer::lengthMs(SoundId sound) const {
    auto it = m_impl->sounds.find(sound);
    return it == m_impl->sounds.end() ? 0 : it->second.lengthMs;
}

// An unknown id yields a static empty string, so the reference is valid either way; for a loaded
// sound it holds until free().
const std::string& Mixer::path(SoundId sound) const {
    static const std::string none;
    auto it = m_impl->sounds.find(sound);
    return it == m_impl->sounds.end() ? none : it->second.path;
}

int Mixer::firstFreeChannel() const {
    for (int ch = 1; ch <= kChannels; ++ch)
        if (!m_impl->busy(ch)) return ch;
    return 0;
}

int Mixer::play(SoundId sound, int channel, int loops, int durationMs) {
    auto it = m_impl->sounds.find(sound);
    if (it == m_impl->sounds.end()) return 0;
    if (channel == 0) channel = firstFreeChannel();
    if (!Impl::valid(channel)) return 0;
    loops = std::max(-1, loops);
    const Sound& s = it->second;
    Channel& c = m_impl->channels[channel];
    if (m_impl->device) {
        std::string error;
        if (!m_impl->device->play(channel, sound, loops, durationMs, error)) {
            Log::warning("mixer: cannot play " + s.path + ": " + error);
            return 0;
        }
    } else {
        // A 500 ms sound with loops 2 lasts 500 * 3 = 1500 ms; durationMs 800 cuts that to 800, so
        // started at 1000 it ends at 1800. An endless loop ends only if durationMs bounds it.
        double length = loops < 0 ? kForever : s.lengthMs * (loops + 1);
        if (durationMs >= 0) length = std::min(length, static_cast<double>(durationMs));
        c.endMs = m_impl->nowMs() + length;
    }
    // A play the device refuses has returned by now, leaving the slot and the history as they
    // were. A sound replaced here gets no Stop event.
    c.sound = sound;
    c.paused = false;
    m_impl->record(MixerEvent::Kind::Play, channel, s.path, loops, durationMs >= 0 ? durationMs : -1);
    return channel;
}

void Mixer::stop(int channel) {
    if (channel == 0) {
        if (m_impl->device) m_impl->device->halt(0);
        for (int ch = 1; ch <= kChannels; ++ch)
            m_impl->halt(ch);
        m_impl->record(MixerEvent::Kind::Stop, 0, {});
        return;
    }
    if (!Impl::valid(channel)) return;
    // Read first, as halt() forgets the sound. It is empty when the channel was idle, and the Stop
    // is recorded even then.
    std::string was = m_impl->onChannel(channel);
    m_impl->halt(channel);
    m_impl->record(MixerEvent::Kind::Stop, channel, was);
}

void Mixer::pause(int channel) {
    if (channel != 0 && !Impl::valid(channel)) return;
    double now = m_impl->nowMs();
    for (int ch = 1; ch <= kChannels; ++ch) {
        if (channel != 0 && ch != channel) continue;
        Channel& c = m_impl->channels[ch];
        // A channel already paused keeps its first pausedAtMs; overwriting it would make resume()
        // add too little to the end time.
        if (!m_impl->busy(ch) || c.paused) continue;
        c.paused = true;
        c.pausedAtMs = now;
    }
    if (m_impl->device) m_impl->device->pause(channel);
    m_impl->record(MixerEvent::Kind::Pause, channel, {});
}

void Mixer::resume(int channel) {
    if (channel != 0 && !Impl::valid(channel)) return;
    double now = m_impl->nowMs();
    for (int ch = 1; ch <= kChannels; ++ch) {
        if (channel != 0 && ch != channel) continue;
        Channel& c = m_impl->channels[ch];
        if (!c.paused) continue;
        c.paused = false;
        // Paused at 1200 and resumed at 1700, an end of 2500 moves to 3000.
        c.endMs += now - c.pausedAtMs; // the paused time does not count against the sound
    }
    if (m_impl->device) m_impl->device->resume(channel);
    m_impl->record(MixerEvent::Kind::Resume, channel, {});
}

void Mixer::setVolume(int channel, float volume) {
    if (channel != 0 && !Impl::valid(channel)) return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    // Kept here even with a device, because volume() answers from this copy.
    for (int ch = 1; ch <= kChannels; ++ch)
        if (channel == 0 || ch == channel) m_impl->channels[ch].volume = volume;
    if (m_impl->device) m_impl->device->setVolume(channel, volume);
}

float Mixer::volume(int channel) const {
    if (!Impl::valid(channel)) return 0;
    return m_impl->channels[channel].volume;
}

bool Mixer::isPlaying(int channel) const { return Impl::valid(channel) && m_impl->busy(channel); }

bool Mixer::isPaused(int channel) const {
    if (!Impl::valid(channel)) return false;
    if (m_impl->device) return m_impl->device->isPaused(channel);
    return m_impl->channels[channel].paused && m_impl->channels[channel].sound != kNoSound;
}

const std::deque<MixerEvent>& Mixer::history() const { return m_impl->history; }
void Mixer::clearHistory() { m_impl->history.clear(); }

// Normalizes as load() does so that the strings match. Plays dropped at the history limit or by
// clearHistory() no longer count.
int Mixer::playCount(const std::string& file) const {
    std::string key = std::filesystem::path(file).lexically_normal().string();
    return static_cast<int>(
        std::count_if(m_impl->history.begin(), m_impl->history.end(), [&](const MixerEvent& e) {
            return e.kind == MixerEvent::Kind::Play && e.file == key;
        }));
}

} // namespace eng
