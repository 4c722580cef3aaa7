#pragma once
// Whole files as text, for tests that compare what was written byte for byte.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vmtest {

// The bytes of the file; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace vmtest
