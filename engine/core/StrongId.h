#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace eng {

// A handle number that only compares with handles of its own kind: a timer id cannot be handed to the
// tweens. Default-constructed it is null (no handle); the services that issue handles never issue 0.
template <class Tag> class StrongId {
  public:
    constexpr StrongId() = default;
    constexpr explicit StrongId(uint64_t value) : m_value(value) {}

    constexpr uint64_t value() const { return m_value; }
    constexpr bool isNull() const { return m_value == 0; }
    constexpr explicit operator bool() const { return m_value != 0; }

    // Ordered as issued (later handles are greater), so they can key sorted containers.
    friend constexpr auto operator<=>(StrongId, StrongId) = default;

  private:
    uint64_t m_value = 0;
};

} // namespace eng

template <class Tag> struct std::hash<eng::StrongId<Tag>> {
    size_t operator()(eng::StrongId<Tag> id) const noexcept { return std::hash<uint64_t>{}(id.value()); }
};
