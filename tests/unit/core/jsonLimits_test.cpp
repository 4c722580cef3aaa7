#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/JsonLimits.h"
#include "engine/data/JsonRead.h"
#include "game/core/value.h"

namespace vmtest {
namespace {

using namespace vm;

std::string nested(int depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

std::string record(int members) {
    std::string text = "{";
    for (int i = 0; i < members; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": [1, 2]";
    return text + "}";
}

TEST(JsonLimits, CountDepthAndRecordEntriesOutsideStrings) {
    struct Case {
        std::string text;
        int maxDepth;
        int maxMembers;
        bool within;
    };
    const Case cases[] = {
        {"{\"a\": [1, {\"b\": 2}]}", 3, 1, true},
        {"{\"a\": [1, {\"b\": 2}]}", 2, 1, false},
        {nested(128), 128, 1, true},
        {nested(129), 128, 1, false},
        {"[\"[[[[[[\"]", 1, 1, true},       // brackets in a string
        {"[\"\\\"[[[[\"]", 1, 1, true},     // an escaped quote does not end the string
        {"[\"\\\\\", [[1]]]", 2, 1, false}, // an escaped backslash does
        {"]]]]]]" + nested(3), 3, 1, true}, // stray closers cannot buy depth
        {record(10), 8, 10, true},          // commas of the lists inside do not count
        {record(11), 8, 10, false},
        {"[" + std::string(50, '1') + ",2,3,4]", 8, 2, true}, // lists have no bound
        {"{\"a\": \",,,,\"}", 8, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eng::jsonWithinLimits(c.text, c.maxDepth, c.maxMembers), c.within)
            << c.text.substr(0, 40) << " depth " << c.maxDepth << " members " << c.maxMembers;
}

TEST(JsonLimits, DeepJsonBecomesAValueWithTheDeepPartLeftOut) {
    std::vector<std::string> lines;
    eng::Log::setSink([&](eng::LogLevel, std::string_view l) { lines.emplace_back(l); });
    // The parser reads any depth; converting 200,000 levels one call each would end the process.
    auto j = nlohmann::ordered_json::parse("{\"bonusType\": \"x\", \"deep\": " + nested(200000) + "}");
    Value v = Value::fromJson(j);
    eng::Log::setSink({});
    EXPECT_EQ(v["bonusType"].str(), "x");
    const Value* cur = &v["deep"];
    int depth = 1;
    while (cur->isList() && cur->size() == 1) {
        cur = &cur->at(0);
        ++depth;
    }
    EXPECT_TRUE(cur->isNil());
    EXPECT_EQ(depth, eng::kMaxJsonNesting);
    ASSERT_EQ(lines.size(), 1u);

    EXPECT_EQ(Value::fromJson(nlohmann::ordered_json::parse(nested(eng::kMaxJsonNesting - 1))).toJson(),
              nlohmann::ordered_json::parse(nested(eng::kMaxJsonNesting - 1)));
}

// The bounded reader must give exactly what the plain parser gives, key order and repeated keys
// included: stores written from its result have to stay byte-identical.
TEST(JsonRead, SameDocumentAsThePlainParser) {
    const char* texts[] = {
        R"({"b": 1, "a": [true, null, -2, 18446744073709551615, 1.5e300, "x\u00e9"], "c": {}})",
        R"({"k": 1, "j": {"deep": [[], [{}]]}, "k": {"again": 2}, "j": 3})", // repeats keep their place
        R"([{"z": 0, "y": 1}, {"y": 2, "z": 3, "y": 4}])",
        "\"just text\"",
        "-0",
        R"({"big": 123456789012345678901234567890, "small": 5e-324})",
    };
    for (const char* text : texts) {
        auto plain = nlohmann::ordered_json::parse(text);
        auto bounded = eng::parseBoundedJson(text);
        EXPECT_EQ(bounded.dump(), plain.dump()) << text;
    }
    for (const char* bad : {"", "{", R"({"a" 1})", "[1,]", "{} trailing", "[1] [2]"})
        EXPECT_TRUE(eng::parseBoundedJson(bad).is_discarded()) << bad;
}

// Beyond the bounds the text is refused before it is parsed; a record of the most members reads whole,
// in order (its speed is measured by bench/json_read.cpp).
TEST(JsonRead, RefusesTextBeyondTheBoundsAndReadsWideRecordsWhole) {
    EXPECT_TRUE(eng::parseBoundedJson(nested(100000)).is_discarded());
    EXPECT_TRUE(eng::parseBoundedJson(record(eng::kMaxJsonRecordMembers + 1)).is_discarded());
    EXPECT_FALSE(eng::parseBoundedJson(nested(eng::kMaxJsonNesting)).is_discarded());

    std::string wide = record(eng::kMaxJsonRecordMembers);
    auto j = eng::parseBoundedJson(wide);
    ASSERT_EQ(j.size(), static_cast<size_t>(eng::kMaxJsonRecordMembers));
    EXPECT_EQ(j.begin().key(), "k0");
    EXPECT_EQ(j.back(), nlohmann::ordered_json::parse("[1, 2]"));
}

} // namespace
} // namespace vmtest
