/*
 * Pays a one-time coin reward in two halves joined by a time kept in the game's variables.
 * likeFacebook settles the amount, stores the earliest paying time and opens the page;
 * onApplicationResume checks that time and hands over to payIncentive, which credits the journal,
 * sets the paid flag and clears the time. The amount lives only in this object, so payIncentive
 * works it out again from the current coins when it is still 0.
 */
#include "game/lobby/scripts/scriptFbIncentive.h"

#include <cctype>
#include <cmath>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/services/Device.h"
#include "game/app/game.h"
#include "game/configs/deploymentSettings.h"
#include "game/hud/hudEvents.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {
// The version as a query value: no white space, and nothing that would end the value early.
std::string fromValue(const std::string& version) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isspace and isalnum and
    // would index outside the hex digits below.
    for (unsigned char c : version) {
        if (std::isspace(c)) continue;
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // Percent-encodes the byte from its high and low four bits: '+' (0x2B) becomes %2B.
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out.empty() ? "vellamire" : out;
}
} // namespace

int64_t ScriptFbIncentive::amountFor(int64_t score) {
    // Half the score, rounded down to steps of 500: 10300 gives 10.3, so 10 steps and 5000 coins.
    // One step or none, a score below 2000, gives the minimum of 1000.
    const auto n = static_cast<int64_t>(
        std::floor(static_cast<double>(score) * kPercentOfScore / static_cast<double>(kRatio)));
    return n <= 1 ? kMinAmount : n * kRatio;
}

int64_t ScriptFbIncentive::findIncentiveAmount() {
    m_amount = amountFor(m_game.store().score());
    return m_amount;
}

bool ScriptFbIncentive::paid() const { return m_game.store().store().integer({kPaidField}, 0) != 0; }

std::string ScriptFbIncentive::pageUrlFor(const std::string& base, const std::string& version) {
    if (base.empty()) return {};
    const char joint = base.find('?') == std::string::npos ? '?' : '&';
    return base + joint + "from=" + fromValue(version);
}

std::string ScriptFbIncentive::pageUrl() const {
    return pageUrlFor(m_game.settings().socialPageUrl(), m_game.engine().device().info().appVersion);
}

void ScriptFbIncentive::likeFacebook() {
    // The card shows the reward it offers; a visit without it is paid what the coins give now.
    if (m_amount <= 0) findIncentiveAmount();
    m_game.vars().set(kLikeUs, m_game.appNow() + kWaitSeconds);
    const std::string url = pageUrl();
    if (url.empty()) {
        eng::Log::warning("social reward: no social page address is set; nothing opens");
        return;
    }
    m_game.engine().device().openUrl(url);
}

void ScriptFbIncentive::tapListener(int numTaps) {
    if (numTaps == 1) likeFacebook();
}

bool ScriptFbIncentive::payIncentive() {
    eng::Values& vars = m_game.vars();
    if (paid()) {
        vars.erase(kLikeUs);
        return false;
    }
    if (m_amount <= 0) findIncentiveAmount();
    StoreTable& store = m_game.store();
    // The flag rides in the journal's save: the reward is paid and marked paid together, or neither.
    store.store().setInteger({kPaidField}, 1);
    const std::string id =
        store.journal().uniqueId(std::string(grant::kFbIncentive) + ":" + std::to_string(m_game.appNow()));
    if (!store.journal().credit(grant::kFbIncentive, m_amount, id)) {
        // A refused credit takes the flag back and leaves likeUs set, so the next resume tries
        // again.
        store.store().setInteger({kPaidField}, 0);
        eng::Log::warning("social reward: the payment of " + std::to_string(m_amount) + " was refused");
        return false;
    }
    vars.erase(kLikeUs);
    hud::updateScore(m_game.bus(), {.glow = true});
    return true;
}

bool ScriptFbIncentive::onApplicationResume() {
    eng::Values& vars = m_game.vars();
    if (!vars.has(kLikeUs)) return false;
    // The NaN fallback lets a value that is not a number fail the finite check below instead of
    // passing as a time already due.
    const double due = vars.number(kLikeUs, std::nan(""));
    if (!std::isfinite(due)) {
        eng::Log::warning("social reward: likeUs holds no time; no reward is paid");
        vars.erase(kLikeUs);
        return false;
    }
    // A tap at second 100 stores 110: a return at 109 pays nothing but keeps the time, and one at
    // 110 or later pays.
    if (static_cast<double>(m_game.appNow()) < due) return false;
    return payIncentive();
}

} // namespace vm
