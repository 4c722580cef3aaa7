#pragma once
// Save files in the documents folder: a record as JSON text, then Base64 (the plain form skips the
// Base64 and serves only the configuration files of downloaded machines). Saving replaces the file
// atomically: the new text goes to a temporary file in the same folder, is flushed and synced, and is
// renamed over the old file, so a crash leaves the old file or the new one, never a torn one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vm {

enum class LoadStatus {
    Ok,
    NoName,      // no file name, or one that leaves the documents folder
    Missing,     // no such file
    Unreadable,  // the file exists but cannot be opened or read
    Empty,       // the file holds nothing
    Undecodable, // not Base64, not JSON, or JSON beyond the bounds of engine/data/JsonLimits.h
};
const char* loadStatusName(LoadStatus status);

class UtilityLoadSave {
  public:
    struct Options {
        // Sync the temporary file and the folder before and after the rename. Off only for measuring
        // the rest of the save on a RAM disk.
        bool sync = true;
        // UTC seconds, for naming a file moved aside.
        std::function<int64_t()> utcNow;
    };

    explicit UtilityLoadSave(std::filesystem::path documents);
    UtilityLoadSave(std::filesystem::path documents, Options options);

    const std::filesystem::path& documents() const { return m_documents; }
    const Options& options() const { return m_options; }

    // False when the name is missing or the file cannot be written; the old file then stays as it was.
    bool save(std::string_view fileName, const nlohmann::ordered_json& record, bool plain = false) const;
    // Told of every save that went to the disk, whether the file was written or not (a full disk, a
    // read-only folder). Saves refused before that (no usable name, a record that is not JSON) are not.
    using SaveListener = std::function<void(const std::string& fileName, bool written)>;
    void setSaveListener(SaveListener listener) { m_saveListener = std::move(listener); }
    // Fills `out` only when the answer is Ok.
    LoadStatus load(std::string_view fileName, nlohmann::ordered_json& out, bool plain = false) const;
    // Deletes the file; false when there was none to delete.
    bool remove(std::string_view fileName) const;
    // Renames a file that could not be read as a record to "<name>.corrupt-<unix time>" so the player's
    // progress can still be recovered by hand. Answers the new name, or empty when the move failed.
    std::string moveAside(std::string_view fileName) const;
    // The same name for a copy, left beside a file that was read but held fields the game cannot use,
    // before the repaired record is saved over it.
    std::string copyAside(std::string_view fileName) const;

    // The file's place in the documents folder; empty for a missing name, an absolute path or "..".
    std::filesystem::path pathOf(std::string_view fileName) const;

  private:
    std::string asideName(std::string_view fileName) const;

    std::filesystem::path m_documents;
    Options m_options;
    SaveListener m_saveListener;
};

} // namespace vm
