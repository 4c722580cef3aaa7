#pragma once
// How a batch travels to the analytics collector: gzip-compressed, signed with HMAC-SHA256 of the exact
// bytes sent under the secret key, the signature in Base64.
#include <optional>
#include <string>
#include <string_view>

namespace vm::analytics {

std::string gzip(std::string_view data);
// nullopt when the bytes are not a gzip stream.
std::optional<std::string> gunzip(std::string_view data);
std::string hmacSha256Base64(std::string_view key, std::string_view body);

// A design event's id as the collector takes it: at most five ":"-separated parts (further parts are
// joined into the fifth with "_"), each at most 64 characters of letters, digits and " -_.()!?" (others
// become "_"), and an empty part becomes "_".
std::string designEventId(std::string_view name);

} // namespace vm::analytics
