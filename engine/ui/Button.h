#pragma once
// A push button: a default and a pressed look (two pictures, or drawn shapes) and an optional label.
#include <functional>
#include <string>

#include "engine/core/Color.h"
#include "engine/display/BaseDir.h"
#include "engine/display/Group.h"
#include "engine/display/Text.h"
#include "engine/input/Events.h"

namespace eng {

class Button;

struct ButtonOptions {
    std::string id{};
    // Pictures. With defaultFile empty the button is drawn as a (rounded) rectangle.
    std::string defaultFile{};
    std::string overFile{}; // empty: the default picture, darkened while pressed
    BaseDir baseDir = BaseDir::Resource;
    float width = 0, height = 0; // 0: the picture's own size (shapes: 120 x 40)

    // Drawn shape.
    float cornerRadius = 8;
    Paint fillDefault = Paint::solid(Color{0.35f, 0.2f, 0.55f, 1});
    Paint fillOver = Paint::solid(Color{0.55f, 0.35f, 0.8f, 1});
    Color strokeColor{1, 0.84f, 0.3f, 1};
    float strokeWidth = 0;

    // Label, centred.
    std::string label{};
    TextStyle labelStyle{"native.systemFont", 20, TextAlign::Center, 0};
    Color labelColorDefault{1, 1, 1, 1};
    Color labelColorOver{1, 1, 1, 1};

    bool enabled = true;
    // Pressed: the finger went down on it. Release: it came up over the button (not after sliding off).
    std::function<void(Button&, const TouchEvent&)> onPress{};
    std::function<void(Button&, const TouchEvent&)> onRelease{};
    // Every phase the button sees (began, moved, ended, cancelled).
    std::function<void(Button&, const TouchEvent&)> onEvent{};
};

// The button takes the focus of the touch that presses it; it looks pressed while the finger stays on
// it. Inside a scroll view, a finger that moves farther than a tap hands the touch to the scroll view
// (the button shows its default look again, and onEvent sees Cancelled). An enabled button keeps taps
// from reaching tap listeners below it; a disabled one lets touches and taps through to what lies below.
class Button : public Group {
  public:
    explicit Button(ButtonOptions options);

    const std::string& id() const { return m_opts.id; }
    bool isEnabled() const { return m_opts.enabled; }
    void setEnabled(bool on);
    bool isPressed() const { return m_pressed; }
    void setLabel(std::string text);
    const std::string& label() const { return m_opts.label; }
    // The label object (nullptr without a label).
    Text* labelObject() const { return m_label.as<Text>(); }

  private:
    bool onTouch(TouchEvent& e);
    void showPressed(bool on);
    bool inside(Vec2 contentPoint) const;

    ButtonOptions m_opts;
    NodeRef m_default, m_over, m_label;
    bool m_pressed = false;
    bool m_tracking = false;
};

} // namespace eng
