#pragma once
// The player's documents folder (read and write) and the app's resource folder (read only). Every path
// handed in is relative to its folder; absolute paths and ".." parts are refused with a log line, so
// nothing from outside (a save file's contents, a server answer) can make the game touch other files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/RegularFile.h"

namespace eng {

enum class Folder { Documents, Resources };

// Replaces `file` with `data` so that a crash at any moment leaves the old content or the new one, never
// a torn file: writes "<file>.tmp" beside it (the rename never crosses a file system), flushes it (with
// sync, fsyncs it and afterwards the folder), then renames it over the target. On failure the old file is
// kept, the temporary file is removed and `error` (when given) says why. The temporary file is always
// created afresh: whatever stands under its name (a file left by a crash, or a link planted to make the
// save write elsewhere) is unlinked first, never written through.
bool replaceFileAtomically(const std::filesystem::path& file, std::string_view data, bool sync,
                           std::string* error = nullptr);

class Files {
  public:
    // Makes the documents folder (with its parents) when it is missing; a failure logs one line and the
    // calls that write then fail one by one.
    Files(std::filesystem::path documents, std::filesystem::path resources);

    const std::filesystem::path& documentsDir() const { return m_documents; }
    const std::filesystem::path& resourceDir() const { return m_resources; }

    // The full path of `relative` inside the folder, or nullopt (with a log line) when it would leave it.
    // "" and "." name the folder itself.
    std::optional<std::filesystem::path> resolve(std::string_view relative,
                                                 Folder folder = Folder::Documents) const;

    // Reading: nullopt when the path is refused, missing, not a regular file, larger than
    // kMaxAnyFileBytes or unreadable (missing files log nothing: callers often probe for them).
    std::optional<std::string> readText(std::string_view relative, Folder folder = Folder::Documents) const;
    std::optional<std::vector<uint8_t>> readBytes(std::string_view relative,
                                                  Folder folder = Folder::Documents) const;
    bool exists(std::string_view relative, Folder folder = Folder::Documents) const;
    bool isFolder(std::string_view relative, Folder folder = Folder::Documents) const;
    // Names of the entries of a folder, sorted; empty when it is missing.
    std::vector<std::string> list(std::string_view relative = "", Folder folder = Folder::Documents) const;

    // Writing, documents folder only. The parent folder must exist (makeFolder first).
    // write: plain truncate-and-write. A crash in the middle can leave a torn file.
    bool write(std::string_view relative, std::string_view data);
    // writeAtomic: writes a temporary file beside the target, flushes it (and, with sync, fsyncs it and
    // the folder), then renames it over the target. At any moment the target holds either the old
    // content or the new one. sync = false skips the fsyncs (benchmarks on a RAM disk).
    bool writeAtomic(std::string_view relative, std::string_view data, bool sync = true);
    // Removes a file or an empty folder. Removing what is not there is not an error (true).
    bool remove(std::string_view relative);
    // Makes a folder with its parents. True when it exists afterwards.
    bool makeFolder(std::string_view relative);
    // Renames within the documents folder, replacing the target (used to move a damaged file aside).
    bool move(std::string_view from, std::string_view to);

  private:
    std::filesystem::path m_documents, m_resources;
};

} // namespace eng
