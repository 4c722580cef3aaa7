#pragma once
// What a remote value must be to override a setting: its type and bounds.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vm {

struct OptionDeclaration {
    enum class Type { Bool, String, Number, NumberRandom, Enum, Table, Image, Text, Button };

    Type type = Type::Bool;
    double min = 0;
    double max = 0;
    std::vector<std::string> options; // enum and table

    static OptionDeclaration boolean() { return {Type::Bool, 0, 0, {}}; }
    static OptionDeclaration text() { return {Type::String, 0, 0, {}}; }
    static OptionDeclaration number(double lo, double hi) { return {Type::Number, lo, hi, {}}; }
    static OptionDeclaration numberRandom(double lo, double hi) { return {Type::NumberRandom, lo, hi, {}}; }
    static OptionDeclaration oneOf(std::vector<std::string> opts) {
        return {Type::Enum, 0, 0, std::move(opts)};
    }
    static OptionDeclaration listOf(std::vector<std::string> opts) {
        return {Type::Table, 0, 0, std::move(opts)};
    }
    static OptionDeclaration of(Type t) { return {t, 0, 0, {}}; }
};

// True when `value` meets the declaration:
//   bool: a boolean; string: a text; number: a number from min to max, both included;
//   numberRandom: a list [low, high] of two numbers, low not above high, both from min to max;
//   enum: a text equal to one of the options; table: a list whose every element is one of the options
//   (an empty list passes); image, text, button: nothing.
bool checkDeclared(const OptionDeclaration& decl, const nlohmann::ordered_json& value);

} // namespace vm
