/*
 * Checks the mixer both on top of an audio device and without one. With a scripted device the
 * mixer's requests are compared as a list of text lines, and the device's answers decide what
 * loads and which channels are busy. Without a device the mixer works out from the virtual clock
 * and the length of the sound how long a channel stays busy, and its history is compared instead.
 * The fixture supplies the sound files in a temporary directory and collects log lines; a separate
 * test reads lengths from the headers of stored files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/media/Mixer.h"

namespace vmtest {
namespace {

using namespace eng;

namespace fs = std::filesystem;

// A mono 16-bit PCM WAV of silence lasting `ms` at 8 kHz, with an extra chunk before the data as some
// editors write.
void writeWav(const fs::path& file, int ms) {
    // Two bytes a sample: 500 ms gives 8000 * 2 * 500 / 1000 = 8000 bytes. The product is taken in
    // 32 bits before the division, so keep `ms` under about 268,000.
    const uint32_t rate = 8000, bytes = rate * 2 * ms / 1000;
    // Copies the value's bytes in the order of the host, which fits the little-endian WAV format
    // on little-endian machines.
    auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(file, std::ios::binary);
    o << "RIFF";
    // The RIFF size leaves out its own 8 byte header: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36, and the LIST chunk adds 12. For 500 ms that is 8048.
    u32(o, 36 + 12 + bytes);
    o << "WAVEfmt ";
    u32(o, 16);
    // Format 1 is plain PCM; the next field is the number of channels.
    u16(o, 1);
    u16(o, 1);
    u32(o, rate);
    // Bytes a second, followed by the bytes of one sample frame (2) and the bits of a sample (16).
    // They have to agree with the rate and the mono layout.
    u32(o, rate * 2);
    u16(o, 2);
    u16(o, 16);
    o << "LIST";
    u32(o, 4);
    o << "INFO";
    o << "data";
    u32(o, bytes);
    o << std::string(bytes, '\0');
}

class MixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        m_dir = fs::temp_directory_path() / ("vm-mixer-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        writeWav(m_dir / "win.wav", 500);
        std::ofstream(m_dir / "notes.txt") << "not a sound";
        // The sink is global and points into this fixture, so TearDown must reset it before the
        // fixture goes. Each line is copied, as the view need not outlive the call.
        Log::setSink([this](LogLevel, std::string_view line) { m_log.emplace_back(line); });
    }
    void TearDown() override {
        Log::setSink(nullptr);
        fs::remove_all(m_dir);
    }
    // Goes in whole frames and rounds up, so it may overshoot by less than one frame. The checks
    // leave more room than that around each end time.
    void advance(double ms) {
        for (double t = 0; t < ms; t += kFrameMs)
            m_clock.tick();
    }
    fs::path m_dir;
    Clock m_clock{Clock::Mode::Virtual};
    std::vector<std::string> m_log;
};

// A device that plays nothing and writes down what the mixer asked of it.
class ScriptedDevice : public AudioDevice {
  public:
    // Refers to a vector of the test because the mixer takes ownership of the device. The vector
    // must be declared before the mixer so that it outlives it.
    std::vector<std::string>& calls;
    std::map<int, bool> busy;
    explicit ScriptedDevice(std::vector<std::string>& c) : calls(c) {}
    bool load(int sound, const std::string& path, double& lengthMs, std::string& error) override {
        calls.push_back("load " + std::to_string(sound));
        // The file name alone decides the failure, whatever the file holds.
        if (path.ends_with("bad.wav")) {
            error = "cannot decode";
            return false;
        }
        // Differs from the 500 ms in the file's header, so a test can tell which of the two
        // lengths the mixer reports.
        lengthMs = 250;
        return true;
    }
    void free(int sound) override { calls.push_back("free " + std::to_string(sound)); }
    bool play(int channel, int sound, int loops, int durationMs, std::string&) override {
        calls.push_back("play " + std::to_string(channel) + " " + std::to_string(sound) + " " +
                        std::to_string(loops) + " " + std::to_string(durationMs));
        busy[channel] = true;
        return true;
    }
    void halt(int channel) override {
        calls.push_back("halt " + std::to_string(channel));
        // Channel 0 stands for all channels.
        if (channel == 0) busy.clear();
        busy.erase(channel);
    }
    void pause(int channel) override { calls.push_back("pause " + std::to_string(channel)); }
    void resume(int channel) override { calls.push_back("resume " + std::to_string(channel)); }
    void setVolume(int channel, float v) override {
        // Written as whole percent, so 0.5 reads "50" and no float formatting gets into the
        // comparison.
        calls.push_back("volume " + std::to_string(channel) + " " + std::to_string(int(v * 100)));
    }
    bool isPlaying(int channel) const override { return busy.count(channel) > 0; }
    bool isPaused(int) const override { return false; }
};

TEST_F(MixerTest, ADeviceGetsTheMixersChannelsAndSoundsAndItsAnswersCount) {
    std::vector<std::string> calls;
    // A well-formed WAV, so only the device's refusal can make this load fail.
    writeWav(m_dir / "bad.wav", 10);
    Mixer mixer(std::make_unique<ScriptedDevice>(calls), &m_clock);
    ASSERT_FALSE(mixer.isSilent());
    EXPECT_EQ(mixer.load(m_dir / "bad.wav"), kNoSound);
    // The failed load did not use up its number: the device sees "load 1" twice.
    SoundId win = mixer.load(m_dir / "win.wav");
    EXPECT_EQ(mixer.lengthMs(win), 250) << "the device's length, not the file header's";
    EXPECT_EQ(mixer.play(win), 1);
    EXPECT_EQ(mixer.play(win), 2) << "channel 1 is busy on the device";
    // Channel 5, two loops and a limit of 900 ms reach the device unchanged; the plain calls above
    // arrive as 0 loops and -1 for no limit.
    mixer.play(win, 5, 2, 900);
    mixer.setVolume(0, 0.5f);
    mixer.pause(5);
    mixer.stop(2);
    // Channels 1 and 5 still play this sound, so both are halted before the device is told to free
    // it. Channel 2 was stopped already and gets no second halt.
    mixer.free(win);
    mixer.stop(0);
    const std::vector<std::string> expected{"load 1",         "load 1",      "play 1 1 0 -1", "play 2 1 0 -1",
                                            "play 5 1 2 900", "volume 0 50", "pause 5",       "halt 2",
                                            "halt 1",         "halt 5",      "free 1",        "halt 0"};
    // The part with a fixed order is compared exactly; the halts that follow "halt 0" are checked
    // only by their kind.
    std::vector<std::string> head(calls.begin(), calls.begin() + std::min(calls.size(), expected.size()));
    EXPECT_EQ(head, expected);
    EXPECT_TRUE(std::all_of(calls.begin() + expected.size(), calls.end(), [](const std::string& c) {
        return c.starts_with("halt ");
    })) << "stopping every channel halts them all, then each";
}

TEST_F(MixerTest, SilentMixerRecordsPlaysAndStopsAndKeepsChannelsBusyForTheSoundsLength) {
    Mixer mixer(nullptr, &m_clock);
    ASSERT_TRUE(mixer.isSilent());
    SoundId win = mixer.load(m_dir / "win.wav");
    ASSERT_NE(win, kNoSound);
    EXPECT_EQ(mixer.load(m_dir / "./win.wav"), win); // cached by path
    EXPECT_NEAR(mixer.lengthMs(win), 500, 1);

    EXPECT_EQ(mixer.play(win, 15), 15);
    EXPECT_EQ(mixer.play(win), 1); // the first free channel
    // One loop means two passes, so channel 2 is busy for 1000 ms, while -1 on the next line means
    // without end.
    EXPECT_EQ(mixer.play(win, 0, 1), 2);
    EXPECT_EQ(mixer.play(win, 0, -1), 3);
    // Five loops would last 3000 ms; the limit of 100 ms wins.
    EXPECT_EQ(mixer.play(win, 4, 5, 100), 4);
    advance(200);
    EXPECT_FALSE(mixer.isPlaying(4)); // cut off by its duration
    EXPECT_TRUE(mixer.isPlaying(1));
    EXPECT_EQ(mixer.firstFreeChannel(), 4);
    // About 600 ms in all since the plays: past one pass, short of two. The next advance brings it
    // to about 1100 ms.
    advance(400);
    EXPECT_FALSE(mixer.isPlaying(1)); // one pass of 500 ms is over
    EXPECT_TRUE(mixer.isPlaying(2));  // played twice in a row
    advance(500);
    EXPECT_FALSE(mixer.isPlaying(2));
    EXPECT_TRUE(mixer.isPlaying(3)); // loops until stopped

    mixer.pause(3);
    advance(5000);
    EXPECT_TRUE(mixer.isPaused(3));
    mixer.resume(3);
    mixer.stop(3);
    EXPECT_FALSE(mixer.isPlaying(3));
    mixer.stopAll();

    const auto& h = mixer.history();
    std::vector<MixerEvent::Kind> kinds;
    for (const auto& e : h)
        kinds.push_back(e.kind);
    using K = MixerEvent::Kind;
    // Channels that ran out by themselves leave no entry. The two stops are stop(3) and stopAll(),
    // which is recorded once with channel 0.
    EXPECT_EQ(kinds, (std::vector<K>{K::Play, K::Play, K::Play, K::Play, K::Play, K::Pause, K::Resume,
                                     K::Stop, K::Stop}));
    EXPECT_EQ(h[0].channel, 15);
    EXPECT_EQ(h[0].file, (m_dir / "win.wav").string());
    EXPECT_EQ(h[2].loops, 1);
    EXPECT_EQ(h[4].durationMs, 100);
    EXPECT_EQ(h[7].channel, 3);
    EXPECT_EQ(h[7].file, (m_dir / "win.wav").string()); // what the stop cut off
    EXPECT_EQ(h[8].channel, 0);
    EXPECT_EQ(mixer.playCount((m_dir / "win.wav").string()), 5);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(MixerTest, MissingOrForeignFilesPlayNothing) {
    Mixer mixer(nullptr, &m_clock);
    for (const char* name : {"missing.mp3", "notes.txt"}) {
        SCOPED_TRACE(name);
        m_log.clear();
        SoundId s = mixer.load(m_dir / name);
        EXPECT_EQ(s, kNoSound);
        // One line for each failed load, whether the file is missing or is no sound.
        EXPECT_EQ(m_log.size(), 1u);
        EXPECT_EQ(mixer.play(s, 1), 0);
    }
    SoundId win = mixer.load(m_dir / "win.wav");
    EXPECT_EQ(mixer.play(win, 33), 0); // no such channel
    // Refused plays are not recorded, neither those without a sound nor the one on channel 33.
    EXPECT_TRUE(mixer.history().empty());
}

TEST_F(MixerTest, FreeingASoundStopsItsChannels) {
    Mixer mixer(nullptr, &m_clock);
    SoundId win = mixer.load(m_dir / "win.wav");
    mixer.play(win, 7, -1);
    EXPECT_TRUE(mixer.free(win));
    EXPECT_FALSE(mixer.isPlaying(7));
    EXPECT_FALSE(mixer.free(win));
    EXPECT_EQ(mixer.play(win, 7), 0);
    // Play, Stop and Free: the second free and the play of the freed sound added nothing.
    ASSERT_EQ(mixer.history().size(), 3u);
    EXPECT_EQ(mixer.history()[1].kind, MixerEvent::Kind::Stop);
    EXPECT_EQ(mixer.history()[2].kind, MixerEvent::Kind::Free);
    // Loading again after a free gives a working sound.
    EXPECT_EQ(mixer.play(mixer.load(m_dir / "win.wav"), 7), 7);
}

TEST(SoundLength, ReadFromHeadersOfEachFormat) {
    const fs::path fixtures = fs::path(VELLAMIRE_SOURCE_DIR) / "tests/unit/engine_media/fixtures";
    // Half a second of tone made with sox. A plain MP3 has no word of the encoder's padding, so it counts
    // every frame (22 of 576 samples at 22050 Hz); the VBR one carries the frame count and the padding.
    struct Case {
        const char* file;
        // Bounds in milliseconds. For the plain MP3, 22 * 576 / 22050 s is about 574.7 ms, which
        // falls between 574 and 575.
        double lo, hi;
    };
    for (const Case& c :
         {Case{"tone.ogg", 499, 501}, Case{"tone.mp3", 574, 575}, Case{"tone-vbr.mp3", 499, 501}}) {
        double ms = Mixer::estimateLengthMs(fixtures / c.file);
        EXPECT_GE(ms, c.lo) << c.file;
        EXPECT_LE(ms, c.hi) << c.file;
    }
    EXPECT_EQ(Mixer::estimateLengthMs(fixtures / "none.wav"), 0);
}

} // namespace
} // namespace vmtest
