/*
 * Stores named values and reads them back with tolerant conversions. The constructor and setAny
 * pass values through owned, which turns text literals and views into std::string. The numeric
 * readers look a name up with raw, then numberOf tries the stored type against a list of
 * arithmetic types and yields a double, which number, integer and flag each shape to their result.
 * An absent name or a type that does not match ends in the caller's fallback.
 */
#include "engine/scene/Values.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace eng {
namespace {

// Text literals arrive as const char*; the record keeps its own copy so nothing dangles.
std::any owned(std::any v) {
    if (auto p = std::any_cast<const char*>(&v)) return std::string(*p ? *p : "");
    if (auto p = std::any_cast<char*>(&v)) return std::string(*p ? *p : "");
    if (auto p = std::any_cast<std::string_view>(&v)) return std::string(*p);
    return v;
}

template <class T> bool readAs(const std::any& v, double& out) {
    if (auto p = std::any_cast<T>(&v)) {
        out = static_cast<double>(*p);
        return true;
    }
    return false;
}

// any_cast matches the exact stored type with no conversion, so the accepted types are tried in
// turn until one fits. Through double, integers beyond 2^53 in size can lose their lowest digits.
bool numberOf(const std::any& v, double& out) {
    return readAs<double>(v, out) || readAs<int>(v, out) || readAs<float>(v, out) ||
           readAs<int64_t>(v, out) || readAs<uint64_t>(v, out) || readAs<unsigned>(v, out) ||
           readAs<long>(v, out) || readAs<long long>(v, out) || readAs<unsigned long>(v, out) ||
           readAs<short>(v, out) || readAs<bool>(v, out);
}

} // namespace

Values::Values(std::initializer_list<std::pair<const std::string, std::any>> init) {
    for (const auto& [k, v] : init)
        m_values[k] = owned(v);
}

void Values::erase(std::string_view name) {
    auto it = m_values.find(name);
    if (it != m_values.end()) m_values.erase(it);
}

void Values::setAny(std::string name, std::any value) { m_values[std::move(name)] = owned(std::move(value)); }

const std::any* Values::raw(std::string_view name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

double Values::number(std::string_view name, double fallback) const {
    const std::any* v = raw(name);
    double out = 0;
    return v && numberOf(*v, out) ? out : fallback;
}

int Values::integer(std::string_view name, int fallback) const {
    const std::any* v = raw(name);
    double out = 0;
    if (!v || !numberOf(*v, out) || std::isnan(out)) return fallback;
    // Rounds halves away from zero (2.5 gives 3, -2.5 gives -3) and clamps before the cast, since
    // casting an out-of-range double to int is undefined: 1e12 gives INT_MAX.
    return static_cast<int>(std::clamp(std::round(out), double(INT_MIN), double(INT_MAX)));
}

bool Values::flag(std::string_view name, bool fallback) const {
    const std::any* v = raw(name);
    double out = 0;
    return v && numberOf(*v, out) ? out != 0 : fallback;
}

std::string Values::text(std::string_view name, std::string fallback) const {
    const std::any* v = raw(name);
    if (!v) return fallback;
    if (auto p = std::any_cast<std::string>(v)) return *p;
    if (auto p = std::any_cast<std::string_view>(v)) return std::string(*p);
    if (auto p = std::any_cast<const char*>(v)) return *p ? *p : "";
    return fallback;
}

// A lambda stored with set keeps its own closure type and is not found here; wrap it in
// std::function<void()> before storing.
std::function<void()> Values::callback(std::string_view name) const {
    if (auto p = find<std::function<void()>>(name)) return *p;
    return {};
}

} // namespace eng
