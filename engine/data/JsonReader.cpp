/*
 * Builds the field paths used in messages and converts a text to a number only when all of it is
 * one.
 */
#include "engine/data/JsonReader.h"

#include <cstdlib>

namespace eng {

std::string fieldPath(std::string_view path, std::string_view key) {
    return path.empty() ? std::string(key) : std::string(path) + "." + std::string(key);
}

std::string fieldPath(std::string_view path, size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

std::optional<double> numberInText(const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // "" moves end nowhere, "12px" stops before the terminator and "1e999" overflows to infinity,
    // so all three give none.
    if (end && end != text.c_str() && *end == '\0' && std::isfinite(v)) return v;
    return std::nullopt;
}

} // namespace eng
