#pragma once
// Ad settings of the configuration: an empty record, read by nothing. The ad networks' ids are
// deployment settings (DeploymentSettings::adAccounts).
#include <nlohmann/json_fwd.hpp>

namespace vm {

const nlohmann::ordered_json& configAds();

} // namespace vm
