/*
 * Stores reminders as a JSON list and, on a desktop with a user session, also sets a systemd timer
 * for them by running systemd-run. DesktopNotifier wraps a RecordingNotifier and passes it each
 * request whether or not the timer could be set, so the list in memory and its file are the record
 * that takeDue() works from. Times are UTC seconds in memory and ISO text in the file. The command
 * lines are built by functions that run nothing, and runProgram() starts them and waits for the
 * result.
 */
#include "engine/services/Notifier.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/services/Files.h"

// Handed to the spawned program, so it runs with this process's environment, XDG_RUNTIME_DIR
// included.
extern char** environ;

namespace eng {

// 1767225600 gives "2026-01-01T00:00:00Z". timerCommand() cuts this text by position and
// parseUtcIso() reads it back, so the layout must change in all three places together.
std::string utcIsoTime(int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

namespace {

// Back from the ISO form; nullopt when the text is not one.
std::optional<int64_t> parseUtcIso(const std::string& text) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    // strptime stops where the format ends, so the second test refuses text with anything after
    // the Z.
    if (!end || *end != '\0') return std::nullopt;
    // timegm reads the fields as UTC; mktime would shift the time by the local zone.
    return static_cast<int64_t>(timegm(&tm));
}

} // namespace

RecordingNotifier::RecordingNotifier(Files& files) : m_files(files) {
    auto text = m_files.readText(kFileName);
    if (!text) return;
    // With exceptions off, broken text parses to a discarded value, which is no array either, so
    // it takes the same warning path as valid JSON of another kind.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_array()) {
        Log::warning("notifications: notifications.json is damaged; starting with no pending reminder");
        return;
    }
    for (const auto& entry : j) {
        // An entry without a readable time is passed over, and it leaves the file at the next
        // save, which writes m_pending alone.
        if (!entry.is_object() || !entry.contains("fireTime") || !entry["fireTime"].is_string()) continue;
        auto fire = parseUtcIso(entry["fireTime"].get<std::string>());
        if (!fire) continue;
        NotificationRequest r;
        r.fireUtc = *fire;
        r.alert = entry.value("alert", "");
        if (entry.contains("custom") && !entry["custom"].is_null()) r.customJson = entry["custom"].dump();
        if (entry.contains("badge") && entry["badge"].is_number_integer())
            r.badge = entry["badge"].get<int>();
        r.sound = entry.value("sound", "");
        m_pending.push_back(std::move(r));
    }
}

bool RecordingNotifier::save() {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& r : m_pending) {
        nlohmann::ordered_json entry;
        entry["fireTime"] = utcIsoTime(r.fireUtc);
        entry["alert"] = r.alert;
        if (!r.customJson.empty()) {
            auto custom = nlohmann::ordered_json::parse(r.customJson, nullptr, false);
            // Custom data that is not JSON is kept as the text it was.
            entry["custom"] = custom.is_discarded() ? nlohmann::ordered_json(r.customJson) : custom;
        }
        if (r.badge) entry["badge"] = *r.badge;
        if (!r.sound.empty()) entry["sound"] = r.sound;
        list.push_back(std::move(entry));
    }
    if (!m_files.writeAtomic(kFileName, list.dump(2) + "\n")) {
        Log::warning("notifications: could not write notifications.json");
        return false;
    }
    return true;
}

// False means the file was not written; the request stays pending in memory all the same.
bool RecordingNotifier::schedule(const NotificationRequest& request) {
    m_pending.push_back(request);
    return save();
}

bool RecordingNotifier::cancelAll() {
    m_pending.clear();
    return save();
}

// One pass splits the list and keeps the order on both sides. With fire times 300, 100 and 200 and
// a now of 200, the answer is 100 and 200, and 300 stays. The file is rewritten when something was
// due, so a call that finds nothing costs no write.
std::vector<NotificationRequest> RecordingNotifier::takeDue(int64_t nowUtc) {
    std::vector<NotificationRequest> due, left;
    for (auto& r : m_pending)
        (r.fireUtc <= nowUtc ? due : left).push_back(std::move(r));
    m_pending = std::move(left);
    if (!due.empty()) save();
    return due;
}

int runProgram(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which must stay unchanged until the spawn below;
    // the closing null ends the list for it.
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        // Close-on-exec keeps both pipe ends out of the started program. The copy that dup2 puts
        // on its standard output does not carry that flag and stays open.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent's write end must go before the reading starts: while it is open, read() would
        // never see the end of the stream.
        close(pipeFds[1]);
        if (spawned == 0) {
            char buf[4096];
            // The loop goes on reading past the cap and drops the rest, since a program facing a
            // full pipe would block and never exit. The size is tested before a block is added, so
            // the text can pass 65536 by a little less than one block.
            ssize_t n = 0;
            // A bounded read: an action name is a word, and nothing more is wanted.
            while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
                if (output->size() < 65536) output->append(buf, static_cast<size_t>(n));
        }
        close(pipeFds[0]);
    }
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A program ended by a signal has no exit status and answers -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DesktopNotifier::DesktopNotifier(Files& files, std::vector<std::string> launcher)
    : m_kept(files), m_launcher(std::move(launcher)) {}

bool DesktopNotifier::hasUserSession() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    // The error code overload turns a path that cannot be examined into "not there" instead of an
    // exception.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(runtime) / "systemd" / "private", ec) ||
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

std::vector<std::string> DesktopNotifier::timerCommand(const NotificationRequest& request,
                                                       const std::vector<std::string>& launcher) {
    // systemd reads "YYYY-MM-DD HH:MM:SS UTC" as a calendar time.
    std::string iso = utcIsoTime(request.fireUtc);
    // "2026-12-25T21:04:00Z" becomes "2026-12-25 21:04:00 UTC": ten characters of date, then eight
    // of time from position 11, past the T.
    std::string calendar = iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
    // The closing "--" ends systemd-run's own options, so flags in the launcher's command reach
    // the launcher. "--collect" unloads the unit even after a failure, which frees the fixed name
    // for the next reminder.
    std::vector<std::string> argv{"systemd-run",
                                  "--user",
                                  "--unit=" + std::string(kUnit),
                                  "--collect",
                                  "--on-calendar=" + calendar,
                                  "--timer-property=AccuracySec=1s",
                                  "--"};
    // The timer runs the game's launcher, which shows the reminder and starts the game when it is
    // clicked. Each piece is one argument: the alert and the data never pass through a shell.
    if (launcher.empty()) {
        argv.insert(argv.end(), {"notify-send", "--app-name=Vellamire", "Vellamire", request.alert});
        return argv;
    }
    argv.insert(argv.end(), launcher.begin(), launcher.end());
    argv.insert(argv.end(), {kShowFlag, request.alert});
    if (!request.customJson.empty()) argv.insert(argv.end(), {kLaunchFlag, request.customJson});
    return argv;
}

std::vector<std::string> DesktopNotifier::cancelCommand() {
    return {"systemctl", "--user", "stop", std::string(kUnit) + ".timer"};
}

// The result tells whether the reminder was kept in the file; a timer that could not be set is
// logged and does not change it.
bool DesktopNotifier::schedule(const NotificationRequest& request) {
    if (hasUserSession()) {
        int rc = runProgram(timerCommand(request, m_launcher));
        if (rc != 0)
            Log::warning("notifications: systemd-run could not schedule the reminder; keeping it in the "
                         "documents folder");
    } else if (!m_toldNoSession) {
        m_toldNoSession = true;
        Log::info("notifications: no user session; the reminder is kept in notifications.json");
    }
    // Kept in any case: a game that runs when it falls due takes it from there.
    return m_kept.schedule(request);
}

bool DesktopNotifier::cancelAll() {
    if (hasUserSession()) runProgram(cancelCommand()); // nothing pending answers non-zero: fine
    return m_kept.cancelAll();
}

std::vector<NotificationRequest> DesktopNotifier::takeDue(int64_t nowUtc) {
    // The record is updated first, because the test below asks what is still pending after the due
    // requests have left. While later ones remain, the timer is not stopped.
    std::vector<NotificationRequest> due = m_kept.takeDue(nowUtc);
    // The running game has it: the timer, should it still be waiting, has nothing left to show.
    if (!due.empty() && m_kept.pending().empty() && hasUserSession()) runProgram(cancelCommand());
    return due;
}

} // namespace eng
