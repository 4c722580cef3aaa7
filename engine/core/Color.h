#pragma once
#include <cstdint>
#include <optional>

namespace eng {

// Colour channels as the game writes them: 0..1 floats.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    static Color rgb255(int r, int g, int b, int a = 255) {
        return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

// A vertical gradient from the top colour to the bottom colour.
struct Gradient {
    Color top;
    Color bottom;
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

// A fill is a solid colour or a vertical gradient.
struct Paint {
    Color color{1, 1, 1, 1};
    std::optional<Gradient> gradient;
    static Paint solid(Color c) { return {c, std::nullopt}; }
    static Paint vertical(Color top, Color bottom) { return {top, Gradient{top, bottom}}; }
};

} // namespace eng
