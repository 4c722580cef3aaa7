#pragma once
// Analytics: every module counts things with logEvent(name, value). Each event is printed and tagged
// with the player's A/B area, then handed to the client that reaches the analytics service. In the
// simulator nothing is handed over: events are only printed.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "game/core/value.h"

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

class UtilityAnalytics {
  public:
    explicit UtilityAnalytics(Game& game);

    // Starts the client (outside the simulator only).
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
