#pragma once
// The program's reminder mode (vellamire --show-notification ALERT --launch-notification JSON ...): what
// the desktop's timer runs when the power-up reminder falls due. It shows the alert as a desktop
// notification with a "Claim" action and waits; a click starts the game as if the player had tapped
// the reminder on a phone (the same program, its other options, and --launch-notification with the
// custom data). A game already running on the documents folder takes the reminder itself, so the
// launcher then shows nothing.
#include <filesystem>
#include <string>
#include <vector>

namespace vm {

struct ReminderLaunch {
    std::string alert;
    std::string customJson;
    std::filesystem::path documents;
    // The game's own options (everything on the command line but the two reminder flags).
    std::vector<std::string> gameArgs;
};

// The notification's command (an argument vector; no shell ever reads the alert).
std::vector<std::string> reminderNotifyCommand(const std::string& alert);

// Shows the reminder and, when it is clicked, replaces this process with the game. Answers the exit
// status when the game is not started: 0 when the reminder was dismissed or the running game takes
// it, 1 when it could not be shown or the game could not be started (each with a log line).
int runReminderLauncher(const ReminderLaunch& launch);

} // namespace vm
