#pragma once
// The lobby's filter bar: "Sort By:" and the four filter labels. A single tap on a label hands on the
// filter's id (the label in lower case without its spaces: "all", "favorites", "newest", "mostplayed");
// the chosen filter's label shows red, the others white.
#include <functional>
#include <string>
#include <vector>

#include "engine/display/DisplayObject.h"

namespace eng {
class Group;
}

namespace vm {

class FilterBar {
  public:
    static constexpr float kX = 100, kY = 90, kSize = 35;
    static constexpr float kFirstX = 150, kGap = 100; // inside the bar
    static constexpr const char* kLabels[] = {"All", "Favorites", "Newest", "Most Played"};

    FilterBar(eng::Group& parent, const std::string& font, std::function<void(const std::string& id)> onTap);
    ~FilterBar();
    FilterBar(const FilterBar&) = delete;
    FilterBar& operator=(const FilterBar&) = delete;

    void paint(const std::string& selected);
    static std::string idOf(const std::string& label);
    eng::DisplayObject* label(const std::string& id) const;

  private:
    struct Entry {
        std::string id;
        eng::NodeRef text;
    };
    eng::NodeRef m_group;
    std::vector<Entry> m_entries;
};

} // namespace vm
