/*
 * Puts modal popups on the stage's top layer and gives the engine's alerts a matching look. Both
 * kinds of popup start from makePopup(), which supplies a group with a dimming layer, and then add
 * their picture, texts and a way to close. Closing means removing the group, by a tap through
 * closeOnTap() or by a timer; either way works on a node reference, so it does nothing once the
 * popup has gone. References to the popups collect in m_open, which open() tidies when asked.
 */
#include "game/toolkit/utilityPopups.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Events.h"
#include "engine/ui/Alerts.h"
#include "game/configs/configFonts.h"

namespace vm {

namespace {
constexpr eng::Color kTextColor{0.54f, 0.51f, 0.45f, 1};

// The popup's group with its dimming layer, which swallows every touch and tap.
eng::Group& makePopup(eng::Stage& stage, const char* name) {
    auto& group = stage.topLayer().add<eng::Group>();
    group.setName(name);
    auto& dim = group.add<eng::Rect>(stage.contentWidth(), stage.contentHeight());
    dim.setName("dim");
    // Anchored at its top left corner, so that a rectangle of the content's size covers the
    // content area from the group's origin.
    dim.setAnchor(0, 0);
    dim.setFillColor({0, 0, 0, 0.5f});
    dim.addTouchListener([](eng::TouchEvent&) { return true; });
    dim.addTapListener([](eng::TapEvent&) { return true; });
    return group;
}

// The listener keeps a reference to the popup rather than a pointer, so a tap that comes after the
// popup was removed finds nothing to do. Touches end at the button too, like those on the dimming
// layer.
void closeOnTap(eng::DisplayObject& button, eng::NodeRef popup) {
    button.addTapListener([popup](eng::TapEvent&) {
        if (auto* p = popup.get()) p->removeSelf();
        return true;
    });
    button.addTouchListener([](eng::TouchEvent&) { return true; });
}
} // namespace

// Both arguments are kept by reference and used again by each popup, so they must outlive this
// object. The alert style is handed over once, with the fonts that the configuration gives at this
// moment.
UtilityPopups::UtilityPopups(eng::Engine& engine, const ConfigFonts& fonts)
    : m_engine(engine), m_fonts(fonts) {
    eng::AlertStyle style;
    style.titleFont = fonts.get("popups", 2);
    style.messageFont = fonts.get("popups", 1);
    style.buttonFont = fonts.get("popups", 2);
    style.titleSize = 36;
    style.messageSize = 26;
    style.buttonSize = 28;
    // On the frame's deep purple: the title in the frame's gold, the message and the labels light.
    style.titleColor = {1.f, 0.84f, 0.42f, 1};
    style.messageColor = {0.93f, 0.9f, 0.97f, 1};
    style.buttonLabelColor = {1, 1, 1, 1};
    style.panelImage = kMessageFrame;
    style.buttonImage = kAlertButton;
    style.panelWidth = 640;
    style.padding = 48; // clear of the frame's rim and corner stars
    style.buttonHeight = 68;
    engine.alerts().setStyle(std::move(style));
}

void UtilityPopups::message(const std::string& title, const std::string& body) {
    eng::Stage& stage = m_engine.stage();
    float cx = stage.contentWidth() / 2, cy = stage.contentHeight() / 2;
    auto& group = makePopup(stage, "popupMessage");
    auto& frame = group.add<eng::Image>(kMessageFrame);
    frame.setPosition(cx, cy);
    // The texts and the close button are placed from the frame's edges, not from the screen's, so
    // they follow a picture of another size. A frame 400 high centred at y 300 has its top at 100,
    // which puts the body at 250.
    float top = cy - frame.height() / 2, right = cx + frame.width() / 2;

    if (!title.empty()) {
        eng::TextStyle style;
        style.font = m_fonts.get("popups", 2);
        // Each byte of the title takes 1.5 off the size: 20 bytes give 30, and from 32 bytes on
        // the size stays at 12. Since size() counts bytes, a character that takes several in UTF-8
        // shrinks the title more.
        style.size = std::max(kMinFontSize, 60.f - 1.5f * static_cast<float>(title.size()));
        style.align = eng::TextAlign::Center;
        style.wrapWidth = 400;
        auto& text = group.add<eng::Text>(title, style);
        text.setName("title");
        text.setFillColor(kTextColor);
        // Its top half its own height below the frame's top.
        text.setPosition(cx, top + text.height());
    }
    eng::TextStyle style;
    style.font = m_fonts.get("popups", 1);
    style.size = 40;
    style.align = eng::TextAlign::Center;
    style.wrapWidth = 760;
    auto& text = group.add<eng::Text>(body, style);
    text.setName("body");
    text.setFillColor(kTextColor);
    text.setPosition(cx, top + 150);

    // Added last, so it is drawn over the title and the body that reach under it.
    auto& close = group.add<eng::Image>(kMessageClose);
    close.setPosition(right - 18, top + 50);
    closeOnTap(close, group.ref());
    // Closing does not touch this list; the entry of a closed popup stays until open() sweeps it
    // out.
    m_open.push_back(group.ref());
}

void UtilityPopups::alert(const std::string& text, double durationMs) {
    eng::Stage& stage = m_engine.stage();
    float cx = stage.contentWidth() / 2;
    auto& group = makePopup(stage, "popupAlert");
    auto& banner = group.add<eng::Image>(kAlertBanner);
    banner.setAnchor(0.5f, 0);
    banner.setPosition(cx, 125);
    // The banner is anchored at the middle of its top edge, so 125 is its top and half its height
    // leads to its middle: a banner 80 high gives 165.
    float middle = 125 + banner.height() / 2;

    eng::TextStyle style;
    style.font = m_fonts.get("popups", 1);
    // One unit less for each byte: 30 bytes give 40, and from 58 bytes on the size stays at 12.
    style.size = std::max(kMinFontSize, 70.f - static_cast<float>(text.size()));
    style.align = eng::TextAlign::Center;
    auto& label = group.add<eng::Text>(text, style);
    label.setName("text");
    label.setFillColor(kTextColor);
    label.setPosition(cx, middle - 5);

    eng::NodeRef ref = group.ref();
    if (durationMs > 0) {
        m_engine.timers().after(
            durationMs,
            [ref] {
                if (auto* p = ref.get()) p->removeSelf();
            },
            ref);
    } else {
        auto& close = group.add<eng::Image>(kAlertClose);
        close.setPosition(cx + banner.width() / 2 - 18, middle);
        closeOnTap(close, ref);
    }
    m_open.push_back(ref);
}

std::vector<eng::NodeRef> UtilityPopups::open() const {
    // Sweeping changes the list inside a const call, which is why m_open is mutable. The remaining
    // entries keep their order, and the caller gets a copy.
    std::erase_if(m_open, [](const eng::NodeRef& r) { return !r; });
    return m_open;
}

} // namespace vm
