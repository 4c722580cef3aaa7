/*
 * Prints analytics events and, outside the simulator, hands them to a client that either records
 * them in memory or queues them and posts them to a collector. With the collector client, init()
 * has to come before logEvent(), because events arriving before start() are ignored. There,
 * designEvent() pushes into the queue and flush() posts one batch; the answer's handler calls
 * flush() again until the queue is empty. Four flags steer this: m_initDone opens the way for
 * batches, m_stopped closes it for the run, and m_inFlight and m_waiting hold sending to one
 * request or one pause at a time.
 */
#include "game/services/utilityAnalytics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/services/Device.h"
#include "engine/services/Files.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configMain.h"
#include "game/configs/deploymentSettings.h"
#include "game/services/analyticsQueue.h"
#include "game/services/analyticsWire.h"
#include "game/store/storeTable.h"

namespace vm {

void RecordingAnalyticsClient::start(const AnalyticsSetup& setup) {
    m_started = true;
    m_setup = setup;
}

void RecordingAnalyticsClient::designEvent(const AnalyticsEvent& event) {
    m_events.push_back(event);
    // One event comes in per call, so one pop is enough to hold the limit: the 1001st event pushes
    // out the first.
    if (m_events.size() > kKeep) m_events.pop_front();
}

namespace {

constexpr const char* kSdkVersion = "rest api v2";

// A lower-case version 4 UUID. Drawn from the system, not the game's seeded generator, so a seeded run
// plays the same with or without a collector.
std::string makeUuid() {
    // Builds 32 random hex digits, with dashes before digits 8, 12, 16 and 20. Digit 12 is forced
    // to 4, the version, and digit 16 into 8 to b, the variant: a draw of 14 there gives 8 + (14 &
    // 3) = 10, written as a.
    static const char* hex = "0123456789abcdef";
    std::random_device rd;
    std::string out;
    for (int i = 0; i < 32; ++i) {
        int d = static_cast<int>(rd() & 15u);
        if (i == 12) d = 4;
        if (i == 16) d = 8 + (d & 3);
        if (i == 8 || i == 12 || i == 16 || i == 20) out += '-';
        out += hex[d];
    }
    return out;
}

} // namespace

CollectorAnalyticsClient::CollectorAnalyticsClient(eng::Engine& engine, std::string baseUrl,
                                                   const std::filesystem::path& documents)
    : m_engine(engine), m_base(std::move(baseUrl)), m_queue(std::make_unique<AnalyticsQueue>(documents)) {
    // post() adds its own slash after the base, so trailing ones are stripped here to avoid a
    // doubled slash in the address.
    while (!m_base.empty() && m_base.back() == '/')
        m_base.pop_back();
}

// Uses the engine's HTTP service and clock, so the engine must outlive this client.
CollectorAnalyticsClient::~CollectorAnalyticsClient() {
    if (m_inFlight) m_engine.http().cancel(m_request);
    // The session's end waits in the queue for the next run to deliver (unless the collector asked
    // for no events at all).
    if (m_started && !m_disabled) {
        nlohmann::ordered_json end = sharedFields();
        end["category"] = "session_end";
        // A device clock set back during the session would give a negative length; it is held at
        // 0.
        end["length"] = std::max<int64_t>(0, m_engine.clock().wallUtcSeconds() - m_sessionStart);
        m_queue->push(end.dump());
    }
}

// Reads the session id and number, so start() must have set both before the first event is built.
nlohmann::ordered_json CollectorAnalyticsClient::sharedFields() const {
    const eng::DeviceInfo& info = m_engine.device().info();
    nlohmann::ordered_json e;
    e["v"] = 2;
    e["user_id"] = info.deviceId;
    // The device's time; the server's correction is added when the event is sent, as events made
    // before the init answer (or in an earlier run) wait in the queue.
    e["client_ts"] = m_engine.clock().wallUtcSeconds();
    e["sdk_version"] = kSdkVersion;
    e["os_version"] = info.platform + " 0";
    e["manufacturer"] = "unknown";
    e["device"] = "unknown";
    e["platform"] = info.platform;
    e["session_id"] = m_sessionId;
    e["session_num"] = m_sessionNum;
    if (!m_setup.buildName.empty()) e["build"] = m_setup.buildName;
    return e;
}

void CollectorAnalyticsClient::start(const AnalyticsSetup& setup) {
    if (m_started) return;
    m_started = true;
    m_setup = setup;
    m_sessionId = makeUuid();
    m_sessionStart = m_engine.clock().wallUtcSeconds();
    // The counter lives in the queue's storage and is written back at once, so the next run counts
    // on from this one even if this one ends abruptly.
    m_sessionNum = m_queue->counter("session_num") + 1;
    m_queue->setCounter("session_num", m_sessionNum);
    nlohmann::ordered_json user = sharedFields(); // the session's first event
    user["category"] = "user";
    // Goes straight to the queue rather than through push(), as nothing can be flushed before the
    // init answer; flush() takes it up from there.
    m_queue->push(user.dump());
    sendInit();
}

// Queues before trying to send, so an event that meets a running request, a pause or a stop simply
// stays for a later batch.
void CollectorAnalyticsClient::push(nlohmann::ordered_json event) {
    m_queue->push(event.dump());
    flush();
}

void CollectorAnalyticsClient::designEvent(const AnalyticsEvent& event) {
    if (!m_started) return; // events come only after init
    nlohmann::ordered_json e = sharedFields();
    e["category"] = "design";
    e["event_id"] = analytics::designEventId(event.name);
    // Only numbers travel as a value; an event with nil or text is sent without the field.
    if (event.value.isNumber()) e["value"] = event.value.asNumber();
    e["custom_01"] = event.area;
    push(std::move(e));
}

void CollectorAnalyticsClient::post(const std::string& what, const std::string& json,
                                    std::function<void(const eng::HttpResponse&)> done) {
    eng::HttpRequest r;
    r.method = "POST";
    r.url = m_base + "/v2/" + m_setup.gameKey + "/" + what;
    r.body = analytics::gzip(json);
    r.headers = {{"Content-Type", "application/json"},
                 {"Content-Encoding", "gzip"},
                 {"Authorization", analytics::hmacSha256Base64(m_setup.secretKey, r.body)}};
    r.timeoutMs = kTimeoutMs;
    m_inFlight = true;
    // The request id is kept for the destructor to cancel.
    m_request = m_engine.http().request(
        std::move(r), m_alive.guard<const eng::HttpResponse&>([this, done](const eng::HttpResponse& a) {
            // Cleared before the handler runs, because handlers call flush(), which returns at
            // once while a request is marked as running.
            m_inFlight = false;
            done(a);
        }));
}

// Pauses double from 1000 ms: 1000, 2000, 4000 and so on up to 32000, then 60000, where they stay
// until a success resets them. A call during a pause is ignored, so there is one timer at most.
void CollectorAnalyticsClient::retryLater(std::function<void()> again) {
    if (m_waiting) return;
    m_waiting = true;
    double pause = m_retryMs;
    m_retryMs = std::min(m_retryMs * 2, kMaxRetryMs);
    m_engine.timers().after(pause, m_alive.guard([this, again] {
        // Must be cleared first, or a retried flush() would see the pause as still running and do
        // nothing.
        m_waiting = false;
        again();
    }));
}

// A refused signature is not worth asking again with the same keys: this run sends nothing more, and
// everything queued (with what comes later in the run, and the session's end) waits for the next run.
void CollectorAnalyticsClient::refused(const char* what) {
    m_stopped = true;
    eng::Log::warning(std::string("analytics: the collector refused ") + what + " (401); " +
                      std::to_string(m_queue->size()) +
                      " event(s) stay queued for the next run and nothing more is sent this run");
}

void CollectorAnalyticsClient::sendInit() {
    if (m_stopped || m_inFlight) return;
    const eng::DeviceInfo& info = m_engine.device().info();
    nlohmann::ordered_json body{{"platform", info.platform},
                                {"os_version", info.platform + " 0"},
                                {"sdk_version", kSdkVersion},
                                {"user_id", info.deviceId}};
    post("init", body.dump(), [this](const eng::HttpResponse& a) {
        if (a.status == 401) {
            refused("the keys");
            return;
        }
        // Parsing without exceptions: a malformed body yields a discarded value, which fails the
        // object test below and leads to a retry, even with status 200.
        auto answer = nlohmann::json::parse(a.body, nullptr, false);
        bool ok = !a.failed() && a.status >= 200 && a.status < 300 && answer.is_object();
        if (!ok) {
            eng::Log::warning("analytics: init got no usable answer (status " + std::to_string(a.status) +
                              "); trying again later");
            retryLater([this] { sendInit(); });
            return;
        }
        m_retryMs = kFirstRetryMs;
        if (answer.contains("enabled") && answer["enabled"].is_boolean() && !answer["enabled"].get<bool>()) {
            // m_stopped halts sending, while m_disabled also keeps the destructor from queueing a
            // session end.
            m_stopped = m_disabled = true;
            eng::Log::info("analytics: the collector asks for no events this run");
            return;
        }
        if (answer.contains("server_ts") && answer["server_ts"].is_number()) {
            // Server time minus device time, in seconds: a server at 1000 and a device at 940 give
            // 60, so an event stamped 950 is sent as 1010. A difference of a year or more, either
            // way, leaves the offset as it was.
            int64_t offset =
                static_cast<int64_t>(answer["server_ts"].get<double>()) - m_engine.clock().wallUtcSeconds();
            if (offset > -kMaxClockOffset && offset < kMaxClockOffset) m_offset = offset;
        }
        m_initDone = true;
        flush();
    });
}

void CollectorAnalyticsClient::flush() {
    if (!m_initDone || m_stopped || m_inFlight || m_waiting) return;
    // The batch is only read here; its events leave the queue once the answer settles their fate.
    auto batch = m_queue->front(kBatch);
    if (batch.empty()) return;
    std::string body = "[";
    for (size_t i = 0; i < batch.size(); ++i) {
        auto e = nlohmann::ordered_json::parse(batch[i].json, nullptr, false);
        if (!e.is_object()) continue; // not one of ours: never sent
        // The correction goes into the parsed copy, not the queued text, so a batch sent again is
        // not shifted twice.
        if (e.contains("client_ts") && e["client_ts"].is_number_integer())
            e["client_ts"] = e["client_ts"].get<int64_t>() + m_offset;
        // Tests the text rather than the index, as the first entries may have been skipped and a
        // leading comma would break the array.
        if (body.size() > 1) body += ',';
        body += e.dump();
    }
    body += ']';
    // Taken from the whole batch, skipped entries included, so those are removed along with the
    // ones sent.
    int64_t lastId = batch.back().id;
    post("events", body, [this, lastId](const eng::HttpResponse& a) {
        if (!a.failed() && a.status >= 200 && a.status < 300) {
            m_queue->removeThrough(lastId);
            m_retryMs = kFirstRetryMs;
            flush();
        } else if (a.status == 401) {
            // The batch stays at the front of the queue.
            refused("a batch of events");
        } else if (a.status >= 400 && a.status < 500) {
            // Kept at the front, a batch the collector will not take would block everything queued
            // behind it.
            m_queue->removeThrough(lastId);
            eng::Log::warning("analytics: the collector refused a batch for good (status " +
                              std::to_string(a.status) + "); it is dropped");
            flush();
        } else {
            // Reached on network faults and on statuses outside 2xx and 4xx; the batch stays
            // queued and is read afresh after the pause.
            retryLater([this] { flush(); });
        }
    });
}

UtilityAnalytics::UtilityAnalytics(Game& game)
    : m_game(game), m_client(std::make_unique<RecordingAnalyticsClient>()) {}

void UtilityAnalytics::setClient(std::unique_ptr<AnalyticsClient> client) {
    // A null client is ignored, so m_client can be used without a check. Starting the new client
    // is left to init().
    if (client) m_client = std::move(client);
}

RecordingAnalyticsClient* UtilityAnalytics::recording() {
    return dynamic_cast<RecordingAnalyticsClient*>(m_client.get());
}

void UtilityAnalytics::init() {
    // The simulator never loads the service client.
    if (m_game.isSimulator()) return;
    const DeploymentSettings& settings = m_game.settings();
    // A client put in through setClient() that is not a recording one is kept, whatever the
    // settings say.
    if (recording() && !settings.analyticsUrl().empty() && !settings.analyticsGameKey().empty() &&
        !settings.analyticsSecretKey().empty())
        m_client = std::make_unique<CollectorAnalyticsClient>(m_game.engine(), settings.analyticsUrl(),
                                                              m_game.engine().files().documentsDir());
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
    // Every level is checked on the way down, and a version that is not a string also counts as
    // "nil", since get<std::string>() would throw on it.
    if (version == configs->end() || !version->is_string()) return "nil";
    return version->get<std::string>();
}

void UtilityAnalytics::logEvent(const std::string& name, const Value& value) {
    // Read once, so the printed line and the event handed over carry the same area.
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
