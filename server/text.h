#pragma once
// Text helpers of the server: form and path decoding that refuse what does not decode, UTF-8 checks,
// HTML escaping and the digest under which device secrets are kept.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vm::server {

// The largest number the server accepts for coins and scores: 2^53, the last whole number a JSON
// reader keeps exactly.
inline constexpr int64_t kMaxNumber = int64_t(1) << 53;

bool validUtf8(std::string_view s);
// True when the text has a control character (below 0x20, or 0x7f).
bool hasControl(std::string_view s);
// "&", "<", ">", '"' and "'" as entities.
std::string htmlEscape(std::string_view s);
// Percent-decoding; `plusIsSpace` for form values. Nothing on a "%" not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace);
// Percent-encoding of everything but the unreserved characters (for addresses put in pages).
std::string percentEncode(std::string_view s);

// A form body "a=1&b=2" (empty parts, as the leading "&" of the score form, are skipped). Nothing on a
// part that does not decode or a name given twice; the reason goes to `why`.
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body, std::string& why);

// A whole number 0..kMaxNumber written in decimal digits only, or nothing.
std::optional<int64_t> parseCount(std::string_view s);

// JSON nesting depth of a text, strings skipped; the scan stops once `limit` is passed.
int jsonDepth(std::string_view s, int limit);

// Lower-case hex SHA-256.
std::string sha256Hex(std::string_view s);

} // namespace vm::server
