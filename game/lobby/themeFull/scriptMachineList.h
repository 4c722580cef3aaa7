#pragma once
// scriptMachineList: which machines the lobby offers and in which order, the filtered lists cut into
// pages, and the player's favourites.
//
// The full list is the configured lobby machines followed by the usable downloaded machines of the
// app-wide "dlcTable"; it is made on the first request and kept for the session. A machine's place in
// it decides the level that opens it.
//
// Favourites and play counts may hold names that are not in the full list (the play counts hold every
// machine spun, the bonus machine among them; a downloaded machine may have gone). Such a name has no
// place and so no opening level: the filters leave it out, and the store keeps it as it is.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {
class Values;
}

namespace vm {

class ConfigMain;
class StoreTable;

using MachinePage = std::vector<std::string>;
using MachinePages = std::vector<MachinePage>;

class ScriptMachineList {
  public:
    ScriptMachineList(const ConfigMain& config, StoreTable& store, const eng::Values& vars);

    // "all", "newest", "favorites", "mostplayed" or "dlc"; any other type is taken as "all".
    MachinePages filter(std::string_view type);

    // 1-based place of the name in the list, or nothing.
    static std::optional<int> findMachinePosition(const std::string& name,
                                                  const std::vector<std::string>& list);
    // The same in the full list.
    std::optional<int> getIndexNumber(const std::string& name);
    std::optional<int> getIndexNumber(const std::string& name, const std::vector<std::string>& list) const {
        return findMachinePosition(name, list);
    }
    bool checkIfDLC(const std::string& name) const;
    // True when the name has just been added to the favourites, false when it has just left them.
    bool toggleFavorites(const std::string& name);
    // False when the name (or any of the names) was found unusable at start-up ("invalidMachines").
    bool checkIfValid(const std::string& name) const;
    bool checkIfValid(const std::vector<std::string>& names) const;

    const std::vector<std::string>& fullList();
    // The downloaded machines named by "dlcTable" (empty when it is unset).
    std::vector<std::string> dlcList() const;
    // The stored favourites, in the order they were marked.
    std::vector<std::string> favorites() const;

  private:
    MachinePages cut(const std::vector<std::string>& names) const;
    std::vector<std::string> mostPlayed();

    const ConfigMain& m_config;
    StoreTable& m_store;
    const eng::Values& m_vars;
    std::optional<std::vector<std::string>> m_full;
};

} // namespace vm
