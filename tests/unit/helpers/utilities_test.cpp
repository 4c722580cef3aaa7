/*
 * Pins down the exact results of the game's small helpers: number and text formatting, shuffling,
 * ordered iteration, record dumps, file lookup and time zones, followed by the debug print log.
 * Most tests are tables of input and expected output, so an edge case is added as a row. Others
 * change state shared by the whole process, namely the TZ variable and the log sink, and put it
 * back at their end. Randomness comes from seeded generators passed in as arguments, which makes
 * the draws repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <unistd.h>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/app/utilities.h"
#include "game/devtools/printLog.h"

namespace vmtest {
namespace {

using namespace vm;
namespace fs = std::filesystem;

TEST(Utilities, NumberFormatting) {
    // 1e15 + 0.5 is exact in a double, yet its fraction is rounded up into the last digit, while
    // 1234.5 keeps its fraction. Infinity, NaN and exponent text pass through without commas.
    struct {
        double n;
        const char* want;
    } commas[] = {{1234567, "1,234,567"},
                  {-1234567, "-1,234,567"},
                  {999, "999"},
                  {1000, "1,000"},
                  {0, "0"},
                  {-12, "-12"},
                  {1234.5, "1,234.5"},
                  // Grouped in threes up to 2^53 and on to 10^21; past that the exponent text stays.
                  {1e15, "1,000,000,000,000,000"},
                  {-1e15, "-1,000,000,000,000,000"},
                  {9007199254740991.0, "9,007,199,254,740,991"},
                  {9007199254740992.0, "9,007,199,254,740,992"},
                  {1e16, "10,000,000,000,000,000"},
                  {1e20, "100,000,000,000,000,000,000"},
                  {1e21, "1e+21"},
                  {1e300, "1e+300"},
                  {-1e300, "-1e+300"},
                  {1e15 + 0.5, "1,000,000,000,000,001"},
                  {INFINITY, "inf"},
                  {NAN, "nan"}};
    for (auto c : commas)
        EXPECT_EQ(comma_value(c.n), c.want) << c.n;
    // The text overload groups the digits it is given and keeps the trailing zero of ".90", which
    // a trip through a double would lose. Text without digits comes back unchanged.
    EXPECT_EQ(comma_value(std::string_view("12345678.90")), "12,345,678.90");
    EXPECT_EQ(comma_value(std::string_view("abc")), "abc");

    // Halves go away from zero: 0.5 becomes 1 and -2.5 becomes -3. Grouping has to follow
    // rounding, since 1999.999 carries over to 2,000.00. The sign is likewise settled after
    // rounding, so -0.004 gives 0.00.
    struct {
        double n;
        int decimals;
        const char* want;
    } formats[] = {{1234.5, 2, "1,234.50"},
                   {1234.5, 0, "1,235"},
                   {0.5, 0, "1"},
                   {1999.999, 2, "2,000.00"},
                   {12.3, 2, "12.30"},
                   {0, 2, "0.00"},
                   {1e6, 1, "1,000,000.0"},
                   {0.004, 2, "0.00"},
                   {7, 3, "7.000"},
                   {1e15, 0, "1,000,000,000,000,000"},
                   {9007199254740992.0, 2, "9,007,199,254,740,992.00"},
                   {123456789012.345, 2, "123,456,789,012.35"},
                   {1e18, 0, "1,000,000,000,000,000,000"},
                   {1e300, 2, "1e+300"},
                   {INFINITY, 0, "inf"},
                   // A negative amount keeps its sign; one that rounds to zero shows none.
                   {-1234.5, 2, "-1,234.50"},
                   {-2.5, 0, "-3"},
                   {-0.004, 2, "0.00"},
                   {-1e15, 0, "-1,000,000,000,000,000"}};
    for (auto c : formats)
        EXPECT_EQ(number_format(c.n, c.decimals), c.want) << c.n << " " << c.decimals;
    EXPECT_EQ(number_format(1234.5), "1,234.50");

    // Unlike number_format(), round() sends halves upward: -2.5 gives -2 here but "-3" there. The
    // rows agree with floor(n * 10^places + 0.5) / 10^places; for 1.25 at one place that is
    // floor(13.0) / 10 = 1.3.
    struct {
        double n;
        int places;
        double want;
    } rounds[] = {{2.5, 0, 3},    {-2.5, 0, -2}, {2.4, 0, 2},
                  {1.25, 1, 1.3}, {-0.5, 0, 0},  {123.456, 2, 123.46}};
    for (auto c : rounds)
        EXPECT_DOUBLE_EQ(round(c.n, c.places), c.want) << c.n << " " << c.places;
}

TEST(Utilities, TextHelpers) {
    // A space becomes "+", and a lone line feed is sent as a carriage return and line feed pair.
    // Other characters are escaped byte by byte, so "é" yields its two UTF-8 bytes.
    struct {
        const char* in;
        const char* want;
    } encodes[] = {{"a b&c", "a+b%26c"},         {"", ""},        {"line\nnext", "line%0D%0Anext"},
                   {"A's Slots", "A%27s+Slots"}, {"é", "%C3%A9"}, {"100%", "100%25"}};
    for (auto c : encodes)
        EXPECT_EQ(urlencode(c.in), c.want) << c.in;

    EXPECT_EQ(firstToUpper("sound"), "Sound");
    EXPECT_EQ(firstToUpper("Sound"), "Sound");
    EXPECT_EQ(firstToUpper("1st"), "1st");
    EXPECT_EQ(firstToUpper(""), "");

    EXPECT_EQ(str_replace(".png", "", "reels/1.png"), "reels/1");
    // The first match is ".png" and the second is "xpng", which leaves the dot before it in place.
    // Inserted text is not searched again, although it contains ".png" itself.
    EXPECT_EQ(str_replace(".png", "-small.png", "a.png.xpng"),
              "a-small.png.-small.png"); // "." is any character
    EXPECT_EQ(str_replace("images/myprofile/avatars/", "", "images/myprofile/avatars/3.png"), "3.png");
    // An empty pattern matches nothing here, rather than matching between all the characters.
    EXPECT_EQ(str_replace("", "x", "abc"), "abc");

    // Minutes are not carried into hours, so 6000 seconds show as 100:00 and the text grows wider.
    // Negative time is shown as zero.
    struct {
        int64_t s;
        const char* want;
    } times[] = {{61, "01:01"}, {60, "01:00"},   {0, "00:00"},
                 {-5, "00:00"}, {5999, "99:59"}, {6000, "100:00"}};
    for (auto c : times)
        EXPECT_EQ(countdownText(c.s), c.want) << c.s;
    // The samples fit 0.6 and 1.3 times the base size, cut to a whole number: 25 * 1.3 = 32.5
    // gives 32.
    auto sizes = countdownFontSizes(30);
    EXPECT_EQ(sizes.subtitle, 18);
    EXPECT_EQ(sizes.time, 39);
    EXPECT_EQ(countdownFontSizes(25).subtitle, 15);
    EXPECT_EQ(countdownFontSizes(25).time, 32);
}

TEST(Utilities, VersionKeyFromTheDeviceId) {
    eng::Random random(5);
    // A known id must give the same key whatever the generator holds. The samples fit an even or
    // odd split on the last character read as a hex digit: 4 and 0 give A, 7 and f (15) give B.
    for (auto [id, key] : {std::pair{"device-4", "A"}, {"device-0", "A"}, {"device-7", "B"}, {"abcf", "B"}})
        EXPECT_EQ(getVersionKey(id, random), key) << id;
    // Without an id the key is drawn at random. Of 200 draws about 100 should be A; the wide
    // bounds catch a one-sided choice without depending on the exact sequence.
    int a = 0;
    for (int i = 0; i < 200; ++i)
        a += getVersionKey("", random) == "A";
    EXPECT_GT(a, 60);
    EXPECT_LT(a, 140);
}

TEST(Utilities, ShuffleFollowsTheDrawsOfTheOneRandomSource) {
    std::vector<int> list(10);
    std::iota(list.begin(), list.end(), 1);
    // Two generators with one seed give the same draws, so replay can predict what shuffle() did.
    // The test fixes the number and order of draws too, because a change there would shift what
    // later users of the shared source receive.
    eng::Random random(42), replay(42);
    shuffle(list, random);
    // The same walk by hand: i from the length down to 2, j drawn from 1..i.
    std::vector<int> expect(10);
    std::iota(expect.begin(), expect.end(), 1);
    // upTo(i) yields 1..i, hence the -1 for the index. The first step swaps element 9 with one of
    // 0..9, and the walk stops at 2 because a draw from one element changes nothing.
    for (int64_t i = 10; i >= 2; --i)
        std::swap(expect[i - 1], expect[replay.upTo(i) - 1]);
    EXPECT_EQ(list, expect);
    EXPECT_TRUE(std::is_permutation(list.begin(), list.end(), expect.begin()));

    Value values = Value::list({1, 2, 3});
    shuffleTable(values, random);
    EXPECT_EQ(values.size(), 3u);
    std::vector<std::string> logged;
    eng::Log::setSink([&](eng::LogLevel, std::string_view l) { logged.emplace_back(l); });
    // A value that is not a list is reported through the log and otherwise ignored.
    Value notAList(3);
    shuffleTable(notAList, random);
    eng::Log::setSink({});
    EXPECT_EQ(logged, (std::vector<std::string>{"shuffleTable() expected a table, got nil"}));
}

TEST(Utilities, SpairsVisitsKeysInOrder) {
    // The keys are inserted out of order, so "abc" can only come from sorting.
    Value rec = Value::record({{"b", 2}, {"c", 3}, {"a", 1}});
    std::string keys;
    for (const auto& [k, v] : spairs(rec))
        keys += k;
    EXPECT_EQ(keys, "abc");
    keys.clear();
    // The comparison receives the record and two keys, and returns true when the first key goes
    // first. Here the larger value leads: c (3), b (2), a (1).
    for (const auto& [k, v] : spairs(rec, [](const Value&t, const std::string&x, const std::string&y) {
             return t[x].asNumber() > t[y].asNumber();
         }))
        keys += k;
    EXPECT_EQ(keys, "cba");
}

TEST(Utilities, PrintRDumpsNestedRecordsAndEndsCycles) {
    Value inner = Value::record({{"n", 5}});
    Value root = Value::record({{"name", "x"}, {"inner", inner}, {"on", true}});
    // Makes the record contain itself. The dump must enter it once more under "again", recognise
    // it there and print its identity behind a star instead of descending for ever.
    root.set("again", root);
    auto lines = print_r_lines(root);
    // Identities differ between objects and runs, so the expected text asks for them instead of
    // spelling them out.
    const std::string rootId = identityText(root), innerId = identityText(inner);
    std::vector<std::string> want = {
        rootId + " {",
        "  [name] => \"x\"",
        "  [inner] => " + innerId + " {",
        "               [n] => 5", // 2 + len("inner") + 8
        "             }",          // 2 + len("inner") + 6
        "  [on] => true",
        "  [again] => " + rootId + " {",
        "               *" + rootId,
        "             }",
        "}",
    };
    EXPECT_EQ(lines, want);
    EXPECT_EQ(print_r_lines(Value(3.5)), (std::vector<std::string>{"  3.5"}));
    // Breaks the cycle, so that the record no longer holds itself when the test ends.
    root.erase("again");
}

TEST(Utilities, FilesInTheirFolders) {
    fs::path dir = fs::temp_directory_path() / ("vm_util_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "config.json") << "{\"a\":1}";
    auto ok = jsonFile(dir, "config.json");
    EXPECT_EQ(ok.status, FileText::Status::Ok);
    EXPECT_EQ(ok.text, "{\"a\":1}");
    // The two failures differ: a well-formed name with no file behind it cannot be opened, while a
    // path that climbs out or is absolute is turned down as unresolved.
    EXPECT_EQ(jsonFile(dir, "missing.json").status, FileText::Status::CannotOpen);
    EXPECT_EQ(jsonFile(dir, "../etc/passwd").status, FileText::Status::Unresolved);
    EXPECT_EQ(jsonFile(dir, "/etc/passwd").status, FileText::Status::Unresolved);
    EXPECT_TRUE(fileExists("config.json", dir));
    EXPECT_FALSE(fileExists("missing.json", dir));
    EXPECT_TRUE(createSubFolderIfNotExists(dir, "vellamire"));
    EXPECT_TRUE(fs::is_directory(dir / "vellamire"));
    // Asking for a folder that already exists counts as success.
    EXPECT_TRUE(createSubFolderIfNotExists(dir, "vellamire"));
    // A folder is not a file, even though the name exists.
    EXPECT_FALSE(fileExists("vellamire", dir));
    fs::remove_all(dir);
}

TEST(Utilities, TimezoneOffset) {
    const char* old = std::getenv("TZ");
    // Copied at once, because setenv() may invalidate the text getenv() returned. Afterwards old
    // is only tested for null, to tell an unset variable from an empty one.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC-2", 1); // POSIX sign: two hours east of UTC
    tzset();
    EXPECT_EQ(get_timezone(1766400000), 7200);
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(get_timezone(1766400000), 0);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The app clock keeps the offset it found last and mostly only checks it against the zone; across the
// clock changes of zones with summer time (spring gap, autumn overlap), after jumps, and when the zone
// itself changes, it must give what mktime() gives for the same calendar time.
TEST(Utilities, AppClockAgreesWithMktimeAcrossClockChanges) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    // Splits the time into UTC calendar fields and lets mktime() read them as local time. With
    // "UTC-2", 7200 becomes 02:00, which is 0 as local time there.
    auto reference = [](int64_t utc) {
        std::time_t t = static_cast<std::time_t>(utc);
        std::tm tm{};
        gmtime_r(&t, &tm);
        // Lets mktime() decide whether summer time applies. This has to follow gmtime_r(), which
        // sets the field to 0.
        tm.tm_isdst = -1;
        return static_cast<int64_t>(std::mktime(&tm));
    };
    const int64_t springDay = 1774742400; // 2026-03-29 00:00 UTC: clocks go forward at 01:00 UTC
    const int64_t autumnDay = 1792886400; // 2026-10-25 00:00 UTC: clocks go back at 01:00 UTC
    // The last zone changes its clocks at half past the hour, inside an hour the clock has checked.
    for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "UTC-2", "EST5EDT,M3.2.0,M11.1.0", "UTC",
                             "XST-5:30XDT,M3.5.0/2:30,M10.5.0/3:30"}) {
        // The zone changes while the clock still keeps the offset found for the previous one, so
        // each pass also checks that a stale offset is noticed.
        setenv("TZ", zone, 1);
        tzset();
        // Covers three days around each change in steps of 7.5 minutes, which land exactly on
        // changes at the full and the half hour.
        for (int64_t day : {springDay, autumnDay})
            for (int64_t t = day - 86400; t < day + 2 * 86400; t += 450)
                ASSERT_EQ(eng::Clock::utcReadAsLocal(t), reference(t)) << zone << " at " << t;
        // A jump back and forth, as when the player sets the device's clock.
        for (int64_t t : {autumnDay + 3600, springDay + 3599, int64_t{0}, autumnDay + 5400, springDay + 3600})
            ASSERT_EQ(eng::Clock::utcReadAsLocal(t), reference(t)) << zone << " at " << t;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(PrintLog, SilentWithoutDebugAndNewestFirstWithIt) {
    bool debug = false;
    std::vector<std::string> console;
    std::tm at{};
    at.tm_hour = 13;
    at.tm_min = 5;
    at.tm_sec = 9;
    // The callbacks capture by reference, so changing debug or at below takes effect at the next
    // print.
    PrintLog log(
        {[&] { return debug; }, [&] { return at; }, [&](std::string_view l) { console.emplace_back(l); }, 0});
    // From here on engine log lines reach this log as well, which is why uninstall() must run
    // before it goes out of scope.
    log.install();
    log.print({"a", Value(), "b"});
    eng::Log::info("engine line");
    EXPECT_TRUE(console.empty());
    EXPECT_TRUE(log.getPrintStatements().empty());

    debug = true;
    log.print({"x"});
    // The empty value and false are left out, and the rest is joined with four spaces. A tab
    // inside a text also becomes four spaces.
    log.print({"a", Value(), false, "b", 3});
    log.print({"tab\there"});
    eng::Log::warning("engine line");
    log.print({Value::record({{"k", 1}}), "after"});
    log.print({});
    // Hour 0 must show as 12 on the twelve-hour clock, as hour 13 shows as 01.
    at.tm_hour = 0;
    log.print({"midnight"});
    EXPECT_EQ(console[1], "a    b    3");
    EXPECT_EQ(console[2], "tab    here");
    // Seven calls since debug went on give seven console lines, but the kept list has six entries:
    // the print without arguments leaves none there.
    EXPECT_EQ(console.size(), 7u);
    EXPECT_EQ(log.getPrintStatements(), (std::vector<std::string>{
                                            "12:05:09 : midnight",
                                            "01:05:09 : table:0x&fc96d6c8220",
                                            "01:05:09 : engine line",
                                            "01:05:09 : tab    here",
                                            "01:05:09 : a    b    3",
                                            "01:05:09 : x",
                                        }));
    log.clearPrints();
    EXPECT_TRUE(log.getPrintStatements().empty());
    log.uninstall();
}

} // namespace
} // namespace vmtest
