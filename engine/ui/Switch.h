#pragma once
// An on/off switch: a tap flips it. Drawn as a track and a knob, or as two pictures.
#include <functional>
#include <string>

#include "engine/core/Color.h"
#include "engine/display/BaseDir.h"
#include "engine/display/Group.h"

namespace eng {

class Switch;

struct SwitchOptions {
    std::string id{};
    bool on = false;
    // Pictures for the two states; both empty: a drawn track and knob of width x height.
    std::string onFile{};
    std::string offFile{};
    BaseDir baseDir = BaseDir::Resource;
    float width = 80, height = 40;
    Color onColor{0.3f, 0.75f, 0.35f, 1};
    Color offColor{0.45f, 0.45f, 0.5f, 1};
    Color knobColor{1, 1, 1, 1};
    bool enabled = true;
    // After every flip by a tap, with the new state.
    std::function<void(Switch&, bool on)> onChange{};
};

class Switch : public Group {
  public:
    explicit Switch(SwitchOptions options);

    const std::string& id() const { return m_opts.id; }
    bool isOn() const { return m_opts.on; }
    // Sets the state; `notify` also runs onChange (only when the state changes).
    void setState(bool on, bool notify = false);
    bool isEnabled() const { return m_opts.enabled; }
    void setEnabled(bool on) { m_opts.enabled = on; }

  private:
    void refresh();
    SwitchOptions m_opts;
    NodeRef m_track, m_knob, m_onImage, m_offImage;
};

} // namespace eng
