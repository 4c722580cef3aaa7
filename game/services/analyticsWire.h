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

} // namespace vm::analytics
