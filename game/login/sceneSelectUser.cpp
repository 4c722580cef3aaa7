/*
 * Shows a darkened overlay with three login buttons, each logging its own event when released. The
 * HUD is hidden before the overlay appears and comes back only once it has gone, when the lobby is
 * also told to change user. Closing goes through `close`, which starts the fade at most once.
 */
#include "game/login/sceneSelectUser.h"

#include "engine/Engine.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/hud/hudEvents.h"
#include "game/lobby/lobbyEvents.h"

namespace vm {

void SceneSelectUser::create(const eng::SceneEvent&) {
    // Cleared here so that an earlier close cannot leave the new buttons dead.
    m_closing = false;
    const eng::Stage& stage = m_game.engine().stage();
    const float w = stage.contentWidth(), h = stage.contentHeight();
    auto& shade = view().add<eng::Rect>(w, h);
    shade.setFillColor({0, 0, 0, 1});
    shade.setAlpha(kShade);
    shade.setPosition(w / 2, h / 2);

    addButton(kFacebook, "btnFacebook", w / 2 - kPairDX, kTopY, "User Experience:Login:Facebook", false);
    addButton(kGoogle, "btnGoogle", w / 2 + kPairDX, kTopY, "User Experience:Login:Google", true);
    addButton(kGuest, "btnGuest", w / 2, kGuestY, "User Experience:Login:Guest", true);
}

void SceneSelectUser::addButton(const std::string& picture, const std::string& id, float x, float y,
                                const char* event, bool closes) {
    eng::ButtonOptions bo;
    bo.id = id;
    bo.defaultFile = picture + ".png";
    bo.overFile = picture + "-pushed.png";
    bo.width = kButtonW;
    bo.height = kButtonH;
    bo.onRelease = [this, event, closes](eng::Button&, const eng::TouchEvent&) {
        // Releases during the closing fade are neither logged nor acted on.
        if (m_closing) return;
        m_game.logEvent(event);
        if (closes) close();
    };
    auto& button = view().add<eng::Button>(bo);
    button.setName(id);
    button.setPosition(x, y);
}

void SceneSelectUser::close() {
    // Asks to hide only while this scene is the current overlay, since `hideOverlay` is not told
    // which one is meant.
    if (m_closing || m_game.currentOverlay() != kName) return;
    m_closing = true;
    HideOptions h;
    h.effect = eng::Effect::Fade;
    h.timeMs = kCloseMs;
    m_game.hideOverlay(h);
}

void SceneSelectUser::show(const eng::SceneEvent& e) {
    if (e.phase == eng::Phase::Will) hud::hide(m_game.bus());
}

void SceneSelectUser::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did) return;
    EventBus& bus = m_game.bus();
    // The HUD is updated before it is shown, so that it does not reappear with old values.
    hud::updateAll(bus);
    hud::show(bus);
    lobby::changeUser(bus);
}

} // namespace vm
