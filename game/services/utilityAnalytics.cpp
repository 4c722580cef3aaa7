#include "game/services/utilityAnalytics.h"

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/services/Device.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configMain.h"
#include "game/configs/deploymentSettings.h"
#include "game/store/storeTable.h"

namespace vm {

void RecordingAnalyticsClient::start(const AnalyticsSetup& setup) {
    m_started = true;
    m_setup = setup;
}

void RecordingAnalyticsClient::designEvent(const AnalyticsEvent& event) {
    m_events.push_back(event);
    if (m_events.size() > kKeep) m_events.pop_front();
}

UtilityAnalytics::UtilityAnalytics(Game& game)
    : m_game(game), m_client(std::make_unique<RecordingAnalyticsClient>()) {}

void UtilityAnalytics::setClient(std::unique_ptr<AnalyticsClient> client) {
    if (client) m_client = std::move(client);
}

RecordingAnalyticsClient* UtilityAnalytics::recording() {
    return dynamic_cast<RecordingAnalyticsClient*>(m_client.get());
}

void UtilityAnalytics::init() {
    // The simulator never loads the service client.
    if (m_game.isSimulator()) return;
    AnalyticsSetup setup;
    setup.debug = m_game.isDebug();
    setup.trackInSimulator = m_game.configMain().trackInSimulator();
    setup.gameKey = m_game.settings().analyticsGameKey();
    setup.secretKey = m_game.settings().analyticsSecretKey();
    setup.buildName = m_game.engine().device().info().appName;
    m_client->start(setup);
    m_initialised = true;
}

std::string UtilityAnalytics::area() const {
    const auto& data = m_game.store().data();
    auto mc = data.find("machineConfigs");
    if (mc == data.end() || !mc->is_object()) return "nil";
    auto configs = mc->find("configs");
    if (configs == mc->end() || !configs->is_object()) return "nil";
    auto version = configs->find("version");
    if (version == configs->end() || !version->is_string()) return "nil";
    return version->get<std::string>();
}

void UtilityAnalytics::logEvent(const std::string& name, const Value& value) {
    std::string area = this->area();
    std::string valueText = value.isNil()      ? std::string()
                            : value.isNumber() ? numberText(value.asNumber())
                                               : value.asString();
    m_game.print({""});
    m_game.print({"ANALYTICS:\t" + name + "\t" + valueText + "\t" + area});
    m_game.print({""});
    if (m_game.isSimulator()) return;
    m_client->designEvent(AnalyticsEvent{name, value, area});
}

} // namespace vm
