#pragma once
// A row of tabs across a bar; exactly one is selected.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/display/BaseDir.h"
#include "engine/display/Group.h"
#include "engine/display/Text.h"

namespace eng {

class TabBar;

struct TabBarButton {
    std::string id{};
    std::string label{};
    // Optional pictures; without them the tab is a drawn cell.
    std::string defaultFile{};
    std::string overFile{};
    bool selected = false;
};

struct TabBarOptions {
    float width = 1280, height = 50; // (x, y) of the bar is its top-left corner
    std::vector<TabBarButton> buttons{};
    BaseDir baseDir = BaseDir::Resource;
    TextStyle labelStyle{"native.systemFont", 15, TextAlign::Center, 0};
    Color background{0.12f, 0.08f, 0.2f, 1};
    Color selectedFill{0.45f, 0.3f, 0.7f, 1};
    Color labelColor{0.85f, 0.85f, 0.9f, 1};
    Color selectedLabelColor{1, 1, 1, 1};
    // When a tap selects a tab (also when it was already selected), with its 1-based index.
    std::function<void(TabBar&, int index, const std::string& id)> onSelect{};
};

// Tabs share the bar's width equally. Indexes are 1-based, as the game counts them.
class TabBar : public Group {
  public:
    explicit TabBar(TabBarOptions options);

    int selected() const { return m_selected; }
    const std::string& selectedId() const;
    int count() const { return static_cast<int>(m_opts.buttons.size()); }
    // Selects a tab (no callback unless `notify`). Out-of-range indexes are ignored with a log line.
    void setSelected(int index, bool notify = false);
    // The drawn cell of a tab, for tests that tap it.
    DisplayObject* tabObject(int index) const;

  private:
    void refresh();
    TabBarOptions m_opts;
    int m_selected = 0;
    std::vector<NodeRef> m_cells, m_overs, m_labels;
};

} // namespace eng
