/*
 * Keeps one exclusive flock per documents folder, tied to a file descriptor: whoever owns the
 * descriptor owns the lock, and closing it gives the lock up.
 */
#include "engine/services/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

namespace eng {

namespace {

int openLockFile(const std::filesystem::path& documents) {
    std::error_code ec;
    // A failure here is not checked by itself: without the folder the open below fails, and take()
    // answers nullopt.
    std::filesystem::create_directories(documents, ec);
    return ::open((documents / InstanceLock::kFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
}

} // namespace

std::optional<InstanceLock> InstanceLock::take(const std::filesystem::path& documents) {
    const int fd = openLockFile(documents);
    if (fd < 0) return std::nullopt;
    // LOCK_NB makes a lock that is already held fail at once instead of waiting for its holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

bool InstanceLock::heldElsewhere(const std::filesystem::path& documents) {
    const int fd = ::open((documents / kFileName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false; // never made: no game has run here
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // closing lets go of the lock taken for the test
    return held;
}

// The source is left at -1, so its destructor does not close the descriptor that now carries the
// lock.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

} // namespace eng
