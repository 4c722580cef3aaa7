/*
 * Chooses one regular and one bold font file, trying for each an environment variable, then
 * fontconfig, then a fixed install path. A step hands over to the next when its answer is not a
 * regular file, so a bad override costs a warning and not the text. The last path is returned
 * without a check that it exists.
 */
#include "engine/display/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <system_error>

#include "engine/core/Log.h"

namespace eng {
namespace {

// Where Debian-like systems install the family; used when fontconfig finds nothing.
const char* const kFallbackDir = "/usr/share/fonts/truetype/dejavu/";

bool isFile(const std::filesystem::path& p) {
    // With an error_code, a lookup that fails counts as no file and does not throw.
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

std::filesystem::path pick(const EnvLookup& env, const char* variable, const std::string& pattern,
                           const char* fallbackFile) {
    if (auto set = env(variable); set && !set->empty()) {
        if (isFile(*set)) return *set;
        Log::warning(std::string("assets: ") + variable + " names no font file (" + *set +
                     "); looking the system font up instead");
    }
    if (auto found = matchFontFile(pattern); isFile(found)) return found;
    std::filesystem::path fallback = std::filesystem::path(kFallbackDir) / fallbackFile;
    Log::warning("assets: fontconfig finds no font for \"" + pattern + "\"; using " + fallback.string());
    return fallback;
}

} // namespace

std::filesystem::path matchFontFile(const std::string& pattern) {
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!wanted) return {};
    // Only outline fonts can be drawn at every size.
    FcPatternAddBool(wanted, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions first: the configuration's rules, then defaults for
    // whatever is still unset.
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, wanted, &result);
    std::filesystem::path file;
    FcChar8* name = nullptr;
    // The name points into the match's own storage, so the path must copy it before the pattern is
    // destroyed below.
    if (match && FcPatternGetString(match, FC_FILE, 0, &name) == FcResultMatch && name)
        file = reinterpret_cast<const char*>(name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(wanted);
    return file;
}

SystemFonts findSystemFonts(const EnvLookup& env) {
    // Calling an empty std::function throws, so std::getenv stands in when no lookup is given.
    EnvLookup lookup = env ? env : [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    };
    const std::string family = kSystemFontFamily;
    return {pick(lookup, "VELLAMIRE_SYSTEM_FONT", family, "DejaVuSans.ttf"),
            pick(lookup, "VELLAMIRE_SYSTEM_FONT_BOLD", family + ":bold", "DejaVuSans-Bold.ttf")};
}

} // namespace eng
