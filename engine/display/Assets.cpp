#include "engine/display/Assets.h"

#include <system_error>

#include "engine/core/Log.h"
#include "engine/display/RenderDevice.h"
#include "engine/display/SystemFonts.h"

namespace eng {
namespace {

const char* const kSystemFont = "native.systemFont";
const char* const kSystemFontBold = "native.systemFontBold";

class PlaceholderTexture : public Texture {
  public:
    PlaceholderTexture(int w, int h) : Texture(w, h, true) {}
};

std::string baseName(BaseDir base) { return base == BaseDir::Resource ? "resources" : "documents"; }

} // namespace

TextureRef makePlaceholderTexture(int width, int height) {
    return std::make_shared<PlaceholderTexture>(std::max(1, width), std::max(1, height));
}

Assets::Assets(std::filesystem::path resources, std::filesystem::path documents, RenderDevice& device)
    : m_resources(std::move(resources)), m_documents(std::move(documents)), m_device(device) {
    SystemFonts system = findSystemFonts();
    m_fonts[kSystemFont] = std::move(system.regular);
    m_fonts[kSystemFontBold] = std::move(system.bold);
}

Assets::~Assets() = default;

std::filesystem::path Assets::resolve(const std::string& path, BaseDir base) const {
    std::filesystem::path p(path);
    if (path.empty()) {
        Log::warning("assets: empty path refused");
        return {};
    }
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) {
        Log::warning("assets: absolute path refused: " + path);
        return {};
    }
    // Whole path parts are compared, so "a/../b" is refused although it would stay inside the
    // folder, while a file named "a..b" passes.
    for (const auto& part : p) {
        if (part == "..") {
            Log::warning("assets: path leaving the " + baseName(base) + " folder refused: " + path);
            return {};
        }
    }
    return (base == BaseDir::Resource ? m_resources : m_documents) / p;
}

bool Assets::exists(const std::string& path, BaseDir base) const {
    auto full = resolve(path, base);
    std::error_code ec;
    // The error_code form reports failures such as a denied folder as false instead of throwing.
    return !full.empty() && std::filesystem::is_regular_file(full, ec);
}

TextureRef Assets::image(const std::string& path, BaseDir base, float wantW, float wantH) {
    auto placeholder = [&] {
        // A wanted width of 0.4 rounds to 0 here, and makePlaceholderTexture() raises it to 1.
        int w = wantW > 0 ? static_cast<int>(std::lround(wantW)) : 64;
        int h = wantH > 0 ? static_cast<int>(std::lround(wantH)) : 64;
        return makePlaceholderTexture(w, h);
    };
    auto full = resolve(path, base);
    if (full.empty()) return placeholder();
    const std::string key = full.string();
    // A null entry is an earlier failure: the disk is not tried again until forget() removes it.
    // Placeholders are made anew on each call, since the wanted size may differ.
    if (auto it = m_images.find(key); it != m_images.end()) return it->second ? it->second : placeholder();
    TextureRef tex;
    std::error_code ec;
    if (std::filesystem::is_regular_file(full, ec)) tex = m_device.loadImage(full);
    if (!tex) {
        Log::warning("assets: picture missing or unreadable, drawing a placeholder: " + path + " (in " +
                     baseName(base) + ")");
        m_images[key] = nullptr; // remembered so the line is logged once per path
        return placeholder();
    }
    m_images[key] = tex;
    return tex;
}

void Assets::forget(const std::string& path, BaseDir base) {
    auto full = resolve(path, base);
    if (!full.empty()) m_images.erase(full.string());
}

int Assets::purgeUnused() {
    int n = 0;
    for (auto it = m_images.begin(); it != m_images.end();) {
        // A count of 1 means the cache holds the last reference. Null entries stay, or the next
        // request would load and log the same failure again. Erasing already yields the next
        // iterator, so only the other branch advances.
        if (it->second && it->second.use_count() == 1) {
            it = m_images.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

void Assets::registerFont(const std::string& name, std::filesystem::path file) {
    m_fonts[name] = std::move(file);
    // Clearing the mark lets a problem with the newly registered file be logged once in its turn.
    m_reportedFonts.erase(name);
}

std::filesystem::path Assets::fontFile(const std::string& name) {
    std::error_code ec;
    if (auto it = m_fonts.find(name); it != m_fonts.end()) {
        if (std::filesystem::is_regular_file(it->second, ec)) return it->second;
        // One mark per name covers both the missing file and the unknown name, so repeated
        // look-ups log a single line.
        if (!m_reportedFonts[name]) {
            m_reportedFonts[name] = true;
            Log::warning("assets: font file of \"" + name + "\" is missing (" + it->second.string() +
                         "), using the system font");
        }
    } else if (!m_reportedFonts[name]) {
        m_reportedFonts[name] = true;
        Log::warning("assets: unknown font \"" + name + "\", using the system font");
    }
    return m_fonts[kSystemFont];
}

} // namespace eng
