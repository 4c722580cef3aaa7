#pragma once
// Toasts: a short text in a dark box that slides in from an edge of the screen and slides away after a
// set time or when tapped. Each call makes an independent toast on the stage's top layer (no queue, not
// tied to a scene), so several can be on screen at once.
#include <functional>
#include <string>
#include <string_view>

#include "engine/display/DisplayObject.h"

namespace eng {
class Engine;
}

namespace vm {

class UtilityToast {
  public:
    static constexpr double kSlideMs = 250;

    // `print` is the game's print for the debug line "~~~~~TOAST~~~~~"; `isDebug` says whether to make it.
    UtilityToast(eng::Engine& engine, std::function<bool()> isDebug,
                 std::function<void(const std::string&)> print);

    // Shows a toast and answers its group (anchored at its centre; children "text" and "background").
    // durationMs 0 keeps it until tapped; direction "down" (default), "left" or "right" (anything else
    // is taken as "down"). Tapping it runs onTap once, then removes it at once.
    eng::NodeRef show(const std::string& text, double durationMs = 0, std::string_view direction = "down",
                      std::function<void()> onTap = {});
    // Slides the toast out the way it came and removes it; a toast already gone is left alone, and with
    // a direction other than the three the toast is removed at once.
    void destroy(const eng::NodeRef& toast, std::string_view direction);
    // Removes the toast at once.
    void trueDestroy(const eng::NodeRef& toast);

    // Font size of a toast's text: 2 % of the larger content side.
    float fontSize() const;

  private:
    eng::Engine& m_engine;
    std::function<bool()> m_isDebug;
    std::function<void(const std::string&)> m_print;
};

} // namespace vm
