/*
 * Grants move through two JSON lists in the store: grant() adds to pending, apply() pays an entry
 * and moves its id to applied, and credit() goes straight to applied. Both lists are searched
 * before a grant is accepted, which stops a known id from paying twice. The two paying routes meet
 * in pay(), which updates balance and lists before a single save. repair() holds raw loaded data
 * to the same id, kind and amount rules as grant(). Claims and the load-time ids live in memory
 * only.
 */
#include "game/store/creditJournal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "game/store/storeTable.h"

namespace vm {
using json = nlohmann::ordered_json;

namespace {
// grant(), credit() and repair() all test against this list, so a kind declared in the header but
// absent here is refused when granted and dropped at load.
constexpr const char* kKinds[] = {grant::kSpin,       grant::kScatterWin,   grant::kLevelUp,
                                  grant::kTournament, grant::kOutOfCredits, grant::kFreeCoins,
                                  grant::kFbIncentive};
// Up to 2^53 a double still holds every whole number. From a balance within it, adding at most
// 10^12 stays far inside int64_t.
constexpr int64_t kMaxBalance = int64_t{1} << 53;

std::string shortText(const json& v) {
    // By default dump() throws on invalid UTF-8, and damaged data is what gets described here,
    // hence the replace handler. Text over 40 bytes is cut to 37 plus three dots.
    std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// A whole number of coins from 1 to the cap, or nothing.
std::optional<int64_t> amountOf(const json& v) {
    if (v.is_number_integer()) {
        // Large unsigned numbers are ruled out while still unsigned; one beyond int64_t's range
        // could turn negative in the signed read below.
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(CreditJournal::kMaxAmount))
            return std::nullopt;
        int64_t n = v.get<int64_t>();
        if (n >= 1 && n <= CreditJournal::kMaxAmount) return n;
        return std::nullopt;
    }
    if (v.is_number_float()) {
        // A decimal counts if it has no fraction: 250.0 gives 250, while 250.5 and 0.0 give
        // nothing. The range test precedes the cast, which is undefined for values int64_t cannot
        // hold.
        double d = v.get<double>();
        if (std::isfinite(d) && std::floor(d) == d && d >= 1 &&
            d <= static_cast<double>(CreditJournal::kMaxAmount))
            return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

void log(const std::string& line) { eng::Log::info("Credit journal: " + line); }
} // namespace

CreditJournal::CreditJournal(StoreTable& store) : m_store(store) {}

bool CreditJournal::knownKind(std::string_view kind) {
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; });
}

void CreditJournal::applyDefaults(json& d) {
    auto it = d.find(kField);
    // A missing field and a plain false both become an empty object. The iterator is not used
    // afterwards, because inserting into an ordered_json object can move its elements.
    if (it == d.end() || (it->is_boolean() && !it->get<bool>())) d[kField] = json::object();
    json& r = d[kField];
    if (!r.is_object()) r = json::object();
    if (!r.contains("pending")) r["pending"] = json::array();
    if (!r.contains("applied")) r["applied"] = json::array();
}

std::vector<std::string> CreditJournal::repair(json& d) {
    std::vector<std::string> changed;
    if (!d.is_object()) return changed;
    auto it = d.find(kField);
    if (it == d.end()) return changed;
    if (!it->is_object()) {
        changed.push_back(std::string(kField) + " held " + shortText(*it));
        *it = json::object();
        return changed;
    }
    json& r = *it;
    // The set takes every valid id, even those trimmed below. With 35 distinct ids the three
    // oldest leave the list, yet a pending entry naming one of them is still dropped.
    std::set<std::string> applied;
    if (auto a = r.find("applied"); a != r.end()) {
        if (!a->is_array()) {
            changed.push_back(std::string(kField) + ".applied held " + shortText(*a));
            *a = json::array();
        }
        json kept = json::array();
        for (const json& id : *a) {
            if (id.is_string() && !id.get<std::string>().empty() &&
                applied.insert(id.get<std::string>()).second)
                kept.push_back(id);
            else
                changed.push_back(std::string(kField) + ".applied dropped " + shortText(id));
        }
        while (kept.size() > kAppliedKept)
            kept.erase(kept.begin());
        *a = std::move(kept);
    }
    auto p = r.find("pending");
    if (p == r.end()) return changed;
    if (!p->is_array()) {
        changed.push_back(std::string(kField) + ".pending held " + shortText(*p));
        *p = json::array();
        return changed;
    }
    std::set<std::string> seen;
    json kept = json::array();
    for (json& e : *p) {
        const std::string what = std::string(kField) + ".pending dropped " + shortText(e);
        if (!e.is_object()) {
            changed.push_back(what + " (not a record)");
            continue;
        }
        auto id = e.find("id");
        if (id == e.end() || !id->is_string() || id->get<std::string>().empty()) {
            changed.push_back(what + " (no id)");
            continue;
        }
        const std::string name = id->get<std::string>();
        if (applied.count(name)) {
            changed.push_back(what + " (already applied)");
            continue;
        }
        if (!seen.insert(name).second) {
            changed.push_back(what + " (a second entry with that id)");
            continue;
        }
        auto kind = e.find("kind");
        if (kind == e.end() || !kind->is_string() || !knownKind(kind->get<std::string>())) {
            changed.push_back(what + " (unknown kind)");
            continue;
        }
        auto amount = e.find("amount");
        std::optional<int64_t> n = amount == e.end() ? std::nullopt : amountOf(*amount);
        if (!n) {
            changed.push_back(what + " (amount not a whole number from 1 to " + std::to_string(kMaxAmount) +
                              ")");
            continue;
        }
        if (!amount->is_number_integer()) *amount = *n;
        // Damaged info does not cost the player the coins: only the info is reset and the entry
        // stays payable.
        if (auto info = e.find("info"); info != e.end() && !info->is_object()) {
            changed.push_back(std::string(kField) + ".pending " + name + " info held " + shortText(*info));
            *info = json::object();
        }
        kept.push_back(std::move(e));
    }
    *p = std::move(kept);
    return changed;
}

// A reload forgets the claims. The pending ids are copied, so pendingAtLoad() goes on naming
// entries that have been paid since; isPending() tells which remain.
void CreditJournal::loaded() {
    m_claimed.clear();
    m_pendingAtLoad.clear();
    for (const GrantEntry& e : pending())
        m_pendingAtLoad.push_back(e.id);
}

// Writing methods reach the lists through here and can index both as arrays. The two checks
// replace a value of another type, which applyDefaults() leaves alone.
json& CreditJournal::record() {
    json& d = m_store.data();
    applyDefaults(d);
    json& r = d[kField];
    if (!r["pending"].is_array()) r["pending"] = json::array();
    if (!r["applied"].is_array()) r["applied"] = json::array();
    return r;
}

const json* CreditJournal::record() const {
    const json& d = m_store.data();
    auto it = d.find(kField);
    return it != d.end() && it->is_object() ? &*it : nullptr;
}

std::vector<GrantEntry> CreditJournal::pending() const {
    std::vector<GrantEntry> out;
    const json* r = record();
    if (!r) return out;
    auto p = r->find("pending");
    if (p == r->end() || !p->is_array()) return out;
    for (const json& e : *p) {
        if (!e.is_object() || !e.contains("id") || !e["id"].is_string()) continue;
        GrantEntry g;
        g.id = e["id"].get<std::string>();
        g.kind = e.value("kind", std::string());
        // An unusable amount reads as 0 instead of hiding the entry, so its id still blocks a
        // second grant.
        g.amount = e.contains("amount") ? amountOf(e["amount"]).value_or(0) : 0;
        if (e.contains("info") && e["info"].is_object()) g.info = e["info"];
        out.push_back(std::move(g));
    }
    return out;
}

std::optional<GrantEntry> CreditJournal::find(const std::string& id) const {
    for (GrantEntry& e : pending())
        if (e.id == id) return std::move(e);
    return std::nullopt;
}

bool CreditJournal::isPending(const std::string& id) const { return find(id).has_value(); }

bool CreditJournal::wasApplied(const std::string& id) const {
    const json* r = record();
    if (!r) return false;
    auto a = r->find("applied");
    if (a == r->end() || !a->is_array()) return false;
    return std::any_of(a->begin(), a->end(),
                       [&](const json& v) { return v.is_string() && v.get<std::string>() == id; });
}

// With x pending and x#2 applied the answer is x#3. Nothing is reserved, so a second call before
// grant() gives the same id again.
std::string CreditJournal::uniqueId(const std::string& base) const {
    std::string id = base;
    for (int n = 2; isPending(id) || wasApplied(id); ++n)
        id = base + "#" + std::to_string(n);
    return id;
}

void CreditJournal::addPending(const GrantEntry& e) {
    json entry = json::object();
    entry["id"] = e.id;
    entry["kind"] = e.kind;
    entry["amount"] = e.amount;
    if (!e.info.empty()) entry["info"] = e.info;
    record()["pending"].push_back(std::move(entry));
}

void CreditJournal::markApplied(const std::string& id) {
    json& r = record();
    json& pend = r["pending"];
    // credit() arrives with no pending entry, so finding none is normal. The erase invalidates the
    // iterator, hence the break.
    for (auto it = pend.begin(); it != pend.end(); ++it)
        if (it->is_object() && it->value("id", std::string()) == id) {
            pend.erase(it);
            break;
        }
    json& applied = r["applied"];
    applied.push_back(id);
    // The oldest ids go first: at 33 the front one is erased, and wasApplied() no longer knows it.
    while (applied.size() > kAppliedKept)
        applied.erase(applied.begin());
}

CreditJournal::Granted CreditJournal::grant(std::string_view kind, int64_t amount, const std::string& id,
                                            json info, bool save) {
    if (id.empty() || !knownKind(kind) || amount < 1 || amount > kMaxAmount) {
        eng::Log::error("Credit journal: refused a grant of " + std::to_string(amount) + " (" +
                        std::string(kind) + ", id \"" + id + "\")");
        return Granted::Refused;
    }
    if (isPending(id)) {
        log(id + " is pending already; not granted again");
        return Granted::Pending;
    }
    if (wasApplied(id)) {
        log(id + " was applied already; not granted again");
        return Granted::Applied;
    }
    GrantEntry e{id, std::string(kind), amount, info.is_object() ? std::move(info) : json::object()};
    log("granted " + id + " " + std::to_string(amount) + " (" + e.kind + ")");
    addPending(e);
    if (save) m_store.save();
    return Granted::New;
}

bool CreditJournal::amend(const std::string& id, int64_t amount, json info, bool save) {
    if (amount < 1 || amount > kMaxAmount) return false;
    json& pend = record()["pending"];
    for (json& e : pend) {
        if (!e.is_object() || e.value("id", std::string()) != id) continue;
        log("amended " + id + " " + std::to_string(amount) + " (" + e.value("kind", std::string()) + ")");
        // The new amount replaces the old one, so pass the total: 500 amended to 800 pays 800.
        // Empty or non-object info leaves the stored info as it was.
        e["amount"] = amount;
        if (info.is_object() && !info.empty()) e["info"] = std::move(info);
        if (save) m_store.save();
        return true;
    }
    return false;
}

std::optional<int64_t> CreditJournal::apply(const std::string& id) {
    // This is a copy, so the amount outlives the entry that pay() erases.
    std::optional<GrantEntry> e = find(id);
    if (!e) {
        log(id + " is not pending; nothing paid");
        return std::nullopt;
    }
    log("applied " + id + " " + std::to_string(e->amount));
    m_claimed.erase(id);
    pay(id, e->amount);
    return e->amount;
}

std::optional<int64_t> CreditJournal::credit(std::string_view kind, int64_t amount, const std::string& id) {
    if (id.empty() || !knownKind(kind) || amount < 1 || amount > kMaxAmount) {
        eng::Log::error("Credit journal: refused a grant of " + std::to_string(amount) + " (" +
                        std::string(kind) + ", id \"" + id + "\")");
        return std::nullopt;
    }
    // No pending entry is written on this route, so this check and the id that pay() records are
    // what keep a repeat from paying.
    if (isPending(id) || wasApplied(id)) {
        log(id + " is known already; not credited again");
        return std::nullopt;
    }
    log("credited " + id + " " + std::to_string(amount) + " (" + std::string(kind) + ")");
    pay(id, amount);
    return amount;
}

void CreditJournal::pay(const std::string& id, int64_t amount) {
    // Balance and lists are both updated before the one save, so they reach the file together. A
    // save between them could leave coins paid with the entry still pending.
    m_store.setScore(std::min(kMaxBalance, m_store.score() + amount));
    markApplied(id);
    m_store.save();
}

void CreditJournal::takeBet(int64_t bet) {
    // Written before the save that takes the bet, as every journal line is.
    log("bet " + std::to_string(bet) + " taken");
    // A bet gets no id and no entry, so nothing here recognises a repeat: each call subtracts
    // again.
    m_store.setScore(m_store.score() - bet);
}

} // namespace vm
