/*
 * Decides whether one JSON value fits one declaration, switching on the declared type and sharing
 * two helpers for option lists and number bounds. Values are judged as they stand, with no
 * conversion: the text "5" is not a number.
 */
#include "game/configs/optionDeclaration.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace vm {

namespace {
bool isOption(const OptionDeclaration& decl, const nlohmann::ordered_json& v) {
    return v.is_string() && std::find(decl.options.begin(), decl.options.end(),
                                      v.get_ref<const std::string&>()) != decl.options.end();
}
// With bounds 10 to 500, both 10 and 500 pass and 9.5 fails; fractions inside the bounds pass too.
bool inBounds(const OptionDeclaration& decl, const nlohmann::ordered_json& v) {
    if (!v.is_number()) return false;
    double d = v.get<double>();
    return d >= decl.min && d <= decl.max;
}
} // namespace

bool checkDeclared(const OptionDeclaration& decl, const nlohmann::ordered_json& value) {
    using T = OptionDeclaration::Type;
    switch (decl.type) {
    case T::Bool:
        return value.is_boolean();
    case T::String:
        return value.is_string();
    case T::Number:
        return inBounds(decl, value);
    case T::NumberRandom:
        // The size test comes first so that the indexing stays in range. For 3 to 20, [5, 12]
        // passes, [12, 5] and [2, 12] fail.
        return value.is_array() && value.size() == 2 && inBounds(decl, value[0]) &&
               inBounds(decl, value[1]) && value[0].get<double>() <= value[1].get<double>();
    case T::Enum:
        return isOption(decl, value);
    case T::Table:
        if (!value.is_array()) return false;
        return std::all_of(value.begin(), value.end(),
                           [&](const auto& item) { return isOption(decl, item); });
    case T::Image:
    case T::Text:
    case T::Button:
        return false;
    }
    return false;
}

} // namespace vm
