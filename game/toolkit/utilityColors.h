#pragma once
// The named colour table: the 147 colour keywords of the web's colour names ("aliceblue" to
// "yellowgreen", with both the "gray" and "grey" spellings), for pay lines, the pay-lines page and the
// debugger's buttons. Colours are handed out as opaque eng::Color (channels 0..1).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Color.h"

namespace eng {
class Random;
}

namespace vm {

struct NamedColor {
    const char* name;
    uint8_t r, g, b; // 0..255
};

class UtilityColors {
  public:
    static constexpr int kCount = 147;

    explicit UtilityColors(eng::Random& random) : m_random(random) {}

    // The colour of that name (letter case does not matter). An unknown name logs one line and gives
    // opaque white, so a typo in a theme shows as white rather than failing the drawing.
    eng::Color newColor(std::string_view name) const;
    // The colour at random, every entry equally likely.
    eng::Color rndColor() const;
    // The n-th colour (1-based) of a fixed numbering: bright, distinct colours first (pay line n is drawn
    // in indexColor(n)), then the rest of the table alphabetically. Numbers past the end wrap around (148
    // is the first again), so a machine with more pay lines than colours still colours every line.
    eng::Color indexColor(int64_t n) const;

    // The table itself, for callers that want to know whether a name exists.
    static std::optional<eng::Color> find(std::string_view name);
    // The table in alphabetical order of the names; i from 0 to kCount - 1.
    static const NamedColor& entry(int i);

  private:
    eng::Random& m_random;
};

} // namespace vm
