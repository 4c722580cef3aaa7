#include "game/core/numberFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vm {

std::string numberText(double n) {
    if (std::isnan(n)) return "nan";
    if (std::isinf(n)) return n > 0 ? "inf" : "-inf";
    char buf[64];
    if (std::floor(n) == n && std::fabs(n) < 1e15)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
    else
        std::snprintf(buf, sizeof buf, "%.14g", n);
    return buf;
}

std::string comma_value(std::string_view digits) {
    size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    size_t end = start;
    while (end < digits.size() && std::isdigit(static_cast<unsigned char>(digits[end])))
        ++end;
    if (end == start) return std::string(digits);
    std::string out(digits.substr(0, start));
    size_t run = end - start;
    for (size_t i = 0; i < run; ++i) {
        if (i > 0 && (run - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[start + i]);
    }
    out.append(digits.substr(end));
    return out;
}

namespace {

// Up to 2^53 every whole number is exact; past it the digits are the double's own value, which is still
// a whole number, grouped as far as 10^21. Beyond that no box shows the digits: the exponent text stays.
constexpr double kExactWhole = 9007199254740992.0;
constexpr double kLargestGrouped = 1e21;

// The digits of a whole, finite n of magnitude below kLargestGrouped, with a leading minus when negative.
std::string wholeDigits(double n) {
    char buf[64];
    if (std::fabs(n) <= kExactWhole)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
    else
        std::snprintf(buf, sizeof buf, "%.0f", n);
    return buf;
}

} // namespace

std::string comma_value(double n) {
    if (!std::isfinite(n) || std::fabs(n) >= kLargestGrouped) return numberText(n);
    if (std::floor(n) == n) return comma_value(wholeDigits(n));
    std::string text = numberText(n);
    // Only between 10^15 and 2^52 can a number with a fraction come out as an exponent: show it whole.
    if (text.find('e') != std::string::npos) return comma_value(wholeDigits(std::round(n)));
    return comma_value(text);
}

double round(double n, int places) {
    double scale = std::pow(10.0, places);
    return std::floor(n * scale + 0.5) / scale;
}

std::string number_format(double n, int decimals) {
    if (!std::isfinite(n) || std::fabs(n) >= kLargestGrouped) return numberText(n);
    decimals = std::clamp(decimals, 0, 9);
    long double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // One rounding of the magnitude, split into whole and fraction digits, so 1999.999 gives 2,000.00.
    // Past 2^53 a double has no fraction to show.
    long double magnitude = std::fabs(static_cast<long double>(n));
    long double whole, frac = 0;
    if (magnitude >= kExactWhole) {
        whole = magnitude;
    } else {
        long double scaled = std::floor(magnitude * scale + 0.5L);
        whole = std::floor(scaled / scale);
        frac = scaled - whole * scale;
    }
    // A negative amount keeps its sign (rounded by its magnitude, so -2.5 gives -3); one that rounds to
    // zero shows no sign.
    std::string out = (n < 0 && (whole > 0 || frac > 0)) ? "-" : "";
    out += comma_value(wholeDigits(static_cast<double>(whole)));
    if (decimals > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*lld", decimals, static_cast<long long>(frac));
        out += ".";
        out += buf;
    }
    return out;
}

} // namespace vm
