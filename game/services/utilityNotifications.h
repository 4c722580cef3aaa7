#pragma once
// Local notifications: the power-up reminder scheduled when the player leaves with the back key and
// cancelled at every start (notificationEvents.h), and the routing of a notification that arrives while
// the game runs. The requests go to the platform's notifier: the desktop one in the window build, the
// recording twin (notifications.json in the documents folder) in headless runs.
//
// A request that falls due while the game runs is delivered into it: once a second of frame time the
// module takes the due requests from the notifier and handles each as the platform's notification
// event (onNotification), "active" unless the game is suspended. On the desktop the timer that would
// show the same reminder finds the game running and leaves it to the game.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Engine.h"
#include "engine/services/Notifier.h"
#include "game/core/eventBus.h"
#include "game/core/value.h"

namespace vm {

class Game;

class UtilityNotifications {
  public:
    // The shortest delay between scheduling a reminder and its firing, in seconds.
    static constexpr int64_t kBonusMinGraceTime = 3600;

    explicit UtilityNotifications(Game& game);
    ~UtilityNotifications();
    UtilityNotifications(const UtilityNotifications&) = delete;
    UtilityNotifications& operator=(const UtilityNotifications&) = delete;

    Value notificationListener(const Event& e);
    // "create local": schedules the power-up reminder when notifications are on.
    Value onCreate(const Event& e);
    // "destroy local": cancels every pending notification, whatever the setting.
    Value onDestroy(const Event& e);

    struct Reminder {
        int64_t fireUtc = 0;
        std::string alert;
        Value custom; // {bonusType, fromScene}
    };
    // The reminder for the power-up that becomes ready first (nullopt: none lies in the future).
    std::optional<Reminder> powerUpReminder() const;

    // Hands a request to the notifier. No fire time: "ERROR: Invalid time for notification" and
    // nothing is scheduled. In debug mode the time and the options are printed first.
    bool scheduleNotification(std::optional<int64_t> fireUtc, const Value& options);

    // The platform's notification event: {type: "local" or "remote", custom: record or JSON text,
    // applicationState: "active" or another}. Local custom data is remembered in localNotification; a
    // reminder for the machine arriving while the machine scene is in front also tells the scene.
    void onNotification(const Value& notification);

    void setNotifier(std::unique_ptr<eng::Notifier> notifier);
    eng::Notifier& notifier() { return *m_notifier; }

    // Delivers the requests due by now. Those due before this run began are not: they were the last
    // run's, and the start cancels them.
    void deliverDue();

  private:
    Game& m_game;
    std::unique_ptr<eng::Notifier> m_notifier;
    int64_t m_startUtc = 0;
    double m_lastCheckMs = 0;
    bool m_suspended = false;
    eng::FrameListenerId m_frameListener;
    uint64_t m_systemListener = 0;
};

} // namespace vm
