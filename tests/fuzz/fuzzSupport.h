#pragma once
// Shared by the fuzz targets: a scratch folder made once per run (removed when the run ends), emptied
// between inputs, and logs kept quiet so a run prints only what the fuzzer reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/core/Log.h"

namespace vmfuzz {

// A fresh folder "<temp>/vellamire-fuzz-<name>-XXXXXX", made on the first call and removed at exit.
// It is kept on the heap for the life of the process, so the exit handler still finds it.
inline const std::filesystem::path& scratchFolder(const char* name) {
    static const std::filesystem::path* folder = [name] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string("vellamire-fuzz-") + name + "-XXXXXX"))
                .string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return new std::filesystem::path(pattern);
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return true;
    }();
    (void)removedAtExit;
    return *folder;
}

// Removes everything inside `folder` (what the previous input left: moved-aside copies, saves).
inline void emptyFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

inline void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void quietLogs() {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
}

inline std::string_view asText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Fails the run with a message when a property of the readers does not hold (libFuzzer then saves
// the input as a crash).
inline void require(bool holds, const char* what, const std::string& detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

} // namespace vmfuzz
