/*
 * Turns image files, pixel buffers and text into SDL textures, draws quads and triangles with
 * them, and renders into targets that can be read back. A picture or text starts as a path or a
 * surface and becomes a renderer texture in sdlTexture when first drawn, so it can be made before
 * a renderer exists. Targets and drawing need the renderer, which an offscreen device gets from
 * ensureRenderer; without it those calls do nothing or return null. Textures register with the
 * device, and whichever of the two dies first unhooks itself from the other.
 */
#include "engine/platform/sdl/SdlDevice.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/display/Text.h"
#include "engine/platform/sdl/Render.h"

namespace eng {

// A picture owned by the device. Pictures from files keep only their path and size until first drawn;
// text and in-memory pictures keep their pixels until a renderer exists to take them.
class SdlTexture : public Texture {
  public:
    SdlTexture(int w, int h) : Texture(w, h, false) {}
    ~SdlTexture() override {
        // A null device means the device died first and has already destroyed the renderer
        // texture. The pending surface belongs to no renderer and is freed in either case.
        if (texture && device) SDL_DestroyTexture(texture);
        if (pending) SDL_FreeSurface(pending);
        if (device) device->forgetTexture(this);
    }
    SdlDevice* device = nullptr;
    std::filesystem::path file;
    // Owned here until sdlTexture uploads it, which frees it and sets it back to null.
    SDL_Surface* pending = nullptr;
    SDL_Texture* texture = nullptr;
    bool isTarget = false;
    // Set when decoding or uploading failed, so that later draws neither retry nor log again.
    bool failed = false;
    int blendSet = -1; // last blend mode applied, to skip redundant calls
};

namespace {

constexpr float kEps = 1e-5f;

Uint8 channel(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

SDL_Color sdlColor(const Color& c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }

// Reads width and height from a PNG header without decoding the picture.
bool pngSize(const std::filesystem::path& file, int& w, int& h) {
    std::ifstream in(file, std::ios::binary);
    // Just enough to reach the end of the height: 8 bytes of signature, 4 of chunk length, 4 of
    // chunk name, then width at 16 and height at 20.
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(head, sig, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    auto be32 = [](const unsigned char* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    };
    uint32_t pw = be32(head + 16), ph = be32(head + 20);
    // Refusing a size here makes loadImage decode the file at once instead of deferring it.
    if (pw == 0 || ph == 0 || pw > 16384 || ph > 16384) return false;
    w = static_cast<int>(pw);
    h = static_cast<int>(ph);
    return true;
}

} // namespace

void unpremultiplyPixels(PixelBuffer& px) {
    for (size_t i = 0; i + 3 < px.rgba.size(); i += 4) {
        unsigned a = px.rgba[i + 3];
        // Zero alpha would divide by zero and has no colour to recover; at 255 straight and
        // premultiplied colour are the same.
        if (a == 0 || a == 255) continue;
        // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap
        // holds colour that is larger than its alpha at 255.
        for (int c = 0; c < 3; ++c)
            px.rgba[i + c] = static_cast<uint8_t>(std::min(255u, (px.rgba[i + c] * 255u + a / 2) / a));
    }
}

namespace {

// Font sizes outside what a screen can show would only make huge glyph surfaces.
int fontPixels(float size) {
    // The negated test sends NaN to 1 as well, along with sizes below one pixel.
    if (!(size >= 1.f)) return 1;
    return static_cast<int>(std::lround(std::min(size, 1024.f)));
}

bool isPngName(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // The cast matters because std::tolower is undefined for negative char values.
    for (auto& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext == ".png";
}

} // namespace

// Makes an offscreen device with no renderer yet. Text can already be measured and pictures
// loaded; ensureRenderer later uses the size kept here.
SdlDevice::SdlDevice(int outputWidth, int outputHeight) : m_outW(outputWidth), m_outH(outputHeight) {
    m_ttfReady = TTF_Init() == 0;
    if (!m_ttfReady) Log::error(std::string("text: font engine failed to start: ") + TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
}

// Works on a renderer made elsewhere, so ensureRenderer has nothing to create, and the output size
// comes from that renderer.
SdlDevice::SdlDevice(SDL_Renderer* windowRenderer) : m_renderer(windowRenderer) {
    m_ttfReady = TTF_Init() == 0;
    if (!m_ttfReady) Log::error(std::string("text: font engine failed to start: ") + TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_GetRendererOutputSize(m_renderer, &m_outW, &m_outH);
}

SdlDevice::~SdlDevice() {
    // Textures may outlive the device (held by caches): free what they hold on the renderer now and cut
    // them loose so their destructors do nothing further.
    for (SdlTexture* t : m_textures) {
        if (t->texture) SDL_DestroyTexture(t->texture);
        t->texture = nullptr;
        t->device = nullptr;
    }
    m_textures.clear();
    // Fonts have to be closed before TTF_Quit. An entry is null when its file could not be opened.
    for (auto& [key, f] : m_fonts)
        if (f) TTF_CloseFont(f);
    m_fonts.clear();
    if (m_ttfReady) TTF_Quit();
    // The software renderer draws into m_output, so it is destroyed before that surface is freed.
    if (m_ownsRenderer && m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_output) SDL_FreeSurface(m_output);
}

bool SdlDevice::ensureRenderer() {
    if (m_renderer) return true;
    // At least one pixel each way, so that a zero size still gives a usable surface.
    m_output = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, m_outW), std::max(1, m_outH), 32,
                                              SDL_PIXELFORMAT_ARGB8888);
    if (!m_output) {
        Log::error(std::string("render: cannot make the offscreen surface: ") + SDL_GetError());
        return false;
    }
    m_renderer = SDL_CreateSoftwareRenderer(m_output);
    if (!m_renderer) {
        Log::error(std::string("render: cannot start the software renderer: ") + SDL_GetError());
        // With both members null again, a later call can start over.
        SDL_FreeSurface(m_output);
        m_output = nullptr;
        return false;
    }
    m_ownsRenderer = true;
    return true;
}

// Links both ways: the texture can tell the device when it dies, and the device can cut the
// texture loose in its own destructor. m_textures holds raw pointers and keeps no texture alive.
std::shared_ptr<SdlTexture> SdlDevice::adopt(std::shared_ptr<SdlTexture> t) {
    t->device = this;
    m_textures.insert(t.get());
    return t;
}

TextureRef SdlDevice::loadImage(const std::filesystem::path& file) {
    int w = 0, h = 0;
    // For a PNG only the header is read now, so a file with a good header but damaged picture data
    // still gives a texture and fails at its first draw. Other files, and PNGs whose header is
    // refused, are decoded right away and give null on failure.
    if (isPngName(file) && pngSize(file, w, h)) {
        auto t = adopt(std::make_shared<SdlTexture>(w, h));
        t->file = file;
        return t;
    }
    SDL_Surface* s = IMG_Load(file.string().c_str());
    if (!s) return nullptr;
    auto t = adopt(std::make_shared<SdlTexture>(s->w, s->h));
    t->pending = s;
    return t;
}

TextureRef SdlDevice::makeTexture(const PixelBuffer& pixels) {
    // A buffer shorter than its stated size is refused, since the row copies below would read past
    // its end.
    if (pixels.empty() || pixels.rgba.size() < size_t(pixels.width) * pixels.height * 4) return nullptr;
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormat(0, pixels.width, pixels.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                    &pixels.rgba[size_t(y) * pixels.width * 4], size_t(pixels.width) * 4);
    auto t = adopt(std::make_shared<SdlTexture>(pixels.width, pixels.height));
    t->pending = s;
    return t;
}

// Takes a texture through its stages, from file to pending surface to renderer texture, and
// returns the existing one on later calls. Null tells the caller that there is nothing to draw
// with.
SDL_Texture* SdlDevice::sdlTexture(const Texture* tex) {
    if (!tex || tex->isPlaceholder()) return nullptr;
    // The const_cast is needed because this late upload changes an object that callers pass as
    // const.
    auto* t = const_cast<SdlTexture*>(dynamic_cast<const SdlTexture*>(tex));
    if (!t || t->failed) return nullptr;
    if (t->texture) return t->texture;
    // Not marked as failed, so a draw after the renderer has been created tries again. A texture
    // of another device is turned away because an SDL texture belongs to one renderer.
    if (!m_renderer || t->device != this) return nullptr;
    if (!t->pending && !t->file.empty()) {
        t->pending = IMG_Load(t->file.string().c_str());
        if (!t->pending) {
            Log::warning("render: picture could not be decoded, drawing a placeholder: " + t->file.string() +
                         " (" + IMG_GetError() + ")");
            t->failed = true;
            return nullptr;
        }
    }
    if (!t->pending) return nullptr;
    // The software renderer blits fastest from its own pixel format.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(t->pending, SDL_PIXELFORMAT_ARGB8888, 0);
    // If the conversion failed, the original surface is uploaded in its own format.
    SDL_Surface* src = converted ? converted : t->pending;
    t->texture = SDL_CreateTextureFromSurface(m_renderer, src);
    if (converted) SDL_FreeSurface(converted);
    // The surface goes even when the upload failed; the failed flag below then stops further
    // attempts.
    SDL_FreeSurface(t->pending);
    t->pending = nullptr;
    if (!t->texture) {
        Log::warning(std::string("render: cannot make a texture: ") + SDL_GetError());
        t->failed = true;
        return nullptr;
    }
    return t->texture;
}

SDL_BlendMode SdlDevice::sdlBlend(BlendMode b) const {
    switch (b) {
    case BlendMode::Normal:
        return SDL_BLENDMODE_BLEND;
    case BlendMode::Add:
        return SDL_BLENDMODE_ADD;
    case BlendMode::Multiply:
        return SDL_BLENDMODE_MUL;
    case BlendMode::Screen:
        // Colour becomes src * (1 - dst) + dst, so 0.5 over 0.5 gives 0.75, and the destination's
        // alpha stays as it was.
        return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR, SDL_BLENDFACTOR_ONE,
                                          SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE,
                                          SDL_BLENDOPERATION_ADD);
    }
    return SDL_BLENDMODE_BLEND;
}

void SdlDevice::applyTextureBlend(SdlTexture& t, BlendMode b) {
    // Remembers the mode asked for, even when the fallback below had to replace it, so a refused
    // mode is not tried again on every draw. Code that sets the SDL mode directly must put
    // blendSet back to -1, as resolveTarget does.
    if (t.blendSet == static_cast<int>(b)) return;
    t.blendSet = static_cast<int>(b);
    SDL_BlendMode mode = sdlBlend(b);
    // Standard blending would multiply by alpha a second time: white at half alpha is stored as
    // 0.5 and would add only 0.25.
    if (t.isTarget && b == BlendMode::Normal) {
        // A render target holds premultiplied colour; draw it as such where the renderer can.
        mode = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                          SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                          SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    }
    if (SDL_SetTextureBlendMode(t.texture, mode) != 0) {
        // Renderers without custom blending (the software one) take the nearest standard mode.
        SDL_SetTextureBlendMode(t.texture, b == BlendMode::Screen ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    }
}

TTF_Font* SdlDevice::font(const std::filesystem::path& file, int pixelSize) {
    if (!m_ttfReady) return nullptr;
    auto key = std::make_pair(file.string(), pixelSize);
    if (auto it = m_fonts.find(key); it != m_fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(file.string().c_str(), pixelSize);
    if (!f) Log::warning("text: cannot open font " + file.string() + ": " + TTF_GetError());
    // A failed open is stored as null too, so each file and size is tried, and warned about, once.
    m_fonts[key] = f;
    return f;
}

// Splits the text into lines for both layoutText and renderText, so that the measured size and the
// drawn picture agree on the breaks.
SdlDevice::TextBlock SdlDevice::wrapLines(const TextRequest& req, TTF_Font* f, std::vector<Line>& lines) {
    auto measure = [&](const std::string& s) {
        int w = 0, h = 0;
        if (!s.empty()) TTF_SizeUTF8(f, s.c_str(), &w, &h);
        return w;
    };
    lines.clear();
    size_t start = 0;
    const std::string& text = req.text;
    // Using <= gives empty text one empty line and keeps the line after a final newline: "a\n"
    // yields "a" and "". After the last paragraph, start is size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string para = text.substr(start, end - start);
        // Text with CRLF line ends would otherwise carry the carriage return into the line.
        if (!para.empty() && para.back() == '\r') para.pop_back();
        if (req.wrapWidth <= 0) {
            lines.push_back({para, measure(para)});
        } else {
            // Greedy word wrap; a word wider than the box keeps a line of its own.
            std::string cur;
            size_t i = 0;
            bool any = false;
            while (i <= para.size()) {
                size_t sp = para.find(' ', i);
                if (sp == std::string::npos) sp = para.size();
                std::string word = para.substr(i, sp - i);
                i = sp + 1;
                // Leading and repeated spaces produce empty words, which are dropped, so in
                // wrapped text "a  b" becomes "a b". Unwrapped lines keep their spaces.
                if (word.empty() && sp < para.size()) continue;
                std::string cand = cur.empty() ? word : cur + " " + word;
                // With a box of 100, a space of 5 and words 60, 30 and 50 wide, the second word
                // fits at 95, the third would reach 150 and starts a new line.
                if (cur.empty() || measure(cand) <= req.wrapWidth) {
                    cur = cand;
                } else {
                    lines.push_back({cur, measure(cur)});
                    any = true;
                    cur = word;
                }
                if (sp >= para.size()) break;
            }
            // Writes out the last line, and gives an empty paragraph its blank line, since the
            // loop pushed nothing for it.
            if (!cur.empty() || !any) lines.push_back({cur, measure(cur)});
        }
        start = end + 1;
    }
    TextBlock block;
    for (const auto& l : lines)
        block.width = std::max(block.width, l.width);
    int n = static_cast<int>(lines.size());
    // The last line counts with its font height, not the line skip: three lines with skip 24 and
    // height 22 take 24 * 2 + 22 = 70.
    block.height = n > 0 ? TTF_FontLineSkip(f) * (n - 1) + TTF_FontHeight(f) : 0;
    return block;
}

// Only measures, so it works without a renderer. ok is set once the font has opened; empty text
// also counts as laid out.
TextLayout SdlDevice::layoutText(const TextRequest& req) {
    TextLayout out;
    int size = fontPixels(req.pixelSize);
    TTF_Font* f = font(req.fontFile, size);
    if (!f) return out;
    std::vector<Line> lines;
    TextBlock block = wrapLines(req, f, lines);
    out.width = static_cast<float>(block.width);
    out.height = static_cast<float>(block.height);
    out.lines = static_cast<int>(lines.size());
    out.ok = true;
    return out;
}

TextureRef SdlDevice::renderText(const TextRequest& req) {
    int size = fontPixels(req.pixelSize);
    TTF_Font* f = font(req.fontFile, size);
    if (!f) return nullptr;
    std::vector<Line> lines;
    TextBlock block = wrapLines(req, f, lines);
    const int maxW = block.width;
    // With a wrap width the picture spans the whole box, which leaves centred and right-aligned
    // lines room to move; otherwise it is as wide as the longest line. The next line widens it
    // again for a word that is wider than the box.
    int W = req.wrapWidth > 0 ? static_cast<int>(std::ceil(std::min(req.wrapWidth, 16384.f))) : maxW;
    W = std::min(std::max(W, maxW), 16384);
    int n = static_cast<int>(lines.size());
    int H = std::min(block.height, 16384);
    // Empty text without a wrap width has no width and so gives no texture.
    if (W <= 0 || H <= 0) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    // White with zero alpha, not black, so that filtering at glyph edges mixes white with white
    // and leaves no dark rim.
    SDL_FillRect(out, nullptr, 0x00FFFFFF);
    const SDL_Color white{255, 255, 255, 255};
    for (int li = 0; li < n; ++li) {
        const Line& line = lines[li];
        if (line.text.empty()) continue;
        SDL_Surface* ls = TTF_RenderUTF8_Blended(f, line.text.c_str(), white);
        if (!ls) continue;
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(ls, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(ls);
        if (!conv) continue;
        int x0 = 0;
        // In a picture 200 wide, a line of 120 starts at 40 when centred and at 80 when
        // right-aligned.
        if (req.align == TextAlign::Center)
            x0 = (W - line.width) / 2;
        else if (req.align == TextAlign::Right)
            x0 = W - line.width;
        int y0 = TTF_FontLineSkip(f) * li;
        // Glyphs are white; lines may overlap by a pixel or two, so coverage is merged, not overwritten.
        for (int y = 0; y < conv->h; ++y) {
            int dy = y0 + y;
            // The picture may have been capped below the text's size, so rows and columns outside
            // it must not be written.
            if (dy < 0 || dy >= H) continue;
            auto* srow = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(conv->pixels) +
                                                           y * conv->pitch);
            auto* drow = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + dy * out->pitch);
            for (int x = 0; x < conv->w; ++x) {
                int dx = x0 + x;
                if (dx < 0 || dx >= W) continue;
                // Alpha sits in the top byte of ARGB8888. The larger coverage wins, so the
                // transparent top of one line cannot erase the descenders of the line above.
                uint32_t sa = srow[x] >> 24, da = drow[dx] >> 24;
                drow[dx] = (std::max(sa, da) << 24) | 0x00FFFFFFu;
            }
        }
        SDL_FreeSurface(conv);
    }
    auto t = adopt(std::make_shared<SdlTexture>(W, H));
    t->pending = out;
    return t;
}

// Unlike pictures, a target is created on the renderer at once, so callers run ensureRenderer
// first.
TextureRef SdlDevice::createTarget(int width, int height) {
    if (!m_renderer || width <= 0 || height <= 0) return nullptr;
    SDL_Texture* st =
        SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!st) {
        Log::warning(std::string("render: cannot make a render target: ") + SDL_GetError());
        return nullptr;
    }
    auto t = adopt(std::make_shared<SdlTexture>(width, height));
    t->texture = st;
    t->isTarget = true;
    return t;
}

void SdlDevice::setTarget(const TextureRef& target) {
    if (!m_renderer) return;
    SDL_Texture* st = nullptr;
    if (target) {
        auto* t = dynamic_cast<SdlTexture*>(target.get());
        // Any texture that is not a target is ignored, and the current one stays bound.
        if (!t || !t->isTarget) return;
        st = t->texture;
    }
    SDL_SetRenderTarget(m_renderer, st);
    // Holding the reference keeps the bound target alive; null means the output itself.
    m_target = target;
}

int SdlDevice::targetWidth() const {
    if (m_target) return m_target->width();
    int w = m_outW, h = m_outH;
    // Asked on each call, so a resized window reports its new size. The stored size serves while
    // there is no renderer.
    if (m_renderer) SDL_GetRendererOutputSize(m_renderer, &w, &h);
    return w;
}

int SdlDevice::targetHeight() const {
    if (m_target) return m_target->height();
    int w = m_outW, h = m_outH;
    if (m_renderer) SDL_GetRendererOutputSize(m_renderer, &w, &h);
    return h;
}

void SdlDevice::clear(Color c) {
    if (!m_renderer) return;
    SDL_Color sc = sdlColor(c);
    SDL_SetRenderDrawColor(m_renderer, sc.r, sc.g, sc.b, sc.a);
    SDL_RenderClear(m_renderer);
}

void SdlDevice::setClip(const std::optional<Box>& px) {
    if (!m_renderer) return;
    if (!px) {
        SDL_RenderSetClipRect(m_renderer, nullptr);
        return;
    }
    SDL_Rect r{static_cast<int>(std::lround(px->x)), static_cast<int>(std::lround(px->y)),
               std::max(0, static_cast<int>(std::lround(px->w))),
               std::max(0, static_cast<int>(std::lround(px->h)))};
    SDL_RenderSetClipRect(m_renderer, &r);
}

void SdlDevice::drawTriangles(const Texture* tex, std::span<const Vertex> vertices,
                              std::span<const uint32_t> indices, const Affine& T, BlendMode blend) {
    if (!m_renderer || vertices.empty()) return;
    ++m_drawCalls;
    SDL_Texture* st = sdlTexture(tex);
    bool magenta = tex && !st; // a picture that is missing or failed to decode
    m_scratch.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        // SDL_RenderGeometry takes no matrix, so each point is transformed here.
        Vec2 p = T.apply(v.pos);
        Color c = magenta ? Color{1, 0, 1, v.color.a} : v.color;
        m_scratch[i] = {{p.x, p.y}, sdlColor(c), {v.uv.x, v.uv.y}};
    }
    // SDL takes int indices, hence the copy. Both scratch buffers are members so that their memory
    // is reused between calls.
    m_indexScratch.assign(indices.begin(), indices.end());
    if (st) {
        applyTextureBlend(*const_cast<SdlTexture*>(static_cast<const SdlTexture*>(tex)), blend);
        // drawQuad leaves its tint on the texture. The vertex colours do the tinting here, so it
        // has to be reset or both would apply.
        SDL_SetTextureColorMod(st, 255, 255, 255);
        SDL_SetTextureAlphaMod(st, 255);
    } else {
        SDL_BlendMode mode = sdlBlend(blend);
        if (SDL_SetRenderDrawBlendMode(m_renderer, mode) != 0)
            SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_ADD);
    }
    SDL_RenderGeometry(m_renderer, st, m_scratch.data(), static_cast<int>(m_scratch.size()),
                       m_indexScratch.data(), static_cast<int>(m_indexScratch.size()));
}

// Chooses among three paths: a straight copy or fill for one colour on an axis-aligned quad, a
// rotated copy for a picture turned without skew, and drawTriangles for the rest, including
// differing corner colours. Corners run from the dst origin along its width first, then around.
void SdlDevice::drawQuad(const Texture* tex, const Box& src, const Box& dst, const Affine& T,
                         const Color (&corners)[4], BlendMode blend) {
    if (!m_renderer) return;
    SDL_Texture* st = sdlTexture(tex);
    Color cols[4] = {corners[0], corners[1], corners[2], corners[3]};
    if (tex && !st)
        for (auto& c : cols)
            c = {1, 0, 1, c.a};
    const bool uniform = cols[0] == cols[1] && cols[0] == cols[2] && cols[0] == cols[3];
    const float texW = tex ? static_cast<float>(tex->width()) : 1.f;
    const float texH = tex ? static_cast<float>(tex->height()) : 1.f;
    // A src without a positive size stands for the whole texture.
    const Box s = (src.w > 0 && src.h > 0) ? src : Box{0, 0, texW, texH};
    SDL_Rect srcRect{static_cast<int>(s.x), static_cast<int>(s.y), static_cast<int>(s.w),
                     static_cast<int>(s.h)};
    const bool wholeTexture = s.x == 0 && s.y == 0 && s.w == texW && s.h == texH;

    if (uniform) {
        SDL_Color c = sdlColor(cols[0]);
        // SDL's multiply computes src * dst + dst * (1 - alpha), which can change the picture even
        // at zero alpha, so that mode is not skipped.
        if (c.a == 0 && blend != BlendMode::Multiply) return;
        // b and c carry rotation and skew; with both near zero, the edges stay parallel to the
        // axes.
        const bool axisAligned = std::fabs(T.b) < kEps && std::fabs(T.c) < kEps;
        if (axisAligned) {
            Vec2 p0 = T.apply({dst.x, dst.y}), p1 = T.apply({dst.x + dst.w, dst.y + dst.h});
            // A negative scale swaps the corners, so the rectangle is put in order and the
            // mirroring is passed as a flip. With T.a = -1, x 10 and width 20 map to -10 and -30:
            // the rectangle starts at -30, is 20 wide and is flipped horizontally.
            SDL_FRect r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x),
                        std::fabs(p1.y - p0.y)};
            ++m_drawCalls;
            if (st) {
                applyTextureBlend(*const_cast<SdlTexture*>(static_cast<const SdlTexture*>(tex)), blend);
                SDL_SetTextureColorMod(st, c.r, c.g, c.b);
                SDL_SetTextureAlphaMod(st, c.a);
                int flip = (p1.x < p0.x ? SDL_FLIP_HORIZONTAL : 0) | (p1.y < p0.y ? SDL_FLIP_VERTICAL : 0);
                const SDL_Rect* sp = wholeTexture ? nullptr : &srcRect;
                if (flip)
                    SDL_RenderCopyExF(m_renderer, st, sp, &r, 0, nullptr,
                                      static_cast<SDL_RendererFlip>(flip));
                else
                    SDL_RenderCopyF(m_renderer, st, sp, &r);
            } else {
                if (SDL_SetRenderDrawBlendMode(m_renderer, sdlBlend(blend)) != 0)
                    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_ADD);
                SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
                SDL_RenderFillRectF(m_renderer, &r);
            }
            return;
        }
        // Rotated without skew: one rotated copy, which renderers do natively.
        if (st && std::fabs(T.a * T.c + T.b * T.d) <
                      1e-3f * (std::fabs(T.a) + std::fabs(T.b) + std::fabs(T.c) + std::fabs(T.d))) {
            // The lengths of the transformed axes are the scales, and the x axis gives the angle:
            // a = 0, b = 2, c = -2, d = 0 means scale 2 both ways and 90 degrees.
            float sx = std::hypot(T.a, T.b), sy = std::hypot(T.c, T.d);
            float det = T.a * T.d - T.b * T.c;
            double angle = std::atan2(T.b, T.a) * 180.0 / 3.14159265358979;
            // SDL turns the copy around the middle of its rectangle, so the unrotated rectangle is
            // laid around the transformed centre.
            Vec2 centre = T.apply({dst.x + dst.w * 0.5f, dst.y + dst.h * 0.5f});
            float w = sx * std::fabs(dst.w), h = sy * std::fabs(dst.h);
            SDL_FRect r{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
            // The angle follows the x axis alone, so a mirroring transform, seen by its negative
            // determinant, appears as a vertical flip.
            int flip = (det < 0 ? SDL_FLIP_VERTICAL : 0) | (dst.w < 0 ? SDL_FLIP_HORIZONTAL : 0);
            ++m_drawCalls;
            applyTextureBlend(*const_cast<SdlTexture*>(static_cast<const SdlTexture*>(tex)), blend);
            SDL_SetTextureColorMod(st, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(st, c.a);
            SDL_RenderCopyExF(m_renderer, st, wholeTexture ? nullptr : &srcRect, &r, angle, nullptr,
                              static_cast<SDL_RendererFlip>(flip));
            return;
        }
    }
    // General case (gradients, skew): two triangles.
    const float u0 = s.x / texW, v0 = s.y / texH, u1 = (s.x + s.w) / texW, v1 = (s.y + s.h) / texH;
    // Texture coordinates are fractions of the texture: src x 64 and width 32 in a 256 wide
    // picture give u from 0.25 to 0.375.
    const Vertex verts[4] = {{{dst.x, dst.y}, cols[0], {u0, v0}},
                             {{dst.x + dst.w, dst.y}, cols[1], {u1, v0}},
                             {{dst.x + dst.w, dst.y + dst.h}, cols[2], {u1, v1}},
                             {{dst.x, dst.y + dst.h}, cols[3], {u0, v1}}};
    static const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    // When the picture is unusable, null is passed and the triangles are filled with the magenta
    // already in cols.
    drawTriangles(st ? tex : nullptr, verts, idx, T, blend);
}

// Returns a texture that blends correctly when drawn: the target itself where the renderer can
// blend premultiplied colour, otherwise a copy in straight colour. Call it while the target is
// still bound, because the copy comes from readPixels; a target that is not bound is returned
// unchanged.
TextureRef SdlDevice::resolveTarget(const TextureRef& target) {
    auto* t = dynamic_cast<SdlTexture*>(target.get());
    if (!t || !t->isTarget || !t->texture || target != m_target) return target;
    // A negative value means not tried yet. The answer depends on the renderer, so one trial on a
    // real target serves all later ones.
    if (m_premultipliedOk < 0) {
        SDL_BlendMode premultiplied = SDL_ComposeCustomBlendMode(
            SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
            SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
        m_premultipliedOk = SDL_SetTextureBlendMode(t->texture, premultiplied) == 0 ? 1 : 0;
        // The trial changed the SDL mode without applyTextureBlend knowing, so its record is
        // dropped.
        t->blendSet = -1;
    }
    if (m_premultipliedOk) return target;
    // The software renderer: read the pixels back (a copy in memory) and keep them as straight colour.
    PixelBuffer px = readPixels();
    if (px.empty()) return target;
    unpremultiplyPixels(px);
    TextureRef copy = makeTexture(px);
    // Uploads the copy now, while falling back to the target is still possible.
    if (!copy || !sdlTexture(copy.get())) return target;
    return copy;
}

void SdlDevice::flush() {
    // SDL may hold draw calls back in a batch; this sends them on.
    if (m_renderer) SDL_RenderFlush(m_renderer);
}

// Reads the bound target, or the output when none is bound, into packed RGBA rows. Colour from a
// transparent target is still premultiplied; callers convert it when they need straight colour.
PixelBuffer SdlDevice::readPixels() {
    PixelBuffer out;
    if (!m_renderer) return out;
    out.width = targetWidth();
    out.height = targetHeight();
    if (out.width <= 0 || out.height <= 0) return {};
    out.rgba.resize(size_t(out.width) * out.height * 4);
    // The clip stays off afterwards, so a caller that goes on drawing with one must set it again.
    SDL_RenderSetClipRect(m_renderer, nullptr);
    if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.rgba.data(), out.width * 4) !=
        0) {
        Log::warning(std::string("render: cannot read pixels back: ") + SDL_GetError());
        return {};
    }
    return out;
}

} // namespace eng
