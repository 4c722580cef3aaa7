#pragma once
// Settings of the deployment: the game server's base address, the analytics service's keys, the
// reserved debug user names, the social and store page addresses and the ad networks' ids. They come
// from the settings file (config/deployment.json in the resources) and each can be replaced by an
// environment variable. They are never printed, never written to a save file and never shown in the
// debugger; describeRedacted() says only which are set.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vm {

class DeploymentSettings {
  public:
    static constexpr const char* kFileName = "config/deployment.json";

    // Environment variables, each replacing the file's value of the same setting.
    static constexpr const char* kEnvServerBase = "VELLAMIRE_SERVER_BASE";
    static constexpr const char* kEnvAnalyticsGameKey = "VELLAMIRE_ANALYTICS_GAME_KEY";
    static constexpr const char* kEnvAnalyticsSecretKey = "VELLAMIRE_ANALYTICS_SECRET_KEY";
    // The analytics collector's base, before /v2/<game key>/...
    static constexpr const char* kEnvAnalyticsUrl = "VELLAMIRE_ANALYTICS_URL";
    static constexpr const char* kEnvDebugUserA = "VELLAMIRE_DEBUG_USER_A";
    static constexpr const char* kEnvDebugUserB = "VELLAMIRE_DEBUG_USER_B";
    static constexpr const char* kEnvSocialPageUrl = "VELLAMIRE_SOCIAL_PAGE_URL";
    static constexpr const char* kEnvStorePageUrl = "VELLAMIRE_STORE_PAGE_URL";
    static constexpr const char* kEnvAdAccounts = "VELLAMIRE_AD_ACCOUNTS"; // JSON text of the account table
    static constexpr const char* kEnvAdFill = "VELLAMIRE_AD_FILL";         // JSON text of the ad fill

    using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
    static EnvLookup processEnvironment();

    DeploymentSettings();
    ~DeploymentSettings();
    DeploymentSettings(DeploymentSettings&&) noexcept;
    DeploymentSettings& operator=(DeploymentSettings&&) noexcept;

    // Reads the file (a missing or malformed file logs one line and leaves its settings empty), then
    // the environment.
    static DeploymentSettings load(const std::string& file, const EnvLookup& env = processEnvironment());
    // From a JSON text, then the environment (tests and tools).
    static DeploymentSettings fromText(std::string_view text, const EnvLookup& env = processEnvironment());

    const std::string& serverBase() const { return m_serverBase; }
    const std::string& analyticsGameKey() const { return m_gameKey; }
    const std::string& analyticsSecretKey() const { return m_secretKey; }
    const std::string& analyticsUrl() const { return m_analyticsUrl; }
    const std::string& debugUserA() const { return m_debugUserA; }
    const std::string& debugUserB() const { return m_debugUserB; }
    const std::string& socialPageUrl() const { return m_socialPageUrl; }
    const std::string& storePageUrl() const { return m_storePageUrl; }
    // The two publisher accounts (kestrel, plover): shares and per-platform network ids.
    const nlohmann::ordered_json& adAccounts() const { return *m_adAccounts; }
    // How each ad network's desktop client fills requests: network key -> {"fill": bool, "loadMs":
    // number, "failInit": bool}, "fill" true and "loadMs" 1000 when left out. A network not named
    // here has no adverts.
    const nlohmann::ordered_json& adFill() const { return *m_adFill; }
    // The fill is the settings file's (load() read it there and VELLAMIRE_AD_FILL did not replace it):
    // the shipped build's fill, for a player at the window.
    bool adFillFromFile() const { return m_adFillFromFile; }

    // One line per setting: its name and "set (N characters)" or "not set"; never a value.
    std::string describeRedacted() const;

  private:
    void applyJson(const nlohmann::ordered_json& j);
    void applyEnvironment(const EnvLookup& env);
    void checkForms() const;

    std::string m_analyticsUrl;
    std::string m_serverBase, m_gameKey, m_secretKey, m_debugUserA, m_debugUserB, m_socialPageUrl,
        m_storePageUrl;
    std::unique_ptr<nlohmann::ordered_json> m_adAccounts;
    std::unique_ptr<nlohmann::ordered_json> m_adFill;
    bool m_adFillFromEnvironment = false, m_adFillFromFile = false;
};

} // namespace vm
