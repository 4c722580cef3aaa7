/*
 * Builds the game's parts in dependency order, connects them with callbacks and wraps the engine's
 * scene manager. Logging comes first, then save handling, stores, configuration and the shell, and
 * the destructor first detaches what calls back into this object. start() opens the load screen
 * and adds the lifecycle handlers; finish() raises the exit event and gives failed saves a last
 * try. App-wide values live in the scene manager, and debug mode is read from there on each query.
 * Overlay calls keep the recorded name and view in step with the HUD.
 */
#include "game/app/game.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/scene/Scene.h"
#include "engine/services/Device.h"
#include "game/app/appLifecycle.h"
#include "game/app/debugKeys.h"
#include "game/app/sceneLoadScreen.h"
#include "game/app/utilities.h"
#include "game/configs/configFonts.h"
#include "game/configs/configHud.h"
#include "game/configs/configMain.h"
#include "game/configs/deploymentSettings.h"
#include "game/configs/optionsHud.h"
#include "game/configs/optionsMain.h"
#include "game/core/sceneParams.h"
#include "game/devtools/printLog.h"
#include "game/hud/hudEvents.h"
#include "game/services/utilityAnalytics.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/services/utilityNotifications.h"
#include "game/store/saveWatch.h"
#include "game/store/storeDLC.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/store/utilityLoadSave.h"
#include "game/toolkit/utilityPopups.h"
#include "game/toolkit/utilityToast.h"

namespace vm {

// The resident handlers of the shell: lifecycle and hardware keys (registered by start()) and the
// debug keys (registered with the shared helpers, at construction).
class Game::Shell {
  public:
    explicit Shell(Game& game) : debugKeys(game) {}
    DebugKeys debugKeys;
    std::unique_ptr<AppLifecycle> lifecycle;
};

namespace {

// Long enough to read the save-fault message twice.
constexpr double kSaveFaultToastMs = 6000;

std::shared_ptr<const DeploymentSettings> loadSettings(const eng::Engine& engine) {
    auto file = engine.options().resources / DeploymentSettings::kFileName;
    return std::make_shared<const DeploymentSettings>(DeploymentSettings::load(file.string()));
}

void stderrConsole(std::string_view line) {
    // Written by length because a string_view need not end in a null character. The flush gets the
    // line out even when an abort follows, as in missingModule.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The launch arguments: a record, with `notification` when the game was opened from one.
Value launchArgsFrom(const std::string& notificationJson) {
    Value args = Value::record();
    if (notificationJson.empty()) return args;
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // catches together with valid JSON that is not an object, such as [1].
    auto parsed = nlohmann::ordered_json::parse(notificationJson, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        eng::Log::error("launch notification: the custom data is not a JSON record; starting without it");
        return args;
    }
    Value notification = Value::record();
    notification.set("type", "local");
    // For the text {"a":1} the result is {notification: {type: "local", custom: {a: 1}}}.
    notification.set("custom", Value::fromJson(parsed));
    args.set("notification", notification);
    return args;
}

} // namespace

// The order of the steps matters: objects made here receive references to earlier ones, and
// several receive this Game while it is still being built, so they can count only on members
// already set.
Game::Game(eng::Engine& engine, GameOptions options) : m_engine(engine), m_options(std::move(options)) {
    // The print takeover comes first, so every line of the loading below goes through it.
    PrintLog::Options printOptions;
    // Asked through a callback instead of copied, so switching isDebug during the run takes effect
    // at once.
    printOptions.isDebug = [this] { return isDebug(); };
    if (m_options.console) printOptions.console = m_options.console;
    m_printLog = std::make_unique<PrintLog>(std::move(printOptions));
    auto errorConsole = m_options.errorConsole ? m_options.errorConsole : stderrConsole;
    m_printLog->install();
    // Warnings and errors are never silenced: outside debug mode they still reach the error console.
    eng::Log::setSink([this, errorConsole](eng::LogLevel level, std::string_view line) {
        if (isDebug())
            m_printLog->printLine(line);
        else if (level == eng::LogLevel::Warning || level == eng::LogLevel::Error)
            errorConsole(line);
    });

    eng::Values& v = vars();
    // The simulator forces debug mode on. Elsewhere a value already present is kept, and false is
    // only the default.
    if (isSimulator()) {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        v.set("isDebug", true);
    } else if (!v.has("isDebug")) {
        v.set("isDebug", false);
    }

    m_settings = m_options.settings ? m_options.settings : loadSettings(engine);

    UtilityLoadSave::Options io;
    io.utcNow = [this] { return utcNow(); };
    m_loadSave = std::make_unique<UtilityLoadSave>(engine.options().documents, io);
    SaveWatch::Hooks watch;
    watch.tell = [this](const std::string& text) { showToast(text, kSaveFaultToastMs); };
    watch.saveAgain = [this](const std::string& fileName) {
        // The null checks are needed: the stores are created after this hook, and the DLC store
        // only when first asked for.
        if (fileName == StoreTable::kFileName && m_store) m_store->save();
        if (fileName == StoreTournament::kFileName && m_tournamentStore) m_tournamentStore->save();
        if (fileName == StoreDLC::kFileName && m_dlcStore) m_dlcStore->save();
    };
    m_saveWatch = std::make_unique<SaveWatch>(engine.timers(), std::move(watch));
    // Attached before the first store exists, so a save made while a store is being constructed is
    // reported too.
    m_loadSave->setSaveListener(
        [this](const std::string& fileName, bool written) { m_saveWatch->saved(fileName, written); });

    // The game store comes with the analytics module: its file is read and its defaults applied here.
    m_store = std::make_unique<StoreTable>(
        *m_loadSave, random(), [this] { return utcNow(); },
        ReservedUserNames{m_settings->debugUserA(), m_settings->debugUserB()});
    const auto& flags = m_store->flags();
    v.set("isFirstRun", flags.isFirstRun);
    v.set("welcomeShown", flags.welcomeShown);
    // The stored flag can only switch debug mode on. A false flag leaves the simulator's true, or
    // a value set earlier, untouched.
    if (flags.isDebug) v.set("isDebug", true);
    if (flags.forceVersion) v.set("forceVersion", *flags.forceVersion);
    m_analytics = std::make_unique<UtilityAnalytics>(*this);

    m_toast = std::make_unique<UtilityToast>(
        engine, [this] { return isDebug(); },
        [this](const std::string& line) { m_printLog->printLine(line); });
    // Fonts come before the main configuration, which keeps its place before the options built
    // from it; the popups below need the fonts as well.
    m_configFonts = std::make_unique<ConfigFonts>();
    m_configMain = std::make_unique<ConfigMain>(*m_configFonts);
    m_configHud = std::make_unique<ConfigHud>();
    m_optionsMain = std::make_unique<OptionsMain>(*m_configMain);
    m_optionsHud = std::make_unique<OptionsHud>();
    m_popups = std::make_unique<UtilityPopups>(engine, *m_configFonts);
    // Parked among the app-wide values until start() hands it to the load screen.
    v.set("launchArgs", launchArgsFrom(m_options.launchNotificationJson));

    // The shared helpers: the overlay wrapper is this class; the debug keys listen from here on.
    m_shell = std::make_unique<Shell>(*this);

    v.set("debugDemo", false);
    v.set("debugLoops", 1000);

    m_tournamentStore = std::make_unique<StoreTournament>(*m_loadSave);
    m_network = std::make_unique<UtilityNetworkCalls>(*this);
    // Loaded with the app so its handlers are there before the first "destroy" of a start.
    install(std::make_unique<UtilityNotifications>(*this));

    // Registered here so that start() finds its target whatever other scenes are added later.
    registerScene(SceneLoadScreen::kName, [](Game& g) { return std::make_unique<SceneLoadScreen>(g); });
}

Game::~Game() {
    // Later modules lean on everything above them: they go first, newest first.
    while (!m_modules.empty())
        m_modules.pop_back();
    // Removes the key and system listeners and any pending disarm timer while the engine and the
    // bus can still be reached.
    m_shell.reset();
    // The listener captures this object and uses m_saveWatch, which is destroyed before m_loadSave
    // because members go in reverse order of declaration.
    m_loadSave->setSaveListener({});
    m_printLog->uninstall();
    // The sink captures this object as well, and the log outlives it. Lines logged while the
    // remaining members are destroyed must not reach a print log that is going away.
    eng::Log::setSink({});
}

void Game::missingModule(const char* typeName) {
    eng::Log::error(std::string("game: module ") + typeName + " was asked for but never installed");
    // Never returns: get() has no value to give after this call and relies on it.
    std::abort();
}

void Game::start() {
    if (m_started) {
        eng::Log::warning("game: start() was called twice; ignoring the second call");
        return;
    }
    // Set before the scene change, so a start() call made during that change is already refused.
    m_started = true;
    SceneChangeOptions go;
    go.params.set("launchArgs", vars().get<Value>("launchArgs"));
    gotoScene(SceneLoadScreen::kName, std::move(go));
    // The session is timed from here, not from construction, so loading the stores and
    // configuration does not count.
    m_shell->lifecycle = std::make_unique<AppLifecycle>(*this, appNow());
}

void Game::finish() {
    // Goes through the input system like a real platform event, so AppLifecycle saves the session
    // length in the usual way. The last try comes afterwards to cover a failure of that save too.
    m_engine.input().systemEvent(eng::kApplicationExit);
    m_saveWatch->lastTry();
}

eng::Values& Game::vars() { return m_engine.scenes().values(); }
const eng::Values& Game::vars() const { return m_engine.scenes().values(); }
eng::Random& Game::random() { return m_engine.random(); }

StoreDLC& Game::dlcStore() {
    // Created once and then kept until the game ends, so the returned reference stays valid
    // between calls.
    if (!m_dlcStore) m_dlcStore = std::make_unique<StoreDLC>(*m_loadSave);
    return *m_dlcStore;
}

int64_t Game::appNow() const { return m_engine.clock().appSeconds(); }
int64_t Game::utcNow() const { return m_engine.clock().wallUtcSeconds(); }
bool Game::isDebug() const { return vars().flag("isDebug"); }
bool Game::isSimulator() const { return m_engine.options().simulator; }

const std::string& Game::versionKey() {
    // The optional separates "not worked out yet" from any key value, so the helper and the random
    // source are used on the first call only.
    if (!m_versionKey) m_versionKey = getVersionKey(m_engine.device().deviceId(), random());
    return *m_versionKey;
}

eng::NodeRef Game::showToast(const std::string& text, double durationMs, const std::string& direction,
                             std::function<void()> onTap) {
    return m_toast->show(text, durationMs, direction, std::move(onTap));
}

void Game::logEvent(const std::string& name, const Value& value) { m_analytics->logEvent(name, value); }

void Game::print(std::initializer_list<Value> values) { m_printLog->print(values); }

void Game::registerScene(std::string name, SceneFactory factory) {
    m_engine.scenes().registerScene(
        std::move(name),
        [this, f = std::move(factory)]() -> std::unique_ptr<eng::Scene> { return f(*this); });
}

bool Game::hasScene(std::string_view name) const { return m_engine.scenes().isRegistered(name); }

bool Game::gotoScene(const std::string& name, SceneChangeOptions options) {
    // An unregistered name changes nothing and returns false. The inner test covers the time
    // before the first scene, when there is no current name to log.
    if (!hasScene(name)) {
        eng::Log::warning("scene " + name + " is missing; staying on " +
                          (currentScene().empty() ? std::string("no scene") : currentScene()));
        return false;
    }
    eng::GotoOptions go;
    go.effect = options.effect;
    go.timeMs = options.timeMs;
    go.params = toSceneParams(std::move(options.params));
    m_engine.scenes().gotoScene(name, std::move(go));
    return true;
}

const std::string& Game::currentScene() const { return m_engine.scenes().currentName(); }

eng::NodeRef Game::showOverlay(const std::string& name, OverlayWrapOptions options) {
    if (!hasScene(name)) {
        eng::Log::warning("overlay " + name + " is missing; nothing is shown");
        return {};
    }
    eng::OverlayOptions o;
    o.isModal = options.isModal;
    o.effect = options.effect;
    o.timeMs = options.timeMs;
    o.params = toSceneParams(std::move(options.params));
    // Above everything the game put on the stage, the HUD bar included.
    o.onTop = true;
    // The view is empty when the current scene has the same name. The HUD and the recorded overlay
    // are touched only after this check, so a refused overlay leaves both as they were.
    eng::NodeRef view = m_engine.scenes().showOverlay(name, std::move(o));
    if (!view) {
        eng::Log::warning("overlay " + name + " cannot be shown over the scene of the same name");
        return {};
    }
    if (options.disableHud) hud::disable(m_bus);
    // Only the latest overlay is remembered; showing another one before hiding replaces the name
    // and view that hideOverlay will report to the HUD.
    m_overlayName = name;
    m_overlayView = view;
    if (options.fadeBackground) hud::showOverlay(m_bus, view);
    // Raised last, after the HUD has been told about the view, so that it ends up in front.
    if (auto* obj = view.get()) obj->toFront();
    return view;
}

void Game::hideOverlay(HideOptions options) {
    if (!m_overlayName.empty()) {
        // The HUD hears of it while the view still exists, since it may have its dimming layer
        // inside. Without a recorded overlay this is skipped, but the scene manager is still asked
        // to hide.
        hud::hideOverlay(m_bus, m_overlayView);
        m_overlayName.clear();
        m_overlayView = {};
    }
    m_engine.scenes().hideOverlay(options.recycleOnly, options.effect, options.timeMs);
    // A pending menuOnComplete keeps the HUD disabled just as keepHudDisabled does. With neither,
    // it is enabled even if this overlay never disabled it.
    bool menuClosing = static_cast<bool>(vars().callback("menuOnComplete"));
    if (!options.keepHudDisabled && !menuClosing) hud::enable(m_bus);
}

} // namespace vm
