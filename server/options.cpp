/*
 * Turns the argument list into Options in one pass from left to right. Serving options are
 * recognised on either side of "admin"; words no option claims become the admin command, or an
 * error when "admin" has not been seen. A repeated option replaces its earlier value. The first
 * mistake ends the pass with its reason in `why`, and the default database is worked out only
 * after the pass, when no --db was given.
 */
#include "server/options.h"

#include <cstdlib>

namespace vm::server {

const char* const kUsage =
    R"(usage: vellamire-server [--listen HOST:PORT] [--db sqlite:PATH | --db postgresql://...]
                        [--apps NAME,NAME...] [--rank-refresh-ms MS] [--no-rate-limits]
       vellamire-server admin [--db ...] COMMAND
Serves on 127.0.0.1:8765 with an SQLite database in the data folder unless told otherwise. Ranks come
from a copy of every player's coins read again every --rank-refresh-ms (1000; 0: counted per request).
Admin commands:
  set-config FILE [--player ID]   the remote configuration (forceUpdate is the server's own), for everyone
                                  or for one player
  set-surveys FILE                the surveys file
  player ID                       show a player
  restore ID FILE                 put a saved state on a player and force its restore; the next device to
                                  call with the id takes the account over
  messages [--limit N]            the latest support messages
  leaderboard [--period alltime|week|day] [--limit N]
Admin commands act on the first app of --apps (vellamire).
)";

// An empty variable counts as unset. With only HOME=/home/ada the answer is
// sqlite:/home/ada/.local/share/vellamire-server/vellamire-server.db; with neither variable the
// path starts at the current directory.
std::string defaultDatabase() {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = ".";
    return "sqlite:" + base + "/vellamire-server/vellamire-server.db";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& why) {
    Options o;
    bool inAdmin = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves `i` past the value, so the loop never reads it as an option: in "--db --help" the
        // database is "--help".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                why = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--listen") {
            std::string v;
            if (!value(v)) return std::nullopt;
            // The last colon separates the port, so "[::1]:8080" splits into "[::1]" and "8080". A
            // colon in first place means an empty host and is refused.
            auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) {
                why = "--listen wants HOST:PORT";
                return std::nullopt;
            }
            o.host = v.substr(0, colon);
            if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
                o.host = o.host.substr(1, o.host.size() - 2);
            std::string p = v.substr(colon + 1);
            // The order matters: std::stoi runs only on one to five digits, so it can neither
            // throw nor overflow, and 65536 to 99999 then fail the range test. Port 0 passes.
            if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(p) > 65535) {
                why = "--listen: bad port '" + p + "'";
                return std::nullopt;
            }
            o.port = std::stoi(p);
        } else if (a == "--db") {
            if (!value(o.db)) return std::nullopt;
        } else if (a == "--apps") {
            std::string v;
            if (!value(v)) return std::nullopt;
            // A given list replaces the default app instead of adding to it.
            o.apps.clear();
            // Empty names are dropped: "a,,b" gives a at 0, skips the empty piece at 2, gives b at
            // 3, and ends with s = 5 past the size of 4.
            for (size_t s = 0; s <= v.size();) {
                size_t e = v.find(',', s);
                if (e == std::string::npos) e = v.size();
                if (e > s) o.apps.push_back(v.substr(s, e - s));
                s = e + 1;
            }
            if (o.apps.empty()) {
                why = "--apps needs at least one name";
                return std::nullopt;
            }
        } else if (a == "--rank-refresh-ms") {
            std::string v;
            if (!value(v)) return std::nullopt;
            // Seven digits at most keep std::stoi within int; the largest value, 9999999, is about
            // 2.8 hours.
            if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos) {
                why = "--rank-refresh-ms wants a number of milliseconds";
                return std::nullopt;
            }
            o.rankRefreshMs = std::stoi(v);
        } else if (a == "--no-rate-limits") {
            o.rateLimits = false;
        } else if (a == "admin" && !inAdmin) {
            inAdmin = true;
        } else if (inAdmin) {
            // Words such as "--limit 5" land here as two entries in their order, for the command
            // to interpret.
            o.admin.push_back(a);
        } else {
            why = "unknown argument '" + a + "'";
            return std::nullopt;
        }
    }
    if (inAdmin && o.admin.empty()) {
        why = "admin needs a command";
        return std::nullopt;
    }
    if (o.db.empty()) o.db = defaultDatabase();
    return o;
}

} // namespace vm::server
