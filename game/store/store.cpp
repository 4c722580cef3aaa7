/*
 * Holds one JSON object in memory between a load and a save, and reads and writes its fields by
 * key path. The public constructor passes on to the private one, which reads the file unless
 * empty() asks it not to. Typed reads go through find(), which leaves the record as it is, and
 * typed writes through make(), which builds the nested records they need. Changes stay in memory
 * until save(), and the UtilityLoadSave must outlive the store, which keeps only a pointer to it.
 */
#include "game/store/store.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace vm {
using json = nlohmann::ordered_json;

bool isStoreOperationName(std::string_view key) {
    return key == "save" || key == "overwrite" || key == "empty" || key == "clean" || key == "reload" ||
           key == "remove";
}

Store::Store(const UtilityLoadSave& io, StoreOptions options) : Store(io, std::move(options), false) {}

Store::Store(const UtilityLoadSave& io, StoreOptions options, bool skipLoad)
    : m_io(&io), m_options(std::move(options)), m_data(std::make_unique<json>(json::object())) {
    if (skipLoad) return;
    json loaded;
    m_status = m_io->load(m_options.fileName, loaded);
    // A file can decode well and still hold a list or a bare number, such as [1,2]. The accessors
    // need an object at the root, so it is treated like a file that cannot be decoded.
    if (m_status == LoadStatus::Ok && !loaded.is_object()) m_status = LoadStatus::Undecodable;
    if (m_status == LoadStatus::Undecodable || m_status == LoadStatus::Unreadable) {
        m_movedAside = m_io->moveAside(m_options.fileName);
        if (!m_movedAside.empty())
            eng::Log::error("Save file " + m_options.fileName + " is " + loadStatusName(m_status) +
                            "; kept as " + m_movedAside + ", starting afresh");
        else
            eng::Log::error("Save file " + m_options.fileName + " is " + loadStatusName(m_status) +
                            " and could not be moved aside; starting afresh");
    }
    if (m_status == LoadStatus::Ok && !loaded.empty()) {
        *m_data = std::move(loaded);
    } else {
        // An empty record holds no progress either: a first run.
        m_startedEmpty = true;
        // The store is still being constructed here, so the callback must not use the variable or
        // member it is being built into.
        if (m_options.isEmpty) m_options.isEmpty();
    }
}

// Defaulted here because the header only forward declares the JSON type, and unique_ptr needs the
// full type to destroy it.
Store::~Store() = default;
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;

json& Store::data() { return *m_data; }
const json& Store::data() const { return *m_data; }

bool Store::save() {
    // Without this test a late save would bring the deleted file back.
    if (m_removed) {
        eng::Log::error("Store " + m_options.fileName + " was removed; not saved");
        return false;
    }
    return m_io->save(m_options.fileName, *m_data);
}

void Store::overwrite(const json& record) {
    if (m_removed || !record.is_object()) return;
    for (const auto& [k, v] : record.items()) {
        if (isStoreOperationName(k)) continue;
        (*m_data)[k] = v;
    }
}

Store Store::empty() const {
    // Skipping the load means the file is neither read nor moved aside and isEmpty does not run.
    Store fresh(*m_io, m_options, true);
    fresh.m_status = m_status;
    return fresh;
}

json Store::clean() const { return *m_data; }

Store Store::reloaded() const { return Store(*m_io, m_options); }

bool Store::remove() {
    if (m_removed) return false;
    // A failed delete returns before anything changes, so the store keeps its record, can still
    // save, and can be asked to remove again.
    if (!m_io->remove(m_options.fileName)) return false;
    *m_data = json::object();
    m_removed = true;
    return true;
}

namespace {
const json* find(const json& root, FieldPath path) {
    const json* cur = &root;
    for (auto key : path) {
        if (!cur->is_object()) return nullptr;
        auto it = cur->find(std::string(key));
        if (it == cur->end()) return nullptr;
        cur = &*it;
    }
    return cur;
}

json& make(json& root, FieldPath path) {
    json* cur = &root;
    for (auto key : path) {
        if (!cur->is_object()) *cur = json::object();
        // A missing key is added as null, which the next turn of the loop makes into an object.
        // With {"stats": 5}, the path stats, spins first replaces the 5 and then answers the new,
        // still null, spins.
        cur = &(*cur)[std::string(key)];
    }
    return *cur;
}
} // namespace

double Store::number(FieldPath path, double def) const {
    const json* v = find(*m_data, path);
    return v && v->is_number() ? v->get<double>() : def;
}

int64_t Store::integer(FieldPath path, int64_t def) const {
    const json* v = find(*m_data, path);
    if (!v || !v->is_number()) return def;
    if (v->is_number_integer()) return v->get<int64_t>();
    double d = v->get<double>();
    // Converting a double outside the int64_t range is undefined, and 9.2e18 lies just under 2^63.
    // A fraction is cut off, so 12.9 gives 12, while 1e300 gives the default.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return def;
    return static_cast<int64_t>(d);
}

std::string Store::text(FieldPath path, std::string_view def) const {
    const json* v = find(*m_data, path);
    return v && v->is_string() ? v->get<std::string>() : std::string(def);
}

bool Store::flag(FieldPath path, bool def) const {
    const json* v = find(*m_data, path);
    return v && v->is_boolean() ? v->get<bool>() : def;
}

bool Store::has(FieldPath path) const { return find(*m_data, path) != nullptr; }

void Store::setNumber(FieldPath path, double v) {
    // Whole values are stored as integers, so 250.0 goes to the file as 250. The limit lies just
    // under 2^53, and NaN and infinity fail one of the two tests, so neither reaches the cast.
    if (std::floor(v) == v && std::fabs(v) < 9.0e15)
        make(*m_data, path) = static_cast<int64_t>(v);
    else
        make(*m_data, path) = v;
}
void Store::setInteger(FieldPath path, int64_t v) { make(*m_data, path) = v; }
void Store::setText(FieldPath path, std::string_view v) { make(*m_data, path) = std::string(v); }
void Store::setFlag(FieldPath path, bool v) { make(*m_data, path) = v; }
void Store::set(FieldPath path, const json& v) { make(*m_data, path) = v; }

} // namespace vm
