#pragma once
// Modal messages over a dimmed screen: a framed message with a title and a body, and a one-line alert
// banner that closes by itself or by its close button. The popup is the module's own: nothing is handed
// back, and while it is up the dimming layer swallows every touch outside its close button.
//
// The module also dresses the engine's alerts (the questions with buttons, such as "Out of credits!") in
// the popups' frame, fonts and colours and the menu's button art, so that they look like the game.
#include <string>
#include <vector>

#include "engine/display/DisplayObject.h"

namespace eng {
class Engine;
}

namespace vm {

class ConfigFonts;

class UtilityPopups {
  public:
    static constexpr const char* kMessageFrame = "utilities/images/popupBg.png";
    static constexpr const char* kMessageClose = "utilities/images/popupClose.png";
    static constexpr const char* kAlertBanner = "utilities/images/toastBg.png";
    static constexpr const char* kAlertClose = "utilities/images/toastClose.png";
    // The face of each button of the engine's alerts.
    static constexpr const char* kAlertButton = "hud/images/menu/Cell.png";
    // Long titles and alert texts would shrink to nothing; they stop at this size.
    static constexpr float kMinFontSize = 12;

    // Also sets the engine's alert style (see above).
    UtilityPopups(eng::Engine& engine, const ConfigFonts& fonts);

    // The framed message; an empty title shows no title text.
    void message(const std::string& title, const std::string& body);
    // The banner; durationMs above 0 closes it after that time (and it has no close button), otherwise
    // it stays until its close image is tapped.
    void alert(const std::string& text, double durationMs = 0);

    // The popups on screen, oldest first (tests and the debugger).
    std::vector<eng::NodeRef> open() const;

  private:
    eng::Engine& m_engine;
    const ConfigFonts& m_fonts;
    mutable std::vector<eng::NodeRef> m_open;
};

} // namespace vm
