#pragma once
// The game context: one object that owns or reaches everything the game is made of (the engine, the
// event bus, the app-wide values, the stores, the configuration tables, the deployment settings, the
// print log, the toasts and popups, the server calls and analytics) and every module later added to it.
// There is no other mutable global state, so a test can build a fresh game on a temporary documents
// folder.
//
// Life of a run:
//   eng::Engine engine(options);
//   vm::Game game(engine, gameOptions);   // loads stores, configuration and the shell's modules
//   ... install further modules, register scenes and bus listeners ...
//   game.start();                         // goes to the load screen, starts the session, keys, lifecycle
//   engine.run() / engine.advance(...)
//
// App-wide values (vars()) are kept by the scene manager and typed as follows, so every module reads
// them the same way: flags as bool (isDebug, debugDemo, isFirstRun, welcomeShown, forceOverride,
// menuOverlay, ...), counts as int (debugLoops, afterSpinIndex, freeSpins, ...), texts as std::string
// (forceVersion, machineName, ...), records as vm::Value (localNotification, invalidMachines, dlcTable,
// launchArgs), continuations as std::function<void()> (menuOnComplete). eng::Values' typed readers
// (flag, integer, number, text, callback) accept these.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/display/DisplayObject.h"
#include "engine/scene/Effect.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Values.h"
#include "game/core/eventBus.h"
#include "game/core/value.h"

namespace eng {
class Engine;
class Random;
class Scene;
} // namespace eng

namespace vm {

class StoreTable;
class StoreTournament;
class StoreDLC;
class ConfigMain;
class ConfigFonts;
class ConfigHud;
class OptionsMain;
class OptionsHud;
class DeploymentSettings;
class PrintLog;
class UtilityLoadSave;
class SaveWatch;
class UtilityToast;
class UtilityPopups;
class UtilityNetworkCalls;
class UtilityAnalytics;

// How the game is started (the command line, or a test).
struct GameOptions {
    // Replaces the deployment's server base (--server).
    std::optional<std::string> serverBase;
    // The custom data of a notification the player tapped to open the game (--launch-notification),
    // as JSON text. Empty: the game was not opened from a notification.
    std::string launchNotificationJson;
    // Settings to merge over configMain at start-up (--config-override), as JSON text in the shape of
    // the remote configuration's `configs` record: {"main": {"mode": "lobby"}, ...}. Merged after the
    // remote configuration, through the same declarations. Empty: none.
    std::string configOverrideJson;
    // The deployment settings to use; unset: read <resources>/config/deployment.json and the environment.
    std::shared_ptr<const DeploymentSettings> settings;
    // Where printed lines go while debug mode is on (default: stdout, flushed). Warnings and errors
    // reach `errorConsole` even when debug mode is off (default: stderr).
    std::function<void(std::string_view)> console;
    std::function<void(std::string_view)> errorConsole;
    // Timeout of every server call, blocking or not.
    int serverTimeoutMs = 3000;
};

// Options of the overlay wrapper's show.
struct OverlayWrapOptions {
    bool fadeBackground = false; // the HUD puts its dimming layer into the overlay's view
    bool disableHud = false;     // the HUD's buttons stop answering while the overlay is up
    bool isModal = false;
    eng::Effect effect = eng::Effect::None;
    std::optional<double> timeMs = {};
    Value params = Value::record(); // handed to the overlay's create and show; read with sceneParams()
};

// The usual overlay over a scene: modal, the HUD dimmed behind it and deaf until it goes.
inline OverlayWrapOptions modalOverlay(eng::Effect effect = eng::Effect::None) {
    OverlayWrapOptions o;
    o.fadeBackground = true;
    o.disableHud = true;
    o.isModal = true;
    o.effect = effect;
    return o;
}

// Options of a change of scene.
struct SceneChangeOptions {
    eng::Effect effect = eng::Effect::None;
    // How long the change takes; unset: 500 ms with an effect, at once without.
    std::optional<double> timeMs = {};
    Value params = Value::record(); // handed to the new scene's create and show; read with sceneParams()
};

// Options of the overlay wrapper's hide.
struct HideOptions {
    bool recycleOnly = false;
    eng::Effect effect = eng::Effect::None;
    std::optional<double> timeMs = {};
    bool keepHudDisabled = false; // leave the HUD disabled (another overlay follows)
};

class Game {
  public:
    using SceneFactory = std::function<std::unique_ptr<eng::Scene>(Game&)>;

    Game(eng::Engine& engine, GameOptions options = {});
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Goes to the load screen (with the launch arguments), reads the session start from the app clock
    // and registers the lifecycle and key handlers. Call once, after every module is installed.
    void start();
    bool started() const { return m_started; }
    // The run ends (the frame loop has stopped): sends "applicationExit" unless it was already sent, so
    // the session length is saved however the run ended.
    void finish();

    // --- What the game is made of ---------------------------------------------------------------------
    eng::Engine& engine() { return m_engine; }
    EventBus& bus() { return m_bus; }
    eng::Values& vars();
    const eng::Values& vars() const;
    eng::Random& random();
    StoreTable& store() { return *m_store; }
    StoreTournament& tournamentStore() { return *m_tournamentStore; }
    // The downloaded-machine store, loaded when first asked for (nothing in play needs it).
    StoreDLC& dlcStore();
    const UtilityLoadSave& loadSave() const { return *m_loadSave; }
    // Failed saves: the player is told once and the stores are saved again until they go through.
    const SaveWatch& saveWatch() const { return *m_saveWatch; }
    ConfigMain& configMain() { return *m_configMain; }
    ConfigFonts& configFonts() { return *m_configFonts; }
    ConfigHud& configHud() { return *m_configHud; }
    const OptionsMain& optionsMain() const { return *m_optionsMain; }
    const OptionsHud& optionsHud() const { return *m_optionsHud; }
    const DeploymentSettings& settings() const { return *m_settings; }
    PrintLog& printLog() { return *m_printLog; }
    UtilityToast& toast() { return *m_toast; }
    UtilityPopups& popups() { return *m_popups; }
    UtilityNetworkCalls& network() { return *m_network; }
    UtilityAnalytics& analytics() { return *m_analytics; }
    const GameOptions& options() const { return m_options; }

    // --- Shortcuts --------------------------------------------------------------------------------------
    // The app clock: UTC read as local time, in whole seconds.
    int64_t appNow() const;
    // Plain UTC seconds (only bonuses.replenish keeps those).
    int64_t utcNow() const;
    bool isDebug() const;
    // Running as the platform's simulator (--simulator): debug mode, no analytics sent, no ads shown.
    bool isSimulator() const;
    // The device's A/B version key, worked out once per run (the same device always gets the same key).
    const std::string& versionKey();
    // A toast (see UtilityToast::show): slides in from `direction` ("down", "left" or "right") and goes
    // after durationMs (0: stays until tapped).
    eng::NodeRef showToast(const std::string& text, double durationMs = 0,
                           const std::string& direction = "down", std::function<void()> onTap = {});
    // An analytics event; nil value for events without one.
    void logEvent(const std::string& name, const Value& value = {});
    // The game's print: the present values joined by four spaces (see PrintLog::print).
    void print(std::initializer_list<Value> values);

    // --- Scenes -----------------------------------------------------------------------------------------
    void registerScene(std::string name, SceneFactory factory);
    bool hasScene(std::string_view name) const;
    // Goes to the scene when it is registered; otherwise logs "scene <name> is missing" and stays.
    bool gotoScene(const std::string& name, SceneChangeOptions options = {});
    const std::string& currentScene() const;

    // --- Overlay wrapper: every overlay opens and closes through these -----------------------------------
    // Shows the overlay as the scene manager does, then keeps the HUD in step: "disable" when asked,
    // "showOverlay" with the view as `parent` for a faded background; the view is raised above the HUD.
    // Answers the overlay's view (empty when the overlay is not registered; that is logged).
    eng::NodeRef showOverlay(const std::string& name, OverlayWrapOptions options = {});
    // Tells the HUD the overlay goes ("hideOverlay"), hides it, then enables the HUD unless
    // keepHudDisabled is given or a menu continuation (menuOnComplete) is pending.
    void hideOverlay(HideOptions options = {});
    // The overlay the wrapper last showed and has not hidden ("" when none).
    const std::string& currentOverlay() const { return m_overlayName; }

    // --- Modules that later parts add without touching this header ----------------------------------------
    // Keyed by type; destroyed in reverse install order when the game ends. Installing a type again
    // replaces (and first destroys) the earlier module of that type.
    template <class T> T& install(std::unique_ptr<T> module) {
        T& ref = *module;
        auto key = std::type_index(typeid(T));
        for (auto it = m_modules.begin(); it != m_modules.end(); ++it) {
            if (it->first == key) {
                m_modules.erase(it);
                break;
            }
        }
        m_modules.emplace_back(key, std::make_unique<ModuleBox<T>>(std::move(module)));
        return ref;
    }
    template <class T> T* find() const {
        auto key = std::type_index(typeid(T));
        for (const auto& [k, box] : m_modules)
            if (k == key) return static_cast<ModuleBox<T>*>(box.get())->module.get();
        return nullptr;
    }
    // The installed module; a missing one is a programming error (logged, then the run aborts).
    template <class T> T& get() const {
        if (T* p = find<T>()) return *p;
        missingModule(typeid(T).name());
    }

    // The load screen's progress (tests and the benchmark watch it).
    bool loadScreenFinished() const { return m_loadScreenFinished; }
    void markLoadScreenFinished() { m_loadScreenFinished = true; }

  private:
    struct ModuleHolder {
        virtual ~ModuleHolder() = default;
    };
    template <class T> struct ModuleBox : ModuleHolder {
        explicit ModuleBox(std::unique_ptr<T> m) : module(std::move(m)) {}
        std::unique_ptr<T> module;
    };
    [[noreturn]] static void missingModule(const char* typeName);

    class Shell;

    eng::Engine& m_engine;
    GameOptions m_options;
    EventBus m_bus;
    std::shared_ptr<const DeploymentSettings> m_settings;
    std::unique_ptr<PrintLog> m_printLog;
    std::unique_ptr<UtilityLoadSave> m_loadSave;
    std::unique_ptr<SaveWatch> m_saveWatch; // sees every save of the stores below
    std::unique_ptr<ConfigFonts> m_configFonts;
    std::unique_ptr<ConfigMain> m_configMain;
    std::unique_ptr<ConfigHud> m_configHud;
    std::unique_ptr<OptionsMain> m_optionsMain;
    std::unique_ptr<OptionsHud> m_optionsHud;
    std::unique_ptr<StoreTable> m_store;
    std::unique_ptr<StoreTournament> m_tournamentStore;
    std::unique_ptr<StoreDLC> m_dlcStore;
    std::unique_ptr<UtilityToast> m_toast;
    std::unique_ptr<UtilityPopups> m_popups;
    std::unique_ptr<UtilityAnalytics> m_analytics;
    std::unique_ptr<UtilityNetworkCalls> m_network;
    std::unique_ptr<Shell> m_shell; // lifecycle and key handlers, debug keys
    std::vector<std::pair<std::type_index, std::unique_ptr<ModuleHolder>>> m_modules;
    std::optional<std::string> m_versionKey;
    std::string m_overlayName;
    eng::NodeRef m_overlayView;
    bool m_started = false;
    bool m_loadScreenFinished = false;
};

} // namespace vm
