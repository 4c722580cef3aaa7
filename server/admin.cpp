/*
 * Runs one operator command against the storage and answers an exit status. runAdmin takes the
 * command name off the arguments, lets option() pull out the named ones, and checks that what
 * remains is exactly what the command expects. Files are read and checked in full before anything
 * is stored, so a bad file changes nothing. Results go to `out` and complaints to `err`; storage
 * exceptions and bad numbers are turned into statuses at the end.
 */
#include "server/admin.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "server/pages.h"
#include "server/service.h"
#include "server/text.h"

namespace vm::server {

namespace {

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Zero or less stands for a time that was never set. Other values are printed in UTC, so the
// output does not depend on the machine's time zone: 86400 gives "1970-01-02 00:00:00 UTC".
std::string timeText(int64_t t) {
    if (t <= 0) return "never";
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    // gmtime_r fills the caller's tm instead of a buffer shared by the whole process.
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// The whole file, at most `limit` bytes; false with the reason on `err`.
bool readFile(const std::string& path, size_t limit, std::string& out, std::ostream& err) {
    // Binary mode hands the bytes over unchanged, so the size check counts what is in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "cannot read " << path << "\n";
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    // Checked once the text is in `out`; a file of exactly `limit` bytes passes.
    if (out.size() > limit) {
        err << path << " is larger than " << limit << " bytes\n";
        return false;
    }
    return true;
}

// Succeeds only for a JSON object, so callers can look up keys in `doc` without testing its type
// first.
bool readRecord(const std::string& path, size_t limit, nlohmann::ordered_json& doc, std::ostream& err) {
    std::string text;
    if (!readFile(path, limit, text, err)) return false;
    if (!validUtf8(text) || jsonDepth(text, 128) > 128) {
        err << path << " is not UTF-8 JSON of a sane depth\n";
        return false;
    }
    // The last argument turns parse exceptions off: bad text gives a discarded value, tested next.
    // runAdmin has no handler for JSON exceptions.
    doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        err << path << " is not a JSON record\n";
        return false;
    }
    return true;
}

// "--name value" out of the arguments; `fallback` when absent.
std::string option(std::vector<std::string>& args, const std::string& name, const std::string& fallback) {
    // Stops one short of the end so that args[i + 1] exists. A trailing "--limit" without a value
    // is therefore left in place, and the caller's argument check reports it. The same happens to
    // a second use of one option.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) {
            std::string v = args[i + 1];
            // Name and value both go, leaving only positional arguments for the caller to count.
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return v;
        }
    return fallback;
}

// Returns the status of a bad command line, so that callers can report and leave in one statement.
int usage(std::ostream& err, const std::string& what) {
    err << "admin: " << what << "\n";
    return 2;
}

} // namespace

int runAdmin(const std::vector<std::string>& argsIn, Storage& storage, const std::string& app,
             std::ostream& out, std::ostream& err) {
    // A working copy, because option() removes what it finds.
    std::vector<std::string> args = argsIn;
    if (args.empty()) return usage(err, "no command");
    std::string cmd = args.front();
    args.erase(args.begin());
    try {
        if (cmd == "set-config") {
            // The option has to come out before the count below, which allows for the file alone.
            std::string player = option(args, "--player", "");
            if (args.size() != 1) return usage(err, "set-config FILE [--player ID]");
            nlohmann::ordered_json doc;
            if (!readRecord(args[0], kMaxUserData, doc, err)) return 1;
            // contains() goes first, since operator[] on a non-const document would add a missing
            // key.
            if (!doc.contains("configs") || !doc["configs"].is_object()) {
                err << args[0] << " has no configs record\n";
                return 1;
            }
            if (doc.contains("ads") && !doc["ads"].is_object()) {
                err << args[0] << ": ads is not a record\n";
                return 1;
            }
            if (!player.empty() && !validId(player)) return usage(err, "bad player id");
            // An empty player id selects the shared configuration. The parsed document is written
            // out again, so the file's spacing is lost but its key order stays.
            storage.setSetting(player.empty() ? configName(app) : playerConfigName(app, player), doc.dump());
            out << "configuration set for " << (player.empty() ? "everyone" : "player " + player) << "\n";
            return 0;
        }
        if (cmd == "set-surveys") {
            if (args.size() != 1) return usage(err, "set-surveys FILE");
            std::string text;
            if (!readFile(args[0], kMaxUserData, text, err)) return 1;
            auto doc = nlohmann::json::parse(text, nullptr, false);
            // Unlike a configuration, surveys may be any JSON value, not just an object. The parse
            // only checks the text, which is then stored exactly as it was read.
            if (!validUtf8(text) || jsonDepth(text, 128) > 128 || doc.is_discarded()) {
                err << args[0] << " is not JSON\n";
                return 1;
            }
            storage.setSetting(surveysName(app), text);
            out << "surveys set\n";
            return 0;
        }
        if (cmd == "player") {
            if (args.size() != 1) return usage(err, "player ID");
            auto p = storage.player(app, args[0]);
            if (!p) {
                err << "no player " << args[0] << "\n";
                return 1;
            }
            // The rank is one more than the number of players counted above, so a count of 0
            // prints #1. A player without a score time gets "-" instead.
            out << "id:          " << p->id << "\n"
                << "username:    " << p->username << "\n"
                << "avatar:      " << p->avatar << "\n"
                << "coins:       " << groupedNumber(p->coins) << "\n"
                << "rank:        "
                << (p->scoredAt ? "#" + groupedNumber(1 + storage.countAbove(app, p->coins, 0)) : "-") << "\n"
                << "forceUpdate: " << (p->forceUpdate ? "true" : "false") << "\n"
                << "device key:  " << (p->keyBound ? "bound" : "not bound") << "\n"
                << "first seen:  " << timeText(p->createdAt) << "\n"
                << "last score:  " << timeText(p->scoredAt) << "\n"
                << "saved state: " << p->userData.size() << " bytes\n";
            return 0;
        }
        if (cmd == "restore") {
            if (args.size() != 2) return usage(err, "restore ID FILE");
            // The id is checked before the file is opened, so a mistyped id is reported as a bad
            // command line (2) and not as a failure (1).
            if (!validId(args[0])) return usage(err, "bad player id");
            nlohmann::ordered_json doc;
            if (!readRecord(args[1], kMaxUserData, doc, err)) return 1;
            storage.forceRestore(app, args[0], doc.dump(), nowSeconds());
            out << "state put on " << args[0]
                << "; the next start of the game with this id restores it, and the next device to call "
                   "with this id is bound to it\n";
            return 0;
        }
        if (cmd == "messages") {
            // std::stoi throws on text that is no number; the handlers at the end turn that into a
            // usage message.
            int limit = std::stoi(option(args, "--limit", "50"));
            if (!args.empty()) return usage(err, "messages [--limit N]");
            auto list = storage.messages(limit);
            if (list.empty()) out << "no messages\n";
            for (const Message& m : list) {
                out << "#" << m.number << " " << timeText(m.at) << " " << m.app << " from " << m.player;
                if (!m.contact.empty()) out << " <" << m.contact << ">";
                out << "\n";
                // The text is split so that each of its lines can be indented, which sets it apart
                // from the "#" line of the next message.
                std::istringstream lines(m.text);
                for (std::string line; std::getline(lines, line);)
                    out << "    " << line << "\n";
            }
            return 0;
        }
        if (cmd == "leaderboard") {
            std::string period = option(args, "--period", "alltime");
            int limit = std::stoi(option(args, "--limit", "20"));
            if (!args.empty()) return usage(err, "leaderboard [--period alltime|week|day] [--limit N]");
            // The start of the period in seconds: 0 for all time, now less 604800 for a week, now
            // less 86400 for a day. -1 marks an unknown name and is refused below.
            int64_t since = period == "alltime" ? 0
                            : period == "week"  ? nowSeconds() - 7 * 86400
                            : period == "day"   ? nowSeconds() - 86400
                                                : -1;
            if (since < 0) return usage(err, "unknown period " + period);
            auto rows = storage.leaderboard(app, since, limit);
            if (rows.empty()) out << "no scores\n";
            int64_t rank = 0;
            for (size_t i = 0; i < rows.size(); ++i) {
                // Equal coins share a rank and the next rank skips ahead: 500, 500, 300 print as
                // #1, #1, #3. This relies on rows with equal coins being next to each other.
                if (i == 0 || rows[i].coins != rows[i - 1].coins) rank = static_cast<int64_t>(i) + 1;
                out << "#" << rank << "  " << groupedNumber(rows[i].coins) << "  " << rows[i].username
                    << "  (" << rows[i].id << ")\n";
            }
            return 0;
        }
    } catch (const StorageError& e) {
        // The command line was fine but the work failed, hence 1 and not the 2 of usage().
        err << "admin " << cmd << ": " << e.what() << "\n";
        return 1;
    } catch (const std::invalid_argument&) {
        return usage(err, "--limit wants a number");
    } catch (const std::out_of_range&) {
        // A number too large for int, such as 99999999999, ends up here.
        return usage(err, "--limit wants a number");
    }
    // Reached only when no name matched, as every branch above returns.
    return usage(err, "unknown command " + cmd);
}

} // namespace vm::server
