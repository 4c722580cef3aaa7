#pragma once
// Forgiving reads of JSON records. Each read answers one of three things: the value, that the field is
// not there, or what is wrong with it and where (a field path such as "reels[2].tags"). What follows
// from a missing or wrong field (a default, a log line, an issue in a list) is the caller's to decide.
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {

// The path of a member or an element below `path`: "key" at the top, then "a.key" and "a[3]".
std::string fieldPath(std::string_view path, std::string_view key);
std::string fieldPath(std::string_view path, size_t index);
// The number a whole text spells (leading blanks allowed, as strtod reads it); none when the text holds
// anything else or the number is not finite.
std::optional<double> numberInText(const std::string& text);

// How a reader takes the values it finds.
struct JsonRules {
    bool nullIsMissing = false; // a null stands for a field that was not written
    bool numbersAsText = false; // a text that spells a number is that number
    bool finiteOnly = true;     // infinities and NaN are not numbers
};

template <class T> struct JsonField {
    enum class State { Missing, Ok, Wrong };
    State state = State::Missing;
    T value{};
    std::string path;
    std::string problem; // when wrong: "must be a number, found string"

    bool ok() const { return state == State::Ok; }
    bool missing() const { return state == State::Missing; }
    bool wrong() const { return state == State::Wrong; }
    T valueOr(T fallback) const { return ok() ? value : std::move(fallback); }

    static JsonField found(T v, std::string path) { return {State::Ok, std::move(v), std::move(path), {}}; }
    static JsonField absent(std::string path) { return {State::Missing, {}, std::move(path), {}}; }
    static JsonField bad(std::string path, std::string problem) {
        return {State::Wrong, {}, std::move(path), std::move(problem)};
    }
};

// Reads the members of one record (nlohmann::json or nlohmann::ordered_json). A record that is not an
// object has no members: every field of it is missing.
template <class Json> class JsonReader {
  public:
    explicit JsonReader(const Json& record, std::string path = {}, JsonRules rules = {})
        : m_record(record), m_path(std::move(path)), m_rules(rules) {}

    std::string at(std::string_view key) const { return fieldPath(m_path, key); }

    // The member, or null when it is not there.
    const Json* find(std::string_view key) const {
        auto it = m_record.find(std::string(key));
        if (it == m_record.end() || (m_rules.nullIsMissing && it->is_null())) return nullptr;
        return &*it;
    }

    JsonField<double> number(std::string_view key) const {
        const Json* v = find(key);
        return v ? numberOf(*v, at(key), m_rules) : JsonField<double>::absent(at(key));
    }
    // A number from `min` to `max`.
    JsonField<double> number(std::string_view key, double min, double max) const {
        const Json* v = find(key);
        return v ? numberOf(*v, at(key), min, max, m_rules) : JsonField<double>::absent(at(key));
    }
    // A whole number from `min` to `max`, written as an integer or as a number without a fraction.
    JsonField<int> whole(std::string_view key, int min, int max) const {
        const Json* v = find(key);
        return v ? wholeOf(*v, at(key), min, max) : JsonField<int>::absent(at(key));
    }
    JsonField<bool> boolean(std::string_view key) const {
        const Json* v = find(key);
        if (!v) return JsonField<bool>::absent(at(key));
        if (v->is_boolean()) return JsonField<bool>::found(v->template get<bool>(), at(key));
        return JsonField<bool>::bad(at(key), std::string("must be true or false, found ") + v->type_name());
    }
    JsonField<std::string> text(std::string_view key) const {
        const Json* v = find(key);
        if (!v) return JsonField<std::string>::absent(at(key));
        if (v->is_string()) return JsonField<std::string>::found(v->template get<std::string>(), at(key));
        return JsonField<std::string>::bad(at(key), std::string("must be a text, found ") + v->type_name());
    }
    // A list of `minCount` to `maxCount` numbers.
    JsonField<std::vector<double>> numbers(std::string_view key, size_t minCount,
                                           size_t maxCount = std::numeric_limits<size_t>::max()) const {
        const Json* v = find(key);
        if (!v) return JsonField<std::vector<double>>::absent(at(key));
        if (!v->is_array() || v->size() < minCount || v->size() > maxCount)
            return JsonField<std::vector<double>>::bad(at(key), "must be a list of " +
                                                                    std::to_string(minCount) +
                                                                    " or more numbers, found " + shown(*v));
        std::vector<double> out;
        for (size_t i = 0; i < v->size(); ++i) {
            JsonField<double> n = numberOf((*v)[i], fieldPath(at(key), i), m_rules);
            if (!n.ok()) return JsonField<std::vector<double>>::bad(n.path, n.problem);
            out.push_back(n.value);
        }
        return JsonField<std::vector<double>>::found(std::move(out), at(key));
    }
    // Whether the field is set the way a script takes a value as a condition: missing and null are
    // false, false is false, and everything else is true.
    bool truthy(std::string_view key) const {
        auto it = m_record.find(std::string(key));
        if (it == m_record.end() || it->is_null()) return false;
        return !it->is_boolean() || it->template get<bool>();
    }

    // The same reads of a value at hand (a list element, a member found already).
    static JsonField<double> numberOf(const Json& v, std::string path, JsonRules rules = {}) {
        if (v.is_number()) {
            double d = v.template get<double>();
            if (!rules.finiteOnly || std::isfinite(d)) return JsonField<double>::found(d, std::move(path));
            return JsonField<double>::bad(std::move(path), "must be a number, found a non-finite number");
        }
        if (rules.numbersAsText && v.is_string())
            if (auto d = numberInText(v.template get_ref<const std::string&>()))
                return JsonField<double>::found(*d, std::move(path));
        return JsonField<double>::bad(std::move(path),
                                      std::string("must be a number, found ") + v.type_name());
    }
    static JsonField<double> numberOf(const Json& v, std::string path, double min, double max,
                                      JsonRules rules = {}) {
        JsonField<double> n = numberOf(v, std::move(path), rules);
        if (!n.ok() || (n.value >= min && n.value <= max)) return n;
        return JsonField<double>::bad(std::move(n.path), "must be a number from " + shownNumber(min) +
                                                             " to " + shownNumber(max) + ", found " +
                                                             shown(v));
    }
    static JsonField<int> wholeOf(const Json& v, std::string path, int min, int max) {
        if (v.is_number_integer() ||
            (v.is_number_float() && std::floor(v.template get<double>()) == v.template get<double>())) {
            double d = v.template get<double>();
            if (d >= min && d <= max) return JsonField<int>::found(static_cast<int>(d), std::move(path));
            return JsonField<int>::bad(std::move(path), "must be a whole number of at least " +
                                                            std::to_string(min) + ", found " + shown(v));
        }
        return JsonField<int>::bad(std::move(path), "must be a whole number, found " + shown(v));
    }
    // A value as a message shows it: single values as written (long texts cut short), lists and
    // records by their kind, since they may be nested arbitrarily deep.
    static std::string shown(const Json& v) {
        if (v.is_structured()) return std::string("a ") + (v.is_array() ? "list" : "record");
        std::string s = v.dump();
        return s.size() > 40 ? s.substr(0, 37) + "..." : s;
    }

    // A bound as a message shows it: whole when it is whole, as JSON writes it otherwise.
    static std::string shownNumber(double d) {
        if (std::floor(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        return Json(d).dump();
    }

  private:
    const Json& m_record;
    std::string m_path;
    JsonRules m_rules;
};

} // namespace eng
