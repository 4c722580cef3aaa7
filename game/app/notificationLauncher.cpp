/*
 * Runs notify-send as a child process and decides by what it prints whether this process becomes
 * the game. runReminderLauncher first gives way to an instance holding the documents folder, then
 * runs the command from reminderNotifyCommand and compares the output with kClaimAction, the word
 * that ties the two together. When the exec succeeds, nothing after it runs.
 */
#include "game/app/notificationLauncher.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/services/InstanceLock.h"
#include "engine/services/Notifier.h"

namespace vm {

namespace {

constexpr const char* kClaimAction = "default";

// Needed because a printed action name ends in a line break: "default\n" becomes "default". Text
// of blanks alone gives an empty string.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

} // namespace

std::vector<std::string> reminderNotifyCommand(const std::string& alert) {
    // --wait keeps the notification's action alive and prints the name of the one chosen.
    return {"notify-send", "--app-name=Vellamire",
            "--wait",      std::string("--action=") + kClaimAction + "=Claim",
            "Vellamire",   alert};
}

int runReminderLauncher(const ReminderLaunch& launch) {
    if (eng::InstanceLock::heldElsewhere(launch.documents)) {
        eng::Log::info("reminder: the game is running and takes the reminder itself");
        return 0;
    }
    std::string chosen;
    const int rc = eng::runProgram(reminderNotifyCommand(launch.alert), &chosen);
    if (rc < 0) {
        eng::Log::warning("reminder: notify-send could not be started; the reminder is not shown");
        return 1;
    }
    if (rc != 0) {
        // A notify-send without actions: the reminder is still shown, with nothing to click.
        eng::Log::warning("reminder: notify-send cannot offer the reminder's click (status " +
                          std::to_string(rc) + "); it is shown without it");
        return eng::runProgram({"notify-send", "--app-name=Vellamire", "Vellamire", launch.alert}) == 0 ? 0
                                                                                                        : 1;
    }
    if (trimmed(chosen) != kClaimAction) return 0; // dismissed or expired
    std::vector<std::string> args;
    args.push_back("/proc/self/exe");
    args.insert(args.end(), launch.gameArgs.begin(), launch.gameArgs.end());
    if (!launch.customJson.empty())
        args.insert(args.end(), {eng::DesktopNotifier::kLaunchFlag, launch.customJson});
    // These pointers lead into the strings of args, so args must not change between this loop and
    // the exec. The null pointer marks the end of the list for execv.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // Reached only when execv failed, as it does not return otherwise; errno still holds its
    // reason.
    eng::Log::error(std::string("reminder: the game could not be started: ") + std::strerror(errno));
    return 1;
}

} // namespace vm
