/*
 * Brings the saved record into a usable state and keeps it in one Store that the accessors read
 * and write. The constructor and reload() both end in load(), which repairs damaged values, fills
 * in defaults, compares the reserved names, saves, and then tells the credit journal. Repair has
 * to precede the defaults, because it erases damaged date fields and counts on the defaults to
 * supply them again. The setters change memory only, so a caller has to save() to keep what it
 * set.
 */
#include "game/store/storeTable.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/store/freeSpinRun.h"

namespace vm {
using json = nlohmann::ordered_json;

namespace {
// A default fills a field that is missing or holds false; a stored 0 or empty text stays.
void fill(json& obj, const char* key, const json& value) {
    auto it = obj.find(key);
    if (it == obj.end() || (it->is_boolean() && !it->get<bool>())) obj[key] = value;
}

template <class Fn> void fillWith(json& obj, const char* key, Fn&& make) {
    auto it = obj.find(key);
    if (it == obj.end() || (it->is_boolean() && !it->get<bool>())) obj[key] = make();
}

// A nested record: made when missing; its own fields are filled one by one so a record written by an
// older version gains the fields it lacks.
json& record(json& obj, const char* key) {
    fill(obj, key, json::object());
    // ordered_json keeps an object's entries in a vector, so adding another key to `obj` may move
    // them. The reference returned must not be used after that, which is why applyDefaults()
    // finishes each record before it starts the next.
    json& r = obj[key];
    // After repairFields() the known records are objects already, so this matters when
    // applyDefaults() is called on its own.
    if (!r.is_object()) {
        eng::Log::warning(std::string("gamestore.json: field ") + key +
                          " is not a record; reset to defaults");
        r = json::object();
    }
    return r;
}

// Beyond 2^53 the game's numbers (doubles in its dynamic values) no longer count in whole steps.
constexpr double kMaxExactCount = 9007199254740992.0;

// A counter the game does sums with, or a time it compares against the clock. A field whose default
// depends on the date (`fromDate`) is dropped when damaged, so the defaults give it a fresh value.
struct CountField {
    const char* record; // nullptr for a top-level field
    const char* key;
    int64_t def;
    // The lowest value accepted as it stands. For betAmount it is 1, so a stored 0 goes back to 5.
    int64_t min;
    bool fromDate = false;
};
// These defaults repeat the ones in applyDefaults(), and the two must change together. The 0 of a
// `fromDate` row is not used, as such a field is erased instead.
constexpr CountField kCountFields[] = {
    {nullptr, "score", 1000, 0},
    {nullptr, "timesplayed", 0, 0},
    {nullptr, "bonusTimer", 0, 0, true},
    {nullptr, "betAmount", 5, 1},
    {nullptr, "level", 1, 1},
    {nullptr, "freeSpins", 0, 0},
    {nullptr, "currentRank", -1, -1},
    {nullptr, "videoPopupTimer", 0, 0, true},
    {nullptr, "minigameOddsIncrease", 0, 0},
    {nullptr, "freeCoins", 0, 0},
    {nullptr, "consecutiveDays", 1, 0},
    {nullptr, "lastDayOpened", 0, 0, true},
    {nullptr, "ratedApp", 0, 0},
    {nullptr, "likeFacebook", 0, 0},
    {"settings", "notifications", 1, 0},
    {"settings", "sound", 1, 0},
    {"settings", "tournaments", 1, 0},
    {"ads", "lastShownInterstitial", 0, 0},
    {"ads", "lastShownVideo", 0, 0},
    {"diamonds", "levelDiamonds", 0, 0},
    {"diamonds", "totalDiamonds", 0, 0},
    {"diamonds", "doubleTime", 0, 0},
    {"stats", "spins", 0, 0},
    {"stats", "highestRank", 0, -1},
    {"stats", "currentRank", 0, -1},
    {"stats", "spinsPerSession", 0, 0},
    {"stats", "freeSpinsPerSession", 0, 0},
    {"stats", "autoSpinsPerSession", 0, 0},
    {"stats", "previousSessionLength", 0, 0},
    {"bonuses", "doubleCredits", 0, 0},
    {"bonuses", "doubleDiamonds", 0, 0},
    {"bonuses", "extraWilds", 0, 0},
};
// Maps from a machine id (or a power-up name) to a count or a time.
constexpr std::pair<const char*, const char*> kCountMaps[] = {
    {"stats", "machinesPlayed"}, {"stats", "spinsPerMachine"}, {"stats", "winningsPerMachine"},
    {"stats", "betsPerMachine"}, {"bonuses", "replenish"},
};
constexpr const char* kRecords[] = {"settings", "ads", "diamonds", "stats", "debug", "bonuses"};

// The whole text has to be the number: "250" gives 250, while "250 coins", " 250" and an empty
// text give nothing. The finite test is needed because from_chars also accepts "inf" and "nan".
std::optional<double> numberInText(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string shortDump(const json& v) {
    // The replace handler keeps dump() from throwing on text that is not valid UTF-8, so
    // describing a damaged value cannot itself stop the load.
    std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

int utcDayOfYear(int64_t utc) {
    std::time_t t = static_cast<std::time_t>(utc);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // tm_yday counts from 0, so 1 January gives 1 and 31 December gives 365, or 366 in a leap
    // year.
    return tm.tm_yday + 1;
}
} // namespace

StoreTable::StoreTable(const UtilityLoadSave& io, eng::Random& random, std::function<int64_t()> utcNow,
                       ReservedUserNames reservedNames)
    : m_io(io), m_random(random), m_utcNow(std::move(utcNow)), m_reserved(std::move(reservedNames)),
      m_store(io, StoreOptions{kFileName, kModuleName, [this] {
                                   // Runs while m_store is being built, so it may touch only
                                   // members declared before m_store, as m_flags is.
                                   m_flags.isFirstRun = true;
                                   m_flags.welcomeShown = false;
                               }}) {
    // Called from the body because load() uses m_journal, which is declared after m_store and
    // exists only by now.
    load();
}

void StoreTable::applyDefaults(json& d, int64_t utcNow, eng::Random& random) {
    if (!d.is_object()) d = json::object();
    // bonusTimer and videoPopupTimer are set on the app clock, while lastDayOpened takes the plain
    // UTC time. The two can differ by the device's time zone offset, so they must not be mixed.
    const int64_t appNow = eng::Clock::utcReadAsLocal(utcNow);
    fill(d, "score", 1000);
    fill(d, "timesplayed", 0);
    // 10800 seconds is three hours ahead; the 120 for videoPopupTimer is two minutes.
    fill(d, "bonusTimer", appNow + 10800);
    fill(d, "betAmount", 5);
    // The name is drawn only when it is needed, so a returning player's start draws nothing.
    fillWith(d, "username", [&] { return "Player" + std::to_string(random.range(50000, 1000000)); });
    fill(d, "cachedAd", json::object());
    fill(d, "shownAds", json::object());
    fill(d, "avatar", "0");
    fill(d, "level", 1);
    fill(d, "freeSpins", 0);
    fill(d, "currentRank", -1);
    fill(d, "giftType", "");
    fill(d, "videoPopupTimer", appNow + 120);
    fill(d, "promotedApps", json::array());
    fill(d, "minigameOddsIncrease", 0);

    json& settings = record(d, "settings");
    fill(settings, "notifications", 1);
    fill(settings, "sound", 1);
    fill(settings, "tournaments", 1);

    json& ads = record(d, "ads");
    fill(ads, "lastShownInterstitial", 0);
    fill(ads, "lastShownVideo", 0);

    json& diamonds = record(d, "diamonds");
    fill(diamonds, "levelDiamonds", 0);
    fill(diamonds, "totalDiamonds", 0);
    fill(diamonds, "doubleTime", 0);

    json& stats = record(d, "stats");
    fill(stats, "spins", 0);
    fill(stats, "highestRank", 0);
    fill(stats, "currentRank", 0);
    fill(stats, "machinesPlayed", json::object());
    fill(stats, "spinsPerMachine", json::object());
    fill(stats, "winningsPerMachine", json::object());
    fill(stats, "betsPerMachine", json::object());
    fill(stats, "favoriteMachines", json::array());
    fill(stats, "spinsPerSession", 0);
    fill(stats, "freeSpinsPerSession", 0);
    fill(stats, "autoSpinsPerSession", 0);
    fill(stats, "previousSessionLength", 0);

    record(d, "debug");

    json& bonuses = record(d, "bonuses");
    fill(bonuses, "doubleCredits", 0);
    fill(bonuses, "doubleDiamonds", 0);
    fill(bonuses, "extraWilds", 0);
    fill(bonuses, "replenish", json::object());

    fill(d, "freeCoins", 0);
    fill(d, "consecutiveDays", 1);
    fill(d, "lastDayOpened", utcDayOfYear(utcNow));
    fill(d, "ratedApp", 0);
    fill(d, "likeFacebook", 0);
    CreditJournal::applyDefaults(d);
}

// Works in place, the nested records first so that the later passes can look inside them. A field
// that is missing or false is passed over without a report, since the defaults will fill it.
std::vector<std::string> StoreTable::repairFields(json& d) {
    std::vector<std::string> changed;
    if (!d.is_object()) return changed;
    for (const char* name : kRecords) {
        auto it = d.find(name);
        if (it == d.end() || it->is_object() || (it->is_boolean() && !it->get<bool>())) continue;
        changed.push_back(std::string(name) + " held " + shortDump(*it));
        *it = json::object();
    }
    // Answers the value as a number when it is one, or the text of one, within [min, 2^53].
    auto count = [](const json& v, int64_t min) -> std::optional<double> {
        std::optional<double> n;
        if (v.is_number())
            n = v.get<double>();
        else if (v.is_string())
            n = numberInText(v.get<std::string>());
        if (n && *n >= static_cast<double>(min) && *n <= kMaxExactCount) return n;
        return std::nullopt;
    };
    for (const CountField& f : kCountFields) {
        json* holder = &d;
        if (f.record) {
            auto r = d.find(f.record);
            if (r == d.end() || !r->is_object()) continue;
            holder = &*r;
        }
        auto it = holder->find(f.key);
        if (it == holder->end() || (it->is_boolean() && !it->get<bool>())) continue;
        const std::string name = f.record ? std::string(f.record) + "." + f.key : std::string(f.key);
        if (std::optional<double> v = count(*it, f.min)) {
            // A value that is already a number in range stays as written, even with a fraction.
            // Text is turned into a whole number: "250" becomes 250 and "2.7" becomes 2.
            if (it->is_string()) {
                changed.push_back(name + " held the text " + shortDump(*it));
                *it = static_cast<int64_t>(*v);
            }
            continue;
        }
        // Described before the change, while the old value can still be read. A score of -5 is
        // reported as "score held -5" and then becomes 1000.
        changed.push_back(name + " held " + shortDump(*it));
        // The loop runs over kCountFields and not over the record, so erasing an entry here
        // disturbs no iteration.
        if (f.fromDate)
            holder->erase(it);
        else
            *it = f.def;
    }
    for (const auto& [recordName, mapName] : kCountMaps) {
        auto r = d.find(recordName);
        if (r == d.end() || !r->is_object()) continue;
        auto m = r->find(mapName);
        if (m == r->end() || (m->is_boolean() && !m->get<bool>())) continue;
        const std::string name = std::string(recordName) + "." + mapName;
        // With no entries to mend one by one, the map is emptied as a whole.
        if (!m->is_object()) {
            changed.push_back(name + " held " + shortDump(*m));
            *m = json::object();
            continue;
        }
        for (auto& [key, value] : m->items()) {
            if (std::optional<double> v = count(value, 0)) {
                if (value.is_string()) {
                    changed.push_back(name + "." + key + " held the text " + shortDump(value));
                    // Kept as a double, unlike the fields above: the text "12.5" stays 12.5, and
                    // machineStat() reads the stats maps as doubles.
                    value = *v;
                }
                continue;
            }
            changed.push_back(name + "." + key + " held " + shortDump(value));
            // One damaged value costs only its own entry. The key stays, the other entries keep
            // their counts, and the map's size does not change while it is being walked.
            value = 0;
        }
    }
    // A free-spin run that does not hold together is dropped whole: half a run could play spins that
    // were never granted.
    for (std::string& run : FreeSpinRun::repair(d))
        changed.push_back(std::move(run));
    // The credit journal's entries: a damaged one is dropped, never paid.
    for (std::string& c : CreditJournal::repair(d))
        changed.push_back(std::move(c));
    return changed;
}

void StoreTable::load() {
    // The date is read once for every default that needs it.
    const int64_t now = m_utcNow ? m_utcNow() : 0;
    std::vector<std::string> changed = repairFields(m_store.data());
    // The copy has to be taken before the save further down, which writes the repaired record
    // under the same name.
    if (!changed.empty()) {
        // The file as it was read stays beside the repaired one, so nothing in it is lost.
        std::string kept = m_store.startedEmpty() ? std::string() : m_io.copyAside(kFileName);
        std::string line = std::string(kFileName) + ": ";
        for (size_t i = 0; i < changed.size(); ++i)
            line += (i ? ", " : "") + changed[i];
        line += "; repaired";
        line += kept.empty() ? std::string(" (no copy of the file could be kept)")
                             : "; the file as read is kept as " + kept;
        eng::Log::error(line);
    }
    applyDefaults(m_store.data(), now, m_random);

    // Read only after the defaults, as a new player's name has just been drawn there.
    const std::string name = username();
    // The empty() tests keep an unset reserved name from matching a stored username that is an
    // empty text, which the defaults leave alone.
    if (!m_reserved.a.empty() && name == m_reserved.a) {
        m_flags.isDebug = true;
        m_flags.forceVersion = "A";
    } else if (!m_reserved.b.empty() && name == m_reserved.b) {
        m_flags.isDebug = true;
        m_flags.forceVersion = "B";
    }
    // Saved even when nothing was repaired, so that a name drawn or a timer set just now is still
    // the same at the next start.
    m_store.save();
    m_journal.loaded();
}

void StoreTable::reload() {
    // Reset before the new Store is built, because building it may set isFirstRun through the
    // callback, and a later reset would wipe that out.
    m_flags = LoadFlags{};
    // The assignment frees the old record, so references taken from data() earlier are dead and
    // unsaved changes are gone. It also makes the store usable again after remove().
    m_store = Store(m_io, StoreOptions{kFileName, kModuleName, [this] {
                                           m_flags.isFirstRun = true;
                                           m_flags.welcomeShown = false;
                                       }});
    load();
}

json StoreTable::clean() const { return m_store.clean(); }

std::string StoreTable::avatar() const {
    const json& d = m_store.data();
    auto it = d.find("avatar");
    if (it == d.end()) return "0";
    if (it->is_string()) return it->get<std::string>();
    // A restore may bring the avatar as a number.
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    // A value of another type reads as the default avatar; the stored field is left as it is.
    return "0";
}

double StoreTable::machineStat(const char* map, const std::string& machine) const {
    // The machine id is a single key of the path, so a dot or slash in it has no special meaning.
    // A machine not yet in the map reads as 0.
    return m_store.number({"stats", map, machine}, 0);
}

void StoreTable::setMachineStat(const char* map, const std::string& machine, double v) {
    m_store.setNumber({"stats", map, machine}, v);
}

std::optional<std::string> StoreTable::debugMachine() const {
    if (!m_store.has({"debug", "machine"})) return std::nullopt;
    std::string m = m_store.text({"debug", "machine"});
    // text() gives an empty text for a value of another type, so that too counts as no machine.
    // Calling setDebugMachine() with an empty text therefore clears the choice.
    if (m.empty()) return std::nullopt;
    return m;
}

int64_t StoreTable::replenish(const std::string& powerUp) const {
    // A missing entry and a stored 0 both read as 0; hasReplenish() tells them apart.
    return m_store.integer({"bonuses", "replenish", powerUp}, 0);
}

void StoreTable::setReplenish(const std::string& powerUp, int64_t utcSeconds) {
    m_store.setInteger({"bonuses", "replenish", powerUp}, utcSeconds);
}

// Takes the entry out instead of setting it to 0, since hasReplenish() goes by presence alone.
// Each level is looked up with find(), so nothing is created when one is missing, and erasing an
// absent power-up does nothing.
void StoreTable::eraseReplenish(const std::string& powerUp) {
    json& d = m_store.data();
    auto bonuses = d.find("bonuses");
    if (bonuses == d.end() || !bonuses->is_object()) return;
    auto map = bonuses->find("replenish");
    if (map != bonuses->end() && map->is_object()) map->erase(powerUp);
}

} // namespace vm
