#pragma once
// One running game per documents folder: the game holds an advisory lock on a file in the folder for as
// long as it runs, and the lock goes with the process however it ends. The reminder launcher asks
// whether a game holds it: a running game takes a reminder that falls due itself.
#include <filesystem>
#include <optional>

namespace eng {

class InstanceLock {
  public:
    static constexpr const char* kFileName = ".instance.lock";

    // Takes the folder's lock; nullopt when another process holds it or the file cannot be made.
    static std::optional<InstanceLock> take(const std::filesystem::path& documents);
    // Whether another process holds the folder's lock now.
    static bool heldElsewhere(const std::filesystem::path& documents);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace eng
