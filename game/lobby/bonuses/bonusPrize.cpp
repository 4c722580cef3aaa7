/*
 * Books a wheel's prize and its run-of-days extra as two journal entries and pays out the first.
 * won() takes the running total, not the amount of one spin, so a later stop replaces the booked
 * amounts instead of adding entries. After payPrize() both methods do nothing.
 */
#include "game/lobby/bonuses/bonusPrize.h"

#include "engine/core/Log.h"
#include "game/app/game.h"
#include "game/lobby/scripts/scriptConsecutiveDays.h"
#include "game/store/storeTable.h"

namespace vm {

int64_t storedRunOfDays(const StoreTable& store) { return store.store().integer({"consecutiveDays"}, 1); }

void BonusPrize::won(int64_t total) {
    if (total < 1 || m_paid) return;
    StoreTable& store = m_game.store();
    CreditJournal& journal = store.journal();
    m_total = total;
    if (m_prizeId.empty()) {
        // Read at the first stop only, so later amendments use the same factor.
        m_multiplier = ScriptConsecutiveDays::multiplierFor(storedRunOfDays(store));
        const std::string serial = std::to_string(store.bonusTimer());
        m_prizeId = journal.uniqueId(std::string(grant::kBonusWheel) + ":" + serial);
        journal.grant(grant::kBonusWheel, total, m_prizeId, {}, false);
        if (m_multiplier > 1) {
            m_extraId = journal.uniqueId(std::string(grant::kBonusWin) + ":" + serial);
            // A total of 500 with a multiplier of 3 books 1000 here, 1500 with the prize.
            journal.grant(grant::kBonusWin, total * (m_multiplier - 1), m_extraId, {}, false);
        }
        store.setBonusTimer(m_game.appNow() + kNextBonusSeconds);
        store.save();
        return;
    }
    journal.amend(m_prizeId, total, {}, false);
    if (!m_extraId.empty()) journal.amend(m_extraId, total * (m_multiplier - 1), {}, false);
    store.save();
}

std::optional<int64_t> BonusPrize::payPrize() {
    if (m_paid || m_prizeId.empty()) return std::nullopt;
    m_paid = true;
    return m_game.store().journal().apply(m_prizeId);
}

} // namespace vm
