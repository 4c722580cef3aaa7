#pragma once
// Analytics: every module counts things with logEvent(name, value). Each event is printed and tagged
// with the player's A/B area, then handed to the client that reaches the analytics service. In the
// simulator nothing is handed over: events are only printed.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/services/Http.h"
#include "game/core/callbacks.h"
#include "game/core/value.h"

namespace eng {
class Engine;
}

namespace vm {

class Game;

struct AnalyticsEvent {
    std::string name;
    Value value; // nil for events without a value
    std::string area;
};

// What init() hands the client. The keys are deployment settings: a client passes them to the service
// and never prints them.
struct AnalyticsSetup {
    bool debug = false;
    bool trackInSimulator = false;
    std::string gameKey;
    std::string secretKey;
    std::string buildName; // the platform's app name
    bool sendSystemInfo = true;
    bool autoSceneEvents = true;
    bool autoErrorEvents = true;
    bool autoMemoryWarnings = true;
};

// The bridge to the analytics service.
class AnalyticsClient {
  public:
    virtual ~AnalyticsClient() = default;
    virtual void start(const AnalyticsSetup& setup) = 0;
    virtual void designEvent(const AnalyticsEvent& event) = 0;
};

// The client used until a service client is connected: keeps what it was given (the newest
// kKeep events), so a run can be checked afterwards.
class RecordingAnalyticsClient : public AnalyticsClient {
  public:
    static constexpr size_t kKeep = 1000;
    void start(const AnalyticsSetup& setup) override;
    void designEvent(const AnalyticsEvent& event) override;
    bool started() const { return m_started; }
    const AnalyticsSetup& setup() const { return m_setup; }
    const std::deque<AnalyticsEvent>& events() const { return m_events; }

  private:
    bool m_started = false;
    AnalyticsSetup m_setup;
    std::deque<AnalyticsEvent> m_events;
};

class AnalyticsQueue;

// The client that speaks the collector's REST protocol: "init" first (the answer's server time corrects
// every event's time), then the queued events in order, in gzip batches signed with the secret key.
// Events wait in the queue (analyticsQueue.h) until the collector accepts them; network faults and 5xx
// answers are retried with growing pauses, a 401 (to init or to a batch) stops sending for the run and
// keeps every event queued for the next one, other 4xx answers drop the batch. Keys never reach a log
// line.
class CollectorAnalyticsClient : public AnalyticsClient {
  public:
    static constexpr size_t kBatch = 100;
    static constexpr double kFirstRetryMs = 1000, kMaxRetryMs = 60000;
    static constexpr int64_t kMaxClockOffset = 365 * 24 * 3600; // beyond: the answer's time is ignored
    static constexpr int kTimeoutMs = 5000;

    CollectorAnalyticsClient(eng::Engine& engine, std::string baseUrl,
                             const std::filesystem::path& documents);
    ~CollectorAnalyticsClient() override;
    void start(const AnalyticsSetup& setup) override;
    void designEvent(const AnalyticsEvent& event) override;

    bool stopped() const { return m_stopped; }
    bool initialised() const { return m_initDone; }
    int64_t clockOffset() const { return m_offset; }
    const std::string& sessionId() const { return m_sessionId; }
    AnalyticsQueue& queue() { return *m_queue; }

  private:
    nlohmann::ordered_json sharedFields() const;
    void push(nlohmann::ordered_json event);
    void sendInit();
    void flush();
    void retryLater(std::function<void()> again);
    void refused(const char* what);
    void post(const std::string& what, const std::string& json,
              std::function<void(const eng::HttpResponse&)>);

    eng::Engine& m_engine;
    std::string m_base;
    std::unique_ptr<AnalyticsQueue> m_queue;
    AnalyticsSetup m_setup;
    std::string m_sessionId;
    int64_t m_sessionNum = 0;
    int64_t m_sessionStart = 0;
    int64_t m_offset = 0;
    bool m_started = false, m_initDone = false, m_stopped = false, m_inFlight = false, m_waiting = false;
    bool m_disabled = false; // the collector asked for no events
    double m_retryMs = kFirstRetryMs;
    eng::HttpRequestId m_request = 0;
    AliveToken m_alive;
};

class UtilityAnalytics {
  public:
    explicit UtilityAnalytics(Game& game);

    // Starts the client (outside the simulator only). With a collector address and both keys among the
    // deployment settings, the default client gives way to a CollectorAnalyticsClient first.
    void init();
    // Prints "", "ANALYTICS:<tab>name<tab>value<tab>area", "" and, outside the simulator, sends the event.
    void logEvent(const std::string& name, const Value& value = {});
    // The area of the events: the stored configuration's version key, or "nil" before there is one.
    std::string area() const;

    // Replaces the client (the default is a RecordingAnalyticsClient).
    void setClient(std::unique_ptr<AnalyticsClient> client);
    AnalyticsClient& client() { return *m_client; }
    // The default client, while it is the one in use (nullptr otherwise).
    RecordingAnalyticsClient* recording();
    bool initialised() const { return m_initialised; }

  private:
    Game& m_game;
    std::unique_ptr<AnalyticsClient> m_client;
    bool m_initialised = false;
};

} // namespace vm
