#pragma once
// The bar across the top of the screen: the player's avatar and name, the coins, the level with its
// progress bar, and the home and menu buttons. It is built once by the load screen ("create") and lives
// on the stage above every scene for the rest of the run. Everything else talks to it through
// "hudListener", whose messages hudEvents.h lists.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/Tweens.h"
#include "engine/display/DisplayObject.h"
#include "engine/display/Objects.h"
#include "game/core/callbacks.h"
#include "game/core/eventBus.h"
#include "game/core/listenerTable.h"
#include "game/core/value.h"
#include "game/hud/hudEvents.h"

namespace eng {
class Group;
}

namespace vm {

class Game;
class ProgressView;
class ScriptCoinAnimate;
class ScriptDiamondAnimate;

class CoreHud {
  public:
    static constexpr const char* kListener = hud::kListener;
    // Where flying diamonds land: the centre of the level text.
    static constexpr float kLevelDestX = 885, kLevelDestY = 31.5f;
    static constexpr float kDiamondRise = 40;

    CoreHud(Game& game, ScriptCoinAnimate& coins, ScriptDiamondAnimate& diamonds);
    ~CoreHud();
    CoreHud(const CoreHud&) = delete;
    CoreHud& operator=(const CoreHud&) = delete;

    // Builds the bar on the stage above the scenes and answers it, hidden. A second call rebuilds it.
    eng::Group& create();
    // true: the controls answer taps; false: every tap on them is swallowed.
    void toggle(bool enabled);
    void show(std::optional<double> slideMs = {});
    void hide(std::optional<double> slideMs = {});
    void destroy();
    // Shows `value` in the element `key`; numbers (and texts that read as numbers) are rounded and
    // grouped by thousands. Plain texts glow first when asked; outlined texts never glow.
    void changeText(const std::string& key, const Value& value, bool glow);
    void toggleHomeButton();
    void glowField(const std::string& key);
    // Puts (on) or takes away (off) the dimming layer behind everything in `parent`.
    void toggleOverlayBG(eng::NodeRef parent, bool on);

    // The bus handler of "hudListener": dispatches by intent and field.
    Value hudListener(const Event& event);

    // What the bar is made of (tests, the debugger).
    eng::Group* bar() const;
    eng::DisplayObject* element(std::string_view key) const;
    // The text an element shows ("" for elements without text).
    std::string shownText(std::string_view key) const;
    ProgressView* progressBar() const;
    bool menuDisabled() const { return m_disableMenu; }
    bool isIconSpinning(std::string_view key) const;
    eng::NodeRef overlayBackground() const { return m_overlayBG; }

  private:
    struct Element {
        enum class Kind { Image, Text, Button, Progress, Rect };
        Element() = default;
        explicit Element(Kind k, eng::NodeRef n = {}) : kind(k), node(std::move(n)) {}
        Kind kind = Kind::Image;
        eng::NodeRef node;
        bool isIcon = false;
        bool stroked = false;
        std::string action;
        bool spinning = false;
        // A one-line box (a box no taller than a line): its text is shrunk to fit the width.
        float fitWidth = 0;
        float fontSize = 0;
    };

    void buildImage(const std::string& key, const nlohmann::ordered_json& record, int index = -1,
                    std::optional<std::string> file = {});
    void buildText(const std::string& key, const nlohmann::ordered_json& record);
    static void fitText(eng::Text& t, const Element& e);
    void buildButton(const std::string& key, const nlohmann::ordered_json& record);
    void buildProgress(const nlohmann::ordered_json& record);
    void addTapHandler(const std::string& key, eng::DisplayObject& obj);
    bool onTap(const std::string& key);
    void runAction(const std::string& action);
    void spinIcon(const std::string& key);
    void setAvatar(const std::string& path);

    void updateScore(const Value& params);
    void updateLevel(const Value& params);
    void updateProfile();

    // The listener's table and its rows.
    static const ListenerTable<CoreHud>& table();
    Value onCreate(const Event& e);
    Value onUpdateScore(const Event& e);
    Value onUpdateLevel(const Event& e);
    Value onUpdateProfile(const Event& e);
    Value onUpdateAll(const Event& e);
    Value onShow(const Event& e);
    Value onHide(const Event& e);
    Value onEnable(const Event& e);
    Value onDisable(const Event& e);
    Value onShowOverlay(const Event& e);
    Value onHideOverlay(const Event& e);
    Value onDestroy(const Event& e);
    Value onReadScore(const Event& e);
    Value onStatus(const Event& e);

    Game& m_game;
    ScriptCoinAnimate& m_coins;
    ScriptDiamondAnimate& m_diamonds;
    eng::NodeRef m_bar;
    std::map<std::string, Element, std::less<>> m_elements;
    bool m_disableMenu = false;
    eng::TweenId m_slideIn = {}, m_slideOut = {};
    eng::NodeRef m_overlayBG;
    float m_height = 62;
    float m_y = 0;
    // Flights outlive the bar: their callbacks check this before they touch the module.
    AliveToken m_alive;
    double m_glowMs = 500;
};

} // namespace vm
