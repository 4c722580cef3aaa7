#pragma once
// The render device on SDL's 2D renderer. Serves the window (its accelerated renderer) and headless runs
// (the software renderer on an offscreen surface, created only when pixels are first asked for).
#include <SDL.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/display/RenderDevice.h"

typedef struct _TTF_Font TTF_Font;

namespace eng {

class SdlTexture;

class SdlDevice : public RenderDevice {
  public:
    // Headless: no renderer until ensureRenderer(); the output is an offscreen surface of this size.
    SdlDevice(int outputWidth, int outputHeight);
    // Window: draws with the given renderer (owned by the caller's window, destroyed after this device).
    explicit SdlDevice(SDL_Renderer* windowRenderer);
    ~SdlDevice() override;

    // Creates the software renderer of a headless device. Returns false (with a log line) on failure.
    bool ensureRenderer();
    bool hasRenderer() const { return m_renderer != nullptr; }
    SDL_Renderer* renderer() const { return m_renderer; }

    TextureRef loadImage(const std::filesystem::path& file) override;
    TextureRef makeTexture(const PixelBuffer& pixels) override;
    TextLayout layoutText(const TextRequest& request) override;
    TextureRef renderText(const TextRequest& request) override;
    TextureRef createTarget(int width, int height) override;
    void setTarget(const TextureRef& target) override;
    int targetWidth() const override;
    int targetHeight() const override;
    void clear(Color c) override;
    void setClip(const std::optional<Box>& pixels) override;
    void drawTriangles(const Texture* tex, std::span<const Vertex> vertices,
                       std::span<const uint32_t> indices, const Affine& toPixels, BlendMode blend) override;
    void drawQuad(const Texture* tex, const Box& src, const Box& dst, const Affine& toPixels,
                  const Color (&corners)[4], BlendMode blend) override;
    PixelBuffer readPixels() override;
    void flush() override;
    TextureRef resolveTarget(const TextureRef& target) override;

    // Texture bookkeeping (SdlTexture registers itself so the device can free GPU objects first).
    void forgetTexture(SdlTexture* t) { m_textures.erase(t); }

  private:
    struct Line {
        std::string text;
        int width = 0;
    };
    TTF_Font* font(const std::filesystem::path& file, int pixelSize);
    struct TextBlock {
        int width = 0;  // of the widest line
        int height = 0; // of all lines, one line skip apart
    };
    // Breaks the text into the lines it is drawn as, and measures them.
    TextBlock wrapLines(const TextRequest& req, TTF_Font* f, std::vector<Line>& lines);
    SDL_Texture* sdlTexture(const Texture* tex);
    SDL_BlendMode sdlBlend(BlendMode b) const;
    void applyTextureBlend(SdlTexture& t, BlendMode b);
    std::shared_ptr<SdlTexture> adopt(std::shared_ptr<SdlTexture> t);

    SDL_Renderer* m_renderer = nullptr;
    bool m_ownsRenderer = false;
    SDL_Surface* m_output = nullptr; // headless output surface
    int m_outW = 0, m_outH = 0;
    TextureRef m_target;
    bool m_ttfReady = false;
    std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;
    std::set<SdlTexture*> m_textures;
    int m_premultipliedOk = -1; // whether the renderer draws premultiplied colour (-1: not asked yet)
    std::vector<SDL_Vertex> m_scratch;
    std::vector<int> m_indexScratch;
};

} // namespace eng
