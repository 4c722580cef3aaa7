#pragma once
// Base64 of the save files: the standard alphabet, "=" padding at the end, no line breaks. Text is
// encoded in pieces of 384 bytes and decoded in pieces of 384 characters; both lengths are whole
// groups, so the pieces join to exactly what one pass over the whole text gives.
#include <optional>
#include <string>
#include <string_view>

namespace vm {

class UtilityEncode {
  public:
    static constexpr size_t kPieceBytes = 384;

    static std::string encode(std::string_view text);
    // Nothing when the text is not Base64. Line breaks and spaces are skipped, and padding may close a
    // group in the middle (a writer that padded each piece), so such joins decode as one text.
    static std::optional<std::string> decode(std::string_view base64);
};

} // namespace vm
