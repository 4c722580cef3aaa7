/*
 * Builds the machine's shared modules in dependency order and returns references to them. The
 * payouts read from the library, the reels need the payouts, and the driver needs the reels, so
 * these four have to stay in this sequence. Calling it again is cheap and gives the same objects,
 * which lets an overlay fetch a module whenever it needs one.
 */
#include "game/machine/machineModules.h"

#include <memory>

#include "engine/Engine.h"
#include "engine/core/Clock.h"
#include "engine/ui/Alerts.h"
#include "game/app/game.h"
#include "game/slots/machineLoader.h"
#include "game/slots/scriptPayouts.h"
#include "game/slots/scriptReels.h"
#include "game/slots/view/reelsDriver.h"
#include "game/toolkit/utilityAudio.h"
#include "game/toolkit/utilityColors.h"
#include "game/toolkit/utilityNumToImg.h"
#include "game/toolkit/utilityParticleEmitter.h"

namespace vm {

namespace {
// The maker runs only when the game has no module of type T yet, so a module registered earlier is
// kept and nothing is built just to be thrown away.
template <class T, class Make> T& findOrInstall(Game& game, Make make) {
    if (T* m = game.find<T>()) return *m;
    return game.install<T>(make());
}
} // namespace

MachineModules machineModules(Game& game) {
    eng::Engine& engine = game.engine();
    auto& library = findOrInstall<MachineLibrary>(game, [&] {
        return std::make_unique<MachineLibrary>(engine.options().resources / "slots" / "themes",
                                                engine.options().documents);
    });
    // The payout module gets its warning output as a function, which puts the text in an alert
    // with a single OK button.
    auto& payouts = findOrInstall<ScriptPayouts>(game, [&] {
        return std::make_unique<ScriptPayouts>(library, [&game](const std::string& text) {
            game.engine().alerts().show("Warning", text, {"OK"});
        });
    });
    auto& reels = findOrInstall<ScriptReels>(game, [&] {
        // The reels receive the time as a function and read the engine's clock through it at the
        // moment of the call.
        return std::make_unique<ScriptReels>(game.random(), payouts,
                                             [&engine] { return engine.clock().nowMs(); });
    });
    auto& driver =
        findOrInstall<ReelsDriver>(game, [&] { return std::make_unique<ReelsDriver>(engine, reels); });
    auto& audio = findOrInstall<UtilityAudio>(game, [&] {
        return std::make_unique<UtilityAudio>(engine.audio(), engine.assets(), game.bus(), game.store());
    });
    auto& particles = findOrInstall<UtilityParticleEmitter>(
        game, [&] { return std::make_unique<UtilityParticleEmitter>(engine); });
    auto& colors =
        findOrInstall<UtilityColors>(game, [&] { return std::make_unique<UtilityColors>(game.random()); });
    auto& numToImg = findOrInstall<UtilityNumToImg>(game, [] { return std::make_unique<UtilityNumToImg>(); });
    // The struct only borrows: ownership went to the game with install, so the references must not
    // outlive it.
    return MachineModules{library, payouts, reels, driver, audio, particles, colors, numToImg};
}

} // namespace vm
