#pragma once
// A web page inside the game: a box of fixed size that loads an HTML page over HTTP, lays it out with
// the HTML/CSS layout library and draws it with the engine's own fonts, pictures and rectangles. Text
// inputs, text areas and submit buttons of a page's forms work with the pointer and the keyboard; a drag
// scrolls the page; a tap on a link or a submit button asks the owner (the navigation hook) whether the
// address may load here.
//
// Nothing here blocks the frame: pages and pictures come through the HTTP client's background path and
// are laid out when they arrive. A page over kMaxPageBytes, an answer with an error status, a picture
// that does not decode: each is a log line; the page fails (and says so through the state hook) or the
// picture stays an empty box. Malformed HTML is laid out as the parser repairs it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/DisplayObject.h"
#include "engine/display/Texture.h"

namespace eng {

class Http;
class Input;
class WebHost;

// A request of the page: a link followed or a form sent. `body` is the form's fields, URL-encoded
// (empty for links); `method` is "GET" or "POST". A GET form has its fields in the address already.
struct WebRequest {
    std::string url;
    std::string method = "GET";
    std::string body;
};

enum class WebState { Empty, Loading, Loaded, Failed };

class WebView : public DisplayObject {
  public:
    static constexpr size_t kMaxPageBytes = size_t{2} << 20;
    static constexpr size_t kMaxImageBytes = size_t{4} << 20;

    WebView(Input& input, Http& http, float width, float height);
    ~WebView() override;

    // --- Loading -------------------------------------------------------------------------------------
    // Starts loading the address (or posts the form) and forgets what was shown. The state hook says
    // Loading now and Loaded or Failed when the answer has come.
    void load(const WebRequest& request);
    void load(const std::string& url) { load(WebRequest{url}); }
    // Loads the last request again (the retry of a failed page).
    void reload();
    // Shows a page given as text; `baseUrl` is what its links and pictures resolve against. A text over
    // kMaxPageBytes is refused (log line, Failed).
    void setHtml(const std::string& html, const std::string& baseUrl);
    WebState state() const { return m_state; }
    // Why the last load failed ("" otherwise): a short text for the player's message.
    const std::string& failure() const { return m_failure; }
    const std::string& url() const { return m_url; }
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Asked for every address the page wants to go to (links, forms) before anything loads; false keeps
    // the page as it is. Unset: everything loads.
    void setNavigationHook(std::function<bool(const WebRequest&)> hook) { m_navigate = std::move(hook); }
    void setStateHook(std::function<void(WebState)> hook) { m_onState = std::move(hook); }

    // --- What is shown (tests and the window) ----------------------------------------------------------
    // The page's text, its words separated by single spaces.
    std::string pageText() const;
    // Every text drawn at the last draw, in order (field values included), with where it was drawn in the
    // view's own coordinates.
    struct DrawnText {
        std::string text;
        Box box;
    };
    const std::vector<DrawnText>& drawnTexts() const { return m_drawnTexts; }
    // Where a text was drawn at the last draw (the first of its kind); nullptr when it was not.
    const DrawnText* drawn(const std::string& text) const;
    // How many times the page was drawn into its picture.
    uint64_t redrawCount() const { return m_redraws; }
    float scrollY() const { return m_scrollY; }
    void scrollTo(float y);
    // Height of the laid-out page (0 until laid out); layout happens at the first draw or here.
    float pageHeight();
    // Lays the page out now (needs the stage's fonts); false when there is nothing to lay out yet.
    bool layout();

    // --- Form fields ------------------------------------------------------------------------------------
    struct FieldInfo {
        std::string tag;  // "input", "textarea" or "button"
        std::string type; // text, password, email, submit, hidden, ... (textarea and button: their tag)
        std::string name;
        std::string value;
        Box box; // in the view's own coordinates at the current scroll (empty until laid out)
    };
    std::vector<FieldInfo> fields();
    // The field that has the keyboard (-1: none).
    int focusedField() const { return m_focus; }
    // Takes the keyboard away from the page's fields.
    void blurFields();

    // A tap at a point in the view's own coordinates (what a touch that did not scroll ends as).
    void tapAt(Vec2 local);

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;
    void enterContext(DisplayContext* context) override;

  private:
    friend class WebHost;
    struct Field;
    struct Picture {
        TextureRef texture; // null while loading, or for good when it did not load
        bool requested = false;
    };

    void setState(WebState s, std::string failure = {});
    void showPage(const std::string& html, const std::string& baseUrl);
    // Parses the page that waits for the stage's fonts; false while there are none.
    bool parsePending();
    void collectFields();
    void drawFields();
    bool ensureLayout();
    void invalidate();
    bool onTouch(TouchEvent& e);
    void focusField(int index);
    void insertText(std::string_view utf8);
    void eraseChar();
    void submitFrom(int index);
    void follow(WebRequest request);
    void requestPicture(const std::string& url);
    std::string resolve(const std::string& href) const;
    void cancelRequests();
    // Drops the page shown, its fields, pictures and requests, and scrolls back to the top.
    void clearPage();

    Input& m_input;
    Http& m_http;
    std::unique_ptr<WebHost> m_host;
    std::string m_url;
    WebRequest m_last;
    WebState m_state = WebState::Empty;
    std::string m_failure;
    int m_timeoutMs = 10000;
    uint64_t m_pageRequest = 0;
    std::vector<uint64_t> m_pictureRequests;
    std::map<std::string, Picture> m_pictures; // by address
    bool m_needsLayout = false;
    std::string m_pending, m_pendingBase;
    bool m_havePending = false;
    std::vector<Field> m_fields;
    int m_focus = -1;
    float m_scrollY = 0;
    float m_touchStartScroll = 0;
    bool m_dragging = false;
    std::function<bool(const WebRequest&)> m_navigate;
    std::function<void(WebState)> m_onState;
    std::shared_ptr<bool> m_alive;

    mutable TextureRef m_target, m_texture;
    mutable bool m_dirty = true;
    mutable float m_textureScale = 0;
    mutable uint64_t m_redraws = 0;
    mutable std::vector<DrawnText> m_drawnTexts;
};

} // namespace eng
