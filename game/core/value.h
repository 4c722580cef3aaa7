#pragma once
// The game's dynamic value: what travels in event parameters and app-wide values. Lists and records
// are shared by reference like the game's own tables (copying a Value copies a handle, not the
// contents), so a listener that adds to a params record is seen by the sender; clone() makes a deep
// copy. Typed getters never throw: a value of another type answers the given default.
#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/display/DisplayObject.h"

namespace vm {

class Value;

using ValueList = std::vector<Value>;
using ValueEntry = std::pair<std::string, Value>;
// Records keep their keys in insertion order.
using ValueEntries = std::vector<ValueEntry>;
using Callback = std::function<Value(const Value&)>;

class Value {
  public:
    enum class Type { Nil, Bool, Number, String, List, Record, Callback, Node, Any };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_v(b) {}
    Value(double d) : m_v(d) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T n) : m_v(static_cast<double>(n)) {}
    Value(const char* s) : m_v(std::make_shared<const std::string>(s ? s : "")) {}
    Value(std::string_view s) : m_v(std::make_shared<const std::string>(s)) {}
    Value(std::string s) : m_v(std::make_shared<const std::string>(std::move(s))) {}
    Value(Callback fn);
    Value(eng::NodeRef node) : m_v(std::move(node)) {}

    static Value list(std::initializer_list<Value> items = {});
    static Value list(ValueList items);
    static Value record(std::initializer_list<ValueEntry> entries = {});
    static Value any(std::any payload);

    Type type() const { return static_cast<Type>(m_v.index()); }
    const char* typeName() const;
    bool isNil() const { return type() == Type::Nil; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isList() const { return type() == Type::List; }
    bool isRecord() const { return type() == Type::Record; }
    bool isCallback() const { return type() == Type::Callback; }
    bool isNode() const { return type() == Type::Node; }
    bool isAny() const { return type() == Type::Any; }
    // The game's truth test: everything but nil and false.
    bool truthy() const { return !isNil() && !(isBool() && !std::get<bool>(m_v)); }

    bool asBool(bool def = false) const;
    double asNumber(double def = 0) const;
    int64_t asInt(int64_t def = 0) const; // the number cut toward zero
    std::string asString(std::string_view def = {}) const;
    const std::string& str() const; // the text, or an empty one
    eng::NodeRef asNode() const;
    Callback asCallback() const; // an empty function when not a callback
    const std::any* asAny() const;

    // Runs a callback; on anything else does nothing and answers nil.
    Value call(const Value& arg = {}) const;

    // Lists (and nothing for other types).
    size_t size() const;             // list length or record entry count
    const Value& at(size_t i) const; // 0-based; nil when out of range
    Value& at(size_t i);             // 0-based; a throwaway nil when out of range
    void push(Value v);
    ValueList* items();
    const ValueList* items() const;

    // Records. Setting a key on a nil Value turns it into a record first.
    const Value& get(std::string_view key) const;
    const Value& operator[](std::string_view key) const { return get(key); }
    bool has(std::string_view key) const;
    Value& set(std::string_view key, Value v);
    bool erase(std::string_view key);
    std::vector<std::string> keys() const;
    ValueEntries* entries();
    const ValueEntries* entries() const;
    // Removes every entry of a list or record.
    void clear();

    // Identity of a shared list, record or callback (null for plain values).
    const void* identity() const;
    bool sameAs(const Value& o) const { return identity() && identity() == o.identity(); }
    Value clone() const;

    // Deep equality of data (callbacks, display objects and opaque values compare by identity).
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    // Conversion to and from JSON. Callbacks, display objects and opaque values have no JSON form:
    // they are left out of records and written as null in lists. A record met again inside itself is
    // written as null (and logged) so a cyclic value cannot recurse forever. Lists and records of JSON
    // nested deeper than kMaxJsonNesting (engine/data/JsonLimits.h) are read as nil, with a log line.
    static Value fromJson(const nlohmann::ordered_json& j);
    nlohmann::ordered_json toJson() const;

  private:
    using Storage = std::variant<std::monostate, bool, double, std::shared_ptr<const std::string>,
                                 std::shared_ptr<ValueList>, std::shared_ptr<ValueEntries>,
                                 std::shared_ptr<Callback>, eng::NodeRef, std::shared_ptr<std::any>>;
    Storage m_v;
};

} // namespace vm
