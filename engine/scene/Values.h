#pragma once
// A record of named values of any type: the parameters handed to a scene's handlers and the app-wide values
// the scene manager keeps for the run.
#include <any>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace eng {

class Values {
  public:
    Values() = default;
    // Values{{"machineName", "vellamire"}, {"freeSpins", 10}}; text literals are kept as std::string.
    Values(std::initializer_list<std::pair<const std::string, std::any>> init);

    bool has(std::string_view name) const { return m_values.find(name) != m_values.end(); }
    bool empty() const { return m_values.empty(); }
    size_t size() const { return m_values.size(); }
    void erase(std::string_view name);
    void clear() { m_values.clear(); }

    template <class T> void set(std::string name, T&& value) {
        if constexpr (std::is_convertible_v<T, std::string_view> &&
                      !std::is_same_v<std::decay_t<T>, std::string>)
            m_values[std::move(name)] = std::string(std::string_view(value));
        else
            m_values[std::move(name)] = std::any(std::forward<T>(value));
    }
    void setAny(std::string name, std::any value);

    // The value when it is there and of exactly type T, else nullptr.
    template <class T> const T* find(std::string_view name) const {
        auto it = m_values.find(name);
        return it == m_values.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T> T* find(std::string_view name) {
        auto it = m_values.find(name);
        return it == m_values.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The value of exactly type T, or the fallback when missing or of another type.
    template <class T> T get(std::string_view name, T fallback = T{}) const {
        const T* p = find<T>(name);
        return p ? *p : fallback;
    }
    const std::any* raw(std::string_view name) const;

    // Typed readers that accept any arithmetic type (an int stored, a double read) and, for text,
    // std::string, std::string_view or const char*. Missing or non-matching values give the fallback.
    double number(std::string_view name, double fallback = 0) const;
    int integer(std::string_view name, int fallback = 0) const;
    // True for true and for non-zero numbers; false when missing.
    bool flag(std::string_view name, bool fallback = false) const;
    std::string text(std::string_view name, std::string fallback = {}) const;
    // A stored std::function<void()> that is not empty, else an empty function.
    std::function<void()> callback(std::string_view name) const;

    const std::map<std::string, std::any, std::less<>>& all() const { return m_values; }

  private:
    std::map<std::string, std::any, std::less<>> m_values;
};

} // namespace eng
