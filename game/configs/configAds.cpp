/*
 * Answers one shared empty JSON record, created on the first call.
 */
#include "game/configs/configAds.h"

#include <nlohmann/json.hpp>

namespace vm {

const nlohmann::ordered_json& configAds() {
    static const nlohmann::ordered_json empty = nlohmann::ordered_json::object();
    return empty;
}

} // namespace vm
