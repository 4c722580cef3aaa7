#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace eng {

// The font files the game's "native.systemFont" and "native.systemFontBold" draw with.
struct SystemFonts {
    std::filesystem::path regular, bold;
};

// Reads an environment variable (std::getenv by default; tests pass their own).
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// VELLAMIRE_SYSTEM_FONT and VELLAMIRE_SYSTEM_FONT_BOLD, when set, name the files to use (for machines
// whose fonts draw the game badly). Otherwise fontconfig finds the family the game was laid out with
// (kSystemFontFamily) or the closest font it has. When neither gives a file, the usual install path of
// that family is used and one line says so.
inline constexpr const char* kSystemFontFamily = "DejaVu Sans";
SystemFonts findSystemFonts(const EnvLookup& env = {});

// The file fontconfig matches for a pattern such as "DejaVu Sans:bold"; empty when it has none.
std::filesystem::path matchFontFile(const std::string& pattern);

} // namespace eng
