/*
 * Connects litehtml, which parses and lays out a page, to the engine's fonts, textures and drawing
 * calls. parse replaces the document; litehtml then calls back for fonts, text widths and picture
 * sizes, and later for text, fills, borders and clips. Drawing takes effect only between beginDraw
 * and endDraw, because m_ctx is null otherwise. Fonts travel through litehtml as slot numbers
 * starting at 1. Pictures belong to the view and are found by resolved address, so requesting,
 * measuring and drawing one must resolve it in the same way. A clicked link waits here until
 * takeLink is called.
 */
#include "engine/web/WebHost.h"

#include <litehtml/url.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/display/Assets.h"
#include "engine/display/RenderContext.h"
#include "engine/display/SystemFonts.h"
#include "engine/web/WebView.h"

namespace eng {

namespace {

// The defaults every page starts from: block and inline elements, headings, lists, tables and the
// form fields, which the view draws itself inside the boxes given here.
constexpr const char* kMasterCss = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4, h5, h6,
noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article, main, aside,
figure, figcaption { display: block; }
head, style, script, title, meta, link, base, template, noscript { display: none; }
html { font-family: sans-serif; font-size: 16px; color: #000000; }
body { margin: 8px; }
li { display: list-item; }
ul, ol { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul, ul ol, ol ol { margin-top: 0; margin-bottom: 0; }
p, blockquote, dl, pre, form { margin-top: 1em; margin-bottom: 1em; }
blockquote { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
h1 { font-size: 2em; margin-top: .67em; margin-bottom: .67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: .75em; margin-bottom: .75em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: .83em; margin-bottom: .83em; font-weight: bold; }
h4, h5, h6 { margin-top: 1.12em; margin-bottom: 1.12em; font-weight: bold; }
h5 { font-size: .83em; }
h6 { font-size: .75em; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
pre, code, kbd, samp, tt { font-family: monospace; }
pre { white-space: pre; }
small { font-size: .83em; }
big { font-size: 1.17em; }
center { text-align: center; }
a { color: #0645ad; text-decoration: underline; cursor: pointer; }
hr { border: 1px inset #888888; margin-top: .5em; margin-bottom: .5em; }
br { display: block; }
img { display: inline-block; }
table { display: table; border-spacing: 2px; border-collapse: separate; }
thead { display: table-header-group; }
tbody { display: table-row-group; }
tfoot { display: table-footer-group; }
tr { display: table-row; }
td, th { display: table-cell; padding: 1px; vertical-align: inherit; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
input, textarea, button, select { display: inline-block; font-size: 16px; border: 1px solid #8a8a8a;
  background-color: #ffffff; color: #000000; padding: 3px 5px; vertical-align: middle; }
input { width: 200px; height: 20px; }
input[type=hidden] { display: none; }
input[type=submit], input[type=button], input[type=reset] { width: 110px; height: 22px;
  background-color: #e4e4e4; border: 1px solid #6a6a6a; }
textarea { width: 300px; height: 80px; }
button { background-color: #e4e4e4; border: 1px solid #6a6a6a; padding: 4px 10px; }
)css";

Color toColor(const litehtml::web_color& c) { return Color::rgb255(c.red, c.green, c.blue, c.alpha); }

// Checks that a letter, then letters, digits, plus, minus or dot, lead up to the first colon. So
// data:x passes, while a/b:c fails on the slash and :x has nothing before its colon.
bool hasScheme(const std::string& s) {
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// The default styles are loaded once into the context, which every document made by parse then
// shares.
WebHost::WebHost(WebView& view) : m_view(view) { m_context.load_master_stylesheet(kMasterCss); }

// Lets go of the document in the body, while the font table still exists, because a litehtml
// document gives its fonts back through delete_font when it is destroyed.
WebHost::~WebHost() { drop(); }

void WebHost::parse(const std::string& html, const std::string& baseUrl) {
    drop();
    // Must be set before the document is made: parsing can already ask for pictures, and their
    // addresses are resolved against m_base.
    m_base = baseUrl;
    m_doc = litehtml::document::createFromUTF8(html.c_str(), this, &m_context);
}

void WebHost::drop() {
    m_doc.reset();
    // A link clicked on the old page must not be taken once that page is gone.
    m_haveLink = false;
    m_link.clear();
}

std::string WebHost::resolve(const std::string& href, const std::string& base) const {
    std::string h = href;
    // Surrounding white space in attributes is not part of the address.
    while (!h.empty() && std::isspace(static_cast<unsigned char>(h.front())))
        h.erase(h.begin());
    while (!h.empty() && std::isspace(static_cast<unsigned char>(h.back())))
        h.pop_back();
    // An address with its own scheme is complete and needs no base.
    if (hasScheme(h)) return h;
    // The caller's base wins over the page's. With neither, the trimmed address is returned as it
    // stands, and the same happens when parsing or joining throws, so no exception reaches
    // litehtml's callbacks.
    const std::string& from = base.empty() ? m_base : base;
    if (from.empty()) return h;
    try {
        return litehtml::resolve(litehtml::url(from), litehtml::url(h)).string();
    } catch (...) {
        return h;
    }
}

void WebHost::beginDraw(RenderContext& ctx, float scale, std::vector<WebView::DrawnText>* drawn) {
    m_ctx = &ctx;
    m_scale = scale;
    m_drawn = drawn;
    m_clips = 0;
    // Textures are rendered at page size times scale, but their cache key holds no scale, so a new
    // scale has to empty the cache. Differences up to 0.001 count as the same scale. Emptying
    // happens here, before any drawing, because textTexture hands out pointers into the cache.
    if (std::fabs(m_textScale - scale) > 1e-3f) {
        m_textTextures.clear();
        m_textScale = scale;
    }
    // Typing makes new texts all the time; the cache does not grow without bound.
    if (m_textTextures.size() > 4096) m_textTextures.clear();
}

void WebHost::endDraw() {
    // Pops the clips litehtml left open, so the context gets its clip stack back as it was. This
    // has to come before m_ctx is cleared, since del_clip does nothing without it.
    while (m_clips > 0)
        del_clip();
    m_ctx = nullptr;
    m_drawn = nullptr;
}

// Hands each click over once: a second call returns false until the next click. When there is no
// link, url is left untouched.
bool WebHost::takeLink(std::string& url) {
    if (!m_haveLink) return false;
    m_haveLink = false;
    url = std::move(m_link);
    m_link.clear();
    return true;
}

// Handle 0 means no font, so slot i has handle i + 1. The result is also null for a slot that
// delete_font has emptied, so callers have to check it.
WebHost::Font* WebHost::font(litehtml::uint_ptr handle) const {
    if (handle == 0 || handle > m_fonts.size()) return nullptr;
    return m_fonts[handle - 1].get();
}

std::filesystem::path WebHost::fontFile(const std::string& faceName, bool bold, bool italic) {
    std::string faces = lower(faceName);
    bool mono = faces.find("mono") != std::string::npos || faces.find("courier") != std::string::npos;
    // The key is also the tail of the font query. Both prefixes are four characters long, so
    // substr(4) leaves just the style: a bold italic Courier gives mono:bold:italic and asks for
    // DejaVu Sans Mono:bold:italic. A changed prefix must keep that length. Of the face name, only
    // the words mono and courier make a difference.
    std::string key = std::string(mono ? "mono" : "sans") + (bold ? ":bold" : "") + (italic ? ":italic" : "");
    if (auto it = m_fontFiles.find(key); it != m_fontFiles.end()) return it->second;
    std::filesystem::path file;
    // The assets are asked first only for upright sans text. Mono and italic go to matchFontFile,
    // and come back to the two system fonts if it finds nothing.
    if (!mono && !italic && m_assets)
        file = m_assets->fontFile(bold ? "native.systemFontBold" : "native.systemFont");
    if (file.empty())
        file = matchFontFile(std::string(mono ? "DejaVu Sans Mono" : kSystemFontFamily) + key.substr(4));
    if (file.empty() && m_assets)
        file = m_assets->fontFile(bold ? "native.systemFontBold" : "native.systemFont");
    // An empty result is stored too, so a failed search is not repeated for the same key.
    m_fontFiles[key] = file;
    return file;
}

litehtml::uint_ptr WebHost::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                        litehtml::font_style italic, unsigned int decoration,
                                        litehtml::font_metrics* fm) {
    auto f = std::make_unique<Font>();
    // The size is clamped before anything is derived from it, so a page asking for 0 or for
    // thousands of pixels still gets usable metrics.
    f->size = std::clamp(size, 1, 400);
    f->file = fontFile(faceName ? faceName : "", weight >= 600, italic == litehtml::fontStyleItalic);
    f->underline = (decoration & litehtml::font_decoration_underline) != 0;
    f->strike = (decoration & litehtml::font_decoration_linethrough) != 0;
    // An estimate for when the text cannot be measured: size 16 gives 18.6, rounded to 19.
    int height = static_cast<int>(std::lround(f->size * 1.164f));
    if (m_assets) {
        TextRequest req;
        req.fontFile = f->file;
        req.pixelSize = static_cast<float>(f->size);
        req.text = "Xg";
        TextLayout l = m_assets->device().layoutText(req);
        if (l.ok && l.height > 0) height = static_cast<int>(std::lround(l.height));
    }
    // The system font's ascent is about four fifths of its line.
    f->height = height;
    // A height of 19 gives an ascent of 15. The descent below is the remainder, 4, so the two add
    // up to the height whatever the rounding.
    f->ascent = static_cast<int>(std::lround(height * 0.8f));
    if (fm) {
        fm->height = height;
        fm->ascent = f->ascent;
        fm->descent = height - f->ascent;
        fm->x_height = static_cast<int>(std::lround(f->size * 0.55f));
        // Asks litehtml to pass the spaces to draw_text as well; without them an underline would
        // break between words.
        fm->draw_spaces = f->underline || f->strike;
    }
    // A slot a dropped page freed is used again, so showing page after page does not grow the table.
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (!m_fonts[i]) {
            m_fonts[i] = std::move(f);
            return i + 1;
        }
    }
    m_fonts.push_back(std::move(f));
    // After the push the size is the new slot's number counted from 1, which is its handle.
    return m_fonts.size();
}

// Empties the slot without closing the gap, because the other handles are positions in this table.
// The font's cached widths go with it.
void WebHost::delete_font(litehtml::uint_ptr hFont) {
    if (hFont >= 1 && hFont <= m_fonts.size()) m_fonts[hFont - 1].reset();
}

int WebHost::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
    Font* f = font(hFont);
    if (!f || !text || !*text) return 0;
    std::string s(text);
    if (auto it = f->widths.find(s); it != f->widths.end()) return it->second;
    // An estimate by bytes, used when nothing can be measured: "abcd" at size 16 gives 35.2, so
    // 35.
    int w = static_cast<int>(std::lround(0.55f * f->size * s.size()));
    if (m_assets) {
        TextRequest req;
        req.fontFile = f->file;
        req.pixelSize = static_cast<float>(f->size);
        req.text = s;
        TextLayout l = m_assets->device().layoutText(req);
        // Rounded up, so that the box litehtml reserves is not narrower than the text.
        if (l.ok) w = static_cast<int>(std::ceil(l.width));
    }
    // Once the cache is full, new texts are still measured, just not remembered.
    if (f->widths.size() < 20000) f->widths.emplace(std::move(s), w);
    return w;
}

// Callers must have checked m_ctx, which is used here without a test. The cache owns the texture,
// so the pointer must not be kept beyond the next beginDraw, which may empty the cache.
const Texture* WebHost::textTexture(const std::filesystem::path& file, float pixelSize,
                                    const std::string& text, float wrapWidth) {
    // The text comes last because it may contain the separator itself. Colour is not part of the
    // key: it is applied while drawing, so one texture serves text of every colour.
    std::string key =
        file.string() + '\n' + std::to_string(pixelSize) + '\n' + std::to_string(wrapWidth) + '\n' + text;
    auto it = m_textTextures.find(key);
    if (it == m_textTextures.end()) {
        TextRequest req;
        req.fontFile = file;
        req.pixelSize = pixelSize * m_scale;
        req.text = text;
        req.wrapWidth = wrapWidth * m_scale;
        // Whatever renderText gives is stored, null included, so a text that yields null is not
        // tried again until the cache is emptied.
        it = m_textTextures.emplace(std::move(key), m_ctx->device().renderText(req)).first;
    }
    return it->second.get();
}

void WebHost::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                        litehtml::web_color color, const litehtml::position& pos) {
    Font* f = font(hFont);
    if (!m_ctx || !f || !text || !*text) return;
    std::string s(text);
    // Recorded before any texture is made, with litehtml's layout box, so blank pieces are listed
    // too.
    if (m_drawn)
        m_drawn->push_back({s, Box{float(pos.x), float(pos.y), float(pos.width), float(pos.height)}});
    Color c = toColor(color);
    // Blank text needs no texture, but it still reaches the lines below, which carries an
    // underline across spaces.
    bool blank = s.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!blank) {
        if (const Texture* t = textTexture(f->file, static_cast<float>(f->size), s, 0)) {
            // The texture is m_scale times larger than page units: at scale 2, one 120 pixels wide
            // covers 60 units.
            Box dst{static_cast<float>(pos.x), static_cast<float>(pos.y), t->width() / m_scale,
                    t->height() / m_scale};
            m_ctx->drawTexture(t, dst, Affine{}, c, c, BlendMode::Normal);
        }
    }
    // The line grows with the text: 1 up to size 14, 2 at size 28.
    float thick = std::max(1.f, f->size / 14.f);
    if (f->underline) fill(pos.x, pos.y + f->ascent + 1, pos.width, thick, c);
    if (f->strike) fill(pos.x, pos.y + f->ascent * 0.65f, pos.width, thick, c);
}

// Draws text that is not part of litehtml's layout, in the upright sans font. Unlike draw_text, it
// records the text only when there is a texture, and with the texture's box, since no layout box
// exists.
void WebHost::drawPlainText(const std::string& text, float size, Color color, float x, float y,
                            float wrapWidth) {
    if (!m_ctx || text.empty()) return;
    if (const Texture* t = textTexture(fontFile("", false, false), size, text, wrapWidth)) {
        Box dst{x, y, t->width() / m_scale, t->height() / m_scale};
        if (m_drawn) m_drawn->push_back({text, dst});
        m_ctx->drawTexture(t, dst, Affine{}, color, color, BlendMode::Normal);
    }
}

// Measures in page units, without m_scale, and needs no m_ctx, so it also works outside a draw.
// The result is 0 when the text cannot be measured.
float WebHost::plainTextWidth(const std::string& text, float size) {
    if (!m_assets || text.empty()) return 0;
    TextRequest req;
    req.fontFile = fontFile("", false, false);
    req.pixelSize = size;
    req.text = text;
    TextLayout l = m_assets->device().layoutText(req);
    return l.ok ? l.width : 0;
}

// Decoration lines, list markers, backgrounds and borders all come through here, so they need no
// checks of their own for a missing context, an empty size or a fully transparent colour.
void WebHost::fill(float x, float y, float w, float h, Color c) {
    if (!m_ctx || w <= 0 || h <= 0 || c.a <= 0) return;
    m_ctx->fillRect(Box{x, y, w, h}, Affine{}, c, c, BlendMode::Normal);
}

// CSS puts 96 pixels and 72 points to the inch, so 12 points are 16 pixels.
int WebHost::pt_to_px(int pt) const { return static_cast<int>(std::lround(pt * 96.0 / 72.0)); }
// Matches the font size of the html rule in kMasterCss; change the two together.
int WebHost::get_default_font_size() const { return 16; }
const litehtml::tchar_t* WebHost::get_default_font_name() const { return "sans-serif"; }

void WebHost::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) {
    const auto& p = marker.pos;
    Color c = toColor(marker.color);
    switch (marker.marker_type) {
    case litehtml::list_style_type_none:
        return;
    case litehtml::list_style_type_circle: {
        // The circle is drawn as a square outline of four bars, each a fifth of the marker's width
        // but at least 1 thick. That sets it apart from the filled disc.
        float t = std::max(1.f, p.width / 5.f);
        fill(p.x, p.y, p.width, t, c);
        fill(p.x, p.y + p.height - t, p.width, t, c);
        fill(p.x, p.y, t, p.height, c);
        fill(p.x + p.width - t, p.y, t, p.height, c);
        return;
    }
    case litehtml::list_style_type_disc:
    case litehtml::list_style_type_square:
        fill(p.x, p.y, p.width, p.height, c);
        return;
    default: {
        // Numbered lists: the number and a full stop, ending just left of the item.
        Font* f = font(marker.font);
        if (!f) return;
        std::string text = std::to_string(marker.index) + ".";
        float w = static_cast<float>(text_width(text.c_str(), marker.font));
        // textTexture uses m_ctx without a test, so it may be called only while drawing.
        if (const Texture* t = m_ctx ? textTexture(f->file, static_cast<float>(f->size), text, 0) : nullptr) {
            // Right-aligned in the marker's box and centred on its height: in a box at x 10 and 20
            // wide, a number 14 wide starts at 16.
            Box dst{p.x + p.width - w, p.y + p.height * 0.5f - f->height * 0.5f, t->width() / m_scale,
                    t->height() / m_scale};
            m_ctx->drawTexture(t, dst, Affine{}, c, c, BlendMode::Normal);
        }
        return;
    }
    }
}

// Only asks the view for the picture. The other picture callbacks look in the view's m_pictures
// under the same resolved address.
void WebHost::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
    if (!src || !*src) return;
    m_view.requestPicture(resolve(src, baseurl ? baseurl : ""));
}

void WebHost::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                             litehtml::size& sz) {
    // The size stays 0 until the texture is there, so a layout done earlier does not know the
    // picture's natural size.
    sz.width = sz.height = 0;
    if (!src || !*src) return;
    auto it = m_view.m_pictures.find(resolve(src, baseurl ? baseurl : ""));
    if (it == m_view.m_pictures.end() || !it->second.texture) return;
    sz.width = it->second.texture->width();
    sz.height = it->second.texture->height();
}

void WebHost::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
    if (!m_ctx) return;
    const auto& clip = bg.clip_box;
    fill(clip.x, clip.y, clip.width, clip.height, toColor(bg.color));
    if (bg.image.empty()) return;
    auto it = m_view.m_pictures.find(resolve(bg.image, bg.baseurl));
    if (it == m_view.m_pictures.end() || !it->second.texture) return; // not here (yet): an empty box
    const Texture* tex = it->second.texture.get();
    // The size from the layout wins; the texture's own size is used for a side that has none.
    float w = bg.image_size.width > 0 ? bg.image_size.width : tex->width();
    float h = bg.image_size.height > 0 ? bg.image_size.height : tex->height();
    if (w <= 0 || h <= 0) return;
    float x0 = static_cast<float>(bg.origin_box.x + bg.position_x);
    float y0 = static_cast<float>(bg.origin_box.y + bg.position_y);
    bool repeatX =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    bool repeatY =
        bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    // Steps back to the first tile that starts at or before the clip's edge, so no gap is left
    // there. With the clip at 0, a start of 25 and tiles 10 wide, x0 goes 15, 5, -5.
    if (repeatX)
        while (x0 > clip.x)
            x0 -= w;
    if (repeatY)
        while (y0 > clip.y)
            y0 -= h;
    // Tiles may stick out on every side, and this clip cuts them off. It is popped below in the
    // same call, so it is not counted in m_clips.
    m_ctx->pushClip(Box{float(clip.x), float(clip.y), float(clip.width), float(clip.height)}, Affine{});
    // A white tint leaves the picture's own colours unchanged.
    const Color white{1, 1, 1, 1};
    int tiles = 0;
    for (float y = y0; y < clip.y + clip.height && tiles < 4096; y += h) {
        for (float x = x0; x < clip.x + clip.width && tiles < 4096; x += w, ++tiles) {
            m_ctx->drawTexture(tex, Box{x, y, w, h}, Affine{}, white, white, BlendMode::Normal);
            if (!repeatX) break;
        }
        if (!repeatY) break;
    }
    m_ctx->popClip();
}

// Each side is a solid strip lying inside the box. Top and bottom take the full width, left and
// right the full height, so the strips overlap in the corners, where the sides drawn last cover
// the others.
void WebHost::draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p,
                           bool) {
    auto shown = [](const litehtml::border& s) {
        return s.width > 0 && s.style != litehtml::border_style_none &&
               s.style != litehtml::border_style_hidden;
    };
    if (shown(b.top)) fill(p.x, p.y, p.width, b.top.width, toColor(b.top.color));
    if (shown(b.bottom))
        fill(p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width, toColor(b.bottom.color));
    if (shown(b.left)) fill(p.x, p.y, b.left.width, p.height, toColor(b.left.color));
    if (shown(b.right)) fill(p.right() - b.right.width, p.y, b.right.width, p.height, toColor(b.right.color));
}

void WebHost::set_caption(const litehtml::tchar_t*) {}

void WebHost::set_base_url(const litehtml::tchar_t* base_url) {
    // The new base may be relative, so it is resolved against the old one. A missing or empty
    // value keeps the old base.
    if (base_url && *base_url) m_base = resolve(base_url, m_base);
}

void WebHost::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

// Stores the address as the page wrote it, and a later click replaces one not yet taken. Leaving
// the action to whoever calls takeLink means the document is not replaced in the middle of its own
// callback.
void WebHost::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) {
    if (!url || !*url) return;
    m_link = url;
    m_haveLink = true;
}

void WebHost::set_cursor(const litehtml::tchar_t*) {}

void WebHost::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    // Letters outside ASCII keep their case: a byte-wise change would break multi-byte characters.
    bool start = true;
    for (char& ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (tt == litehtml::text_transform_uppercase && c < 0x80) ch = static_cast<char>(std::toupper(c));
        if (tt == litehtml::text_transform_lowercase && c < 0x80) ch = static_cast<char>(std::tolower(c));
        // Raises a letter only at the start or after white space: "two words" becomes "Two Words".
        // A multi-byte first letter uses up the start, so the letter after it is not raised in its
        // place.
        if (tt == litehtml::text_transform_capitalize) {
            if (start && c < 0x80) ch = static_cast<char>(std::toupper(c));
            start = std::isspace(c) != 0;
        }
    }
}

void WebHost::import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) {
    // Pages style themselves inline; outside style sheets are not fetched.
    text.clear();
}

void WebHost::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
    if (!m_ctx) return;
    m_ctx->pushClip(Box{float(pos.x), float(pos.y), float(pos.width), float(pos.height)}, Affine{});
    // The count lets del_clip refuse to pop clips that were not pushed here, and tells endDraw how
    // many are left.
    ++m_clips;
}

void WebHost::del_clip() {
    if (!m_ctx || m_clips <= 0) return;
    m_ctx->popClip();
    --m_clips;
}

void WebHost::get_client_rect(litehtml::position& client) const {
    // Starts at 0, 0 because the page is laid out in the view's own coordinates. litehtml works in
    // whole pixels, so a width of 300.7 becomes 300.
    client = litehtml::position(0, 0, static_cast<int>(m_view.width()), static_cast<int>(m_view.height()));
}

std::shared_ptr<litehtml::element> WebHost::create_element(const litehtml::tchar_t*,
                                                           const litehtml::string_map&,
                                                           const std::shared_ptr<litehtml::document>&) {
    // Null makes litehtml create its own element for the tag.
    return nullptr;
}

void WebHost::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    // The device size is reported as the view's size too, so media rules in a page follow the view
    // and not the screen around it.
    media.width = media.device_width = static_cast<int>(m_view.width());
    media.height = media.device_height = static_cast<int>(m_view.height());
    media.color = 8;
    media.color_index = 0;
    media.monochrome = 0;
    media.resolution = 96;
}

void WebHost::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    language = "en";
    culture.clear();
}

} // namespace eng
