/*
 * Checks the server's text helpers with fixed inputs: UTF-8 checking, form and number parsing,
 * escaping, JSON depth and the SHA-256 digest. The parsing tests pair accepted input with near
 * misses that must be refused, so loosening a parser shows up here.
 */
#include <gtest/gtest.h>

#include "server/text.h"

namespace vmtest {
namespace {

using namespace vm::server;

// An overlong form spends more bytes than its character needs: C0 AF would decode to 2F, the
// slash, which fits in one byte. F4 90 80 80 would be 110000 hex, one past the last code point.
TEST(ServerText, Utf8IsCheckedStrictly) {
    struct {
        const char* what;
        std::string text;
        bool valid;
    } cases[] = {
        {"ASCII", "Ann", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB0", true},
        {"a lone continuation byte", "\x80", false},
        {"cut short", "\xE2\x82", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"0xFF", "a\xFF", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validUtf8(c.text), c.valid) << c.what;
}

TEST(ServerText, FormsAndNumbersDecodeOrAreRefused) {
    std::string why;
    // The empty piece before the first & is skipped, and a name without = is still a field. A name
    // given twice is refused below, as is a % without two hex digits.
    auto form = parseForm("&score=12&username=Ann+B%26C&empty=&flag", why);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->at("score"), "12");
    EXPECT_EQ(form->at("username"), "Ann B&C");
    EXPECT_EQ(form->at("empty"), "");
    EXPECT_EQ(form->at("flag"), "");
    for (const char* bad : {"a=%", "a=%4", "a=%G1", "a=1&a=2"})
        EXPECT_FALSE(parseForm(bad, why)) << bad;
    EXPECT_EQ(percentDecode("a+b%2Fc", false), "a+b/c"); // a path keeps its '+'

    // The largest count is 2 to the power 53, up to which a double holds each whole number
    // exactly. The last row is worth only 1 but is refused for its twenty digits.
    const std::pair<const char*, std::optional<int64_t>> numbers[] = {{"0", 0},
                                                                      {"9007199254740992", kMaxNumber},
                                                                      {"9007199254740993", std::nullopt},
                                                                      {"", std::nullopt},
                                                                      {"-1", std::nullopt},
                                                                      {"1e3", std::nullopt},
                                                                      {" 1", std::nullopt},
                                                                      {"00000000000000000001", std::nullopt}};
    for (auto [text, want] : numbers)
        EXPECT_EQ(parseCount(text), want) << text;
}

TEST(ServerText, EscapingAndDigests) {
    EXPECT_EQ(htmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(percentEncode("a b/é"), "a%20b%2F%C3%A9");
    // Brackets inside the string do not count: the object is level 1, the outer list 2 and the
    // inner list 3.
    EXPECT_EQ(jsonDepth(R"({"a":"[[[[","b":[[1]]})", 10), 3);
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
} // namespace vmtest
