/*
 * Plays a short banner as a chain of timed steps. The hook that runs before the scene appears
 * parks the two pictures outside the screen, and the one after it slides them in. The end of that
 * slide starts a hold, the hold starts the fly-out, and the fly-out leads to leave(), which asks
 * the game to hide the overlay. Once it is hidden, the continuation read in create() runs.
 */
#include "game/machine/overlayFiveOfKind.h"

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/display/Objects.h"
#include "game/app/game.h"
#include "game/core/eventBus.h"
#include "game/core/sceneParams.h"

namespace vm {

namespace {
constexpr float kY = 325;
constexpr float kContentW = 1280;
} // namespace

void OverlayFiveOfKind::create(const eng::SceneEvent& e) {
    m_onComplete = continuation(sceneParams(e)["onComplete"]);
    m_five = view().add<eng::Image>("slots/images/specialWin/5.png").ref();
    m_ofAKind = view().add<eng::Image>("slots/images/specialWin/of-a-kind.png").ref();
}

void OverlayFiveOfKind::show(const eng::SceneEvent& e) {
    auto* five = m_five.get();
    auto* kind = m_ofAKind.get();
    if (!five || !kind) return;
    if (e.phase == eng::Phase::Will) {
        // Half a picture's width beyond each edge, so neither half shows before its tween starts.
        five->setPosition(-five->width() / 2, kY);
        kind->setPosition(kContentW + kind->width() / 2, kY);
        return;
    }
    eng::Tweens& tw = m_game.engine().tweens();
    eng::TweenOptions in;
    in.timeMs = 300;
    in.easing = eng::ease::outBounce;
    tw.to(*kind, {{"x", 750}}, in);
    // Both halves arrive together; only one of them moves the banner on.
    in.onComplete = [this, ref = view().ref()] {
        if (!ref) return;
        // From the start of the slide the banner takes 300 + 850 + 300 + 150 = 1600 ms to reach
        // leave().
        m_game.engine().timers().after(
            850,
            [this] {
                auto* f = m_five.get();
                auto* k = m_ofAKind.get();
                if (!f || !k) return;
                eng::TweenOptions out;
                out.timeMs = 300;
                out.easing = eng::ease::inBack;
                // Started before out.onComplete is set, so this half carries no callback and the
                // chain goes on once, from the other half.
                m_game.engine().tweens().to(*k, {{"x", 1500}}, out);
                out.onComplete = [this, ref = view().ref()] {
                    if (!ref) return;
                    m_game.engine().timers().after(
                        150, [this] { leave(); }, ref);
                };
                m_game.engine().tweens().to(*f, {{"x", 1500}}, out);
            },
            ref);
    };
    tw.to(*five, {{"x", 405}}, in);
}

void OverlayFiveOfKind::leave() {
    if (m_hiding) return;
    m_hiding = true;
    // Another overlay may have taken the place by now, and it must not be hidden in this one's
    // stead.
    if (m_game.engine().scenes().overlayName() == kName) {
        HideOptions h;
        h.keepHudDisabled = true;
        m_game.hideOverlay(h);
    }
}

void OverlayFiveOfKind::hide(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Did) m_onComplete();
}

} // namespace vm
