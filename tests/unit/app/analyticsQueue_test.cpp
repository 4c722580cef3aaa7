/*
 * Checks the stored queue of analytics events and the functions that prepare events for sending.
 * The queue tests work on real files in a temporary folder of their own, closing and reopening or
 * damaging the database there. The wire tests need no state: they compare packed bytes, signatures
 * and event ids with expected values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/core/Log.h"
#include "game/services/analyticsQueue.h"
#include "game/services/analyticsWire.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // apart the folders of one program.
        path =
            fs::temp_directory_path() / ("vm-aq-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
    static inline int n = 0;
};

TEST(AnalyticsQueue, KeepsOrderAcrossReopenAndDropsTheOldestPastTheCap) {
    TempDir dir;
    {
        AnalyticsQueue q(dir.path, 3);
        ASSERT_TRUE(q.open());
        for (const char* e : {"a", "b", "c", "d", "e"})
            q.push(e);
    }
    // The first queue is closed by now, so this one can know the events only from the file. It
    // pushed nothing itself, so the 2 dropped events, "a" and "b", must also be counted from what
    // was stored.
    AnalyticsQueue q(dir.path, 3);
    auto all = q.front(10);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].json, "c");
    EXPECT_EQ(all[2].json, "e");
    EXPECT_EQ(q.dropped(), 2);
    // Removing through the id of "d" takes "c" with it and leaves only "e".
    q.removeThrough(all[1].id);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q.front(10)[0].json, "e");
}

TEST(AnalyticsQueue, ADamagedFileIsMovedAsideWithOneLine) {
    TempDir dir;
    std::ofstream(dir.path / AnalyticsQueue::kFileName)
        << "this is not a database, only some text that is long enough";
    std::vector<std::string> lines;
    eng::Log::setSink([&](eng::LogLevel, std::string_view l) { lines.emplace_back(l); });
    // The sink is in place only while the constructor runs, so the damage must be found and logged
    // there, before open() is called. It is taken out again because it refers to the local lines.
    AnalyticsQueue q(dir.path);
    eng::Log::setSink({});
    EXPECT_TRUE(q.open());
    q.push("x");
    EXPECT_EQ(q.size(), 1u);
    EXPECT_TRUE(fs::exists(dir.path / "analytics.sqlite.damaged"));
    EXPECT_EQ(lines.size(), 1u);
}

TEST(AnalyticsWire, GzipRoundTripsAndTheSignatureIsStandard) {
    std::string body(5000, 'x');
    body += "[{\"category\":\"design\"}]";
    auto packed = analytics::gzip(body);
    EXPECT_LT(packed.size(), body.size());
    EXPECT_EQ(analytics::gunzip(packed), body);
    EXPECT_EQ(analytics::gunzip("not gzip"), std::nullopt);
    // Half a stream must be refused as a whole, not unpacked as far as it goes.
    EXPECT_EQ(analytics::gunzip(packed.substr(0, packed.size() / 2)), std::nullopt);
    // RFC 4231, test case 2.
    EXPECT_EQ(analytics::hmacSha256Base64("Jefe", "what do ya want for nothing?"),
              "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
}

TEST(AnalyticsWire, DesignEventIdsFitTheCollectorsForm) {
    // An id has at most five parts: in the third case the colons after the fifth part become '_'.
    // An empty part becomes '_' too, as does '%', while spaces stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Notifications:Tapped:Double Credits", "Notifications:Tapped:Double Credits"},
        {"Tournament:Show_Hide:Show", "Tournament:Show_Hide:Show"},
        {"a:b:c:d:e:f:g", "a:b:c:d:e_f_g"},
        {"Machines::RTP%", "Machines:_:RTP_"},
        {"", "_"},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(analytics::designEventId(name), id) << name;
    EXPECT_EQ(analytics::designEventId(std::string(100, 'x')).size(), 64u);
}

} // namespace
} // namespace vmtest
