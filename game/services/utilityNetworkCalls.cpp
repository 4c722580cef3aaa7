#include "game/services/utilityNetworkCalls.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/data/JsonLimits.h"
#include "engine/services/Device.h"
#include "engine/services/Files.h"
#include "engine/services/Http.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/deploymentSettings.h"
#include "game/hud/hudEvents.h"
#include "game/hud/scripts/levelEvents.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {

constexpr const char* kFormType = "application/x-www-form-urlencoded";

// The device's secret for the game's server: made once, kept in the documents folder readable by the
// player's account alone, sent with every call. The server binds a user id to the first key it sees
// for it, so another device cannot submit or restore under this id. It never appears in a log line.
constexpr const char* kKeyFile = "serverkey";
constexpr const char* kKeyHeader = "X-Vellamire-Key";

bool wellFormedKey(std::string_view key) {
    if (key.size() != 64) return false;
    for (char c : key)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string makeKey() {
    std::random_device device; // the system's random source
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 8; ++i) {
        uint32_t word = device();
        for (int k = 0; k < 8; ++k, word >>= 4)
            key.push_back(hex[word & 15]);
    }
    return key;
}

// Written as a fresh file of mode 0600 beside the target, then renamed over it: the key is never
// readable by others, not even for a moment, and a crash leaves the old file or the new one.
bool writeKeyFile(const std::filesystem::path& file, const std::string& key) {
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// The key in the documents folder, made on first use. A damaged key file is replaced by a new key: the
// server then refuses this id until an operator moves the account to the new key.
std::string deviceKey(eng::Files& files) {
    if (auto text = files.readText(kKeyFile)) {
        std::string key = *text;
        while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back())))
            key.pop_back();
        if (wellFormedKey(key)) return key;
        eng::Log::warning("server key: the key file is damaged; a new key is made");
    }
    // A key that could not be kept serves the rest of the run (the game runs on one thread).
    static std::map<std::filesystem::path, std::string> unsaved;
    if (auto it = unsaved.find(files.documentsDir()); it != unsaved.end()) return it->second;
    std::string key = makeKey();
    auto path = files.resolve(kKeyFile);
    if (!path || !writeKeyFile(*path, key)) {
        eng::Log::warning("server key: the key file could not be written; the key holds for this run only");
        unsaved[files.documentsDir()] = key;
    }
    return key;
}

// Ids go into paths: anything but the unreserved characters is percent-encoded, so an id (an e-mail
// address the player typed) can never change which path is asked for. Ordinary ids pass unchanged.
std::string pathSegment(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// A leaderboard rank: a whole number from 1 to 2^53 written as plain digits, surrounding white space
// allowed. Anything else (a sign, a fraction, an exponent, an empty answer, a number past what a double
// holds exactly) is not a rank.
constexpr int64_t kLargestRank = int64_t{1} << 53;

std::optional<int64_t> rankNumber(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    if (b == e) return std::nullopt;
    int64_t v = 0;
    for (size_t i = b; i < e; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > kLargestRank) return std::nullopt;
    }
    if (v < 1) return std::nullopt;
    return v;
}

} // namespace

std::string UtilityNetworkCalls::redact(std::string text) const {
    // The server's address is a deployment setting: error texts name it only as "<server>".
    auto replaceAll = [&text](const std::string& what) {
        if (what.empty()) return;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 8))
            text.replace(at, what.size(), "<server>");
    };
    replaceAll(m_base);
    std::string host = m_base;
    if (auto scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    host = host.substr(0, host.find('/'));
    replaceAll(host);
    if (!host.empty() && host.front() != '[') replaceAll(host.substr(0, host.find(':')));
    return text;
}

UtilityNetworkCalls::UtilityNetworkCalls(Game& game)
    : m_game(game), m_appName(normaliseAppName(game.engine().device().info().appName)),
      m_timeoutMs(game.options().serverTimeoutMs) {
    m_base = game.options().serverBase ? *game.options().serverBase : game.settings().serverBase();
    while (!m_base.empty() && m_base.back() == '/')
        m_base.pop_back();
}

UtilityNetworkCalls::~UtilityNetworkCalls() {
    for (uint64_t id : m_inFlight)
        m_game.engine().http().cancel(id);
}

void UtilityNetworkCalls::send(eng::HttpRequest request,
                               std::function<void(const eng::HttpResponse&)> onDone) {
    request.headers.push_back({kKeyHeader, deviceKey(m_game.engine().files())});
    // The answer never comes inside request(), so the id is known by the time it does.
    auto id = std::make_shared<uint64_t>(0);
    *id = m_game.engine().http().request(std::move(request),
                                         [this, id, onDone = std::move(onDone)](const eng::HttpResponse& r) {
                                             std::erase(m_inFlight, *id);
                                             onDone(r);
                                         });
    m_inFlight.push_back(*id);
}

std::string UtilityNetworkCalls::normaliseAppName(std::string_view appName) {
    std::string out;
    for (char c : urlencode(appName)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_') out.push_back(static_cast<char>(std::tolower(u)));
    }
    return out;
}

std::string UtilityNetworkCalls::getUsersID() const {
    std::string email = m_game.store().emailAddress();
    return email.empty() ? m_game.engine().device().deviceId() : email;
}

std::string UtilityNetworkCalls::scoreFormBody() const {
    const StoreTable& store = m_game.store();
    std::string avatar = store.avatar();
    const std::string prefix = "images/myprofile/avatars/";
    if (avatar.rfind(prefix, 0) == 0) avatar.erase(0, prefix.size());
    if (avatar.size() >= 4 && avatar.compare(avatar.size() - 4, 4, ".png") == 0)
        avatar.erase(avatar.size() - 4);
    std::string body;
    auto field = [&body](const char* name, std::string_view value) {
        body += "&";
        body += name;
        body += "=";
        body += urlencode(value);
    };
    field("score", std::to_string(store.score()));
    field("username", store.username());
    field("appName", m_appName);
    field("userData", store.clean().dump());
    field("avatar", avatar);
    std::string email = store.emailAddress();
    if (!email.empty())
        field("email", email);
    else
        field("deviceID", m_game.engine().device().deviceId());
    return body;
}

std::string UtilityNetworkCalls::scoreUrl() const { return m_base + "/post/" + m_appName + "/score/"; }
std::string UtilityNetworkCalls::rankUrl(int64_t score) const {
    return m_base + "/get/" + m_appName + "/currentrank/" + std::to_string(score) + "/";
}
std::string UtilityNetworkCalls::restoreUrl() const {
    return m_base + "/get/" + m_appName + "/restore/" + pathSegment(getUsersID()) + "/";
}
std::string UtilityNetworkCalls::removeOverrideUrl() const {
    return m_base + "/post/" + m_appName + "/removeoverride/";
}
std::string UtilityNetworkCalls::machineDataUrl() const {
    return m_base + "/get/" + m_appName + "/machinedata/" + pathSegment(getUsersID()) + "/";
}
std::string UtilityNetworkCalls::leaderboardUrl(const std::string& period, int64_t score) const {
    return m_base + "/get/" + m_appName + "/webviewleaderboard/" + pathSegment(period) + "/" +
           std::to_string(score) + "/" + pathSegment(getUsersID());
}
std::string UtilityNetworkCalls::supportUrl() const {
    return m_base + "/get/" + m_appName + "/webviewsupport/" + pathSegment(getUsersID()) + "/";
}
std::string UtilityNetworkCalls::surveysUrl() const { return m_base + "/get/" + m_appName + "/surveys/"; }

void UtilityNetworkCalls::logFrame(const std::string& title, std::string_view text) const {
    m_game.print({kDash});
    m_game.print({"-- " + title});
    m_game.print({kDash});
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        m_game.print({"    " + std::string(text.substr(start, end - start))});
        start = end + 1;
    }
    m_game.print({kDash});
    m_game.print({"-- END " + title});
    m_game.print({kDash});
}

bool UtilityNetworkCalls::haveServer(const char* call) const {
    if (!m_base.empty()) return true;
    eng::Log::warning(std::string("server call ") + call + " skipped: no server address is set");
    return false;
}

UtilityNetworkCalls::Answer UtilityNetworkCalls::blockingGet(const std::string& url) {
    eng::Engine& engine = m_game.engine();
    eng::HttpResponse r = engine.http().get(url, m_timeoutMs, {{kKeyHeader, deviceKey(engine.files())}});
    // The game stood still while it waited. On the virtual clock its time moves on by the call's time limit
    // when the server let it run out, and not at all for an answer or a refusal: never by how long the
    // machine took, which a busy machine stretches, so a run's seed and clock alone decide where it goes.
    if (r.timedOut && engine.clock().mode() == eng::Clock::Mode::Virtual)
        engine.clock().addVirtualMs(m_timeoutMs);
    Answer a;
    a.status = r.status;
    a.body = std::move(r.body);
    a.error =
        r.failed() ? r.error : (r.status >= 400 ? "the server answered " + std::to_string(r.status) : "");
    a.ok = a.error.empty();
    a.error = redact(a.error);
    return a;
}

void UtilityNetworkCalls::post(const std::string& url, const std::string& body,
                               std::function<void(const Answer&)> done) {
    eng::HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.headers = {{"Content-Type", kFormType}};
    req.body = body;
    req.timeoutMs = m_timeoutMs;
    send(std::move(req), [this, done = std::move(done)](const eng::HttpResponse& r) {
        Answer a;
        a.status = r.status;
        a.body = r.body;
        a.error =
            r.failed() ? r.error : (r.status >= 400 ? "the server answered " + std::to_string(r.status) : "");
        a.ok = a.error.empty();
        a.error = redact(a.error);
        done(a);
    });
}

void UtilityNetworkCalls::submitUsersData(bool leaderboards, bool messages, bool support) {
    if (messages) m_game.showToast("Submitting Score", 1000);
    auto after = [this, leaderboards, messages, support](const Answer& a) {
        if (!a.body.empty()) logFrame("SUBMIT USERS DATA RESPONSE", a.body);
        if (!a.ok) {
            eng::Log::info("submit users data: " + a.error);
            if (messages) {
                m_game.showToast("Error, please try again later", 1500);
                if ((leaderboards || support) && m_windows.notOpened) m_windows.notOpened();
                return;
            }
        } else if (messages) {
            m_game.showToast("Score submitted successfully.", 1000);
        }
        if (leaderboards)
            showLeaderboards("alltime", messages);
        else if (support)
            showSupportOverlay();
    };
    if (!haveServer("submitUsersData")) {
        after(Answer{false, 0, {}, "no server address is set"});
        return;
    }
    post(scoreUrl(), scoreFormBody(), std::move(after));
}

void UtilityNetworkCalls::currentRank(int64_t score) {
    if (!haveServer("currentRank")) return;
    eng::HttpRequest req;
    req.url = rankUrl(score);
    req.timeoutMs = m_timeoutMs;
    send(std::move(req), [this](const eng::HttpResponse& r) {
        logFrame("GET USERS RANK RESPONSE", r.failed() ? redact(r.error) : r.body);
        if (r.failed() || r.status >= 400) return;
        auto rank = rankNumber(r.body);
        if (!rank) {
            // The start of the answer, one line of plain characters, so the log line stays one line.
            std::string shown = r.body.substr(0, 40);
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
            eng::Log::warning("current rank: the answer \"" + shown + (r.body.size() > 40 ? "...\"" : "\"") +
                              " is not a whole number from 1 to 2^53; the rank stays");
            return;
        }
        StoreTable& store = m_game.store();
        store.setCurrentRank(*rank);
        m_game.showToast("NEW LEADERBOARD RANK: \n#" + comma_value(std::to_string(*rank)), 2500, "left",
                         [this] { submitUsersData(true, true, false); });
        store.save();
    });
}

void UtilityNetworkCalls::fetchSurveys(std::function<void(std::optional<std::string>)> done) {
    if (!haveServer("fetchSurveys")) {
        // Answered on the next frame, as a refused request would be.
        m_game.engine().timers().after(0, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    eng::HttpRequest req;
    req.url = surveysUrl();
    req.timeoutMs = m_timeoutMs;
    send(std::move(req), [this, done = std::move(done)](const eng::HttpResponse& r) {
        if (r.failed() || r.status >= 400) {
            eng::Log::warning(
                "surveys: no usable answer (" +
                (r.failed() ? redact(r.error) : "the server answered " + std::to_string(r.status)) + ")");
            done(std::nullopt);
            return;
        }
        done(r.body);
    });
}

bool UtilityNetworkCalls::fetchUsersData() {
    if (!haveServer("fetchUsersData")) return false;
    Answer a = blockingGet(restoreUrl());
    if (!a.ok) {
        if (!a.body.empty()) logFrame("RESTORE USERS DATA", a.body);
        eng::Log::warning("restore users data: no answer (" + a.error + "); nothing restored");
        return false;
    }
    logFrame("RESTORE USERS DATA", a.body);
    StoreTable& store = m_game.store();
    try {
        if (!eng::jsonWithinLimits(a.body))
            throw std::runtime_error("the answer is nested too deeply or has a record too big");
        auto answer = nlohmann::ordered_json::parse(a.body);
        if (!answer.is_object() || !answer.contains("userData")) {
            eng::Log::info("restore users data: the answer has no userData; nothing restored");
            return false;
        }
        const auto& text = answer["userData"];
        if (!text.is_string()) throw std::runtime_error("userData is not a JSON text");
        if (!eng::jsonWithinLimits(text.get_ref<const std::string&>()))
            throw std::runtime_error("userData is nested too deeply or has a record too big");
        auto record = nlohmann::ordered_json::parse(text.get<std::string>());
        if (!record.is_object()) throw std::runtime_error("userData is not a JSON record");
        store.overwrite(record);
        // The restored fields get the same checks and defaults as a file read at start-up.
        std::vector<std::string> changed = StoreTable::repairFields(store.data());
        if (!changed.empty()) {
            std::string line = "restore users data: ";
            for (size_t i = 0; i < changed.size(); ++i)
                line += (i ? ", " : "") + changed[i];
            eng::Log::warning(line + "; repaired");
        }
        StoreTable::applyDefaults(store.data(), m_game.utcNow(), m_game.random());
        if (!store.save()) eng::Log::warning("restore users data: the restored store could not be saved");
        // Grants pending in the restored record are paid as those of an earlier run are.
        store.journal().loaded();
    } catch (const std::exception& e) {
        m_game.print({std::string("ERROR - ") + e.what()});
        eng::Log::warning(std::string("restore users data: ") + e.what() + "; the store is left as it was");
        return false;
    }
    m_game.print({"Account Restored!"});
    m_game.vars().set("isFirstRun", false);
    m_game.vars().set("welcomeShown", true);
    hud::updateAll(m_game.bus());
    level::restore(m_game.bus());
    if (m_game.vars().flag("forceOverride")) {
        post(removeOverrideUrl(), "deviceID=" + urlencode(getUsersID()),
             [this](const Answer& r) { m_game.print({r.ok ? r.body : "remove override: " + r.error}); });
    }
    return true;
}

Value UtilityNetworkCalls::getMachineConfigs() {
    if (!haveServer("getMachineConfigs")) return {};
    Answer a = blockingGet(machineDataUrl());
    if (!a.ok) {
        if (!a.body.empty()) logFrame("FETCH MACHINE CONFIGS", a.body);
        eng::Log::warning("fetch machine configs: no answer (" + a.error +
                          "); the stored configuration stays");
        return {};
    }
    logFrame("FETCH MACHINE CONFIGS", a.body);
    auto doc = eng::jsonWithinLimits(a.body)
                   ? nlohmann::ordered_json::parse(a.body, nullptr, false)
                   : nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    if (doc.is_discarded()) {
        m_game.print({"ERROR - the machine configuration is not JSON, or too deeply nested or too big"});
        eng::Log::warning(
            "fetch machine configs: the answer is not JSON, or too deeply nested or too big; the stored "
            "configuration stays");
        return {};
    }
    try {
        if (!doc.is_object() || !doc.contains("configs") || !doc["configs"].is_object())
            throw std::runtime_error("the answer has no configs record");
        const std::string& key = m_game.versionKey();
        auto stored = doc;
        auto& configs = stored["configs"];
        configs["version"] = key;
        if (configs.contains("id")) {
            auto& id = configs["id"];
            std::string text = id.is_string()   ? id.get<std::string>()
                               : id.is_number() ? numberText(id.get<double>())
                                                : "";
            if (!id.is_string() && !id.is_number())
                throw std::runtime_error("configs.id is neither a text nor a number");
            id = text + "-" + key;
        }
        StoreTable& store = m_game.store();
        store.store().set({"machineConfigs"}, stored);
        if (!store.save()) eng::Log::warning("fetch machine configs: the store could not be saved");
        return Value::fromJson(stored);
    } catch (const std::exception& e) {
        m_game.print({std::string("ERROR - ") + e.what()});
        eng::Log::warning(std::string("fetch machine configs: ") + e.what() +
                          "; the stored configuration stays");
    }
    return Value::fromJson(doc);
}

void UtilityNetworkCalls::showLeaderboards(const std::string& period, bool toast) {
    if (toast) m_game.showToast("Loading highscores...", 2000);
    if (m_windows.showLeaderboards)
        m_windows.showLeaderboards(period, toast);
    else
        eng::Log::info("leaderboard window: not available in this build");
}

void UtilityNetworkCalls::showSupportOverlay() {
    if (m_windows.showSupport)
        m_windows.showSupport();
    else
        eng::Log::info("support window: not available in this build");
}

} // namespace vm
