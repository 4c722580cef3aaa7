/*
 * Takes a page from an address or a string to a cached picture, and turns touches and keys into
 * scrolling, form editing and new requests. Loading ends in setHtml, whose text waits in m_pending
 * until the stage's assets exist; then it is parsed, its fields are collected, and layout follows
 * on demand. Drawing renders page and fields into a texture that is reused until invalidate()
 * marks it dirty or the pixel scale changes. Form values live in m_fields rather than in the
 * document, and m_focus and the results of fields() use the same indices. Replies hold a weak
 * reference to m_alive, so one arriving after destruction does nothing.
 */
#include "engine/web/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/display/Assets.h"
#include "engine/display/DisplayContext.h"
#include "engine/display/RenderContext.h"
#include "engine/input/Input.h"
#include "engine/platform/Backend.h"
#include "engine/services/Http.h"
#include "engine/web/WebHost.h"

namespace eng {

namespace {

// Deeper than this and the layout's recursion could run out of stack: such a page is refused.
constexpr int kMaxNesting = 400;

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// How deeply the page's elements nest, counted from its tags the way a parser would open them. Tags that
// close themselves or are closed by the next of their kind (paragraphs, list items, table cells) do not
// count, so ordinary long lists and tables never come near the limit.
int nestingDepth(std::string_view html) {
    static const char* flat[] = {"br",   "img",   "input", "hr",    "meta",   "link",   "area",
                                 "base", "col",   "embed", "param", "source", "track",  "wbr",
                                 "p",    "li",    "td",    "th",    "tr",     "option", "dt",
                                 "dd",   "thead", "tbody", "tfoot", "!",      "?"};
    // For "<div><p><b>x</b></div>" depth goes 1 at div, stays 1 at p (flat), 2 at b, then back to
    // 1 and 0, so the result is 2.
    int depth = 0, deepest = 0;
    for (size_t i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != '<') continue;
        bool closing = html[i + 1] == '/';
        size_t b = i + (closing ? 2 : 1), e = b;
        while (e < html.size() &&
               (std::isalnum(static_cast<unsigned char>(html[e])) || html[e] == '!' || html[e] == '?'))
            ++e;
        // A '<' with no name after it, as in "a < b", is plain text and opens nothing.
        if (e == b) continue;
        std::string name = lower(std::string(html.substr(b, e - b)));
        bool skip = name[0] == '!' || name[0] == '?';
        for (const char* f : flat)
            skip = skip || name == f;
        if (skip) continue;
        size_t end = html.find('>', e);
        // A tag that is never closed by '>' ends the count; the depth reached so far is the
        // answer.
        if (end == std::string_view::npos) break;
        if (!closing && html[end - 1] == '/') continue;
        depth += closing ? -1 : 1;
        // Stray closing tags must not push the count below zero, or they would hide the same
        // number of real levels opened later.
        depth = std::max(depth, 0);
        deepest = std::max(deepest, depth);
        // Continues after the '>', so a '<' inside the tag's attributes is not taken for another
        // tag.
        i = end;
    }
    return deepest;
}

// Encodes a name or value for a form body or query: "a b&c" becomes "a+b%26c". Escaping '&' and
// '=' keeps them apart from the separators submitFrom adds. The loop variable is unsigned so that
// bytes of UTF-8 text index the hex table correctly; "é" becomes "%C3%A9".
std::string formEncode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The last part of an address, for log lines that should not spell out where a page lives.
std::string shortName(const std::string& url) {
    // The query and fragment go first, then trailing slashes, so "a/shop/?id=5" gives "shop".
    // Without the slash loop the name after the last slash would be empty.
    std::string s = url.substr(0, url.find_first_of("?#"));
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    size_t slash = s.rfind('/');
    std::string name = slash == std::string::npos ? s : s.substr(slash + 1);
    if (name.size() > 60) name = name.substr(0, 60) + "...";
    // Control characters become spaces so that an address cannot break a log entry into several
    // lines.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return "\"" + name + "\"";
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as one. The maxlength limit and the password stars both depend on this.
size_t utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The types that take the keyboard and have their value drawn by drawFields. A type missing here,
// such as "checkbox", gets neither, though submitFrom may still send it.
bool isTextType(const std::string& type) {
    return type == "text" || type == "password" || type == "email" || type == "search" || type == "tel" ||
           type == "url" || type == "number" || type == "textarea";
}

} // namespace

// One form control of the page. The value starts from the markup and is then edited here; the
// document's own attribute is not updated. Both element pointers share ownership with the
// document, so the list is emptied before the document is dropped.
struct WebView::Field {
    litehtml::element::ptr el;
    litehtml::element::ptr form; // null outside any form
    std::string tag, type, name, value, placeholder;
    // In characters, not bytes; 0 means no limit.
    size_t maxLength = 0;
    bool submits() const {
        return (tag == "input" && type == "submit") || (tag == "button" && type == "submit");
    }
};

// Sizes below 1 are raised to 1, so layout and the render target get a usable width and height.
WebView::WebView(Input& input, Http& http, float width, float height)
    : DisplayObject(NodeKind::Custom), m_input(input), m_http(http), m_host(std::make_unique<WebHost>(*this)),
      m_alive(std::make_shared<bool>(true)) {
    m_width = std::max(1.f, width);
    m_height = std::max(1.f, height);
    addTouchListener([this](TouchEvent& e) { return onTouch(e); });
}

// Requests are cancelled first, then the keyboard target is released, because its callbacks hold a
// plain pointer to this view. Fields let go of their elements before the host and its document are
// destroyed.
WebView::~WebView() {
    cancelRequests();
    if (m_focus >= 0) m_input.clearTextTarget(this);
    m_fields.clear();
    m_host.reset();
}

void WebView::enterContext(DisplayContext* context) {
    DisplayObject::enterContext(context);
    // A null context also takes the assets away from the host, so nothing lays out until the view
    // has a context again.
    m_host->setAssets(context ? context->assets() : nullptr);
    m_needsLayout = true;
    invalidate();
}

void WebView::invalidate() {
    m_dirty = true;
    markChanged();
}

void WebView::cancelRequests() {
    if (m_pageRequest) m_http.cancel(m_pageRequest);
    m_pageRequest = 0;
    for (uint64_t id : m_pictureRequests)
        m_http.cancel(id);
    m_pictureRequests.clear();
}

void WebView::setState(WebState s, std::string failure) {
    m_state = s;
    m_failure = std::move(failure);
    invalidate();
    if (m_onState) {
        // The hook may remove the view; it is told last.
        auto hook = m_onState;
        // Called through the local copy: a hook that destroys the view or sets another hook would
        // otherwise destroy the function while it runs. Nothing may touch members after this call.
        hook(s);
    }
}

// Forgets the page but leaves m_last, m_url and the state to the caller. Focus is dropped before
// the fields, since m_focus is an index into them.
void WebView::clearPage() {
    cancelRequests();
    blurFields();
    m_fields.clear();
    m_host->drop();
    m_havePending = false;
    m_pending.clear();
    m_pictures.clear();
    m_scrollY = 0;
}

void WebView::load(const WebRequest& request) {
    clearPage();
    // Stored before the address is checked, so reload() repeats a refused request as well.
    // reload() passes m_last itself, so clearPage above must not change it.
    m_last = request;
    m_url = request.url;
    if (!startsWithNoCase(request.url, "http://") && !startsWithNoCase(request.url, "https://")) {
        Log::warning("web view: only http and https pages load here; " + shortName(request.url) +
                     " is refused");
        setState(WebState::Failed, "This page cannot be shown.");
        return;
    }
    HttpRequest req;
    req.method = request.method;
    req.url = request.url;
    req.body = request.body;
    req.timeoutMs = m_timeoutMs;
    if (request.method == "POST") req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // The reply handler captures this as a plain pointer; the expired weak pointer tells it that
    // the view is gone before it touches a member.
    std::weak_ptr<bool> alive = m_alive;
    std::string url = request.url;
    m_pageRequest = m_http.request(std::move(req), [this, alive, url](const HttpResponse& r) {
        if (alive.expired()) return;
        // Cleared before anything else, because setHtml calls clearPage, which would otherwise
        // cancel the very request being answered.
        m_pageRequest = 0;
        // rfind with position 0 tests only the start of the text. The match relies on the wording
        // of the HTTP client's error; if that changes, a page that is too big is reported as
        // unreachable.
        if (r.failed() && r.error.rfind("answer larger than", 0) == 0) {
            // The HTTP client's own cap on answers stops a huge page before it is all here.
            Log::warning("web view: the page " + shortName(url) + " is too big (" + r.error +
                         "); it is not shown");
            setState(WebState::Failed, "The page is too big to show.");
        } else if (r.failed()) {
            Log::warning("web view: the page " + shortName(url) + " did not load (no answer)");
            setState(WebState::Failed, "The page could not be reached.");
        } else if (r.status >= 400) {
            Log::warning("web view: the page " + shortName(url) + " answered " + std::to_string(r.status));
            setState(WebState::Failed,
                     "The page is not available right now (error " + std::to_string(r.status) + ").");
        } else {
            setHtml(r.body, url);
        }
    });
    // Comes after the request number is stored, so a hook that removes the view or starts another
    // load at once cancels this request properly.
    setState(WebState::Loading);
}

void WebView::reload() {
    if (!m_last.url.empty()) load(m_last);
}

// Also the last step of load(). It leaves m_last alone, so reload() after a page given as text
// repeats the last requested address, or does nothing when there was none.
void WebView::setHtml(const std::string& html, const std::string& baseUrl) {
    clearPage();
    m_url = baseUrl;
    // A page of exactly kMaxPageBytes, 2097152 bytes, is still accepted. The size is checked
    // first, so the nesting scan never runs over a larger text.
    if (html.size() > kMaxPageBytes) {
        Log::warning("web view: the page " + shortName(baseUrl) + " has " + std::to_string(html.size()) +
                     " bytes, more than the " + std::to_string(kMaxPageBytes) + " shown; it is not shown");
        setState(WebState::Failed, "The page is too big to show.");
        return;
    }
    if (nestingDepth(html) > kMaxNesting) {
        Log::warning("web view: the page " + shortName(baseUrl) + " nests its elements more than " +
                     std::to_string(kMaxNesting) + " deep; it is not shown");
        setState(WebState::Failed, "The page cannot be shown.");
        return;
    }
    showPage(html, baseUrl);
    // Loaded means that the text was accepted. Without assets it is still unparsed at this point,
    // and the first layout after they appear parses it.
    setState(WebState::Loaded);
}

void WebView::showPage(const std::string& html, const std::string& baseUrl) {
    // Text with a NUL in it ends there for the parser; the rest is dropped rather than misread.
    m_pending = html.substr(0, html.find('\0'));
    m_pendingBase = baseUrl;
    m_havePending = true;
    // Fonts are made (and words measured) while parsing, so the page waits for the stage's fonts.
    parsePending();
    invalidate();
}

// Returns true when no page is waiting, whether or not one was ever parsed, so callers still have
// to check the document. False means that a page waits and there are no assets.
bool WebView::parsePending() {
    m_host->setAssets(m_context ? m_context->assets() : nullptr);
    if (!m_havePending) return true;
    if (!m_host->assets()) return false;
    m_havePending = false;
    m_host->parse(m_pending, m_pendingBase);
    m_pending.clear();
    collectFields();
    m_needsLayout = true;
    return true;
}

// Builds the field list in document order, which is also the order a form sends its fields in.
// Elements are gathered first and read afterwards, because reading a textarea removes its children
// and would disturb the walk.
void WebView::collectFields() {
    m_fields.clear();
    const auto& doc = m_host->document();
    if (!doc || !doc->root()) return;
    litehtml::elements_vector found;
    std::function<void(const litehtml::element::ptr&)> walk = [&](const litehtml::element::ptr& el) {
        const char* tag = el->get_tagName();
        std::string t = lower(tag ? tag : "");
        if (t == "input" || t == "textarea" || t == "button") found.push_back(el);
        for (size_t i = 0; i < el->get_children_count(); ++i)
            walk(el->get_child(static_cast<int>(i)));
    };
    walk(doc->root());
    for (const auto& el : found) {
        Field f;
        f.el = el;
        f.tag = lower(el->get_tagName());
        const char* type = el->get_attr("type");
        // A textarea ignores its type attribute. Without one a button counts as "submit" and an
        // input as "text"; lowering the case makes type="EMAIL" match "email".
        f.type =
            f.tag == "textarea" ? "textarea" : lower(type ? type : (f.tag == "button" ? "submit" : "text"));
        const char* name = el->get_attr("name");
        f.name = name ? name : "";
        const char* value = el->get_attr("value");
        f.value = value ? value : "";
        const char* placeholder = el->get_attr("placeholder");
        f.placeholder = placeholder ? placeholder : "";
        // Text that is not a number gives 0 here, which means unlimited.
        if (const char* max = el->get_attr("maxlength")) f.maxLength = std::strtoul(max, nullptr, 10);
        if (f.tag == "textarea") {
            // The text between the tags is the starting value; the field draws it, not the page.
            el->get_text(f.value);
            while (el->get_children_count() > 0)
                el->removeChild(el->get_child(0));
        }
        // Tests the attribute pointer, not the string: a button with value="" keeps the empty
        // value, while one without the attribute sends its label.
        if (f.tag == "button" && !value) el->get_text(f.value);
        // Climbs to the nearest enclosing form. submitFrom compares these pointers to decide which
        // fields belong together.
        for (auto up = el->parent(); up; up = up->parent()) {
            if (lower(up->get_tagName()) == "form") {
                f.form = up;
                break;
            }
        }
        m_fields.push_back(std::move(f));
    }
}

// Parses and lays out whatever is due, and costs little when nothing is. True guarantees a
// document and assets, which callers rely on when they use document() without a check.
bool WebView::ensureLayout() {
    // An object made inside a stage's group has its context from the start, without entering it.
    if (!parsePending()) return false;
    const auto& doc = m_host->document();
    if (!doc || !m_host->assets()) return false;
    if (m_needsLayout) {
        // Cleared before scrollTo runs, since scrollTo reads the page height only when no layout
        // is due; otherwise it would clamp the position to 0. The call then pulls the scroll back
        // if the page became shorter.
        m_needsLayout = false;
        doc->render(static_cast<int>(m_width));
        scrollTo(m_scrollY);
    }
    return true;
}

bool WebView::layout() { return ensureLayout(); }

float WebView::pageHeight() {
    if (!ensureLayout()) return 0;
    return static_cast<float>(m_host->document()->height());
}

// Keeps the view inside the page: with a page 1000 high in a view 300 high, asking for 2000 gives
// 700. A page shorter than the view stays at 0. An unchanged position causes no redraw.
void WebView::scrollTo(float y) {
    float maxY = 0;
    if (const auto& doc = m_host->document(); doc && !m_needsLayout)
        maxY = std::max(0.f, static_cast<float>(doc->height()) - m_height);
    float v = std::clamp(y, 0.f, maxY);
    if (v == m_scrollY) return;
    m_scrollY = v;
    invalidate();
}

std::string WebView::pageText() const {
    const auto& doc = m_host->document();
    if (!doc || !doc->root()) return {};
    std::string raw;
    // Words of different blocks and table cells are apart even when no space stands between their tags.
    std::function<void(const litehtml::element::ptr&)> gather = [&](const litehtml::element::ptr& el) {
        if (el->get_children_count() == 0) {
            el->get_text(raw);
            return;
        }
        bool apart = el->get_display() != litehtml::display_inline;
        // Two cells holding "a" and "b" yield "a" and "b" with spaces around each; the pass below
        // folds these into "a b".
        if (apart) raw += ' ';
        for (size_t i = 0; i < el->get_children_count(); ++i)
            gather(el->get_child(static_cast<int>(i)));
        if (apart) raw += ' ';
    };
    gather(doc->root());
    std::string out;
    bool space = false;
    for (char c : raw) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // A space is only remembered here and written before the next visible character, so
            // the result neither starts nor ends with one.
            space = !out.empty();
        } else {
            if (space) out.push_back(' ');
            space = false;
            out.push_back(c);
        }
    }
    return out;
}

// Matches the whole text exactly. The pointer leads into m_drawnTexts, which the next redraw
// clears, so it must not be kept.
const WebView::DrawnText* WebView::drawn(const std::string& text) const {
    for (const DrawnText& d : m_drawnTexts)
        if (d.text == text) return &d;
    return nullptr;
}

// Gives one entry per field, hidden ones included with an empty box, so that indices agree with
// m_fields. tapAt and drawFields depend on that.
std::vector<WebView::FieldInfo> WebView::fields() {
    bool laidOut = ensureLayout();
    std::vector<FieldInfo> out;
    for (const Field& f : m_fields) {
        FieldInfo i{f.tag, f.type, f.name, f.value, {}};
        if (laidOut && f.type != "hidden") {
            // The placement is the content box in page coordinates; padding and border are added
            // around it and the scroll is subtracted. Content at 10, 50 of 100 by 20 with 4 of
            // padding and border per side, scrolled by 30, gives 6, 16, 108 by 28.
            litehtml::position p = f.el->get_placement();
            float l = f.el->padding_left() + f.el->border_left(),
                  t = f.el->padding_top() + f.el->border_top();
            float r = f.el->padding_right() + f.el->border_right(),
                  b = f.el->padding_bottom() + f.el->border_bottom();
            i.box = Box{p.x - l, p.y - t - m_scrollY, p.width + l + r, p.height + t + b};
        }
        out.push_back(std::move(i));
    }
    return out;
}

void WebView::blurFields() {
    // Returning early keeps this view from clearing the text target when none of its fields has
    // the focus.
    if (m_focus < 0) return;
    m_focus = -1;
    m_input.clearTextTarget(this);
    invalidate();
}

void WebView::focusField(int index) {
    if (index < 0 || index >= static_cast<int>(m_fields.size())) return;
    m_focus = index;
    TextTarget t;
    t.owner = ref();
    t.insert = [this](std::string_view s) { insertText(s); };
    t.erase = [this] { eraseChar(); };
    // Enter adds a line in a textarea and sends the form from any other field. The callbacks read
    // m_focus when they run, not the index given here.
    t.submit = [this] {
        if (m_focus < 0) return;
        if (m_fields[m_focus].type == "textarea")
            insertText("\n");
        else
            submitFrom(m_focus);
    };
    t.blur = [this] {
        m_focus = -1;
        invalidate();
    };
    m_input.setTextTarget(std::move(t));
    invalidate();
}

// Adds to the end of the value; there is no caret position within it. Control characters are
// dropped, except a newline in a textarea.
void WebView::insertText(std::string_view utf8) {
    if (m_focus < 0) return;
    Field& f = m_fields[m_focus];
    std::string add;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x20 || (c == '\n' && f.type == "textarea")) add.push_back(c);
    if (f.maxLength > 0) {
        // As much as fits, cut on a character boundary.
        size_t room = f.maxLength - std::min(f.maxLength, utf8Length(f.value)), keep = 0, chars = 0;
        while (keep < add.size()) {
            size_t next = keep + 1;
            while (next < add.size() && (static_cast<unsigned char>(add[next]) & 0xC0) == 0x80)
                ++next;
            if (++chars > room) break;
            keep = next;
        }
        add.resize(keep);
    }
    if (add.empty()) return;
    f.value += add;
    invalidate();
}

void WebView::eraseChar() {
    if (m_focus < 0) return;
    std::string& v = m_fields[m_focus].value;
    if (v.empty()) return;
    // Steps back over continuation bytes to the first byte of the last character: in "aé" it moves
    // from index 2 to 1, and both bytes of "é" go.
    size_t i = v.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(v[i]) & 0xC0) == 0x80)
        --i;
    v.erase(i);
    invalidate();
}

void WebView::submitFrom(int index) {
    if (index < 0 || index >= static_cast<int>(m_fields.size())) return;
    const Field& from = m_fields[index];
    if (!from.form) return; // a field outside every form sends nothing
    std::string body;
    auto add = [&body](const std::string& name, const std::string& value) {
        // A field without a name has no key to be sent under, so it is left out.
        if (name.empty()) return;
        if (!body.empty()) body += "&";
        body += formEncode(name) + "=" + formEncode(value);
    };
    for (int i = 0; i < static_cast<int>(m_fields.size()); ++i) {
        const Field& f = m_fields[i];
        if (f.form != from.form) continue;
        // When Enter in a text field sends the form, index is that field, so no button is
        // included.
        if (f.submits() || f.tag == "button" || f.type == "button" || f.type == "reset") {
            if (i == index) add(f.name, f.value); // only the button that sent the form
            continue;
        }
        if ((f.type == "checkbox" || f.type == "radio") && !f.el->get_attr("checked")) continue;
        add(f.name, f.value);
    }
    const char* action = from.form->get_attr("action");
    const char* method = from.form->get_attr("method");
    WebRequest r;
    r.url = m_host->resolve(action ? action : "", m_host->baseUrl());
    // With no address to go to, the form is sent to the page's own.
    if (r.url.empty()) r.url = m_url;
    r.method = method && lower(method) == "post" ? "POST" : "GET";
    if (r.method == "POST") {
        r.body = body;
    } else {
        // The fields replace any query and fragment of the action: "a?x=1#t" with q=b becomes
        // "a?q=b".
        r.url = r.url.substr(0, r.url.find_first_of("?#")) + "?" + body;
    }
    // The request owns its strings. Loading it clears m_fields, so the references from and f must
    // not be used after this.
    follow(std::move(r));
}

// The one way out for links and forms: the hook may refuse, and then the current page stays
// untouched. The request is taken by value, so it outlives the page it came from.
void WebView::follow(WebRequest request) {
    if (m_navigate && !m_navigate(request)) return;
    load(request);
}

std::string WebView::resolve(const std::string& href) const {
    return m_host->resolve(href, m_host->baseUrl());
}

void WebView::requestPicture(const std::string& url) {
    Picture& p = m_pictures[url];
    // One attempt per address and page; a failed picture is not asked for again until clearPage
    // empties the map.
    if (p.requested) return;
    p.requested = true;
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) {
        Log::warning("web view: the picture " + shortName(url) +
                     " is not an http address; an empty box stays");
        return;
    }
    HttpRequest req;
    req.url = url;
    req.timeoutMs = m_timeoutMs;
    std::weak_ptr<bool> alive = m_alive;
    // The handler needs its own request number, which is known only once request() has returned,
    // so both share it through this pointer.
    auto id = std::make_shared<uint64_t>(0);
    *id = m_http.request(std::move(req), [this, alive, url, id](const HttpResponse& r) {
        if (alive.expired()) return;
        std::erase(m_pictureRequests, *id);
        // Looked up again rather than kept as a reference, since the map may have been emptied in
        // the meantime.
        auto it = m_pictures.find(url);
        if (it == m_pictures.end()) return;
        if (r.failed() || r.status >= 400 || r.body.size() > kMaxImageBytes) {
            Log::warning("web view: the picture " + shortName(url) + " did not load; an empty box stays");
            return;
        }
        PixelBuffer pixels = decodeImage(r.body);
        Assets* assets = m_context ? m_context->assets() : nullptr;
        if (pixels.empty()) {
            Log::warning("web view: the picture " + shortName(url) + " does not decode; an empty box stays");
            return;
        }
        if (!assets) return;
        it->second.texture = assets->device().makeTexture(pixels);
        // Its size may move what follows it.
        m_needsLayout = true;
        invalidate();
    });
    m_pictureRequests.push_back(*id);
}

bool WebView::onTouch(TouchEvent& e) {
    switch (e.phase) {
    case TouchPhase::Began:
        m_dragging = false;
        m_touchStartScroll = m_scrollY;
        if (e.source) e.source->setFocus(this, e.id);
        return true;
    case TouchPhase::Moved: {
        float dy = e.pos.y - e.start.y;
        // Once set, this lasts until the touch ends, so a finger that returns to its start does
        // not tap. The scroll is computed from where the touch began: from 100, a drag 40 upwards
        // gives 140.
        if (!m_dragging && std::fabs(dy) > kTapSlop) m_dragging = true;
        if (m_dragging) scrollTo(m_touchStartScroll - dy);
        return true;
    }
    case TouchPhase::Ended: {
        if (!m_dragging) {
            // Subtracting the corner of the bounds gives a point measured from the view's
            // top-left, as tapAt expects.
            Box b = localBounds();
            Vec2 p = contentToLocal(e.pos);
            tapAt({p.x - b.x, p.y - b.y});
        }
        m_dragging = false;
        return true;
    }
    case TouchPhase::Cancelled:
        m_dragging = false;
        return true;
    }
    return true;
}

void WebView::tapAt(Vec2 local) {
    if (!ensureLayout()) return;
    std::vector<FieldInfo> info = fields();
    for (int i = 0; i < static_cast<int>(info.size()); ++i) {
        // Fields come before links, and hidden ones are passed over because their box is empty.
        if (info[i].box.empty() || !info[i].box.contains(local)) continue;
        const Field& f = m_fields[i];
        if (f.submits()) {
            blurFields();
            submitFrom(i);
        } else if (isTextType(f.type)) {
            focusField(i);
        }
        // The tap ends at the field, even one of a kind that does nothing here; the page's links
        // do not see it.
        return;
    }
    blurFields();
    const auto& doc = m_host->document();
    int x = static_cast<int>(local.x), y = static_cast<int>(local.y);
    // The library takes both page and view coordinates: a tap at 30 with the page scrolled by 200
    // is 230 in the page.
    int docY = static_cast<int>(local.y + m_scrollY);
    litehtml::position::vector boxes;
    // The move comes first because the library clicks the element it last found under the pointer.
    // Leaving afterwards clears the hover state.
    doc->on_mouse_over(x, docY, x, y, boxes);
    doc->on_lbutton_down(x, docY, x, y, boxes);
    doc->on_lbutton_up(x, docY, x, y, boxes);
    doc->on_mouse_leave(boxes);
    std::string href;
    // Followed only now: loading drops the document the tap was still inside.
    if (m_host->takeLink(href)) follow(WebRequest{resolve(href)});
}

void WebView::drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const {
    // Layout is done lazily from this const method. It runs before the dirty check below, since a
    // new layout can move the scroll and so call for a redraw.
    auto* self = const_cast<WebView*>(this);
    float scale = ctx.pixelScale();
    int pw = static_cast<int>(std::ceil(m_width * scale));
    int ph = static_cast<int>(std::ceil(m_height * scale));
    if (pw <= 0 || ph <= 0 || !self->ensureLayout()) return;
    bool rescaled = std::fabs(scale - m_textureScale) > 1e-3f;
    if (!m_texture || m_dirty || rescaled) {
        if (!m_target || m_target->width() != pw || m_target->height() != ph)
            m_target = ctx.device().createTarget(pw, ph);
        // The dirty flag stays set when no target could be made, so the next draw tries again.
        if (!m_target) return;
        ctx.pushTarget(m_target, Affine::scale(scale, scale));
        m_drawnTexts.clear();
        WebHost& host = *m_host;
        host.beginDraw(ctx, scale, &m_drawnTexts);
        litehtml::position clip(0, 0, static_cast<int>(m_width), static_cast<int>(m_height));
        // A negative offset moves the page up under the fixed clip: scrolled by 120, it is drawn
        // from -120. Fields are drawn after it and so lie on top.
        host.document()->draw(0, 0, static_cast<int>(-m_scrollY), &clip);
        self->drawFields();
        host.endDraw();
        m_texture = ctx.device().resolveTarget(m_target);
        ctx.popTarget();
        m_dirty = false;
        m_textureScale = scale;
        ++m_redraws;
    }
    // The alpha is applied when the finished picture is drawn, so fading the view does not redraw
    // the page.
    Color c{1, 1, 1, alpha};
    ctx.drawTexture(m_texture.get(), localBounds(), toContent, c, c, m_blend);
}

void WebView::drawFields() {
    WebHost& host = *m_host;
    std::vector<FieldInfo> info = fields();
    const Color text{0, 0, 0, 1}, hint{0.55f, 0.55f, 0.58f, 1}, focus{0.2f, 0.45f, 0.95f, 1};
    for (int i = 0; i < static_cast<int>(m_fields.size()); ++i) {
        const Field& f = m_fields[i];
        const Box& b = info[i].box;
        // Fields wholly above or below the view are skipped; one partly visible is still drawn.
        if (b.empty() || b.y > m_height || b.y + b.h < 0) continue;
        litehtml::position p = f.el->get_placement();
        Box content{static_cast<float>(p.x), p.y - m_scrollY, static_cast<float>(p.width),
                    static_cast<float>(p.height)};
        float size = static_cast<float>(f.el->get_font_size());
        if (size <= 0) size = 16;
        if (f.tag == "button") continue; // its own text is drawn by the page
        bool isButton = f.submits() || f.type == "button" || f.type == "reset";
        if (!isButton && !isTextType(f.type)) continue;
        std::string shown = f.value;
        if (f.type == "password") {
            shown.clear();
            // One star per character, not per byte, so "né" shows as two.
            for (size_t n = utf8Length(f.value); n > 0; --n)
                shown += "*";
        }
        bool placeholder = shown.empty() && !isButton;
        if (placeholder) shown = f.placeholder;
        float lineH = size * 1.164f;
        float w = host.plainTextWidth(shown, size);
        // A button's label is centred: 40 wide in 100 starts 30 in. Other fields start at the left
        // edge.
        float x = isButton ? content.x + (content.w - w) * 0.5f : content.x;
        float y = f.type == "textarea" ? content.y : content.y + (content.h - lineH) * 0.5f;
        host.set_clip(litehtml::position(static_cast<int>(content.x), static_cast<int>(content.y),
                                         static_cast<int>(content.w), static_cast<int>(content.h)),
                      {}, true, true);
        host.drawPlainText(shown, size, placeholder ? hint : text, x, y,
                           f.type == "textarea" ? content.w : 0);
        host.del_clip();
        // Four strips, each 2 thick, straddle the edges of the box: with its top at 10, the upper
        // strip covers 9 to 11.
        if (i == m_focus) {
            host.fill(b.x - 1, b.y - 1, b.w + 2, 2, focus);
            host.fill(b.x - 1, b.y + b.h - 1, b.w + 2, 2, focus);
            host.fill(b.x - 1, b.y - 1, 2, b.h + 2, focus);
            host.fill(b.x + b.w - 1, b.y - 1, 2, b.h + 2, focus);
            if (f.type != "textarea") {
                // The caret follows the text but stays inside the field: in content from 10 to
                // 110, a text 40 wide puts it at 51 and one 200 wide at 109. Over a placeholder it
                // stands at the start.
                float cx = std::min(content.x + (placeholder ? 0 : w) + 1, content.x + content.w - 1);
                host.fill(cx, content.y + 2, std::max(1.f, size / 12.f), content.h - 4, text);
            }
        }
    }
}

} // namespace eng
