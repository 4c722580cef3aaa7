#pragma once
// One run of the built vellamire program, headless, with a script, on a documents folder of its own;
// what it printed and the stores it saved are there to read afterwards.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace vmtest {

class ProgramRun {
  public:
    // `dir` holds the run's script, printed lines and documents ("docs"); empty: a fresh temporary
    // folder, removed afterwards. A given folder is kept.
    explicit ProgramRun(std::filesystem::path dir = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Runs `env vellamire --headless --documents D --script S extra` on the script text (or the script
    // file); answers the exit status and keeps stdout in `out`, stderr in `err`, the wall time in `seconds`.
    int run(const std::string& script, const std::string& extra, const std::string& env = "");
    int runFile(const std::filesystem::path& script, const std::string& extra, const std::string& env = "");

    // A saved store decoded; null when missing or unreadable. A store that is not standard Base64 fails
    // the test.
    nlohmann::ordered_json store(const std::string& file = "gamestore.json") const;
    std::filesystem::path docs() const { return dir / "docs"; }

    std::filesystem::path dir;
    std::string out, err;
    double seconds = 0;

  private:
    bool m_owned = false;
};

} // namespace vmtest
