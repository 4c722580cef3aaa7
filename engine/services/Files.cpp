/*
 * Reads and writes files under two base folders. The file methods first turn a relative name into
 * a full path with resolve and give up when that is refused; the writing calls use the documents
 * folder alone. Reads go through readRegularFile with a size limit. Saves have two routes: write
 * overwrites in place, while writeAtomic hands over to replaceFileAtomically, which fills a
 * temporary file and renames it over the target. File system errors come back as false or empty
 * results.
 */
#include "engine/services/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/core/Log.h"

namespace eng {
namespace fs = std::filesystem;
namespace {

const char* folderName(Folder f) { return f == Folder::Documents ? "documents" : "resources"; }

// Writes all of data to fd, retrying short writes and interruptions.
bool writeAll(int fd, std::string_view data) {
    // A write may take only part of the data, so the pointer and the count move on together: of
    // 100 bytes with 60 taken, the next call gets the last 40. Empty data never enters the loop
    // and counts as written.
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Files::Files(fs::path documents, fs::path resources)
    : m_documents(std::move(documents)), m_resources(std::move(resources)) {
    std::error_code ec;
    if (!m_documents.empty() && !fs::is_directory(m_documents, ec)) {
        fs::create_directories(m_documents, ec);
        if (ec)
            Log::error("files: cannot make the documents folder " + m_documents.string() + ": " +
                       ec.message());
    }
}

std::optional<fs::path> Files::resolve(std::string_view relative, Folder folder) const {
    fs::path rel{std::string(relative)};
    // Joining an absolute path with / would discard the base folder, so it has to be refused
    // before the join below.
    if (rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) {
        Log::warning("files: refused absolute path \"" + std::string(relative) + "\" in the " +
                     folderName(folder) + " folder");
        return std::nullopt;
    }
    // The check goes by whole parts and by text alone: "a..b" passes, while "saves/../x" is
    // refused although it would end up inside.
    for (const auto& part : rel) {
        if (part == "..") {
            Log::warning("files: refused path \"" + std::string(relative) + "\": it leaves the " +
                         folderName(folder) + " folder");
            return std::nullopt;
        }
    }
    const fs::path& base = folder == Folder::Documents ? m_documents : m_resources;
    if (rel.empty() || rel == ".") return base;
    return base / rel;
}

std::optional<std::string> Files::readText(std::string_view relative, Folder folder) const {
    auto path = resolve(relative, folder);
    if (!path) return std::nullopt;
    FileRead r = readRegularFile(*path, kMaxAnyFileBytes);
    if (r) return std::move(r.text);
    // A folder under the name is a probe's miss like a missing file.
    std::error_code ec;
    if (r.status != ReadStatus::Missing &&
        !(r.status == ReadStatus::NotRegular && fs::is_directory(*path, ec)))
        Log::warning("files: cannot read " + r.error);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> Files::readBytes(std::string_view relative, Folder folder) const {
    // Goes through readText, so the size limit and the log lines are the same.
    auto text = readText(relative, folder);
    if (!text) return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

bool Files::exists(std::string_view relative, Folder folder) const {
    auto path = resolve(relative, folder);
    std::error_code ec;
    return path && fs::exists(*path, ec);
}

bool Files::isFolder(std::string_view relative, Folder folder) const {
    auto path = resolve(relative, folder);
    std::error_code ec;
    return path && fs::is_directory(*path, ec);
}

std::vector<std::string> Files::list(std::string_view relative, Folder folder) const {
    std::vector<std::string> names;
    auto path = resolve(relative, folder);
    if (!path) return names;
    std::error_code ec;
    // A folder that cannot be opened gives no names, and an error midway ends the loop with the
    // names read so far.
    for (fs::directory_iterator it(*path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Files::write(std::string_view relative, std::string_view data) {
    auto path = resolve(relative);
    if (!path) return false;
    int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::error("files: cannot write " + path->string() + ": " + std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, data);
    // close can report a write error that showed up late, so its result counts too.
    if (::close(fd) != 0) ok = false;
    if (!ok) Log::error("files: writing " + path->string() + " failed: " + std::strerror(errno));
    return ok;
}

bool replaceFileAtomically(const fs::path& file, std::string_view data, bool sync, std::string* error) {
    fs::path tmp = file;
    // Appended to the whole name: "save.json" gives "save.json.tmp" in the same folder.
    tmp += ".tmp";
    // Created exclusively and never through a link. What stands under the name is unlinked first (the
    // link itself, not what it points to) and the exclusive create then fails if anything came back.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(tmp.c_str(), flags, 0644);
    // The retry happens once, and only when the name was taken and could be unlinked; a folder
    // under that name makes unlink fail and ends in the error below.
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0) fd = ::open(tmp.c_str(), flags, 0644);
    if (fd < 0) {
        if (error) *error = "cannot open " + tmp.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, data);
    // The data has to reach the disk before the rename; otherwise a power cut could leave the
    // target's name on an incomplete file.
    if (ok && sync && ::fsync(fd) != 0) ok = false;
    // Kept now, because close and the clean-up may overwrite errno.
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (error) *error = std::strerror(err);
        std::error_code ec;
        fs::remove(tmp, ec);
        return false;
    }
    // The rename itself is durable only once the folder's entry is on disk.
    if (sync) syncFolder(file.parent_path());
    return true;
}

bool Files::writeAtomic(std::string_view relative, std::string_view data, bool sync) {
    auto path = resolve(relative);
    if (!path) return false;
    // A name with a trailing slash, such as "saves/", has no file name part and is refused here as
    // well.
    if (!path->has_filename() || relative.empty()) {
        Log::error("files: cannot write over the documents folder itself");
        return false;
    }
    std::string why;
    if (!replaceFileAtomically(*path, data, sync, &why)) {
        Log::error("files: saving " + path->string() + " failed: " + why + "; the old file is kept");
        return false;
    }
    return true;
}

bool Files::remove(std::string_view relative) {
    auto path = resolve(relative);
    if (!path) return false;
    // resolve answers "." with the folder itself, which the comparison with m_documents catches.
    if (relative.empty() || *path == m_documents) {
        Log::error("files: refused to remove the documents folder itself");
        return false;
    }
    std::error_code ec;
    fs::remove(*path, ec);
    if (ec) {
        Log::error("files: cannot remove " + path->string() + ": " + ec.message());
        return false;
    }
    return true;
}

bool Files::makeFolder(std::string_view relative) {
    auto path = resolve(relative);
    if (!path) return false;
    std::error_code ec;
    fs::create_directories(*path, ec);
    // Judged by the result, so a folder that already exists is a success, while a file under that
    // name is a failure.
    if (fs::is_directory(*path, ec)) return true;
    Log::error("files: cannot make the folder " + path->string());
    return false;
}

bool Files::move(std::string_view from, std::string_view to) {
    // Both are resolved before the test, so each refused path gets its own log line.
    auto src = resolve(from);
    auto dst = resolve(to);
    if (!src || !dst) return false;
    std::error_code ec;
    fs::rename(*src, *dst, ec);
    if (ec) {
        Log::error("files: cannot move " + src->string() + " to " + dst->string() + ": " + ec.message());
        return false;
    }
    return true;
}

} // namespace eng
