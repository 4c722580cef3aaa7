/*
 * Turns one HTTP request into one response for the game's clients. handle() times and logs the
 * call and maps exceptions to 503 or 500; route() splits the path, matches it against a table of
 * addresses, applies the method and rate checks and picks the handler. Handlers check their input
 * first, then the device key where the address needs one, and only then use the player's data in
 * Storage. Threads share the rate buckets under m_rateMutex and the sorted coin copies under
 * m_rankMutex; a request holds neither mutex while it calls Storage.
 */
#include "server/service.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "server/pages.h"
#include "server/text.h"

namespace vm::server {

namespace {

constexpr const char* kFormType = "application/x-www-form-urlencoded";
constexpr int kMaxJsonDepth = 128;

// The ranges are spelled out rather than left to isalnum(), so the locale has no say in what
// counts as a letter.
bool validKey(const std::string& key) {
    if (key.size() < 16 || key.size() > 128) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

std::string header(const Request& r, const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

// Compares only the start of the lower-cased header, so a parameter after the type, such as ";
// charset=utf-8", is accepted. A missing header gives an empty string and so false.
bool isFormBody(const Request& r) {
    std::string type = header(r, "content-type");
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type.rfind(kFormType, 0) == 0;
}

// A text field of a form: present, within `maxBytes`, UTF-8 without control characters.
bool textField(const std::map<std::string, std::string>& form, const std::string& name, size_t maxBytes,
               std::string& out, std::string& why) {
    auto it = form.find(name);
    if (it == form.end()) {
        why = "missing field " + name;
        return false;
    }
    // Counts bytes, not characters: under the 15-byte name limit seven two-byte letters (14) pass
    // and eight (16) do not.
    if (it->second.size() > maxBytes) {
        why = name + " is longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    if (!validUtf8(it->second)) {
        why = name + " is not valid UTF-8";
        return false;
    }
    if (hasControl(it->second)) {
        why = name + " has control characters";
        return false;
    }
    // Written only on success; a refusal leaves `out` as it was. An empty value passes.
    out = it->second;
    return true;
}

} // namespace

bool validId(const std::string& id) {
    return !id.empty() && id.size() <= kMaxId && validUtf8(id) && !hasControl(id);
}

// Storage and log are kept by reference and must outlive the service.
Service::Service(Storage& storage, Log& log, ServiceOptions options)
    : m_storage(storage), m_log(log), m_options(std::move(options)) {}

// Wall-clock time, for values that are stored or compared with stored ones. Durations in this
// class use steady_clock, which does not jump when the system time is set.
int64_t Service::now() const {
    if (m_options.now) return m_options.now();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Leaves contentType at its text/plain default, which handle() looks for before it adds a
// refusal's body to the log line.
Response Service::plain(int status, const std::string& text) const {
    Response r;
    r.status = status;
    r.body = text;
    return r;
}

// A token bucket. At the default "message" rate (0.2 per second, burst 5) a client can post five
// at once; 3 s later the bucket holds 0.6 and the call is refused, and 2.5 s after that it holds
// 1.1 and the call passes, leaving 0.1. A kind with no rate, or a rate of 0 or less, is not
// limited.
bool Service::allow(const std::string& kind, const std::string& address, const std::string& client) {
    if (!m_options.rateLimits) return true;
    auto rate = m_options.rates.find(kind);
    if (rate == m_options.rates.end() || rate->second.perSecond <= 0) return true;
    auto t = std::chrono::steady_clock::now();
    std::lock_guard lock(m_rateMutex);
    // Full buckets carry no information; dropping them now and then keeps the table to active clients.
    if (m_buckets.size() > 100000) {
        // At the default rates a minute refills any bucket (the slowest, "message", needs 5 / 0.2
        // = 25 s), so erasing one and making it afresh later changes nothing. A rate that needs
        // more than 60 s to refill would break this.
        for (auto it = m_buckets.begin(); it != m_buckets.end();) {
            double idle = std::chrono::duration<double>(t - it->second.at).count();
            it = idle > 60 ? m_buckets.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = m_buckets.try_emplace(address + " " + client);
    Bucket& b = it->second;
    if (fresh) {
        b.tokens = rate->second.burst;
    } else {
        double elapsed = std::chrono::duration<double>(t - b.at).count();
        b.tokens = std::min(rate->second.burst, b.tokens + elapsed * rate->second.perSecond);
    }
    // Moved on for refused calls too: the time since the last call has just been turned into
    // tokens and would otherwise count twice.
    b.at = t;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// Only the key's SHA-256 digest goes to the storage. Bound and Matches both let the call go on, so
// the first key shown for an unbound id becomes its key. `what` serves only the log line.
int Service::checkKey(const Request& request, const std::string& app, const std::string& id, const char* what,
                      std::string& why) {
    std::string key = header(request, kKeyHeader);
    if (key.empty()) {
        why = "a device key is required";
        return 403;
    }
    if (!validKey(key)) {
        why = "bad device key";
        return 400;
    }
    if (m_storage.checkKey(app, id, sha256Hex(key), now()) == KeyCheck::Refused) {
        m_log.line(std::string("refused ") + what + " from " + request.client +
                   ": the id is bound to another device's key");
        why = "this id belongs to another device";
        return 403;
    }
    return 0;
}

Response Service::handle(const Request& request) {
    auto t0 = std::chrono::steady_clock::now();
    // The method goes into log lines: only a short word of plain characters, else "?".
    std::string method =
        request.method.size() <= 10 && validUtf8(request.method) && !hasControl(request.method)
            ? request.method
            : "?";
    // route() fills this in by reference as it goes, so the catch blocks can log how far it got
    // when a handler throws.
    std::string logPath = "(no route)";
    Response r;
    try {
        r = route(request, logPath);
    } catch (const StorageError& e) {
        m_log.line("storage error on " + method + " " + logPath + ": " + e.what());
        r = plain(503, "the server cannot reach its database; try again later");
    } catch (const std::exception& e) {
        m_log.line("internal error on " + method + " " + logPath + ": " + e.what());
        r = plain(500, "internal error");
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", ms);
    std::string line =
        request.client + " " + method + " " + logPath + " " + std::to_string(r.status) + " " + took + " ms";
    // A refusal's reason is one of the server's own short texts, never an echo of the request.
    if (r.status >= 400 && r.contentType.rfind("text/plain", 0) == 0) line += " (" + r.body + ")";
    m_log.line(line);
    return r;
}

// Splits first and decodes each segment afterwards, so an encoded slash (%2F) inside an id stays
// part of that id.
Response Service::route(const Request& request, std::string& logPath) {
    std::string_view path(request.target);
    path = path.substr(0, path.find('?'));
    if (path.empty() || path.front() != '/') {
        logPath = "(bad path)";
        return plain(400, "bad path");
    }
    std::vector<std::string> seg;
    // One closing slash is dropped, so "/get/vellamire/surveys/" has the same three segments as
    // without it.
    bool trailingSlash = path.size() > 1 && path.back() == '/';
    std::string_view rest = path.substr(1, path.size() - 1 - (trailingSlash ? 1 : 0));
    // With `<=` an empty last segment is seen too: "/" leaves `rest` empty, and one pass refuses
    // it; "/get//" leaves "get/", whose second segment is empty. After the last segment `start` is
    // size + 1, which ends the loop.
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        auto decoded = percentDecode(rest.substr(start, end - start), false);
        if (!decoded) {
            logPath = "(bad path)";
            return plain(400, "bad path encoding");
        }
        if (*decoded == "." || *decoded == ".." || decoded->empty()) {
            logPath = "(bad path)";
            return plain(400, "bad path");
        }
        seg.push_back(std::move(*decoded));
        start = end + 1;
    }
    if (seg.size() == 1 && seg[0] == "favicon.ico") {
        // Browsers ask for it with every page.
        logPath = "/favicon.ico";
        return plain(204, "");
    }
    if (seg.size() < 3 || (seg[0] != "get" && seg[0] != "post")) return plain(404, "no such address");
    const std::string& app = seg[1];
    const std::string& action = seg[2];
    bool known = std::find(m_options.apps.begin(), m_options.apps.end(), app) != m_options.apps.end();
    logPath = "/" + seg[0] + "/" + (known ? app : std::string(":app")) + "/";

    // `params` gives the number of further segments and their names in the log; the values are
    // read from `seg` by position. `kind` selects the entry in ServiceOptions::rates.
    struct Shape {
        const char* verb;
        const char* action;
        std::vector<const char*> params;
        const char* kind;
    };
    // A new address needs a row here and a line in the dispatch at the end of this method; with
    // the row alone it would fall through to removeOverride().
    static const std::vector<Shape> shapes = {
        {"get", "currentrank", {":score"}, "rank"},
        {"get", "restore", {":id"}, "account"},
        {"get", "machinedata", {":id"}, "account"},
        {"get", "webviewleaderboard", {":period", ":score", ":id"}, "page"},
        {"get", "webviewsupport", {":id"}, "page"},
        {"post", "webviewsupport", {":id"}, "message"},
        {"get", "surveys", {}, "page"},
        {"post", "score", {}, "score"},
        {"post", "removeoverride", {}, "account"},
    };
    const Shape* shape = nullptr;
    // The count must match exactly: "/get/vellamire/webviewleaderboard/week/500/p1" has 6
    // segments, 3 fixed and 3 parameters; without the id there are 5 and nothing matches.
    for (const Shape& s : shapes)
        if (seg[0] == s.verb && action == s.action && seg.size() == 3 + s.params.size()) shape = &s;
    if (!shape) {
        logPath += "(unknown)";
        return plain(404, "no such address");
    }
    logPath += action;
    for (const char* p : shape->params)
        logPath += std::string("/") + p;
    if (trailingSlash) logPath += "/";

    if (!known) return plain(404, "unknown app");
    std::string wantMethod = seg[0] == "get" ? "GET" : "POST";
    if (request.method != wantMethod) {
        Response r = plain(405, "method not allowed");
        r.headers.push_back({"Allow", wantMethod});
        return r;
    }
    // The bucket goes by verb and action, not by kind or app: restore and machinedata both run at
    // the "account" rate but have a bucket each, while two apps share one.
    if (!allow(shape->kind, std::string(shape->verb) + "/" + shape->action, request.client)) {
        Response r = plain(429, "too many requests; slow down");
        r.headers.push_back({"Retry-After", "1"});
        return r;
    }

    if (action == "currentrank") return rank(app, seg[3]);
    if (action == "restore") return restore(request, app, seg[3]);
    if (action == "machinedata") return machineData(request, app, seg[3]);
    if (action == "webviewleaderboard") return leaderboardPage(app, seg[3], seg[4], seg[5]);
    if (action == "webviewsupport")
        return seg[0] == "get" ? supportPage(app, seg[3], "") : supportPost(request, app, seg[3]);
    if (action == "surveys") return surveys(app);
    if (action == "score") return score(request, app);
    return removeOverride(request, app);
}

// The whole form is checked before checkKey(), because that call can bind the key to a new id; a
// submission refused for its content leaves nothing stored.
Response Service::score(const Request& request, const std::string& app) {
    if (!isFormBody(request)) return plain(400, "expected a form body");
    // Wider than the limit on userData, since percent-encoding can turn 1 MiB into 3 MiB, which
    // still leaves room for the other fields.
    if (request.body.size() > kMaxBody) return plain(400, "body too large");
    std::string why;
    auto form = parseForm(request.body, why);
    if (!form) return plain(400, why);
    auto has = [&](const char* n) { return form->count(n) != 0; };
    // Once this loop has passed, the at() calls for score and userData cannot throw.
    for (const char* n : {"score", "username", "appName", "userData", "avatar"})
        if (!has(n)) return plain(400, std::string("missing field ") + n);
    // Equal means both given or both absent.
    if (has("email") == has("deviceID")) return plain(400, "give exactly one of email and deviceID");

    Submission s;
    std::string appName;
    if (!textField(*form, "appName", 64, appName, why)) return plain(400, why);
    if (appName != app) return plain(400, "appName does not match the address");
    auto coins = parseCount(form->at("score"));
    if (!coins) return plain(400, "score must be a whole number from 0 to 2^53");
    s.coins = *coins;
    if (!textField(*form, "username", kMaxName, s.username, why)) return plain(400, why);
    if (!textField(*form, "avatar", kMaxAvatar, s.avatar, why)) return plain(400, why);
    s.id = has("email") ? form->at("email") : form->at("deviceID");
    if (!validId(s.id)) return plain(400, "bad player id");

    const std::string& data = form->at("userData");
    if (data.size() > kMaxUserData) return plain(400, "userData is larger than 1 MiB");
    if (!validUtf8(data)) return plain(400, "userData is not valid UTF-8");
    if (jsonDepth(data, kMaxJsonDepth) > kMaxJsonDepth) return plain(400, "userData is nested too deeply");
    // Checked without building the document: a record, and JSON to its end.
    size_t first = data.find_first_not_of(" \t\r\n");
    // accept() alone would also pass an array, a number or a string, so the first character after
    // white space must open a record.
    if (first == std::string::npos || data[first] != '{' || !nlohmann::json::accept(data))
        return plain(400, "userData is not a JSON record");
    s.userData = data;

    if (int status = checkKey(request, app, s.id, "a score submission", why)) return plain(status, why);
    m_storage.submit(app, s, now());
    return plain(200, "Score submitted");
}

// Searches a sorted snapshot of the app's coins. A request takes the shared_ptr under the lock and
// searches without it; a replaced snapshot lives until its last reader lets go.
int64_t Service::rankOf(const std::string& app, int64_t coins) {
    if (m_options.rankRefreshMs <= 0) return 1 + m_storage.countAbove(app, coins, 0);
    auto t = std::chrono::steady_clock::now();
    std::shared_ptr<const std::vector<int64_t>> copy;
    {
        std::unique_lock lock(m_rankMutex);
        RankCopy& r = m_ranks[app];
        bool stale = !r.coins || t - r.at > std::chrono::milliseconds(m_options.rankRefreshMs);
        if (stale && !r.loading) {
            // One request reads the new copy; the others go on with the old one meanwhile.
            r.loading = true;
            // The database read runs unlocked, so requests that can use an older copy are not held
            // up by it.
            lock.unlock();
            std::shared_ptr<const std::vector<int64_t>> fresh;
            try {
                fresh = std::make_shared<const std::vector<int64_t>>(m_storage.allCoins(app));
            } catch (...) {
                // `loading` must be cleared before the error goes on; otherwise no later request
                // would start a read, and those waiting for a first copy would never wake.
                lock.lock();
                m_ranks[app].loading = false;
                m_rankLoaded.notify_all();
                throw;
            }
            lock.lock();
            RankCopy& again = m_ranks[app];
            again.coins = fresh;
            // The time from before the read, so the copy's age includes how long reading took.
            again.at = t;
            again.loading = false;
            m_rankLoaded.notify_all();
        }
        // The first copy is being read: wait for it rather than count in the database meanwhile.
        m_rankLoaded.wait(lock, [&] { return m_ranks[app].coins || !m_ranks[app].loading; });
        copy = m_ranks[app].coins;
    }
    // Null when another request's first read failed.
    if (!copy) return 1 + m_storage.countAbove(app, coins, 0);
    // upper_bound finds the first value greater than `coins`, so equal scores share a rank: for 20
    // in {10, 20, 20, 30} it points at 30, one value lies above, and the rank is 2.
    return 1 + (copy->end() - std::upper_bound(copy->begin(), copy->end(), coins));
}

Response Service::rank(const std::string& app, const std::string& scoreText) {
    auto coins = parseCount(scoreText);
    if (!coins) return plain(400, "score must be a whole number from 0 to 2^53");
    return plain(200, std::to_string(rankOf(app, *coins)));
}

Response Service::restore(const Request& request, const std::string& app, const std::string& id) {
    if (!validId(id)) return plain(400, "bad player id");
    std::string why;
    if (int status = checkKey(request, app, id, "a restore", why)) return plain(status, why);
    auto p = m_storage.player(app, id);
    // A player can exist without a state: SqliteStorage::checkKey() adds a row when it binds a new
    // id, and that row reads back with empty userData.
    if (!p || p->userData.empty()) return plain(404, "no saved state for this player");
    Response r;
    r.contentType = "application/json";
    // The state goes out as a JSON string, not as a nested record, so the client gets back the
    // text it submitted.
    r.body = nlohmann::ordered_json{{"userData", p->userData}}.dump();
    return r;
}

// Clears the flag that machineData() reports as forceUpdate. Calling it again gives the same
// answer.
Response Service::removeOverride(const Request& request, const std::string& app) {
    if (!isFormBody(request)) return plain(400, "expected a form body");
    std::string why;
    auto form = parseForm(request.body, why);
    if (!form) return plain(400, why);
    auto it = form->find("deviceID");
    if (it == form->end()) return plain(400, "missing field deviceID");
    const std::string id = it->second;
    if (!validId(id)) return plain(400, "bad player id");
    if (int status = checkKey(request, app, id, "an override removal", why)) return plain(status, why);
    m_storage.clearForceUpdate(app, id);
    return plain(200, "Override removed");
}

Response Service::machineData(const Request& request, const std::string& app, const std::string& id) {
    if (!validId(id)) return plain(400, "bad player id");
    std::string why;
    if (int status = checkKey(request, app, id, "a configuration request", why)) return plain(status, why);
    auto p = m_storage.player(app, id);
    // A configuration pushed to this one player wins over the one for everyone.
    auto text = m_storage.setting(playerConfigName(app, id));
    // The player's document replaces the general one whole: a "configs" missing from it is served
    // empty, not filled in from the general one.
    if (!text) text = m_storage.setting(configName(app));
    // With exceptions turned off, text that does not parse gives a discarded value, which
    // is_object() rejects like any other non-record.
    nlohmann::ordered_json doc =
        text ? nlohmann::ordered_json::parse(*text, nullptr, false) : nlohmann::ordered_json::object();
    if (!doc.is_object()) {
        m_log.line("the stored configuration of " + app + " is not a JSON record; serving none");
        doc = nlohmann::ordered_json::object();
    }
    nlohmann::ordered_json out;
    out["forceUpdate"] = p && p->forceUpdate;
    out["configs"] = doc.contains("configs") && doc["configs"].is_object() ? doc["configs"]
                                                                           : nlohmann::ordered_json::object();
    out["ads"] =
        doc.contains("ads") && doc["ads"].is_object() ? doc["ads"] : nlohmann::ordered_json::object();
    Response r;
    r.contentType = "application/json";
    r.body = out.dump();
    return r;
}

// The periods are rolling windows: "week" is the last 604800 seconds. They select players by their
// latest submission and order them by current coins, not by coins earned within the period.
Response Service::leaderboardPage(const std::string& app, const std::string& period,
                                  const std::string& scoreText, const std::string& id) {
    int64_t since = 0;
    if (period == "week")
        since = now() - 7 * 86400;
    else if (period == "day")
        since = now() - 86400;
    else if (period != "alltime")
        return plain(400, "unknown period");
    auto coins = parseCount(scoreText);
    if (!coins) return plain(400, "score must be a whole number from 0 to 2^53");
    if (!validId(id)) return plain(400, "bad player id");
    LeaderboardView view;
    view.app = app;
    view.period = period;
    view.score = *coins;
    view.id = id;
    // The sorted copy holds no times, so only the all-time rank can use it; that rank may lag the
    // rows below, which are read from the storage each time. The score is the one in the address,
    // not the player's stored one.
    view.rank = period == "alltime" ? rankOf(app, *coins) : 1 + m_storage.countAbove(app, *coins, since);
    view.rows = m_storage.leaderboard(app, since, kBoardSize);
    Response r;
    r.contentType = "text/html; charset=utf-8";
    r.body = leaderboardHtml(view);
    return r;
}

// Serves the first view, with an empty note, and the answer to supportPost(), which passes its
// outcome as the note.
Response Service::supportPage(const std::string& app, const std::string& id, const std::string& note) {
    if (!validId(id)) return plain(400, "bad player id");
    Response r;
    r.contentType = "text/html; charset=utf-8";
    r.body = supportHtml(app, id, note);
    return r;
}

Response Service::supportPost(const Request& request, const std::string& app, const std::string& id) {
    if (!validId(id)) return plain(400, "bad player id");
    if (!isFormBody(request)) return plain(400, "expected a form body");
    std::string why;
    auto form = parseForm(request.body, why);
    if (!form) return plain(400, why);
    Message m;
    auto it = form->find("message");
    if (it == form->end()) return plain(400, "missing field message");
    m.text = it->second;
    if (m.text.size() > kMaxMessage) return plain(400, "the message is longer than 4000 bytes");
    if (!validUtf8(m.text)) return plain(400, "the message is not valid UTF-8");
    // Line breaks and tabs are allowed in a message. With `unsigned char`, UTF-8 bytes from 0x80
    // up do not turn negative and fall below 0x20.
    for (unsigned char c : m.text)
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f)
            return plain(400, "the message has control characters");
    if (m.text.find_first_not_of(" \t\r\n") == std::string::npos) {
        Response r = supportPage(app, id, "Please write a message.");
        r.status = 400;
        return r;
    }
    // The contact is optional; without it m.contact stays empty.
    if (form->count("contact") && !textField(*form, "contact", kMaxId, m.contact, why))
        return plain(400, why);
    m.app = app;
    m.player = id;
    m.at = now();
    m_storage.addMessage(m);
    return supportPage(app, id, "Thank you, your message was sent.");
}

// Sends the stored text unparsed, or an empty JSON list when there is none.
Response Service::surveys(const std::string& app) {
    Response r;
    r.contentType = "application/json";
    r.body = m_storage.setting(surveysName(app)).value_or("[]");
    r.headers.push_back({"Content-Disposition", "attachment; filename=\"surveys.json\""});
    return r;
}

// For app "vellamire" and player "p1" the names are "config:vellamire" and "config:vellamire:p1".
// Documents are found by these names, so a changed format no longer finds what is already stored.
std::string configName(const std::string& app) { return "config:" + app; }
std::string playerConfigName(const std::string& app, const std::string& id) {
    return "config:" + app + ":" + id;
}
std::string surveysName(const std::string& app) { return "surveys:" + app; }

} // namespace vm::server
