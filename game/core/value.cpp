/*
 * Implements the shared dynamic value: construction, typed reads, list and record edits, deep
 * copy, deep comparison and JSON conversion. Each edit goes through the shared pointer in m_v, so
 * it shows in every handle to the same list or record. Reads that miss give the default or a
 * shared nil, and element writes that miss land in a throwaway Value. The recursive helpers each
 * carry their own guard against cycles or great depth: a table of finished copies, a depth limit,
 * or a set of containers still being written.
 */
#include "game/core/value.h"

#include <cmath>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/JsonLimits.h"

namespace vm {
namespace {
// One nil for the whole program, so get() and at() can return a reference even when nothing was
// found.
const Value& nilValue() {
    static const Value nil;
    return nil;
}
const std::string& emptyString() {
    static const std::string empty;
    return empty;
}
} // namespace

// An empty function leaves the Value nil, so a Value built here that reports Callback holds
// something call() can run.
Value::Value(Callback fn) {
    if (fn) m_v = std::make_shared<Callback>(std::move(fn));
}

Value Value::list(std::initializer_list<Value> items) { return list(ValueList(items)); }

Value Value::list(ValueList items) {
    Value v;
    v.m_v = std::make_shared<ValueList>(std::move(items));
    return v;
}

// The storage is made before the loop, so no entries still gives a record and not nil. Entries go
// through set(), so of two with the same key the later value wins, in the earlier one's place.
Value Value::record(std::initializer_list<ValueEntry> entries) {
    Value v;
    v.m_v = std::make_shared<ValueEntries>();
    for (const auto& [k, val] : entries)
        v.set(k, val);
    return v;
}

Value Value::any(std::any payload) {
    Value v;
    v.m_v = std::make_shared<std::any>(std::move(payload));
    return v;
}

const char* Value::typeName() const {
    // type() is the index of the variant cast to Type, so the order of Type and the order of
    // Storage must change together.
    switch (type()) {
    case Type::Nil:
        return "nil";
    case Type::Bool:
        return "boolean";
    case Type::Number:
        return "number";
    case Type::String:
        return "string";
    case Type::List:
        return "list";
    case Type::Record:
        return "record";
    case Type::Callback:
        return "function";
    case Type::Node:
        return "display object";
    case Type::Any:
        return "userdata";
    }
    return "?";
}

bool Value::asBool(bool def) const {
    if (auto* b = std::get_if<bool>(&m_v)) return *b;
    return def;
}

double Value::asNumber(double def) const {
    if (auto* d = std::get_if<double>(&m_v)) return *d;
    return def;
}

// The cut is toward zero: 3.9 gives 3 and -3.9 gives -3. Casting a double outside the int64_t
// range is undefined, so nan, infinities and magnitudes from 9.2e18 up, just under 2^63, answer
// the default; 1e19 does too.
int64_t Value::asInt(int64_t def) const {
    auto* d = std::get_if<double>(&m_v);
    if (!d || !std::isfinite(*d)) return def;
    if (*d >= 9.2e18 || *d <= -9.2e18) return def;
    return static_cast<int64_t>(*d);
}

std::string Value::asString(std::string_view def) const {
    if (auto* s = std::get_if<std::shared_ptr<const std::string>>(&m_v)) return **s;
    return std::string(def);
}

// The reference points into the shared text, so it must not outlive the last Value holding that
// text.
const std::string& Value::str() const {
    if (auto* s = std::get_if<std::shared_ptr<const std::string>>(&m_v)) return **s;
    return emptyString();
}

eng::NodeRef Value::asNode() const {
    if (auto* n = std::get_if<eng::NodeRef>(&m_v)) return *n;
    return {};
}

Callback Value::asCallback() const {
    if (auto* c = std::get_if<std::shared_ptr<Callback>>(&m_v)) return **c;
    return {};
}

const std::any* Value::asAny() const {
    if (auto* a = std::get_if<std::shared_ptr<std::any>>(&m_v)) return a->get();
    return nullptr;
}

Value Value::call(const Value& arg) const {
    if (auto* c = std::get_if<std::shared_ptr<Callback>>(&m_v)) {
        // Hold the function while it runs: it may drop the last other handle to itself.
        auto keep = *c;
        return (*keep)(arg);
    }
    return {};
}

size_t Value::size() const {
    if (auto* l = items()) return l->size();
    if (auto* e = entries()) return e->size();
    return 0;
}

const Value& Value::at(size_t i) const {
    auto* l = items();
    if (!l || i >= l->size()) return nilValue();
    return (*l)[i];
}

// A miss hands out a per-thread scratch Value, reset each time so that an earlier stray write is
// not read back. The next miss on the same thread reuses it, so don't keep the reference.
Value& Value::at(size_t i) {
    auto* l = items();
    if (!l || i >= l->size()) {
        static thread_local Value scratch;
        scratch = Value();
        return scratch;
    }
    return (*l)[i];
}

// A nil Value becomes a list first; on any other type that is not a list the item is dropped
// without a word.
void Value::push(Value v) {
    if (isNil()) m_v = std::make_shared<ValueList>();
    if (auto* l = items()) l->push_back(std::move(v));
}

ValueList* Value::items() {
    if (auto* l = std::get_if<std::shared_ptr<ValueList>>(&m_v)) return l->get();
    return nullptr;
}

const ValueList* Value::items() const {
    if (auto* l = std::get_if<std::shared_ptr<ValueList>>(&m_v)) return l->get();
    return nullptr;
}

ValueEntries* Value::entries() {
    if (auto* e = std::get_if<std::shared_ptr<ValueEntries>>(&m_v)) return e->get();
    return nullptr;
}

const ValueEntries* Value::entries() const {
    if (auto* e = std::get_if<std::shared_ptr<ValueEntries>>(&m_v)) return e->get();
    return nullptr;
}

// A linear search in insertion order. The reference points into the record's vector, so adding or
// erasing an entry, through any handle, can leave it dangling.
const Value& Value::get(std::string_view key) const {
    if (auto* e = entries()) {
        for (const auto& [k, v] : *e)
            if (k == key) return v;
    }
    return nilValue();
}

bool Value::has(std::string_view key) const {
    if (auto* e = entries()) {
        for (const auto& entry : *e)
            if (entry.first == key) return true;
    }
    return false;
}

// An existing key keeps its place and takes the new value; a new key goes to the end. The returned
// reference lasts until the vector next grows or loses an entry, so don't hold it across another
// set().
Value& Value::set(std::string_view key, Value v) {
    if (isNil()) m_v = std::make_shared<ValueEntries>();
    auto* e = entries();
    // Neither nil nor a record: the value is dropped, and the caller gets a scratch Value to write
    // to without effect.
    if (!e) {
        static thread_local Value scratch;
        scratch = Value();
        return scratch;
    }
    for (auto& [k, val] : *e) {
        if (k == key) {
            val = std::move(v);
            return val;
        }
    }
    e->emplace_back(std::string(key), std::move(v));
    return e->back().second;
}

bool Value::erase(std::string_view key) {
    auto* e = entries();
    if (!e) return false;
    for (auto it = e->begin(); it != e->end(); ++it) {
        if (it->first == key) {
            e->erase(it);
            return true;
        }
    }
    return false;
}

std::vector<std::string> Value::keys() const {
    std::vector<std::string> out;
    if (auto* e = entries()) {
        out.reserve(e->size());
        for (const auto& entry : *e)
            out.push_back(entry.first);
    }
    return out;
}

// Empties the shared contents, so all handles to this list or record see it empty; other types
// stay as they are.
void Value::clear() {
    if (auto* l = items()) l->clear();
    if (auto* e = entries()) e->clear();
}

// Strings and display objects give null, though both are held by handle; equalRec() compares them
// by text and by asNode() instead.
const void* Value::identity() const {
    if (auto* l = std::get_if<std::shared_ptr<ValueList>>(&m_v)) return l->get();
    if (auto* e = std::get_if<std::shared_ptr<ValueEntries>>(&m_v)) return e->get();
    if (auto* c = std::get_if<std::shared_ptr<Callback>>(&m_v)) return c->get();
    if (auto* a = std::get_if<std::shared_ptr<std::any>>(&m_v)) return a->get();
    return nullptr;
}

namespace {
Value cloneRec(const Value& v, std::vector<std::pair<const void*, Value>>& done) {
    // Plain values, callbacks, display objects and opaque values are copied as handles; only lists
    // and records get new storage.
    if (!v.isList() && !v.isRecord()) return v;
    for (const auto& [id, copy] : done)
        if (id == v.identity()) return copy; // keep shared and cyclic structure
    if (v.isList()) {
        Value out = Value::list();
        // The copy is entered before its items are cloned. For a list that holds itself, the inner
        // visit finds this entry and returns the new list, so the copy holds itself too instead of
        // recursing without end.
        done.emplace_back(v.identity(), out);
        for (const auto& item : *v.items())
            out.push(cloneRec(item, done));
        return out;
    }
    Value out = Value::record();
    done.emplace_back(v.identity(), out);
    for (const auto& [k, item] : *v.entries())
        out.set(k, cloneRec(item, done));
    return out;
}

bool equalRec(const Value& a, const Value& b, int depth) {
    if (a.type() != b.type()) return false;
    // Two separate cyclic values could be compared forever. Past 256 levels only shared identity
    // counts, so even equal numbers at level 257 compare as different.
    if (depth > 256) return a.sameAs(b);
    switch (a.type()) {
    case Value::Type::Nil:
        return true;
    case Value::Type::Bool:
        return a.asBool() == b.asBool();
    case Value::Type::Number:
        return a.asNumber() == b.asNumber();
    case Value::Type::String:
        return a.str() == b.str();
    case Value::Type::List: {
        // The same list is equal to itself without a look inside, even when it holds a nan, which
        // as a plain number equals nothing.
        if (a.sameAs(b)) return true;
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!equalRec(a.at(i), b.at(i), depth + 1)) return false;
        return true;
    }
    case Value::Type::Record: {
        if (a.sameAs(b)) return true;
        // Key order doesn't matter. With equal sizes and unique keys, as set() keeps them, finding
        // each key of a in b is enough.
        if (a.size() != b.size()) return false;
        for (const auto& [k, v] : *a.entries())
            if (!b.has(k) || !equalRec(v, b.get(k), depth + 1)) return false;
        return true;
    }
    case Value::Type::Node:
        return a.asNode() == b.asNode();
    case Value::Type::Callback:
    case Value::Type::Any:
        return a.sameAs(b);
    }
    return false;
}

bool hasJsonForm(const Value& v) { return !v.isCallback() && !v.isNode() && !v.isAny(); }

nlohmann::ordered_json toJsonRec(const Value& v, std::unordered_set<const void*>& open) {
    using J = nlohmann::ordered_json;
    switch (v.type()) {
    case Value::Type::Bool:
        return J(v.asBool());
    case Value::Type::Number: {
        double d = v.asNumber();
        // JSON has no form for nan or the infinities, so they become null.
        if (!std::isfinite(d)) return J();
        // Whole numbers are written without a fraction, as the game's JSON encoder does.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) return J(static_cast<int64_t>(d));
        return J(d);
    }
    case Value::Type::String:
        return J(v.str());
    case Value::Type::List:
    case Value::Type::Record: {
        // The set holds the containers on the path from the root to here, and each leaves it once
        // written. A list used twice side by side is therefore written twice; only one met inside
        // itself becomes null.
        if (!open.insert(v.identity()).second) {
            eng::Log::warning("Value: a list or record contains itself; written as null");
            return J();
        }
        J out = v.isList() ? J::array() : J::object();
        if (v.isList()) {
            // An item without a JSON form becomes null rather than being skipped, so later items
            // keep their index.
            for (const auto& item : *v.items())
                out.push_back(hasJsonForm(item) ? toJsonRec(item, open) : J());
        } else {
            for (const auto& [k, item] : *v.entries())
                if (hasJsonForm(item)) out[k] = toJsonRec(item, open);
        }
        open.erase(v.identity());
        return out;
    }
    default:
        return J();
    }
}
} // namespace

Value Value::clone() const {
    std::vector<std::pair<const void*, Value>> done;
    return cloneRec(*this, done);
}

bool Value::operator==(const Value& o) const { return equalRec(*this, o, 0); }

namespace {
// Lists and records deeper than the bound come out as nil: a Value of outside data is converted, copied
// and released one call per level, so the bound keeps all of that off the end of the stack.
Value fromJsonRec(const nlohmann::ordered_json& j, int depth, bool& cut) {
    using T = nlohmann::ordered_json::value_t;
    // The root is at depth 0, so kMaxJsonNesting levels of containers are kept. A plain value at
    // the bound is still read.
    if ((j.type() == T::array || j.type() == T::object) && depth >= eng::kMaxJsonNesting) {
        cut = true;
        return Value();
    }
    switch (j.type()) {
    case T::boolean:
        return Value(j.get<bool>());
    // Integers become doubles, so beyond 2^53 they go to the nearest one: 9007199254740993 is read
    // as 9007199254740992.
    case T::number_integer:
        return Value(static_cast<double>(j.get<int64_t>()));
    case T::number_unsigned:
        return Value(static_cast<double>(j.get<uint64_t>()));
    case T::number_float:
        return Value(j.get<double>());
    case T::string:
        return Value(j.get<std::string>());
    case T::array: {
        ValueList items;
        items.reserve(j.size());
        for (const auto& item : j)
            items.push_back(fromJsonRec(item, depth + 1, cut));
        return Value::list(std::move(items));
    }
    case T::object: {
        Value out = Value::record();
        // A null member stays as a key holding nil, so has() is true for it while get() looks the
        // same as for a missing key.
        for (const auto& [k, item] : j.items())
            out.set(k, fromJsonRec(item, depth + 1, cut));
        return out;
    }
    default:
        return Value();
    }
}
} // namespace

// The flag gathers cuts from the whole tree, so one call logs one warning however many branches
// were too deep.
Value Value::fromJson(const nlohmann::ordered_json& j) {
    bool cut = false;
    Value out = fromJsonRec(j, 0, cut);
    if (cut)
        eng::Log::warning("Value: JSON nested more than " + std::to_string(eng::kMaxJsonNesting) +
                          " levels deep; the deeper part is left out");
    return out;
}

nlohmann::ordered_json Value::toJson() const {
    std::unordered_set<const void*> open;
    return toJsonRec(*this, open);
}

} // namespace vm
