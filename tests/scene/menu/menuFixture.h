#pragma once
// The HUD's game (hudFixture.h) with the menu family's screens reachable as a player reaches them: the
// menu through the bar's menu button, the profile through the avatar. It also records what the settings
// tell the sound player and the reminders.
#include <string>
#include <utility>

#include "engine/scene/SceneManager.h"
#include "game/hud/scenes/overlayMenu.h"
#include "game/hud/scenes/sceneProfile.h"
#include "game/hud/scenes/sceneSettings.h"
#include "game/services/utilityAnalytics.h"
#include "unit/hud/hudFixture.h"

namespace vmtest {

class MenuRun : public HudRun {
  public:
    explicit MenuRun(std::string settings = kSettings) : HudRun("device-4", std::move(settings)) {
        for (const char* name : {"audioListener", "notificationListener"})
            game().bus().listen(name, [this, name](const vm::Event& e) {
                sent.push_back({name, e.intent, e.type, e.params});
                return vm::Value();
            });
        buildBar();
    }

    template <class T> T* overlay() { return dynamic_cast<T*>(engine().scenes().overlayScene()); }
    vm::OverlayMenu* menu() { return overlay<vm::OverlayMenu>(); }
    vm::SceneProfile* profile() { return overlay<vm::SceneProfile>(); }
    vm::SceneSettings* settings() { return overlay<vm::SceneSettings>(); }

    void tapCentre(const eng::DisplayObject& o) {
        eng::Box b = o.contentBounds();
        harness().tap(b.x + b.w / 2, b.y + b.h / 2);
    }
    void tapHud(const char* key) { tapCentre(*hud().element(key)); }

    // The menu button, then the slides (the overlay's and the panel's) run out.
    vm::OverlayMenu* openMenu() {
        tapHud("btnMenu");
        harness().advance(500);
        return menu();
    }
    vm::SceneProfile* openProfile() {
        tapHud("imgAvatarSymbol");
        harness().advance(300);
        return profile();
    }
    vm::SceneSettings* openSettings() {
        if (!openMenu()) return nullptr;
        harness().tapText("Settings");
        harness().advance(100);
        return settings();
    }

    // A continuation parked as a spin's after-spin steps park it; counts its calls.
    void parkSteps(int& calls) {
        game().vars().set("menuOnComplete", std::function<void()>([&calls] { ++calls; }));
    }

    // Analytics events of that name, with their values.
    std::vector<double> events(const std::string& name) {
        std::vector<double> values;
        for (const vm::AnalyticsEvent& e : game().analytics().recording()->events())
            if (e.name == name) values.push_back(e.value.asNumber(-1));
        return values;
    }
    bool menuOverlayFlag() { return game().vars().flag("menuOverlay"); }
};

} // namespace vmtest
