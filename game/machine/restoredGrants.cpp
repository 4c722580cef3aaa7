/*
 * Settles the grants that were still pending when the credit journal was loaded. start() sorts
 * them: those with a usable screen are claimed and queued, the others are applied at once and
 * named in one toast. A repeating timer then runs poll(), which hands one queued grant at a time
 * to showScreen() when the machine is idle. The journal decides whether a grant is still owed, so
 * it is asked again before each payment or screen.
 */
#include "game/machine/restoredGrants.h"

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "game/app/game.h"
#include "game/core/numberFormat.h"
#include "game/hud/hudEvents.h"
#include "game/hud/scenes/overlayLevelUp.h"
#include "game/hud/scripts/scriptLevel.h"
#include "game/store/storeTable.h"
#include "game/tournaments/overlayTournamentEnd.h"

namespace vm {

RestoredGrants::RestoredGrants(Game& game) : m_game(game) {}

RestoredGrants::~RestoredGrants() {
    // The timer's callback holds `this`, so it must not outlive the object.
    if (m_poll) m_game.engine().timers().cancel(m_poll);
}

std::string RestoredGrants::toastLine(const GrantEntry& e) {
    const std::string coins = "+" + comma_value(static_cast<double>(e.amount)) + " coins ";
    if (e.kind == grant::kSpin) return coins + "from your last spin";
    if (e.kind == grant::kScatterWin) return coins + "from your scatter win";
    if (e.kind == grant::kLevelUp) return coins + "from your level-up";
    if (e.kind == grant::kTournament) return coins + "from your last tournament";
    if (e.kind == grant::kOutOfCredits) return coins + "to play on";
    if (e.kind == grant::kFreeCoins) return coins + "from the free-coins meter";
    if (e.kind == grant::kFbIncentive) return coins + "for visiting our page";
    return coins + "you were owed";
}

bool RestoredGrants::hasScreen(const GrantEntry& e) const {
    // A missing level reads as 0 and fails these tests, so an entry without a proper rise, such as
    // from 3 to 4, is paid by toast instead of opening a level-up screen with nothing to show.
    if (e.kind == grant::kLevelUp)
        return m_game.hasScene(OverlayLevelUp::kName) && e.info.value("newLevel", int64_t{0}) >= 2 &&
               e.info.value("oldLevel", int64_t{0}) >= 1 &&
               e.info.value("oldLevel", int64_t{0}) < e.info.value("newLevel", int64_t{0});
    if (e.kind == grant::kTournament)
        return m_game.hasScene(OverlayTournamentEnd::kName) && e.info.value("rank", int64_t{0}) >= 1;
    return false;
}

void RestoredGrants::start() {
    if (m_started) return;
    m_started = true;
    CreditJournal& journal = m_game.store().journal();
    std::string toast;
    for (const std::string& id : journal.pendingAtLoad()) {
        std::optional<GrantEntry> e = journal.find(id);
        // Paid since the load, or open on a screen that pays it (a tournament that ended again).
        if (!e || journal.claimed(id)) continue;
        if (hasScreen(*e)) {
            // The claim marks the grant as belonging to a screen, the same mark the test above
            // uses to pass over entries that something else will pay.
            journal.claim(id);
            m_screens.push_back(*e);
            continue;
        }
        eng::Log::info("Credit journal: restored " + id + " " + std::to_string(e->amount) +
                       " from an earlier run");
        // Only a grant the journal really applied gets a line in the toast.
        if (!journal.apply(id)) continue;
        toast += (toast.empty() ? "" : "\n") + toastLine(*e);
    }
    if (!toast.empty()) {
        m_toastText = toast;
        m_game.showToast(toast, kToastMs);
        // The score is sent once, after the loop, so the HUD goes straight to the balance with the
        // restored coins in it.
        hud::updateScore(m_game.bus(), {.number = static_cast<double>(m_game.store().score()), .glow = true});
    }
    if (!m_screens.empty())
        m_poll = m_game.engine().timers().start(kPollMs, std::function<void()>([this] { poll(); }), 0);
}

void RestoredGrants::poll() {
    // The timer has no end of its own: the first tick that finds the queue empty cancels it and
    // clears the id, so the destructor has nothing left to cancel.
    if (m_screens.empty()) {
        if (m_poll) m_game.engine().timers().cancel(m_poll);
        m_poll = {};
        return;
    }
    // Only over an idle machine: not during a spin, a run of free spins or another overlay.
    eng::Values& vars = m_game.vars();
    if (m_game.currentScene() != "sceneMachine" || !m_game.currentOverlay().empty() ||
        !vars.flag("userIdle") || vars.flag("areReelsSpinning"))
        return;
    // Copied before the pop, which destroys the queued element.
    GrantEntry e = m_screens.front();
    m_screens.pop_front();
    // The grant may have been paid while it waited; it is then dropped, and the next tick looks at
    // the next one.
    if (!m_game.store().journal().isPending(e.id)) return;
    showScreen(e);
}

void RestoredGrants::showScreen(const GrantEntry& e) {
    eng::Log::info("Credit journal: restored " + e.id + " " + std::to_string(e.amount) +
                   " from an earlier run; its screen pays it");
    OverlayWrapOptions o;
    o.isModal = true;
    o.fadeBackground = true;
    o.effect = eng::Effect::Fade;
    if (e.kind == grant::kLevelUp) {
        o.disableHud = true;
        o.params = Value::record({{"baseAmount", ScriptLevel::kBasePerLevel},
                                  {"oldLevel", e.info.value("oldLevel", int64_t{1})},
                                  {"newLevel", e.info.value("newLevel", int64_t{2})},
                                  {"grantId", e.id}});
    } else {
        // Only tournament grants get here, since hasScreen() lets through no third kind. The
        // grantId in the parameters ties the overlay to the journal entry.
        o.effect = eng::Effect::None;
        o.params = Value::record({{"endedWhileClosed", true},
                                  {"endTime", e.info.value("endTime", std::string())},
                                  {"rank", e.info.value("rank", int64_t{1})},
                                  {"totalWinnings", e.amount},
                                  {"grantId", e.id}});
    }
    if (!m_game.showOverlay(e.kind == grant::kLevelUp ? OverlayLevelUp::kName : OverlayTournamentEnd::kName,
                            std::move(o))) {
        // Without its screen the grant is paid as the others are.
        if (m_game.store().journal().apply(e.id)) {
            m_game.showToast(toastLine(e), kToastMs);
            hud::updateScore(m_game.bus(),
                             {.number = static_cast<double>(m_game.store().score()), .glow = true});
        }
    }
}

} // namespace vm
