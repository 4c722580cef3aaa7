/*
 * Adds granted free spins to a stored counter and shows the sum as a row of digit pictures. All
 * the work happens in create(): it stores the count, reports the grant, builds the picture and
 * starts the timer that hides the overlay. hide() then runs the continuation once the scene has
 * gone.
 */
#include "game/machine/overlayFreeSpins.h"

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/core/eventBus.h"
#include "game/core/sceneParams.h"

namespace vm {

namespace {
constexpr const char* kFolder = "slots/images/overlay/freespins/";
}

// Gives the characters that name the digit pictures: 7 becomes "07", 12 stays "12", 120 keeps
// three digits, and a negative count is written "00".
std::string OverlayFreeSpins::countDigits(int count) {
    if (count < 0) count = 0;
    std::string s = std::to_string(count);
    return count < 10 ? "0" + s : s;
}

void OverlayFreeSpins::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    // The wrapper prints and then tests the continuation, so hide() can call it even when the
    // opener passed none.
    m_onComplete = Completion([this, then = continuation(p["onComplete"])] {
        m_game.print({"FREE SPIN OVERLAY HIDE"});
        if (then) then();
    });
    const int granted = static_cast<int>(p["freeSpins"].asInt(0));
    const char* var = p["bonusMachine"].asBool() ? "bonusFreeSpins" : "freeSpins";
    eng::Values& vars = m_game.vars();
    // With 3 spins left and 10 granted, 13 is both stored and shown. The sum is stored before
    // onGranted runs, so a save made there includes it.
    m_count = vars.integer(var, 0) + granted;
    vars.set(var, m_count);
    // The machine keeps the grant at once, not when the overlay has gone.
    if (auto onGranted = continuation(p["onGranted"])) onGranted();
    m_game.print(
        {"FREE SPINS FROM OVERLAY", vars.has("freeSpins") ? Value(vars.integer("freeSpins", 0)) : Value()});

    auto& title = view().add<eng::Image>(std::string(kFolder) + "freespins.png");
    title.setPosition(640, 250);
    auto& digits = view().add<eng::Group>();
    digits.setName("freeSpinsCount");
    float x = 0;
    // Each picture is anchored at its left edge and starts where the last one ended, so x finishes
    // as the width of the whole number.
    for (char c : countDigits(m_count)) {
        auto& d = digits.add<eng::Image>(std::string(kFolder) + c + ".png");
        d.setAnchor(0, 0.5f);
        d.setPosition(x, 0);
        x += d.width();
    }
    // Shifts the group left by half that width: two digits 50 wide make x = 100, and the group
    // starts at 590, centred on 640.
    digits.setPosition(640 - x / 2, 250 + title.height() / 2 + 80);

    m_game.engine().timers().after(
        kShowMs,
        [this] {
            // The timer hides the overlay only while it is still the current one, so an overlay
            // opened since stays up.
            if (m_game.engine().scenes().overlayName() == kName) m_game.hideOverlay();
        },
        view().ref());
}

void OverlayFreeSpins::hide(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Did) m_onComplete();
}

} // namespace vm
