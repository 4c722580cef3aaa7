/*
 * Reads a whole file through one descriptor: open it, check its kind and size, then read to the
 * end or to one byte past the cap. The checks use the open descriptor, not the path, so they
 * describe the very file being read even if the name is replaced meanwhile. Failures other than a
 * missing file go through one helper, which drops any partly read text.
 */
#include "engine/core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace eng {
namespace fs = std::filesystem;

FileRead readRegularFile(const fs::path& file, size_t maxBytes) {
    FileRead r;
    auto fail = [&](ReadStatus status, std::string why) {
        r.status = status;
        r.error = file.string() + ": " + std::move(why);
        r.text.clear();
        return r;
    };
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer for ever.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) {
            r.status = ReadStatus::Missing;
            return r;
        }
        return fail(ReadStatus::Unreadable, std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(ReadStatus::Unreadable, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail(ReadStatus::NotRegular, S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > maxBytes)
        return fail(ReadStatus::TooLarge, "is " + std::to_string(st.st_size) + " bytes, more than the " +
                                              std::to_string(maxBytes) + " allowed");
    r.text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        // A full buffer does not prove the end; only a read of 0 does. With a cap of 10 and a
        // 10-byte file, the buffer grows to 11: reading 0 leaves got at 10 and succeeds, while one
        // more byte makes it 11 and the file is refused.
        if (got == r.text.size()) {
            if (got > maxBytes) break;
            // The file may have grown since fstat: look for more, one byte past the cap at most.
            r.text.resize(std::min(maxBytes + 1, got + 4096));
        }
        ssize_t n = ::read(fd, r.text.data() + got, r.text.size() - got);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (errno == EINTR) continue;
            return fail(ReadStatus::Unreadable, std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > maxBytes)
        return fail(ReadStatus::TooLarge, "grew past the " + std::to_string(maxBytes) + " bytes allowed");
    r.text.resize(got);
    r.status = ReadStatus::Ok;
    return r;
}

} // namespace eng
