/*
 * Draws a number as a row of digit pictures. createTable must first file the ten image paths under
 * an id; toImage then sets one image per digit from left to right and centres the finished row on
 * the given x.
 */
#include "game/toolkit/utilityNumToImg.h"

#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "game/app/utilities.h"

namespace vm {

void UtilityNumToImg::createTable(const std::string& id, const std::string& folder) {
    // The first table filed under an id stays; a later call with another folder changes nothing.
    if (m_tables.count(id)) return;
    std::array<std::string, 10> paths;
    for (int d = 0; d < 10; ++d)
        paths[static_cast<size_t>(d)] = folder + "/" + std::to_string(d) + ".png";
    m_tables.emplace(id, std::move(paths));
}

std::string UtilityNumToImg::digitPath(const std::string& id, char digit) const {
    auto it = m_tables.find(id);
    if (it == m_tables.end() || digit < '0' || digit > '9') return {};
    return it->second[static_cast<size_t>(digit - '0')];
}

eng::Group& UtilityNumToImg::toImage(eng::Group& parent, const NumToImgOptions& o) const {
    // Added to the parent before the id is checked, so a failed lookup still returns a valid,
    // empty group.
    auto& row = parent.add<eng::Group>();
    auto it = m_tables.find(o.id);
    if (o.id.empty() || it == m_tables.end()) {
        eng::Log::error("ERROR: no id set or defined");
        return row;
    }
    float scale = o.scale;
    float runX = 0;
    for (char ch : numberText(o.numToConvert)) {
        if (ch < '0' || ch > '9') {
            eng::Log::error(std::string("ERROR: no image path specified for the string character of: ") + ch);
            continue;
        }
        auto& digit = row.add<eng::Image>(it->second[static_cast<size_t>(ch - '0')]);
        digit.setAnchor(0, 0.5f);
        digit.setScale(scale, scale);
        digit.setPosition(runX, 0);
        runX += digit.width() * scale;
    }
    // runX now holds the full width: three digits of 20 at scale 1 make 60, so the row starts at x
    // - 30.
    row.setPosition(o.x - runX / 2, o.y);
    return row;
}

} // namespace vm
