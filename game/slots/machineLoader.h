#pragma once
// Reading a machine from a theme folder: configs/configMachine.json, configPayouts.json,
// configButtons.json and configTextFields.json. Built-in themes and downloaded machines use the same
// files, so this one loader serves both. Faults in the data come back as issues naming the file and
// the field; the loader never throws and never crashes on bad input.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/slots/machineConfig.h"

namespace vm {

struct ConfigIssue {
    enum class Severity { Error, Warning };
    Severity severity = Severity::Error;
    std::string file;  // e.g. "configMachine.json"
    std::string field; // e.g. "machineSetup[0].regular.columns[2].rows"; empty for the whole file
    std::string message;

    bool isError() const { return severity == Severity::Error; }
    // "configMachine.json: machineSetup[0].regular.columns[2].rows: must be a whole number above 0"
    std::string text() const;
};

struct MachineLoad {
    MachinePtr machine; // null when any error was found
    std::vector<ConfigIssue> issues;

    bool ok() const { return machine != nullptr; }
    std::string errorText() const; // all issues, one a line
};

// Reads the four files of <folder>/configs (a folder that itself holds configMachine.json is taken as
// the configs folder). `id` defaults to the theme folder's name.
MachineLoad loadMachineFolder(const std::filesystem::path& folder, std::string id = {});

// Reads a machine from the texts of its four files (named as in the theme folder). Used by the loader
// and by tests that build small machines.
MachineLoad loadMachineTexts(std::string id, std::string_view machineJson, std::string_view payoutsJson,
                             std::string_view buttonsJson = "[]", std::string_view textFieldsJson = "{}");

// The consistency checks of a loaded machine that the shape of the files cannot express: strip
// counts per column, pay lines inside the grid and one position per column, tags without payouts,
// pay-table rows of the wrong length, duplicate tags and button ids.
std::vector<ConfigIssue> validateMachine(const MachineConfig& machine);

// Machines by id, loaded once and shared by every reader. Built-in themes come from themesRoot/<id>;
// downloaded machines from documentsRoot/<id>. A machine that cannot be read is logged once and
// answered as null.
class MachineLibrary {
  public:
    explicit MachineLibrary(std::filesystem::path themesRoot, std::filesystem::path documentsRoot = {});

    MachinePtr get(std::string_view id, bool downloaded = false);
    // Puts a machine in the cache under its id (tests, tools).
    void add(MachinePtr machine, bool downloaded = false);
    const std::filesystem::path& themesRoot() const { return m_themesRoot; }

  private:
    std::filesystem::path m_themesRoot;
    std::filesystem::path m_documentsRoot;
    std::map<std::string, MachinePtr, std::less<>> m_builtIn;
    std::map<std::string, MachinePtr, std::less<>> m_downloaded;
};

} // namespace vm
