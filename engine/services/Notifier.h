#pragma once
// The platform's local-notification service: requests to show a text at a given time while the app is
// closed, and the cancelling of every pending one. Two implementations:
//   RecordingNotifier  keeps the pending requests in notifications.json in the documents folder,
//                      rewritten on every schedule and cancel (headless runs and tests read it).
//   DesktopNotifier    hands each request to the user's session as a systemd user timer (systemd-run,
//                      started with an argument vector, never through a shell) and keeps it in the
//                      documents folder as the recording twin does; without a user session it only keeps
//                      it, and says so in one log line. The timer runs the game's reminder launcher,
//                      which shows the desktop notification and starts the game when it is clicked.
// Both hand back the requests that have fallen due (takeDue), so that a game running when its reminder
// fires gets it delivered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng {

class Files;

struct NotificationRequest {
    int64_t fireUtc = 0;    // UTC seconds
    std::string alert;      // the text shown
    std::string customJson; // the custom data as JSON text ("" when none)
    std::optional<int> badge;
    std::string sound; // "" : the platform's default (none)
};

// "2026-12-25T21:04:00Z"
std::string utcIsoTime(int64_t utcSeconds);

class Notifier {
  public:
    virtual ~Notifier() = default;
    // False when the request could not be handed over (logged by the implementation).
    virtual bool schedule(const NotificationRequest& request) = 0;
    // Cancels every pending request of the app.
    virtual bool cancelAll() = 0;
    virtual const std::vector<NotificationRequest>& pending() const = 0;
    // Removes the pending requests whose fire time is at or before `nowUtc` and hands them back, in
    // the order they were scheduled.
    virtual std::vector<NotificationRequest> takeDue(int64_t nowUtc) = 0;
};

class RecordingNotifier : public Notifier {
  public:
    static constexpr const char* kFileName = "notifications.json";
    // Reads what an earlier run left pending; a damaged file is logged and started afresh.
    explicit RecordingNotifier(Files& files);
    bool schedule(const NotificationRequest& request) override;
    bool cancelAll() override;
    const std::vector<NotificationRequest>& pending() const override { return m_pending; }
    std::vector<NotificationRequest> takeDue(int64_t nowUtc) override;

  private:
    bool save();
    Files& m_files;
    std::vector<NotificationRequest> m_pending;
};

class DesktopNotifier : public Notifier {
  public:
    // The unit name of the timer; one reminder is pending at a time, so one name serves.
    static constexpr const char* kUnit = "vellamire-reminder";
    // The launcher's flags, after the `launcher` command (the game program with its documents and
    // resources): the alert to show, and the custom data the game starts with when it is clicked.
    static constexpr const char* kShowFlag = "--show-notification";
    static constexpr const char* kLaunchFlag = "--launch-notification";

    // `launcher`: the command that starts the game (program and its options); empty: the timer shows
    // the alert alone, with nothing to start.
    DesktopNotifier(Files& files, std::vector<std::string> launcher);
    bool schedule(const NotificationRequest& request) override;
    bool cancelAll() override;
    const std::vector<NotificationRequest>& pending() const override { return m_kept.pending(); }
    std::vector<NotificationRequest> takeDue(int64_t nowUtc) override;

    // A user session is there: a user runtime folder with its service-manager socket.
    static bool hasUserSession();
    // The argument vectors handed to the system (tests check them without running anything).
    static std::vector<std::string> timerCommand(const NotificationRequest& request,
                                                 const std::vector<std::string>& launcher);
    static std::vector<std::string> cancelCommand();

  private:
    RecordingNotifier m_kept;
    std::vector<std::string> m_launcher;
    bool m_toldNoSession = false;
};

// Runs a program with an argument vector (no shell) and waits for it; the exit status, or -1 when it
// could not be started. With `output`, what the program writes to its standard output is kept there.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

} // namespace eng
