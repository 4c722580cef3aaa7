#pragma once
// Reading JSON that comes from a file or from outside into a record that keeps its keys in order.
// The text must keep within the bounds of engine/data/JsonLimits.h, and reading takes time in proportion
// to its length: the ordered record finds a key by a walk along its list, so building one key by key
// through it would take time in the square of the number of keys.
#include <string_view>

#include <nlohmann/json.hpp>

namespace eng {

// The document, or a discarded value when the text is not JSON or lies beyond the bounds. A key given
// twice in one record keeps its first place and takes the last value, as the plain parser does.
nlohmann::ordered_json parseBoundedJson(std::string_view text);

} // namespace eng
