#pragma once
// Numbers written with one picture per digit: an image set maps "0".."9" to <folder>/<digit>.png.
// The machine registers "payline" (slots/images/payLine) for the win badges of its pay lines.
#include <array>
#include <map>
#include <string>

#include "engine/display/Group.h"

namespace vm {

struct NumToImgOptions {
    std::string id; // the image set
    double numToConvert = 0;
    float x = 0, y = 0; // x: the horizontal centre of the row of digits; y: its vertical centre
    float scale = 1;    // applied to every digit picture
};

class UtilityNumToImg {
  public:
    // Registers an image set; an id that is already registered keeps its first folder.
    void createTable(const std::string& id, const std::string& folder);
    bool hasTable(const std::string& id) const { return m_tables.count(id) != 0; }
    // The picture path of one digit character, or "" when the set is unknown.
    std::string digitPath(const std::string& id, char digit) const;

    // A new group on top of `parent` showing the number, its digits touching, left to right. Characters
    // without a picture (a minus sign, a decimal point) are logged and skipped; an unknown set gives an
    // empty group.
    eng::Group& toImage(eng::Group& parent, const NumToImgOptions& options) const;

  private:
    std::map<std::string, std::array<std::string, 10>> m_tables;
};

} // namespace vm
