/*
 * Edits one line of UTF-8 text while the shared Input routes typing to it. focus hands Input a
 * target whose callbacks lead back into insert, erase and blur; whether the field has the keyboard
 * is not stored here but asked of Input each time. Typing and erasing change m_text first, then
 * redraw, then tell the listener, so the listener finds the text and the drawing in agreement.
 */
#include "engine/ui/TextField.h"

#include <cmath>

#include "engine/display/Rect.h"
#include "engine/display/Text.h"
#include "engine/input/Input.h"

namespace eng {
namespace {
constexpr float kInset = 8;
constexpr double kBlinkMs = 500;

// The mask keeps the top two bits, which are 10 in a continuation byte: 0xA9 & 0xC0 is 0x80.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Counts code points, so a letter followed by a combining accent is two.
size_t countChars(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if (!isContinuation(c)) ++n;
    return n;
}

// Byte length of the UTF-8 character starting at s[i].
size_t charLength(std::string_view s, size_t i) {
    size_t j = i + 1;
    while (j < s.size() && isContinuation(static_cast<unsigned char>(s[j])))
        ++j;
    return j - i;
}

// The first n characters of s.
std::string_view firstChars(std::string_view s, size_t n) {
    size_t i = 0;
    for (size_t k = 0; k < n && i < s.size(); ++k)
        i += charLength(s, i);
    return s.substr(0, i);
}
} // namespace

TextField::TextField(Input& input, TextFieldOptions options)
    : Container(options.width, options.height), m_input(input), m_opts(std::move(options)) {
    auto& bg = add<Rect>(m_opts.width, m_opts.height, 6);
    bg.setFillColor(m_opts.background);
    bg.setStrokeColor(m_opts.border);
    bg.setStrokeWidth(2);
    m_bg = bg.ref();
    auto& shown = add<Text>("", m_opts.style);
    // Anchored at its left edge, so text grows to the right. The field's origin is its centre,
    // hence the minus half width.
    shown.setAnchor(0, 0.5f);
    shown.setPosition(-m_opts.width / 2 + kInset, 0);
    m_shown = shown.ref();
    auto& cursor = add<Rect>(2, m_opts.height * 0.6f);
    cursor.setFillColor(m_opts.textColor);
    cursor.setVisible(false);
    m_cursor = cursor.ref();
    // The nodes must exist by now, since refresh draws into them. Going through setText also cuts
    // the starting text to maxLength.
    setText(m_opts.text);

    addTapListener([this](TapEvent&) {
        focus();
        return true;
    });
    addTouchListener([](TouchEvent&) { return true; });
    m_hook = m_input.addFrameHook(ref(), [this](double now) {
        if (auto* c = m_cursor.get()) {
            // Visible in the first half of every 1000 ms: at 1300 the remainder is 300, so it
            // shows; at 1700 it is 700, so it hides.
            bool on = isFocused() && std::fmod(now, 2 * kBlinkMs) < kBlinkMs;
            if (c->isVisible() != on) c->setVisible(on);
        }
    });
}

// Keyboard and frame hook drop themselves once this object's handle is gone.
TextField::~TextField() = default;

void TextField::setText(std::string text) {
    if (m_opts.maxLength > 0 && countChars(text) > m_opts.maxLength)
        text = std::string(firstChars(text, m_opts.maxLength));
    m_text = std::move(text);
    refresh();
}

void TextField::setMaxLength(size_t n) {
    m_opts.maxLength = n;
    setText(m_text);
}

bool TextField::isFocused() const { return m_input.textTargetOwner() == this; }

void TextField::focus() {
    if (isFocused()) return;
    TextTarget t;
    t.owner = ref();
    t.insert = [this](std::string_view s) { insert(s); };
    t.erase = [this] { erase(); };
    // The listener hears Submitted before the field gives up the keyboard.
    t.submit = [this] {
        notify(TextFieldPhase::Submitted);
        blur();
    };
    t.blur = [this] {
        refresh();
        notify(TextFieldPhase::Ended);
    };
    m_input.setTextTarget(std::move(t));
    refresh();
    notify(TextFieldPhase::Began);
}

void TextField::blur() {
    if (isFocused()) m_input.clearTextTarget(this);
}

void TextField::insert(std::string_view utf8) {
    std::string add;
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) add += c; // one line: no control characters
    if (add.empty()) return;
    if (m_opts.maxLength > 0) {
        size_t have = countChars(m_text);
        if (have >= m_opts.maxLength) return;
        // With a limit of 5 and 3 characters present, a paste of 4 keeps its first 2.
        add = std::string(firstChars(add, m_opts.maxLength - have));
    }
    m_text += add;
    refresh();
    notify(TextFieldPhase::Changed);
}

void TextField::erase() {
    if (m_text.empty()) return;
    // Walks back to the lead byte, so a character of several bytes goes as a whole.
    size_t i = m_text.size() - 1;
    while (i > 0 && isContinuation(static_cast<unsigned char>(m_text[i])))
        --i;
    m_text.erase(i);
    refresh();
    notify(TextFieldPhase::Changed);
}

void TextField::refresh() {
    auto* shown = m_shown.as<Text>();
    if (!shown) return;
    bool placeholder = m_text.empty() && !isFocused();
    shown->setText(placeholder ? m_opts.placeholder : m_text);
    shown->setFillColor(placeholder ? m_opts.placeholderColor : m_opts.textColor);
    if (auto* c = m_cursor.get()) {
        // An empty field may be showing the placeholder, whose width must not push the cursor.
        float w = m_text.empty() ? 0 : shown->width();
        // Text longer than the field scrolls left so the end stays in view.
        float room = m_opts.width - 2 * kInset - 4;
        // In a field 300 wide the room is 280, so text 310 wide shifts by 30 and the cursor lands
        // at x = 140, 10 short of the right edge.
        float shift = w > room ? w - room : 0;
        shown->setX(-m_opts.width / 2 + kInset - shift);
        c->setX(-m_opts.width / 2 + kInset - shift + w + 2);
        c->setVisible(isFocused());
    }
}

void TextField::notify(TextFieldPhase phase) {
    if (m_opts.listener) m_opts.listener(*this, phase);
}

} // namespace eng
