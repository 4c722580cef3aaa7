/*
 * Shows modal alerts one at a time and reports the chosen button to the alert's callback. show()
 * puts an alert in a queue, openNext() moves the front one into m_open when nothing is open, and
 * build() lays out its view on the stage's top layer. A tap, choose() and chooseIndex() all end in
 * answer(), which closes the view, runs the callback and opens the next alert. Button indices
 * count from 1 throughout.
 */
#include "engine/ui/Alerts.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/display/Group.h"
#include "engine/display/Image.h"
#include "engine/display/Rect.h"
#include "engine/display/Stage.h"
#include "engine/display/Text.h"
#include "engine/input/Events.h"

namespace eng {
namespace {
// The getters return references, so they need objects that outlive the call when no alert is open.
const std::string kEmpty;
const std::vector<std::string> kNoButtons;

constexpr float kButtonGap = 12;
constexpr float kTitleGap = 12;

const Color kShade{0, 0, 0, 0.55f};
} // namespace

Alerts::Alerts(Stage& stage) : m_stage(stage) {}

Alerts::~Alerts() {
    // The view hangs in the stage and its tap listeners hold `this`, so it must not stay there
    // after this object. The reference gives null when the view is already gone.
    if (DisplayObject* v = m_view.get()) v->removeSelf();
}

AlertId Alerts::show(std::string title, std::string message, std::vector<std::string> buttons, Callback cb) {
    if (buttons.empty()) {
        Log::warning("alert \"" + title + "\" has no buttons; giving it \"OK\"");
        buttons.push_back("OK");
    }
    Pending p{m_nextId++, std::move(title), std::move(message), std::move(buttons), std::move(cb)};
    AlertId id = p.id;
    m_queue.push_back(std::move(p));
    // With an alert open the new one waits; answer() or cancel() brings it up later.
    if (!m_open) openNext();
    return id;
}

void Alerts::cancel(AlertId id) {
    // An alert is either in the queue or in m_open, as openNext() moves it across. Cancelling
    // drops the callback without running it, and an unknown id changes nothing.
    std::erase_if(m_queue, [id](const Pending& p) { return p.id == id; });
    if (m_open && m_open->id == id) {
        close();
        openNext();
    }
}

const std::string& Alerts::title() const { return m_open ? m_open->title : kEmpty; }
const std::string& Alerts::message() const { return m_open ? m_open->message : kEmpty; }
const std::vector<std::string>& Alerts::buttons() const { return m_open ? m_open->buttons : kNoButtons; }

bool Alerts::choose(const std::string& label) {
    if (!m_open) return false;
    auto& b = m_open->buttons;
    // When two buttons share a label, the first one is chosen.
    auto it = std::find(b.begin(), b.end(), label);
    if (it == b.end()) return false;
    answer(static_cast<int>(it - b.begin()) + 1);
    return true;
}

bool Alerts::chooseIndex(int index) {
    if (!m_open || index < 1 || index > static_cast<int>(m_open->buttons.size())) return false;
    answer(index);
    return true;
}

DisplayObject* Alerts::buttonObject(int index) const {
    if (!m_open || index < 1 || index > static_cast<int>(m_buttonViews.size())) return nullptr;
    return m_buttonViews[index - 1].get();
}

void Alerts::openNext() {
    if (m_open || m_queue.empty()) return;
    // m_open must be filled before build(), which reads the texts, the buttons and the id from it.
    m_open = std::move(m_queue.front());
    m_queue.pop_front();
    build();
}

void Alerts::build() {
    const AlertStyle& st = m_style;
    const float sw = m_stage.contentWidth(), sh = m_stage.contentHeight();
    auto& view = m_stage.topLayer().add<Group>();
    view.setName("alert");
    m_view = view.ref();

    // The shade takes every touch and tap that misses the panel's buttons: the alert is modal.
    auto& shade = view.add<Rect>(sw, sh);
    shade.setAnchor(0, 0);
    shade.setFillColor(kShade);
    shade.addTouchListener([](TouchEvent&) { return true; });
    shade.addTapListener([](TapEvent&) { return true; });

    const float panelW = std::min(st.panelWidth, sw);
    // The floor of 1 keeps the wrapping width positive when the padding is wider than the panel.
    const float innerW = std::max(1.f, panelW - 2 * st.padding);
    auto& title =
        view.add<Text>(m_open->title, TextStyle{st.titleFont, st.titleSize, TextAlign::Center, innerW});
    title.setName("alertTitle");
    title.setFillColor(st.titleColor);
    auto& message =
        view.add<Text>(m_open->message, TextStyle{st.messageFont, st.messageSize, TextAlign::Center, innerW});
    message.setName("alertMessage");
    message.setFillColor(st.messageColor);

    // An empty text counts as no height, and the gap is kept only between two texts that are both
    // there.
    const float titleH = m_open->title.empty() ? 0 : title.height();
    const float messageH = m_open->message.empty() ? 0 : message.height();
    const float gap = titleH > 0 && messageH > 0 ? kTitleGap : 0;
    // The padding here parts the texts from the buttons; the two below are the panel's top and
    // bottom margins. With a title of 30, a message of 50, padding 20 and buttons 40 high, the
    // content is 30 + 12 + 50 + 20 + 40 = 152 and the panel 192.
    const float contentH = titleH + gap + messageH + st.padding + st.buttonHeight;
    float panelH = contentH + 2 * st.padding;

    // The panel is drawn under the texts: it goes just above the shade.
    if (!st.panelImage.empty()) {
        auto& panel = view.add<Image>(st.panelImage);
        panel.setName("alertPanel");
        // Scaled to the panel's width; taller than that only when the texts need it.
        if (panel.width() > 0) panelH = std::max(panelH, panel.height() * panelW / panel.width());
        panel.setWidth(panelW);
        panel.setHeight(panelH);
        panel.setPosition(sw / 2, sh / 2);
        view.moveToBack(panel);
    } else {
        auto& panel = view.add<Rect>(panelW, panelH, 16);
        panel.setName("alertPanel");
        panel.setPosition(sw / 2, sh / 2);
        panel.setFillColor(st.panelColor);
        panel.setStrokeColor(st.panelEdgeColor);
        panel.setStrokeWidth(3);
        view.moveToBack(panel);
    }
    // Sent back after the panel, so the order from the bottom is shade, panel, texts. The other
    // way round, the shade would cover the panel.
    view.moveToBack(shade);

    // The texts and the buttons, as one block in the middle of the panel.
    const float top = (sh - contentH) / 2;
    title.setAnchor(0.5f, 0);
    title.setPosition(sw / 2, top);
    message.setAnchor(0.5f, 0);
    message.setPosition(sw / 2, top + titleH + gap);

    const int n = static_cast<int>(m_open->buttons.size());
    // The buttons share the inner width evenly: with 300 and three buttons, each is (300 - 24) / 3
    // = 92 wide and their centres lie 104 apart. show() never lets the list be empty, so n is at
    // least 1.
    const float bw = (innerW - kButtonGap * (n - 1)) / n;
    const float by = top + contentH - st.buttonHeight / 2;
    m_buttonViews.clear();
    for (int i = 0; i < n; ++i) {
        auto& cell = view.add<Group>();
        cell.setName("alertButton");
        cell.setPosition((sw - innerW) / 2 + bw / 2 + i * (bw + kButtonGap), by);
        DisplayObject* face = nullptr;
        if (!st.buttonImage.empty()) {
            face = &cell.add<Image>(st.buttonImage, bw, st.buttonHeight);
        } else {
            auto& box = cell.add<Rect>(bw, st.buttonHeight, 10);
            box.setFillColor(st.buttonColor);
            box.setStrokeColor(st.buttonEdgeColor);
            box.setStrokeWidth(2);
            face = &box;
        }
        auto& label =
            cell.add<Text>(m_open->buttons[i], TextStyle{st.buttonFont, st.buttonSize, TextAlign::Center, 0});
        label.setFillColor(st.buttonLabelColor);
        // A long label is drawn smaller rather than past its button.
        const float room = bw - 16;
        if (room > 0 && label.width() > room)
            label.setFontSize(std::max(8.f, st.buttonSize * room / label.width()));
        const int index = i + 1;
        // The id is copied into the listener because m_open may hold another alert by the time the
        // tap arrives.
        const AlertId id = m_open->id;
        cell.addTouchListener([](TouchEvent&) { return true; });
        cell.addTapListener([this, index, id](TapEvent&) {
            // A second tap in the same dispatch, or a tap on an alert that is gone, does nothing.
            if (m_open && m_open->id == id) answer(index);
            return true;
        });
        // The face is kept rather than the cell, so buttonObject() hands out the picture or box
        // without its label.
        m_buttonViews.push_back(face->ref());
    }
}

void Alerts::close() {
    if (DisplayObject* v = m_view.get()) v->removeSelf();
    m_view = NodeRef();
    m_buttonViews.clear();
    m_open.reset();
}

// The index must lie within the button list; the callers see to that. Callback and label are taken
// out first because close() destroys m_open. The callback then runs with no alert open, so a
// show() inside it opens the front of the queue at once, earlier alerts before the new one, and
// the openNext() at the end finds an alert open and does nothing.
void Alerts::answer(int index) {
    if (!m_open) return;
    Callback cb = std::move(m_open->cb);
    std::string label = m_open->buttons[index - 1];
    close();
    if (cb) cb(index, label);
    openNext();
}

} // namespace eng
