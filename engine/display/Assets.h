#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/display/BaseDir.h"
#include "engine/display/Texture.h"

namespace eng {

class RenderDevice;
struct TextRequest;

// Resolves resource and document paths, caches pictures and maps the game's font names to font files.
// Display objects find theirs through the context of the stage they belong to (Stage::setAssets).
class Assets {
  public:
    Assets(std::filesystem::path resources, std::filesystem::path documents, RenderDevice& device);
    ~Assets();

    const std::filesystem::path& resourceDir() const { return m_resources; }
    const std::filesystem::path& documentsDir() const { return m_documents; }
    // Joins a relative path to its base folder. Refuses absolute paths and ".." escapes (logs, returns
    // empty).
    std::filesystem::path resolve(const std::string& path, BaseDir base) const;
    bool exists(const std::string& path, BaseDir base) const;

    // Cached by resolved path. A missing or unreadable file logs once per path and returns a placeholder
    // of the asked size (or 64 x 64).
    TextureRef image(const std::string& path, BaseDir base, float wantW = 0, float wantH = 0);
    void forget(const std::string& path, BaseDir base); // drop a cached picture (a file that was rewritten)
    // Drops every cached picture that no display object uses any more (after a scene is destroyed).
    // Returns how many were dropped.
    int purgeUnused();

    // Font names as the game writes them ("Montserrat-Bold", "native.systemFont", ...) to font files.
    // The two system fonts start as findSystemFonts() gives them; registering either name replaces it.
    void registerFont(const std::string& name, std::filesystem::path file);
    // Unknown names log one line (once per name) and give the system font.
    std::filesystem::path fontFile(const std::string& name);

    RenderDevice& device() { return m_device; }

  private:
    std::filesystem::path m_resources, m_documents;
    RenderDevice& m_device;
    std::map<std::string, TextureRef> m_images;
    std::map<std::string, std::filesystem::path> m_fonts;
    std::map<std::string, bool> m_reportedFonts;
};

} // namespace eng
