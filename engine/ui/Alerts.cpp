#include "engine/ui/Alerts.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/display/Group.h"
#include "engine/display/Rect.h"
#include "engine/display/Stage.h"
#include "engine/display/Text.h"
#include "engine/input/Events.h"

namespace eng {
namespace {
const std::string kEmpty;
const std::vector<std::string> kNoButtons;

constexpr float kPanelW = 560;
constexpr float kPad = 24;
constexpr float kButtonH = 56;
constexpr float kButtonGap = 12;

const Color kShade{0, 0, 0, 0.55f};
const Color kPanel{0.13f, 0.09f, 0.22f, 0.97f};
const Color kPanelEdge{0.85f, 0.68f, 0.25f, 1};
const Color kButton{0.33f, 0.2f, 0.52f, 1};
const Color kWhite{1, 1, 1, 1};
const Color kSoft{0.88f, 0.86f, 0.94f, 1};
} // namespace

Alerts::Alerts(Stage& stage) : m_stage(stage) {}

Alerts::~Alerts() {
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
    if (!m_open) openNext();
    return id;
}

void Alerts::cancel(AlertId id) {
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
    m_open = std::move(m_queue.front());
    m_queue.pop_front();
    build();
}

void Alerts::build() {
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

    const float innerW = kPanelW - 2 * kPad;
    auto& title =
        view.add<Text>(m_open->title, TextStyle{"native.systemFontBold", 28, TextAlign::Center, innerW});
    title.setFillColor(kWhite);
    auto& message =
        view.add<Text>(m_open->message, TextStyle{"native.systemFont", 21, TextAlign::Center, innerW});
    message.setFillColor(kSoft);

    const float titleH = m_open->title.empty() ? 0 : title.height();
    const float messageH = m_open->message.empty() ? 0 : message.height();
    const float panelH = kPad + titleH + (titleH > 0 ? 12 : 0) + messageH + kPad + kButtonH + kPad;
    const float top = (sh - panelH) / 2;

    auto& panel = view.add<Rect>(kPanelW, panelH, 16);
    panel.setPosition(sw / 2, sh / 2);
    panel.setFillColor(kPanel);
    panel.setStrokeColor(kPanelEdge);
    panel.setStrokeWidth(3);
    // The panel is drawn under the texts: move it just above the shade.
    view.moveToBack(panel);
    view.moveToBack(shade);

    title.setAnchor(0.5f, 0);
    title.setPosition(sw / 2, top + kPad);
    message.setAnchor(0.5f, 0);
    message.setPosition(sw / 2, top + kPad + titleH + (titleH > 0 ? 12 : 0));

    const int n = static_cast<int>(m_open->buttons.size());
    const float bw = (innerW - kButtonGap * (n - 1)) / n;
    const float by = top + panelH - kPad - kButtonH / 2;
    m_buttonViews.clear();
    for (int i = 0; i < n; ++i) {
        auto& cell = view.add<Group>();
        cell.setName("alertButton");
        cell.setPosition((sw - innerW) / 2 + bw / 2 + i * (bw + kButtonGap), by);
        auto& face = cell.add<Rect>(bw, kButtonH, 10);
        face.setFillColor(kButton);
        face.setStrokeColor(kPanelEdge);
        face.setStrokeWidth(2);
        auto& label =
            cell.add<Text>(m_open->buttons[i], TextStyle{"native.systemFontBold", 22, TextAlign::Center, 0});
        label.setFillColor(kWhite);
        const int index = i + 1;
        const AlertId id = m_open->id;
        cell.addTouchListener([](TouchEvent&) { return true; });
        cell.addTapListener([this, index, id](TapEvent&) {
            // A second tap in the same dispatch, or a tap on an alert that is gone, does nothing.
            if (m_open && m_open->id == id) answer(index);
            return true;
        });
        m_buttonViews.push_back(face.ref());
    }
}

void Alerts::close() {
    if (DisplayObject* v = m_view.get()) v->removeSelf();
    m_view = NodeRef();
    m_buttonViews.clear();
    m_open.reset();
}

void Alerts::answer(int index) {
    if (!m_open) return;
    Callback cb = std::move(m_open->cb);
    std::string label = m_open->buttons[index - 1];
    close();
    if (cb) cb(index, label);
    openNext();
}

} // namespace eng
