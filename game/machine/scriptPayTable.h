#pragma once
// scriptPayTable: the menu at the top of the machine's three help pages ("Rules", "Pay Table", "Pay
// Lines"). A tap on a label opens its page in place of the one on show, with the same parameters; a tap
// on the label of the page on show does nothing. The label of the page on show is light green.
#include <string>
#include <vector>

#include "engine/display/DisplayObject.h"
#include "game/core/value.h"

namespace eng {
class Group;
}

namespace vm {

class Game;

class ScriptPayTable {
  public:
    struct Entry {
        std::string label, page;
    };
    static constexpr float kLabelGap = 50;

    explicit ScriptPayTable(Game& game) : m_game(game) {}

    // Prepares the entries and the menu's font.
    void setConfig();
    const std::vector<Entry>& entries() const { return m_entries; }
    const std::string& font() const { return m_font; }
    // Builds the labels left to right into `parent`, centred on x with their tops at y, each starting
    // kLabelGap after the end of the one before; `page` names the page on show, `params` are handed
    // to the page a label opens. Answers the group of the labels.
    eng::Group& createMenu(eng::Group& parent, float x, float y, const std::string& page,
                           const Value& params);
    // Colours the label of the page on show light green.
    void checkActiveMenu(eng::Group& menu, const std::string& page) const;

  private:
    void open(const std::string& page, const std::string& from, const Value& params);

    Game& m_game;
    std::vector<Entry> m_entries;
    std::string m_font;
};

} // namespace vm
