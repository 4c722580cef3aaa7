#include "game/machine/overlayBonusWinnings.h"

#include <tuple>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/core/sceneParams.h"
#include "game/machine/coinCountUp.h"
#include "game/machine/machineModules.h"
#include "game/machine/sceneSwapMachine.h"
#include "game/toolkit/utilityParticleEmitter.h"

namespace vm {

CoinCountUp* OverlayBonusWinnings::countUp() const { return m_count.as<CoinCountUp>(); }

void OverlayBonusWinnings::goBack(Game& game, eng::NodeRef background) {
    SwapTo to;
    to.machineName = game.vars().text("machineName", "vellamire");
    to.fromBonusMachine = true;
    to.returnBackground = std::move(background);
    SceneSwapMachine::go(game, to);
}

void OverlayBonusWinnings::create(const eng::SceneEvent& e) {
    const Value p = sceneParams(e);
    m_winAmount = p["winAmount"].asNumber(0);
    m_returnBackground = p["returnBackground"].asNode();
    m_leaving = false;

    UtilityParticleEmitter& pe = machineModules(m_game).particles;
    for (auto [id, file, x] :
         {std::tuple{"partMega", "coinSpit", -10.f}, std::tuple{"partMegaR", "coinSpitR", 1285.f}}) {
        ParticleEmitterOptions o;
        o.filePath = "slots/images/particles/";
        o.fileName = file;
        o.id = id;
        o.x = x;
        o.y = 360;
        o.maxParticles = 100;
        o.parent = &view();
        pe.newEmitter(o);
        pe.start(id);
    }
    auto& bg = view().add<eng::Image>(kPicture);
    bg.setPosition(640, 360 - 30);

    // The same number as the free-spin winnings: bold, size 100, orange to yellow.
    eng::TextStyle style{m_game.configFonts().get("machine", 1), 100, eng::TextAlign::Left, 0};
    auto& count =
        view().add<CoinCountUp>(m_game.engine().timers(), m_game.engine().tweens(), m_winAmount, style);
    count.setFillGradient(eng::Gradient{eng::Color{1, 0.46f, 0, 1}, eng::Color{0.97f, 0.84f, 0.05f, 1}});
    count.setAnchor(0, 0.5f);
    count.setPosition(640 - 40, 360 - 30);
    m_count = count.ref();
}

void OverlayBonusWinnings::show(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did) return;
    m_game.engine().timers().after(
        kStayMs,
        [this] {
            if (m_leaving || m_game.engine().scenes().overlayName() != kName) return;
            m_leaving = true;
            HideOptions h;
            h.effect = eng::Effect::Fade;
            h.keepHudDisabled = true;
            m_game.hideOverlay(h);
        },
        view().ref());
}

void OverlayBonusWinnings::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did) return;
    goBack(m_game, m_returnBackground);
    m_returnBackground = {};
}

void OverlayBonusWinnings::destroy(const eng::SceneEvent&) {
    UtilityParticleEmitter& pe = machineModules(m_game).particles;
    pe.destroy("partMega");
    pe.destroy("partMegaR");
}

} // namespace vm
