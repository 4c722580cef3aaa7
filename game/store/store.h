#pragma once
// A store: a record loaded from a save file, with the operations that save it, replace its fields,
// start it afresh, copy its data out and delete its file. The record is JSON data, so fields this
// version does not know survive a load and a save.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "game/store/utilityLoadSave.h"

namespace vm {

struct StoreOptions {
    std::string fileName;
    std::string moduleName;
    // Runs once, before the constructor returns, when nothing usable was loaded.
    std::function<void()> isEmpty;
};

// A path of keys into nested records, as {"stats", "spins"}.
using FieldPath = std::initializer_list<std::string_view>;

class Store {
  public:
    // Loads the file. A file that exists but cannot be read as a record is moved aside first (one
    // log line names the copy), then the store starts empty like a first run.
    Store(const UtilityLoadSave& io, StoreOptions options);
    ~Store();
    Store(Store&&) noexcept;
    Store& operator=(Store&&) noexcept;

    nlohmann::ordered_json& data();
    const nlohmann::ordered_json& data() const;

    // Writes the whole record under the store's file name (encoded form).
    bool save();
    // Copies each top-level entry of `record` over the store's, whole values replaced; does not save.
    // Entries named like the store's operations are ignored, as the operations always win.
    void overwrite(const nlohmann::ordered_json& record);
    // A new, empty store with the same file name; nothing changes on disk until it is saved.
    Store empty() const;
    // A copy of the data (for the server and the debugger).
    nlohmann::ordered_json clean() const;
    // Reads the file again as a fresh store (the owning module re-applies its defaults).
    Store reloaded() const;
    // Deletes the file. On success the store is left with no data and no operations: later saves
    // refuse (with a log line) until the owner builds a new store.
    bool remove();

    const std::string& fileName() const { return m_options.fileName; }
    const std::string& moduleName() const { return m_options.moduleName; }
    LoadStatus loadStatus() const { return m_status; }
    bool startedEmpty() const { return m_startedEmpty; }
    bool removed() const { return m_removed; }
    // Name of the copy a corrupt file was moved to at load; empty when there was none.
    const std::string& movedAsideTo() const { return m_movedAside; }
    const UtilityLoadSave& io() const { return *m_io; }

    // Typed reads that never throw: a missing field or one of another type gives the default.
    double number(FieldPath path, double def = 0) const;
    int64_t integer(FieldPath path, int64_t def = 0) const;
    std::string text(FieldPath path, std::string_view def = {}) const;
    bool flag(FieldPath path, bool def = false) const;
    bool has(FieldPath path) const;
    // Writes, making the nested records on the way (a non-record in the way is replaced).
    void setNumber(FieldPath path, double v);
    void setInteger(FieldPath path, int64_t v);
    void setText(FieldPath path, std::string_view v);
    void setFlag(FieldPath path, bool v);
    void set(FieldPath path, const nlohmann::ordered_json& v);

  private:
    Store(const UtilityLoadSave& io, StoreOptions options, bool skipLoad);

    const UtilityLoadSave* m_io;
    StoreOptions m_options;
    std::unique_ptr<nlohmann::ordered_json> m_data;
    LoadStatus m_status = LoadStatus::Missing;
    bool m_startedEmpty = false;
    bool m_removed = false;
    std::string m_movedAside;
};

// True for the names of a store's own operations.
bool isStoreOperationName(std::string_view key);

} // namespace vm
