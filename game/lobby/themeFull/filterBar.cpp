/*
 * Builds the row of filter labels and turns a tap on one into a call of the `onTap` handler given
 * to the constructor. Labels are laid out left to right by measured width, and each is remembered
 * by its id, which `paint` and `label` use to find it again. Tapping does not recolour anything
 * here; the caller does that through `paint`.
 */
#include "game/lobby/themeFull/filterBar.h"

#include <cctype>

#include "engine/display/Objects.h"
#include "engine/input/Events.h"

namespace vm {

namespace {
constexpr eng::Color kSelected{1, 0, 0, 1};
constexpr eng::Color kOther{1, 1, 1, 1};
// The bar lies over the drifting background, moon and all: a dark shadow keeps white on pale legible.
constexpr eng::Color kShadow{0.08f, 0.02f, 0.16f, 0.85f};
constexpr float kShadowOffset = 2;
} // namespace

FilterBar::FilterBar(eng::Group& parent, const std::string& font,
                     std::function<void(const std::string&)> onTap) {
    auto& bar = parent.add<eng::Group>();
    bar.setName("lobbyFilters");
    bar.setPosition(kX, kY);
    m_group = bar.ref();
    auto addText = [&](const char* text, float x) -> eng::Text& {
        // The shadow is added before the label so that it lies beneath it; only the label is
        // returned, so taps and colours go there.
        auto& shadow = bar.add<eng::Text>(text, eng::TextStyle{font, kSize, eng::TextAlign::Left, 0});
        shadow.setAnchor(0, 0.5f);
        shadow.setPosition(x + kShadowOffset, kShadowOffset);
        shadow.setFillColor(kShadow);
        auto& t = bar.add<eng::Text>(text, eng::TextStyle{font, kSize, eng::TextAlign::Left, 0});
        t.setAnchor(0, 0.5f);
        t.setX(x);
        return t;
    };
    addText("Sort By:", 0);
    float x = kFirstX;
    for (const char* text : kLabels) {
        eng::Text& label = addText(text, x);
        std::string id = idOf(text);
        label.addTapListener([onTap, id](eng::TapEvent&) {
            onTap(id);
            return true;
        });
        // The next label starts after this one's real width: one 60 wide at 150 puts the next at
        // 150 + 60 + 100 = 310.
        x += label.width() + kGap;
        m_entries.push_back({id, label.ref()});
    }
}

FilterBar::~FilterBar() {
    // The reference is checked first because the group may already have gone with its parent.
    if (auto* g = m_group.get()) g->removeSelf();
}

void FilterBar::paint(const std::string& selected) {
    for (auto& e : m_entries)
        if (auto* t = e.text.as<eng::Text>()) t->setFillColor(e.id == selected ? kSelected : kOther);
}

std::string FilterBar::idOf(const std::string& label) {
    std::string id;
    // `unsigned char` matters: passing a negative `char` to `isspace` or `tolower` is undefined.
    for (unsigned char c : label)
        if (!std::isspace(c)) id.push_back(static_cast<char>(std::tolower(c)));
    return id;
}

eng::DisplayObject* FilterBar::label(const std::string& id) const {
    for (const auto& e : m_entries)
        if (e.id == id) return e.text.get();
    return nullptr;
}

} // namespace vm
