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

std::string comma_value(double n) { return comma_value(numberText(n)); }

double round(double n, int places) {
    double scale = std::pow(10.0, places);
    return std::floor(n * scale + 0.5) / scale;
}

std::string number_format(double n, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    long double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // One rounding of the magnitude, split into whole and fraction digits, so 1999.999 gives 2,000.00.
    long double scaled = std::floor(std::fabs(static_cast<long double>(n)) * scale + 0.5L);
    long double whole = std::floor(scaled / scale);
    long double frac = scaled - whole * scale;
    std::string out = comma_value(numberText(static_cast<double>(whole)));
    if (decimals > 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*lld", decimals, static_cast<long long>(frac));
        out += ".";
        out += buf;
    }
    return out;
}

} // namespace vm
