/*
 * Checks how UtilityAudio loads, plays, stops and frees named sounds, by reading back the event
 * history of the mixer it drives and the lines it logs. The fixture writes short wave files into a
 * folder of its own, builds the engine harness, then the document access and the store on top of
 * it. The audio object is left until a test first asks for it, so a test can change the stored
 * sound setting beforehand. After that, sound is switched on and off by messages over the shared
 * event bus.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/display/Assets.h"
#include "engine/media/Mixer.h"
#include "engine/testing/Harness.h"
#include "game/core/eventBus.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityAudio.h"

#include <nlohmann/json.hpp>

namespace vmtest {
namespace {

using namespace vm;

namespace fs = std::filesystem;
using Kind = eng::MixerEvent::Kind;

// A second of 8 kHz mono 16-bit silence.
void writeWav(const fs::path& file) {
    // Two bytes a sample on one channel make 16000 bytes of samples, so the RIFF size field
    // becomes 36 + 16000 = 16036, which is what follows that field. The lambdas copy integers in
    // the host's byte order, so the little-endian fields of the format need a little-endian host.
    const uint32_t rate = 8000, bytes = rate * 2;
    auto u32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    fs::create_directories(file.parent_path());
    std::ofstream o(file, std::ios::binary);
    o << "RIFF";
    u32(o, 36 + bytes);
    o << "WAVEfmt ";
    // The format chunk is 16 bytes: type 1 for PCM, one channel, the rate, 16000 bytes a second, 2
    // bytes a frame, 16 bits a sample. The fields have no labels, so their order and widths must
    // stay as they are.
    u32(o, 16);
    u16(o, 1);
    u16(o, 1);
    u32(o, rate);
    u32(o, rate * 2);
    u16(o, 2);
    u16(o, 16);
    o << "data";
    u32(o, bytes);
    o << std::string(bytes, '\0');
}

class UtilityAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side from sharing
        // a folder, which TearDown deletes whole.
        m_res = fs::temp_directory_path() / ("vm-audio-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        writeWav(m_res / "slots/sounds/winning.wav");
        writeWav(m_res / "slots/sounds/reelstop.wav");
        eng::EngineOptions o;
        o.resources = m_res;
        m_harness = std::make_unique<eng::Harness>(o);
        m_io = std::make_unique<UtilityLoadSave>(m_harness->documents());
        m_store = std::make_unique<StoreTable>(
            *m_io, m_random, [] { return int64_t{1766400000}; },
            ReservedUserNames{"PlayerQ7x2kA", "PlayerQ7x2kB"});
        // Set last, so m_log leaves out what is logged while the harness and store are built. The
        // lambda holds a pointer to this fixture, hence TearDown removes the sink first.
        eng::Log::setSink([this](eng::LogLevel, std::string_view line) { m_log.emplace_back(line); });
    }
    void TearDown() override {
        eng::Log::setSink(nullptr);
        // Goes before the store and the harness because it was built on the store and on the
        // engine's mixer and assets.
        m_audio.reset();
        m_store.reset();
        m_harness.reset();
        fs::remove_all(m_res);
    }
    // Hands out the same object until m_audio is reset; the next call then builds a new one
    // against the store as it stands.
    UtilityAudio& audio() {
        if (!m_audio)
            m_audio = std::make_unique<UtilityAudio>(mixer(), m_harness->engine().assets(), m_bus, *m_store);
        return *m_audio;
    }
    eng::Mixer& mixer() { return m_harness->engine().audio(); }
    // Counts over the mixer's whole history, so tests compare running totals, not what the last
    // call added.
    int plays() const {
        int n = 0;
        for (const auto& e : m_harness->engine().audio().history())
            n += e.kind == Kind::Play;
        return n;
    }

    fs::path m_res;
    std::unique_ptr<eng::Harness> m_harness;
    eng::Random m_random{7};
    std::unique_ptr<UtilityLoadSave> m_io;
    std::unique_ptr<StoreTable> m_store;
    EventBus m_bus;
    std::unique_ptr<UtilityAudio> m_audio;
    std::vector<std::string> m_log;
};

TEST_F(UtilityAudioTest, SoundSettingComesFromTheStore) {
    struct Case {
        const char* stored; // JSON of settings.sound, or nullptr for no field
        bool on;
    };
    for (Case c : {Case{"1", true}, Case{"0", false}, Case{nullptr, false}, Case{"\"yes\"", false}}) {
        // Dropping the object makes audio() build a new one after the setting is written, so each
        // case starts from the store and not from the previous case's state.
        m_audio.reset();
        if (c.stored)
            m_store->data()["settings"]["sound"] = nlohmann::ordered_json::parse(c.stored);
        else
            m_store->data()["settings"].erase("sound");
        EXPECT_EQ(audio().enabled(), c.on) << (c.stored ? c.stored : "absent");
    }
}

TEST_F(UtilityAudioTest, SoundOffKeepsPlaysSilentUntilEnabled) {
    // Must come before the first audio() call, which builds the object under test.
    m_store->setSetting("sound", false);
    ASSERT_TRUE(audio().loadSound("winSound", "slots/sounds/winning.wav"));
    // play returns the channel used, and 0 means nothing was played.
    EXPECT_EQ(audio().play("winSound", 15), 0);
    EXPECT_EQ(plays(), 0);
    EXPECT_TRUE(m_log.empty()) << "sound off says nothing";

    m_bus.send("audioListener", "enable");
    EXPECT_EQ(audio().play("winSound", 15), 15);
    EXPECT_EQ(plays(), 1);
    // The mixer counts plays by path text, so the expected path is normalized before it is
    // compared.
    EXPECT_EQ(mixer().playCount((m_res / "slots/sounds/winning.wav").lexically_normal().string()), 1);

    m_bus.send("audioListener", "louder");
    EXPECT_TRUE(audio().enabled()) << "other intents are ignored";
    m_bus.send("audioListener", "disable");
    EXPECT_TRUE(mixer().isPlaying(15)) << "what plays goes on";
    EXPECT_EQ(audio().play("winSound"), 0);
    EXPECT_EQ(plays(), 1);
}

TEST_F(UtilityAudioTest, PlayPicksChannelsAndRepeatsAndFailsAloud) {
    // No setting is written here, so this also pins that a new store has sound on.
    ASSERT_TRUE(audio().enabled());
    ASSERT_TRUE(audio().loadSound("reelStopSound", "slots/sounds/reelstop.wav"));
    EXPECT_EQ(audio().play("reelStopSound", 3), 3);
    EXPECT_EQ(audio().play("reelStopSound"), 1) << "the first free channel";
    // Channel 0 asks for any free one. With 3 and 1 taken by the calls above, 2 is next.
    EXPECT_EQ(audio().play("reelStopSound", 0, 3), 2);
    EXPECT_EQ(mixer().history().back().loops, 2) << "three times: two repeats";
    EXPECT_EQ(audio().channelSound(2), "reelStopSound");

    EXPECT_EQ(audio().play("spinSound"), 0);
    EXPECT_EQ(audio().play("reelStopSound", 99), 0);
    // Each failed play logs an empty line and then the message, so two failures give four entries.
    // An unknown name and an unusable channel read alike.
    EXPECT_EQ(m_log, (std::vector<std::string>{"", "Trying to play sound: spinSound but it failed", "",
                                               "Trying to play sound: reelStopSound but it failed"}));

    m_log.clear();
    // A failed load must leave the name unfiled, whether the file is absent or the path climbs out
    // of the resource folder.
    EXPECT_FALSE(audio().loadSound("spinSound", "slots/sounds/missing.mp3"));
    EXPECT_FALSE(audio().isFiled("spinSound"));
    EXPECT_FALSE(audio().loadSound("spinSound", "../outside.wav"));
    EXPECT_FALSE(audio().isFiled("spinSound"));

    // A downloaded machine's sounds live in the documents folder.
    writeWav(m_harness->documents() / "slots/themes/dlc1/sounds/reelspinning.wav");
    // The file exists only under the documents folder, so the same relative path fails until that
    // base is named.
    EXPECT_FALSE(audio().loadSound("spinSound", "slots/themes/dlc1/sounds/reelspinning.wav"));
    EXPECT_TRUE(
        audio().loadSound("spinSound", "slots/themes/dlc1/sounds/reelspinning.wav", eng::BaseDir::Documents));
    EXPECT_EQ(audio().play("spinSound", 1), 1);
}

TEST_F(UtilityAudioTest, StopTouchesOnlyChannelsItPlayedOn) {
    ASSERT_TRUE(audio().loadSound("winSound", "slots/sounds/winning.wav"));
    // Loaded and played straight on the mixer, so the audio object has no record of channel 5.
    eng::SoundId other = mixer().load(m_res / "slots/sounds/reelstop.wav");
    ASSERT_EQ(mixer().play(other, 5), 5); // another player's channel
    ASSERT_EQ(audio().play("winSound", 15), 15);

    audio().stop(5);
    EXPECT_TRUE(mixer().isPlaying(5));
    audio().stop(15);
    EXPECT_FALSE(mixer().isPlaying(15));
    EXPECT_EQ(audio().channelSound(15), "");

    audio().play("winSound", 15);
    // Without a channel number the stop reaches further than stop(5) did: channel 5 falls silent
    // too, although this object never played on it.
    audio().stop();
    EXPECT_FALSE(mixer().isPlaying(5));
    EXPECT_FALSE(mixer().isPlaying(15));
}

TEST_F(UtilityAudioTest, DestroyFreesOnceAndNamesSharingAFileKeepIt) {
    ASSERT_TRUE(audio().loadSound("winSound", "slots/sounds/winning.wav"));
    ASSERT_TRUE(audio().loadStream("music", "slots/sounds/winning.wav"));
    EXPECT_TRUE(audio().destroy("winSound"));
    EXPECT_EQ(audio().play("music", 4), 4) << "the other name still plays the shared sound";

    EXPECT_TRUE(audio().destroy("music"));
    // Two names were destroyed but one file was loaded, so a single Free event shows that the
    // release waited for the last name.
    int frees = 0;
    for (const auto& e : mixer().history())
        frees += e.kind == Kind::Free;
    EXPECT_EQ(frees, 1);
    EXPECT_FALSE(mixer().isPlaying(4));

    m_log.clear();
    EXPECT_FALSE(audio().destroy("music"));
    EXPECT_EQ(m_log, (std::vector<std::string>{"Trying to destroy sound: music but it doesn't exist"}));
}

} // namespace
} // namespace vmtest
