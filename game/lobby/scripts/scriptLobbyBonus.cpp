/*
 * Decides whether the lobby bonus is due by comparing the stored time with the app clock, and
 * stores the next time.
 */
#include "game/lobby/scripts/scriptLobbyBonus.h"

#include "game/app/game.h"
#include "game/store/storeTable.h"

namespace vm {

bool ScriptLobbyBonus::check() {
    eng::Values& vars = m_game.vars();
    const int64_t timer = m_game.store().bonusTimer();
    const Value* notice = vars.find<Value>("notificationEvent");
    const bool asked = notice && (*notice)["bonusType"].str() == "hourBonus";
    // The comparison is strict: a timer of 1000 is not due at 1000 but at 1001.
    const bool due = timer < m_game.appNow() || asked;
    if (due) vars.set("notificationEvent", Value::record());
    if (m_game.isDebug()) m_game.print({"Notification", timer});
    return due;
}

void ScriptLobbyBonus::updateTimer(int64_t seconds) {
    m_game.store().setBonusTimer(m_game.appNow() + seconds);
    m_game.store().save();
}

} // namespace vm
