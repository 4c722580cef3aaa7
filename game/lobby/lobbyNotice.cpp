/*
 * Builds a dark panel with centred text and a "Got It!" button, and tells the lobby when it has
 * gone. The shared base lays out whatever lines() returns; one subclass takes its text from the
 * scene's parameters, the other from the store. Releasing the button runs close(), which starts
 * the slide, and hide() sends overlayClosed once that is done.
 */
#include "game/lobby/lobbyNotice.h"

#include "engine/Engine.h"
#include "engine/display/Objects.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/configs/configFonts.h"
#include "game/core/sceneParams.h"
#include "game/lobby/lobbyEvents.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {
constexpr float kCentreX = 640, kCentreY = 360;
constexpr float kTextSize = 25, kTextWidth = 260;
constexpr float kButtonW = 100, kButtonH = 50, kButtonY = kCentreY + 60;
const eng::Color kPink{1, 0.2f, 0.5f, 1};
} // namespace

void LobbyNotice::create(const eng::SceneEvent& e) {
    m_closing = false;
    auto& panel = view().add<eng::Rect>(kPanelW, kPanelH);
    panel.setFillColor(eng::Color{0, 0, 0, 1});
    panel.setAlpha(0.9f);
    panel.setPosition(kCentreX, kCentreY);
    panel.setName("noticePanel");

    const std::string font = m_game.configFonts().get(fontGroup(), 1);
    for (const Line& l : lines(e)) {
        // A line without a place of its own gets a wrap width; a placed row gets none and has to
        // fit on one line.
        auto& text = view().add<eng::Text>(
            l.text, eng::TextStyle{font, kTextSize, eng::TextAlign::Center, l.fromTop < 0 ? kTextWidth : 0});
        // With the panel's top at 210 and the button's top at 395, that middle is 302.5.
        if (l.fromTop < 0) {
            // A text that wraps to several lines sits in the middle of the room above the button.
            text.setPosition(kCentreX, (kCentreY - kPanelH / 2 + kButtonY - kButtonH / 2) / 2);
        } else {
            text.setAnchor(0.5f, 0);
            text.setPosition(kCentreX, kCentreY - kPanelH / 2 + l.fromTop);
        }
        text.setName("noticeText");
    }

    eng::ButtonOptions bo;
    bo.id = "btnGotIt";
    bo.width = kButtonW;
    bo.height = kButtonH;
    bo.cornerRadius = 0;
    bo.fillDefault = eng::Paint::solid(eng::Color{kPink.r, kPink.g, kPink.b, 0.7f});
    bo.fillOver = eng::Paint::solid(kPink);
    bo.label = "Got It!";
    bo.labelStyle = eng::TextStyle{font, 20, eng::TextAlign::Center, 0};
    bo.onRelease = [this](eng::Button&, const eng::TouchEvent&) { close(); };
    auto& button = view().add<eng::Button>(bo);
    button.setName("btnGotIt");
    button.setPosition(kCentreX, kButtonY);
}

void LobbyNotice::close() {
    // A second press during the 200 ms slide must not ask for another hide, so the flag stays set
    // until hide() clears it.
    if (m_closing) return;
    m_closing = true;
    HideOptions h;
    h.recycleOnly = true;
    h.effect = eng::Effect::SlideUp;
    h.timeMs = kCloseMs;
    m_game.hideOverlay(h);
}

void LobbyNotice::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did) return;
    // The scene stays loaded, so create() may not run before the next showing; with the flag left
    // set, the button would then do nothing.
    m_closing = false;
    lobby::overlayClosed(m_game.bus());
}

std::string SceneMachineLocked::message(const std::string& level) {
    return "Unlock this Machine At: Level " + level;
}

std::vector<LobbyNotice::Line> SceneMachineLocked::lines(const eng::SceneEvent& e) {
    const Value level = sceneParams(e)["levelToUnlock"];
    return {{message(level.isNumber() ? std::to_string(level.asInt(0)) : level.asString())}};
}

std::vector<std::pair<std::string, std::string>> SceneUserStats::rows(Game& game) {
    return {{"Overall Spins", std::to_string(game.store().stat("spins"))}};
}

std::vector<LobbyNotice::Line> SceneUserStats::lines(const eng::SceneEvent&) {
    std::vector<Line> out;
    // Rows sit at 25, 75, 125 and so on below the panel's top. The button begins at 185, so a
    // fourth row, at 175, would run into it.
    float fromTop = 25;
    for (const auto& [name, value] : rows(m_game)) {
        out.push_back({name + ": " + value, fromTop});
        fromTop += 50;
    }
    return out;
}

} // namespace vm
