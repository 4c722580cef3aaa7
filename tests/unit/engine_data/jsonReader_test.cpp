/*
 * Tests typed reading of JSON members, where a field comes back as ok, missing or wrong instead of
 * throwing. JsonRules decides how lenient a reader is about null, numbers written as text and
 * non-finite numbers. A wrong field carries its path and a problem text, and the exact wording is
 * compared here, so changing a message means changing these expectations. The reader is a template
 * and is run on both the plain and the ordered json type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/data/JsonReader.h"

namespace vmtest {
namespace {

using eng::JsonReader;
using eng::JsonRules;
using json = nlohmann::json;

// "ok 2.5", "missing", or "wrong: <path>: <problem>".
template <class T> std::string outcome(const eng::JsonField<T>& f) {
    // The three states exclude each other; the path and problem are used just for the wrong one.
    if (f.ok()) return "ok";
    if (f.missing()) return "missing";
    return "wrong: " + f.path + ": " + f.problem;
}

TEST(JsonReader, NumbersUnderEachRule) {
    json rec = {{"n", 2.5},       {"i", 7},     {"null", nullptr}, {"text", "12.5"},
                {"junk", "12px"}, {"nan", NAN}, {"list", {1}}};
    // The default rules are the strict ones, and each variant names just what it changes.
    const JsonRules strict{}, forgiving{.nullIsMissing = true, .numbersAsText = true},
        any{.finiteOnly = false};
    struct Case {
        const char* key;
        JsonRules rules;
        std::string want;
        double value;
    } cases[] = {
        {"n", strict, "ok", 2.5},
        {"i", strict, "ok", 7},
        {"absent", strict, "missing", 0},
        {"null", strict, "wrong: cfg.null: must be a number, found null", 0},
        {"null", forgiving, "missing", 0},
        {"text", strict, "wrong: cfg.text: must be a number, found string", 0},
        {"text", forgiving, "ok", 12.5},
        {"junk", forgiving, "wrong: cfg.junk: must be a number, found string", 0},
        {"nan", strict, "wrong: cfg.nan: must be a number, found a non-finite number", 0},
        {"list", strict, "wrong: cfg.list: must be a number, found array", 0},
    };
    for (const Case& c : cases) {
        // The second argument is the path of the record itself, which is why the messages say
        // cfg.null and not just null.
        auto f = JsonReader<json>(rec, "cfg", c.rules).number(c.key);
        EXPECT_EQ(outcome(f), c.want) << c.key;
        // The fallback replaces both missing and wrong fields, so a caller that uses valueOr alone
        // can't tell the two apart.
        EXPECT_EQ(f.valueOr(-1), f.ok() ? c.value : -1) << c.key;
    }
    // NaN is not equal even to itself, hence isnan in place of a comparison.
    EXPECT_TRUE(std::isnan(JsonReader<json>(rec, "", any).number("nan").value));
}

TEST(JsonReader, WholeNumbersTextsFlagsAndLists) {
    // In nlohmann's brace syntax a list becomes an object only if each element is a pair that
    // starts with a string, so {1, 2} stays an array.
    const json rec = {{"w", 3},
                      {"wf", 4.0},
                      {"frac", 4.5},
                      {"low", -2},
                      {"t", "hi"},
                      {"b", false},
                      {"rgb", {1, 0.5, 0}},
                      {"short", {1, 2}},
                      {"mixed", {1, "x", 2}},
                      {"long", std::string(60, 'a')}};
    JsonReader<json> r(rec);
    EXPECT_EQ(r.whole("w", 0, 10).value, 3);
    // It is the value that counts, not how it is stored: 4.0 passes as whole, 4.5 does not.
    EXPECT_EQ(r.whole("wf", 0, 10).value, 4);
    EXPECT_EQ(outcome(r.whole("frac", 0, 10)), "wrong: frac: must be a whole number, found 4.5");
    EXPECT_EQ(outcome(r.whole("low", 0, 10)), "wrong: low: must be a whole number of at least 0, found -2");
    EXPECT_EQ(outcome(r.whole("t", 0, 10)), "wrong: t: must be a whole number, found \"hi\"");
    EXPECT_EQ(outcome(r.whole("rgb", 0, 10)), "wrong: rgb: must be a whole number, found a list");
    // Long texts are cut in the message: the opening quote and 36 letters, then three dots and no
    // closing quote.
    EXPECT_EQ(outcome(r.whole("long", 0, 10)),
              "wrong: long: must be a whole number, found \"" + std::string(36, 'a') + "...");

    EXPECT_EQ(r.text("t").value, "hi");
    EXPECT_EQ(outcome(r.text("w")), "wrong: w: must be a text, found number");
    // The fallback is true, so getting false proves that the member was really read.
    EXPECT_EQ(r.boolean("b").valueOr(true), false);
    EXPECT_EQ(outcome(r.boolean("t")), "wrong: t: must be true or false, found string");

    EXPECT_EQ(r.numbers("rgb", 3).value, (std::vector<double>{1, 0.5, 0}));
    // The second argument is the least length and the optional third the greatest: two numbers are
    // too few for 3, and three are too many for 2..2.
    EXPECT_TRUE(r.numbers("short", 3).wrong());
    EXPECT_TRUE(r.numbers("rgb", 2, 2).wrong());
    // The path points to the first bad element, counted from 0, not just to the list.
    EXPECT_EQ(outcome(r.numbers("mixed", 2)), "wrong: mixed[1]: must be a number, found string");
    EXPECT_TRUE(r.numbers("absent", 1).missing());

    // As a script takes a condition: only missing, null and false are false.
    const json flags = {{"f", false}, {"z", 0}, {"s", ""}, {"n", nullptr}};
    JsonReader<json> fr(flags);
    EXPECT_FALSE(fr.truthy("f"));
    EXPECT_TRUE(fr.truthy("z"));
    EXPECT_TRUE(fr.truthy("s"));
    EXPECT_FALSE(fr.truthy("n"));
    EXPECT_FALSE(fr.truthy("absent"));
}

TEST(JsonReader, PathsAndRecordsThatAreNotRecords) {
    EXPECT_EQ(eng::fieldPath("", "reels"), "reels");
    // An index is joined in brackets and a name with a dot, so nested calls build up the whole
    // path.
    EXPECT_EQ(eng::fieldPath(eng::fieldPath("reels", 2), "tags"), "reels[2].tags");
    // A list or a number has no members: every field of it is missing, nothing throws.
    for (const nlohmann::ordered_json& notRecord :
         {nlohmann::ordered_json::array({1, 2}), nlohmann::ordered_json(5), nlohmann::ordered_json()})
        EXPECT_TRUE(JsonReader<nlohmann::ordered_json>(notRecord).number("x").missing()) << notRecord.dump();
    // A leading space and an exponent are accepted, but a spelled-out infinity is no number here.
    EXPECT_EQ(eng::numberInText(" 3e2"), 300);
    EXPECT_EQ(eng::numberInText("inf"), std::nullopt);
    EXPECT_EQ(eng::numberInText(""), std::nullopt);
}

} // namespace
} // namespace vmtest
