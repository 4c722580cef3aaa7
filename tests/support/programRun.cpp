/*
 * Runs the built program through the shell and gathers its results from files in one folder. The
 * constructor chooses the folder and creates its documents folder, run writes the script there and
 * passes it to runFile, and store decodes what the program saved. Each run overwrites the printed
 * lines of the one before, while the documents stay, so a later run on the same object starts from
 * the earlier one's stores.
 */
#include "support/programRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include "game/store/utilityEncode.h"
#include "support/readFile.h"

namespace vmtest {

namespace fs = std::filesystem;

namespace {

// Letters, digits, '+' and '/', then at most the padding.
bool isBase64(const std::string& text) {
    // For "QUI=" end becomes 3, leaving one padding character of the two allowed. Empty text
    // passes, so a missing file does not fail the check in store.
    size_t end = text.find_last_not_of('=');
    end = end == std::string::npos ? 0 : end + 1;
    if (text.size() - end > 2) return false;
    for (size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') return false;
    }
    return true;
}

} // namespace

ProgramRun::ProgramRun(fs::path folder) : dir(std::move(folder)) {
    if (dir.empty()) {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vellamire-e2e-" + std::to_string(rd()));
        m_owned = true;
    }
    fs::create_directories(docs());
}

ProgramRun::~ProgramRun() {
    std::error_code ec;
    if (m_owned) fs::remove_all(dir, ec);
}

int ProgramRun::run(const std::string& script, const std::string& extra, const std::string& env) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the program opens it.
    std::ofstream(dir / "script.txt") << script;
    return runFile(dir / "script.txt", extra, env);
}

int ProgramRun::runFile(const fs::path& script, const std::string& extra, const std::string& env) {
    std::string cmd = env + " '" + std::string(VELLAMIRE_BINARY_DIR) +
                      "/vellamire' --headless --documents '" + docs().string() + "' --script '" +
                      script.string() + "' " + extra + " >'" + (dir / "out.txt").string() + "' 2>'" +
                      (dir / "err.txt").string() + "'";
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    out = readFile(dir / "out.txt");
    err = readFile(dir / "err.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

nlohmann::ordered_json ProgramRun::store(const std::string& file) const {
    std::string raw = readFile(docs() / file);
    EXPECT_TRUE(isBase64(raw)) << file << " is not standard Base64";
    auto text = vm::UtilityEncode::decode(raw);
    // With exceptions turned off, text that is not JSON gives a discarded value instead of a
    // throw.
    return text ? nlohmann::ordered_json::parse(*text, nullptr, false) : nlohmann::ordered_json();
}

} // namespace vmtest
