#pragma once
// Reading a whole file safely: only a regular file, never blocking, never past a size cap. It sits in the
// engine core so that every layer (the media, the slot math, the services) reads files the same way.
#include <cstddef>
#include <filesystem>
#include <string>

namespace eng {

// Caps on the size of a file read whole, by kind. Nothing the game ships or writes comes near them; a
// file beyond its cap is refused with a log line instead of being read until memory runs out.
constexpr size_t kMaxStoreFileBytes = size_t{8} << 20;  // save files in the documents folder
constexpr size_t kMaxConfigFileBytes = size_t{4} << 20; // JSON settings and descriptions
constexpr size_t kMaxAnyFileBytes = size_t{64} << 20;   // everything else read through Files

enum class ReadStatus { Ok, Missing, NotRegular, TooLarge, Unreadable };
struct FileRead {
    ReadStatus status = ReadStatus::Unreadable;
    std::string text;  // the content, when Ok
    std::string error; // why not, when not Ok (empty for Missing)
    explicit operator bool() const { return status == ReadStatus::Ok; }
};

// Reads a whole file, but only a regular one of at most maxBytes. Opening never blocks (a named pipe
// or a device in the file's place is refused, not waited on) and the size is checked both before and
// while reading, so a file that grows or lies about its size is refused too.
FileRead readRegularFile(const std::filesystem::path& file, size_t maxBytes);

} // namespace eng
