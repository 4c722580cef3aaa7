#pragma once
// The debugger: a full-screen overlay for developers and testers, reached from the menu in debug mode.
// A tab bar across the top chooses a page:
//   StoreTable       the game store's data, with "Reset" (deletes its save file, then the app ends)
//   TournamentTable  the tournament store's data, with "Reset T" (the same for the tournament store)
//   Config           the main configuration's sections (never the analytics keys)
//   Ads              each ad network's readiness as it was when the overlay opened, and a button per kind
//                    it shows that asks for that network alone
//   Print            the lines the print log has kept, with "Clear"
//   Close            closes the overlay with a fade
// Every page is built when the overlay opens; a tab only shows its page and hides the others. Nothing
// of the deployment settings (server address, keys, ids, the reserved user names) is ever put on a page:
// a listed value or print line holding one shows "(hidden)" in its place.
//
// A listing stops at kMaxLines lines and a value's text at kMaxValueChars bytes, so a store with huge or
// deeply nested values opens as fast as any other; what was cut is said in a last line and a log line.
//
// The overlay's params may carry `onClose`, a continuation run once after it has hidden (the menu hands
// over its parked after-spin steps that way).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/display/DisplayObject.h"
#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "game/core/callbacks.h"
#include "game/core/value.h"

namespace vm {

class Game;

// One line of a record listing.
struct DebuggerLine {
    std::string text;
    bool isTrue = false; // the value is true: drawn green
    bool operator==(const DebuggerLine&) const = default;
};

class UtilityDebugger : public eng::Scene {
  public:
    static constexpr const char* kName = "utilityDebugger";
    static constexpr const char* kStorePage = "StoreTable";
    static constexpr const char* kTournamentPage = "TournamentTable";
    static constexpr const char* kConfigPage = "Config";
    static constexpr const char* kAdsPage = "Ads";
    static constexpr const char* kPrintPage = "Print";
    static constexpr const char* kCloseTab = "Close";

    static constexpr size_t kMaxLines = 400;
    static constexpr size_t kMaxValueChars = 160;
    // Records nested deeper than this are shown as their text on one line.
    static constexpr int kMaxDepth = 6;
    static constexpr size_t kMaxPrintLines = 400;

    static constexpr float kLineTop = 70, kLineStep = 22, kLineSize = 20;
    static constexpr double kFadeMs = 300;

    // The network blocks of the Ads page, in the order they are laid out, and the kinds each one shows.
    struct AdNetwork {
        const char* name;
        std::vector<const char*> kinds;
        bool rightColumn;
    };
    static const std::vector<AdNetwork>& adNetworks();

    explicit UtilityDebugger(Game& game);
    ~UtilityDebugger() override;

    void create(const eng::SceneEvent& e) override;
    void show(const eng::SceneEvent& e) override;
    void hide(const eng::SceneEvent& e) override;
    void destroy(const eng::SceneEvent& e) override;

    // Shows that page (a tab's id); "Close" closes the overlay.
    void selectTab(const std::string& id);
    const std::string& shownPage() const { return m_shownPage; }
    // Every text drawn on a page, top to bottom as built (tests).
    std::vector<std::string> pageTexts(const std::string& page) const;
    eng::DisplayObject* page(const std::string& page) const;
    // Fades the overlay out, then hides it.
    void close();

    // --- Listings (pure; the pages draw them) -------------------------------------------------------------
    // Values and keys holding one of `hidden` show "(hidden)" in its place.
    // The store's top-level entries, one level deep, with the timer notes worked out against `now` (on
    // the timers at the top and on those one level down, as bonuses.doubleCredits).
    static std::vector<DebuggerLine> listStore(const nlohmann::ordered_json& record, int64_t now,
                                               const std::vector<std::string>& hidden = {});
    // A record whose members that are records are listed in turn (tournament store, configuration).
    static std::vector<DebuggerLine> listNested(const nlohmann::ordered_json& record,
                                                const std::vector<std::string>& hidden = {});
    // The note after a top-level store value ("" for keys without one).
    static std::string storeNote(const std::string& key, const nlohmann::ordered_json& value, int64_t now);
    // The configuration as listed: the five sections, the analytics keys left out.
    static nlohmann::ordered_json configShown(const nlohmann::ordered_json& all);
    // The status lines of one network from the ad module's answer ("kind status: value" each).
    static std::vector<std::string> adStatusLines(const AdNetwork& network, const Value& answer);
    // The text with every occurrence of those values (deployment settings) replaced by "(hidden)".
    static std::string hideValues(std::string text, const std::vector<std::string>& values);

  private:
    void buildListing(eng::Group& page, const std::vector<DebuggerLine>& lines);
    void buildResetButton(eng::Group& page, const char* label, bool tournament);
    void askReset(bool tournament);
    void reset(bool tournament);
    void buildAds(eng::Group& page);
    void buildPrint(eng::Group& page);
    eng::Group& newPage(const std::string& id);
    bool onKey(const eng::KeyEvent& e);
    // Every text put on a page goes through here.
    std::string shown(std::string text) const { return hideValues(std::move(text), m_hidden); }

    Game& m_game;
    std::vector<std::pair<std::string, eng::NodeRef>> m_pages;
    std::string m_shownPage;
    eng::InputListenerId m_keyListener = 0;
    std::function<void()> m_onClose;
    std::vector<std::string> m_hidden; // the deployment's values, which no page may show
    bool m_closing = false;
    AliveToken m_alive;
};

} // namespace vm
