#pragma once
// What the layout library leaves to its host, for one WebView: fonts (the engine's system fonts),
// measuring and drawing text, backgrounds, borders, list markers and pictures into the view's picture,
// clipping, and the links a tap follows. Private to the web module.
#include <litehtml/litehtml.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Color.h"
#include "engine/display/Texture.h"
#include "engine/web/WebView.h"

namespace eng {

class Assets;
class RenderContext;
struct WebRequest;

class WebHost final : public litehtml::document_container {
  public:
    explicit WebHost(WebView& view);
    ~WebHost();

    // The page: parsed from text (replacing the last one) against its address.
    void parse(const std::string& html, const std::string& baseUrl);
    void drop();
    const std::shared_ptr<litehtml::document>& document() const { return m_doc; }
    const std::string& baseUrl() const { return m_base; }

    // Fonts and measuring come from the stage's assets; nothing lays out without them.
    void setAssets(Assets* assets) { m_assets = assets; }
    Assets* assets() const { return m_assets; }

    // Drawing: between begin and end every draw call goes to ctx, in the view's coordinates (top-left at
    // 0, 0), and every text drawn is noted.
    void beginDraw(RenderContext& ctx, float scale, std::vector<WebView::DrawnText>* drawn);
    void endDraw();
    // A text in the page's default font at `size`, for the form fields (wrapWidth 0: one line).
    void drawPlainText(const std::string& text, float size, Color color, float x, float y, float wrapWidth);
    float plainTextWidth(const std::string& text, float size);
    void fill(float x, float y, float w, float h, Color c);

    // The link a tap asked for, taken once (links load only after the tap is over).
    bool takeLink(std::string& url);
    std::string resolve(const std::string& href, const std::string& base) const;

    // --- document_container ---
    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                   litehtml::font_style italic, unsigned int decoration,
                                   litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr hFont) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                   litehtml::web_color color, const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                    bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                      const litehtml::position& draw_pos, bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                    litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                  bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element>
    create_element(const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
                   const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

  private:
    struct Font {
        std::filesystem::path file;
        int size = 16;
        bool underline = false, strike = false;
        int ascent = 0, height = 0;
        std::unordered_map<std::string, int> widths;
    };
    Font* font(litehtml::uint_ptr handle) const;
    std::filesystem::path fontFile(const std::string& faceName, bool bold, bool italic);
    const Texture* textTexture(const std::filesystem::path& file, float pixelSize, const std::string& text,
                               float wrapWidth);

    WebView& m_view;
    litehtml::context m_context;
    std::shared_ptr<litehtml::document> m_doc;
    std::string m_base;
    Assets* m_assets = nullptr;
    std::vector<std::unique_ptr<Font>> m_fonts;
    std::map<std::string, std::filesystem::path> m_fontFiles;
    std::map<std::string, TextureRef> m_textTextures;
    float m_textScale = 0;
    RenderContext* m_ctx = nullptr;
    float m_scale = 1;
    int m_clips = 0;
    std::vector<WebView::DrawnText>* m_drawn = nullptr;
    std::string m_link;
    bool m_haveLink = false;
};

} // namespace eng
