#pragma once
// payTablePage: the frame the machine's three help pages share. The page background centred with its
// top at y 63, the close button just right of its top-right corner, the menu 30 units below its top;
// the page's own content goes below the menu. The machine comes as `cfgMachine` (the record) and
// `machineName` in the parameters; the payouts are shown at the stored bet.
#include <memory>
#include <string>

#include "engine/display/DisplayObject.h"
#include "engine/scene/Scene.h"
#include "game/core/value.h"
#include "game/machine/payTableLayout.h"
#include "game/machine/scriptPayTable.h"
#include "game/slots/machineConfig.h"

namespace eng {
class Group;
}

namespace vm {

class Game;

class PayTablePage : public eng::Scene {
  public:
    static constexpr float kPageTop = 63;
    static constexpr float kMenuOffset = 30;
    static constexpr float kScreenCentreX = 640;

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;

    const MachinePtr& machine() const { return m_machine; }
    const PayTableLayout& layout() const { return m_layout; }

  protected:
    PayTablePage(Game& game, const char* name) : m_game(game), m_name(name), m_menu(game) {}
    // The page's own content, below the menu (contentTop: the first free y).
    virtual void build(eng::Group& content, float contentTop) = 0;
    // Draws a section's symbols 8 units in from `left`, centred on `cy`: one at the icon width, or up to
    // four at half size in a square filled top-left, bottom-right, top-right, bottom-left.
    void drawSymbols(eng::Group& into, const PaySection& s, float left, float cy) const;
    // A line of text for the page when it has nothing else to show.
    void showNotice(eng::Group& into, const std::string& text, float y) const;
    float contentLeft() const { return kScreenCentreX - static_cast<float>(m_layout.contentWidth) / 2; }
    double bet() const;

    Game& m_game;
    const char* m_name;
    MachinePtr m_machine;
    std::string m_machineName;
    PayTableLayout m_layout;
    ScriptPayTable m_menu;
    eng::NodeRef m_menuGroup;

  private:
    void close();
    bool m_closing = false;
};

} // namespace vm
