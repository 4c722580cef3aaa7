#pragma once
// Local notifications: the power-up reminder scheduled when the player leaves with the back key and
// cancelled at every start (notificationEvents.h), and the routing of a notification that arrives while
// the game runs. The requests go to the platform's notifier: the desktop one in the window build, the
// recording twin (notifications.json in the documents folder) in headless runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

  private:
    Game& m_game;
    std::unique_ptr<eng::Notifier> m_notifier;
};

} // namespace vm
