/*
 * Builds the deployment settings in layers: the JSON text fills the slots, the environment
 * overwrites them, and a last check warns about odd forms without changing anything. load() reads
 * the file and passes its text to fromText(), which runs those steps; when the file can't be read,
 * load() runs the environment and the check itself, so both routes end alike. The order matters
 * because each layer writes into the same members, and the flag telling where the ad fill came
 * from is settled last.
 */
#include "game/configs/deploymentSettings.h"

#include <cctype>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/JsonLimits.h"
#include "engine/data/JsonRead.h"
#include "engine/services/Files.h"

namespace vm {
using json = nlohmann::ordered_json;

DeploymentSettings::EnvLookup DeploymentSettings::processEnvironment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

// Both records start as empty objects, not null pointers, so the accessors can dereference them
// and describeRedacted() can count them even when nothing was loaded.
DeploymentSettings::DeploymentSettings()
    : m_adAccounts(std::make_unique<json>(json::object())), m_adFill(std::make_unique<json>(json::object())) {
}
// Defaulted here and not in the header, where the JSON type is only forward declared: unique_ptr
// needs the complete type to delete it. A moved-from object holds null records, so its
// adAccounts() and adFill() must not be used until it is assigned again.
DeploymentSettings::~DeploymentSettings() = default;
DeploymentSettings::DeploymentSettings(DeploymentSettings&&) noexcept = default;
DeploymentSettings& DeploymentSettings::operator=(DeploymentSettings&&) noexcept = default;

namespace {
// Walks one object level per path element. A missing step, a step through a non-object and a final
// value that isn't a string all give the empty string, the same as a setting left out.
std::string textAt(const json& j, std::initializer_list<const char*> path) {
    const json* cur = &j;
    for (const char* k : path) {
        if (!cur->is_object()) return {};
        auto it = cur->find(k);
        if (it == cur->end()) return {};
        cur = &*it;
    }
    return cur->is_string() ? cur->get<std::string>() : std::string();
}

bool isHex(const std::string& s, size_t len) {
    if (s.size() != len) return false;
    for (unsigned char c : s)
        if (!std::isxdigit(c)) return false;
    return true;
}
} // namespace

// The text slots are assigned unconditionally, so a key absent from the record empties its slot.
// The two ad records are replaced only by an object.
void DeploymentSettings::applyJson(const json& j) {
    if (!j.is_object()) return;
    m_serverBase = textAt(j, {"serverBase"});
    m_gameKey = textAt(j, {"analytics", "gameKey"});
    m_secretKey = textAt(j, {"analytics", "secretKey"});
    m_analyticsUrl = textAt(j, {"analytics", "url"});
    m_debugUserA = textAt(j, {"debugUserNames", "A"});
    m_debugUserB = textAt(j, {"debugUserNames", "B"});
    m_socialPageUrl = textAt(j, {"socialPageUrl"});
    m_storePageUrl = textAt(j, {"storePageUrl"});
    auto it = j.find("adAccounts");
    if (it != j.end() && it->is_object()) *m_adAccounts = *it;
    auto fill = j.find("adFill");
    if (fill != j.end() && fill->is_object()) *m_adFill = *fill;
}

void DeploymentSettings::applyEnvironment(const EnvLookup& env) {
    if (!env) return;
    auto take = [&](const char* name, std::string& slot) {
        // A variable that is present but empty gives an empty string, not nullopt, and so clears
        // the file's value.
        if (auto v = env(name)) slot = *v;
    };
    take(kEnvServerBase, m_serverBase);
    take(kEnvAnalyticsGameKey, m_gameKey);
    take(kEnvAnalyticsSecretKey, m_secretKey);
    take(kEnvAnalyticsUrl, m_analyticsUrl);
    take(kEnvDebugUserA, m_debugUserA);
    take(kEnvDebugUserB, m_debugUserB);
    take(kEnvSocialPageUrl, m_socialPageUrl);
    take(kEnvStorePageUrl, m_storePageUrl);
    // Replaces the whole record and merges nothing into the file's. The result is true only when
    // the slot was replaced; the warning names the variable but not its content.
    auto record = [&](const char* name, json& slot, const char* kept) {
        auto v = env(name);
        if (!v) return false;
        json parsed = eng::parseBoundedJson(*v);
        if (!parsed.is_discarded() && parsed.is_object()) {
            slot = std::move(parsed);
            return true;
        }
        eng::Log::warning(std::string(name) + " is not a JSON record; the settings file's " + kept +
                          " stays");
        return false;
    };
    record(kEnvAdAccounts, *m_adAccounts, "ad ids");
    // An accepted "{}" also counts as coming from the environment, while rejected text leaves the
    // flag false and the file's fill in place.
    if (record(kEnvAdFill, *m_adFill, "ad fill")) m_adFillFromEnvironment = true;
}

// Malformed settings are reported by name only, never with their value.
void DeploymentSettings::checkForms() const {
    if (!m_gameKey.empty() && !isHex(m_gameKey, 32))
        eng::Log::warning("deployment: the analytics game key is not 32 hexadecimal characters");
    if (!m_secretKey.empty() && !isHex(m_secretKey, 40))
        eng::Log::warning("deployment: the analytics secret key is not 40 hexadecimal characters");
    for (const auto* name : {&m_debugUserA, &m_debugUserB})
        if (!name->empty() && name->size() != 12)
            eng::Log::warning("deployment: a reserved debug user name is not 12 characters");
    // Warns when just one name is set or both are equal; two empty names pass silently.
    if (m_debugUserA.empty() != m_debugUserB.empty() ||
        (!m_debugUserA.empty() && m_debugUserA == m_debugUserB))
        eng::Log::warning("deployment: the reserved debug user names should be two different names");
}

DeploymentSettings DeploymentSettings::fromText(std::string_view text, const EnvLookup& env) {
    DeploymentSettings s;
    // The limits are tested on the raw text, before a JSON tree is built from it.
    if (!eng::jsonWithinLimits(text)) {
        eng::Log::error("deployment settings nest too deeply or hold too many keys in one record; only "
                        "the environment applies");
    } else {
        json j = eng::parseBoundedJson(text);
        if (j.is_discarded() || !j.is_object())
            eng::Log::error("deployment settings are not a JSON record; only the environment applies");
        else
            s.applyJson(j);
    }
    s.applyEnvironment(env);
    s.checkForms();
    return s;
}

DeploymentSettings DeploymentSettings::load(const std::string& file, const EnvLookup& env) {
    eng::FileRead read = eng::readRegularFile(file, eng::kMaxConfigFileBytes);
    if (!read) {
        eng::Log::error("deployment settings file " + file + " cannot be read" +
                        (read.error.empty() ? "" : " (" + read.error + ")") +
                        "; only the environment applies");
        DeploymentSettings s;
        s.applyEnvironment(env);
        s.checkForms();
        return s;
    }
    DeploymentSettings s = fromText(read.text, env);
    // Must follow fromText(), which applies the environment and so sets the flag read here. An
    // empty fill counts as not from the file.
    s.m_adFillFromFile = !s.m_adFillFromEnvironment && !s.m_adFill->empty();
    return s;
}

std::string DeploymentSettings::describeRedacted() const {
    std::string out;
    auto line = [&](const char* name, const std::string& v) {
        out += name;
        out += v.empty() ? ": not set\n" : ": set (" + std::to_string(v.size()) + " characters)\n";
    };
    line("serverBase", m_serverBase);
    line("analytics.gameKey", m_gameKey);
    line("analytics.secretKey", m_secretKey);
    line("analytics.url", m_analyticsUrl);
    line("debugUserNames.A", m_debugUserA);
    line("debugUserNames.B", m_debugUserB);
    line("socialPageUrl", m_socialPageUrl);
    line("storePageUrl", m_storePageUrl);
    out += "adAccounts: " + std::to_string(m_adAccounts->size()) + " account(s)\n";
    return out;
}

} // namespace vm
