#pragma once
// A button of the machine's bottom bar: a picture that shows its pressed look while held and hands every
// touch phase to the scene's handler. The spin button also has an auto-spin look and, in the bonus
// machine and during free spins, a bonus look; a locked button keeps whatever picture it shows. A
// disabled button takes no part in touches at all (the buttons that change the bet, while a free-spin run
// fixes it):
// it swallows them without a pressed look and without calling the handler.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/display/Objects.h"
#include "engine/input/Events.h"

namespace vm {

class MachineButton : public eng::Group {
  public:
    using Handler = std::function<void(const std::string& id, eng::TouchPhase phase)>;

    MachineButton(std::string id, std::string defaultImage, std::string overImage, std::string autoSpinImage,
                  Handler handler);

    const std::string& id() const { return m_id; }
    bool locked() const { return m_locked; }
    void setLocked(bool on) { m_locked = on; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isBonusButton() const { return m_bonus; }
    void setBonusButton(bool on) { m_bonus = on; }
    bool hasAutoSpinImage() const { return !m_autoPath.empty(); }
    // Shows one of the button's pictures, or any other picture by path (the bonus looks).
    void showDefault() { showPicture(m_defaultPath); }
    void showPressed() { showPicture(m_overPath); }
    void showAutoSpin() {
        if (hasAutoSpinImage()) showPicture(m_autoPath);
    }
    void showPicture(const std::string& path);
    const std::string& shownPicture() const { return m_shown; }
    // The picture's box on screen (the spin tap's position and size).
    eng::Box box() const;
    // The touch entry point; the input dispatcher calls it.
    bool onTouch(eng::TouchEvent& e);

  private:
    std::string m_id, m_defaultPath, m_overPath, m_autoPath, m_shown;
    Handler m_handler;
    eng::NodeRef m_picture;
    eng::NodeRef m_hit; // takes the touches, so a change of picture never loses the finger
    std::vector<std::pair<std::string, eng::NodeRef>> m_pictures;
    bool m_locked = false;
    bool m_bonus = false;
    bool m_enabled = true;
};

} // namespace vm
