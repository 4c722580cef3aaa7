/*
 * Builds an overlay for testers with pages for the two stores, the configuration, the ad networks
 * and the kept prints. create() gathers the texts to hide, then builds all the pages hidden, and
 * selectTab() shows one at a time. Store and config data pass as JSON through the list functions,
 * which turn them into capped, masked lines that buildListing() draws. show() and hide() bracket
 * the overlay's time on screen: they set and clear the menuOverlay flag, hide and restore the HUD,
 * add and remove the back-key listener, and finally run the caller's continuation.
 */
#include "game/devtools/utilityDebugger.h"

#include <cstdio>
#include <utility>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/services/Device.h"
#include "engine/ui/Alerts.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/TabBar.h"
#include "game/app/game.h"
#include "game/configs/configMain.h"
#include "game/configs/deploymentSettings.h"
#include "game/core/sceneParams.h"
#include "game/devtools/printLog.h"
#include "game/hud/hudEvents.h"
#include "game/services/adEvents.h"
#include "game/store/storeTable.h"
#include "game/store/storeTournament.h"
#include "game/toolkit/utilityColors.h"

namespace vm {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kFont = "native.systemFont";
constexpr const char* kBoldFont = "native.systemFontBold";
constexpr const char* kResetMessage = "This will cause the app to exit";
constexpr float kTabHeight = 50, kTabLabelSize = 15;

// A colour name the table doesn't know gives opaque white.
eng::Color named(const char* name) { return UtilityColors::find(name).value_or(eng::Color{1, 1, 1, 1}); }

// Cuts a text to at most `max` bytes without splitting a multi-byte character.
std::string capText(std::string text, size_t max) {
    if (text.size() <= max) return text;
    // When the first byte to be dropped is a continuation byte (10xxxxxx), the cut would fall
    // inside a character, so it moves back to that character's lead byte. "abcdé" is 6 bytes; with
    // max 5 the cut moves to 4 and gives "abcd...". The dots come on top of max.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + "...";
}

// A value as a listing shows it: texts as they are, numbers and flags as written, anything else as its
// JSON text, and all of it capped.
std::string valueText(const json& v, const std::vector<std::string>& hidden) {
    std::string text;
    // A text is taken directly because dump() would put quotes around it and escape it. The
    // replace handler swaps invalid UTF-8 for a replacement character, where the default handler
    // would throw.
    if (v.is_string())
        text = v.get_ref<const std::string&>();
    else
        text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    // Hiding comes before the cut: cut first, a hidden text could lose its end, no longer match,
    // and leave its beginning on the page.
    return capText(UtilityDebugger::hideValues(std::move(text), hidden), UtilityDebugger::kMaxValueChars);
}

// The type test must come first, as get<bool>() throws on a value that isn't a boolean.
bool isTrue(const json& v) { return v.is_boolean() && v.get<bool>(); }

// The members of a record or a list (lists are keyed by position, from 1 as the game counts).
template <class Fn> void forMembers(const json& v, Fn fn) {
    // A plain value has no members, so fn is not called for it.
    if (v.is_object()) {
        for (const auto& [k, m] : v.items())
            fn(k, m);
    } else if (v.is_array()) {
        size_t i = 1;
        for (const auto& m : v)
            fn(std::to_string(i++), m);
    }
}

bool isContainer(const json& v) { return v.is_object() || v.is_array(); }

// Collects lines up to the cap and counts the ones it had to leave out.
class Lines {
  public:
    // Keeps a reference to the caller's vector, which must outlive this object; the list functions
    // use it as a local for that reason.
    explicit Lines(const std::vector<std::string>& hidden) : m_hidden(hidden) {}
    // A key as listed.
    std::string key(const std::string& k) const {
        // Keys are masked and capped like values, since data can carry a text in either place.
        return capText(UtilityDebugger::hideValues(k, m_hidden), UtilityDebugger::kMaxValueChars);
    }
    // Past the cap a line is counted, not stored, so finish() can tell how many are left out. Key
    // and value were each capped before, so the joined line gets twice that room.
    void add(std::string text, bool green = false) {
        if (m_lines.size() >= UtilityDebugger::kMaxLines) {
            ++m_dropped;
            return;
        }
        m_lines.push_back({capText(std::move(text), UtilityDebugger::kMaxValueChars * 2), green});
    }
    // Lets callers stop before they format a value that add() would only drop.
    bool full() const { return m_lines.size() >= UtilityDebugger::kMaxLines; }
    void countDropped(size_t n) { m_dropped += n; }
    // The closing note is added past the cap, so a cut listing has kMaxLines + 1 lines. The lines
    // are moved out, so call this once, as the last step.
    std::vector<DebuggerLine> finish() {
        if (m_dropped > 0) {
            eng::Log::warning("debugger: a listing was cut to " + std::to_string(UtilityDebugger::kMaxLines) +
                              " lines; " + std::to_string(m_dropped) + " more not shown");
            m_lines.push_back({"... " + std::to_string(m_dropped) + " more lines not shown", false});
        }
        return std::move(m_lines);
    }

  private:
    const std::vector<std::string>& m_hidden;
    std::vector<DebuggerLine> m_lines;
    size_t m_dropped = 0;
};

// Walks depth first, with a container's key on a line of its own and its members after it.
// Containers at kMaxDepth are not opened but written as one JSON text, which bounds both the
// recursion and the number of lines.
void listMembers(Lines& out, const json& record, int depth, const std::vector<std::string>& hidden) {
    forMembers(record, [&](const std::string& key, const json& m) {
        // A container skipped here counts as one line; its members are not visited.
        if (out.full()) {
            out.countDropped(1);
            return;
        }
        if (isContainer(m) && depth < UtilityDebugger::kMaxDepth) {
            out.add(out.key(key) + ":");
            listMembers(out, m, depth + 1, hidden);
        } else {
            out.add(out.key(key) + "  :  " + valueText(m, hidden), isTrue(m));
        }
    });
}

std::string twoDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

} // namespace

// The order here is the order down the page, and the last field sends a network to the right
// column. Each kind listed gets its own Show button in buildAds().
const std::vector<UtilityDebugger::AdNetwork>& UtilityDebugger::adNetworks() {
    static const std::vector<AdNetwork> networks{
        {"admob", {ads::kBanner, ads::kInter}, false},
        {"vungle", {ads::kVideo}, false},
        {"chartboost", {ads::kInter, ads::kVideo}, false},
        {"facebook", {ads::kBanner, ads::kInter}, true},
        {"applovin", {ads::kInter}, true},
    };
    return networks;
}

// The kinds each network answers "status" for (not always the kinds it shows).
static std::vector<const char*> statusKinds(const std::string& network) {
    if (network == "vungle") return {ads::kVideo};
    if (network == "facebook") return {ads::kBanner, ads::kInter};
    // Networks not named above answer for kInter alone: chartboost has a video button, yet no
    // video line when nothing answers.
    return {ads::kInter};
}

// Turns a stored time in seconds into a readable distance from now. A bonusTimer of now + 5400
// gives " (1.50 Hours)", and one that passed an hour ago gives " (-1.00 Hours)". The popup and
// doubleCredits times are in minutes and stop at 0: now + 90 gives " (1.50 Minutes Remaining)".
// Other keys and values that aren't numbers get no note.
std::string UtilityDebugger::storeNote(const std::string& key, const json& value, int64_t now) {
    if (!value.is_number()) return {};
    const double left = value.get<double>() - static_cast<double>(now);
    if (key == "bonusTimer" || key == "bonusWaitTime") return " (" + twoDecimals(left / 3600) + " Hours)";
    if (key == "doubleCredits" || key == "vunglePopupTimer" || key == "videoPopupTimer") {
        if (left <= 0) return " (0 Minutes Remaining)";
        return " (" + twoDecimals(left / 60) + " Minutes Remaining)";
    }
    return {};
}

// Opens just one level of containers: a container inside a container is written as JSON text.
// Notes are looked up by the raw key, at the top level and one level down alike.
std::vector<DebuggerLine> UtilityDebugger::listStore(const json& record, int64_t now,
                                                     const std::vector<std::string>& hidden) {
    Lines out(hidden);
    forMembers(record, [&](const std::string& key, const json& v) {
        if (out.full()) {
            out.countDropped(1);
            return;
        }
        if (isContainer(v)) {
            out.add(out.key(key) + ":");
            // No test for a full listing here: add() itself counts each member that no longer
            // fits.
            forMembers(v, [&](const std::string& k, const json& m) {
                out.add(out.key(k) + "  :  " + valueText(m, hidden) + storeNote(k, m, now), isTrue(m));
            });
        } else {
            out.add(out.key(key) + ":  " + valueText(v, hidden) + storeNote(key, v, now), isTrue(v));
        }
    });
    return out.finish();
}

// Like listStore() but without time notes, and it goes deeper: members start at depth 1 and
// listMembers() opens them until kMaxDepth.
std::vector<DebuggerLine> UtilityDebugger::listNested(const json& record,
                                                      const std::vector<std::string>& hidden) {
    Lines out(hidden);
    forMembers(record, [&](const std::string& key, const json& v) {
        if (out.full()) {
            out.countDropped(1);
            return;
        }
        if (isContainer(v)) {
            out.add(out.key(key) + ":");
            listMembers(out, v, 1, hidden);
        } else {
            out.add(out.key(key) + ":  " + valueText(v, hidden), isTrue(v));
        }
    });
    return out.finish();
}

json UtilityDebugger::configShown(const json& all) {
    json shown = json::object();
    // Only these sections are shown, in this order, whatever else the configuration holds. To show
    // a new section, add it here.
    for (const char* section : {"main", "lobby", "machine", "tournaments", "analytics"}) {
        auto it = all.find(section);
        if (it == all.end()) continue;
        // A copy, so that erasing keys below leaves the live configuration as it was. Erasing a
        // key that isn't there does nothing.
        json copy = *it;
        if (std::string_view(section) == "analytics" && copy.is_object())
            for (const char* secret : {"game_key", "secret_key", "gameKey", "secretKey"})
                copy.erase(secret);
        shown[section] = std::move(copy);
    }
    return shown;
}

// Turns the answer to a status request into one line per kind. A flag reads "true" or "false", a
// text reads as it is, and any other type reads "not available". An answer that isn't a record, or
// is an empty one, falls through to the fixed kinds below.
std::vector<std::string> UtilityDebugger::adStatusLines(const AdNetwork& network, const Value& answer) {
    std::vector<std::string> lines;
    if (const ValueEntries* entries = answer.entries(); entries && !entries->empty()) {
        for (const auto& [kind, v] : *entries) {
            std::string text = v.isBool() ? (v.asBool() ? "true" : "false") : v.asString("not available");
            lines.push_back(kind + " status: " + capText(text, kMaxValueChars));
        }
        return lines;
    }
    // No ad module answered: the kinds it would answer for, each not available.
    for (const char* kind : statusKinds(network.name))
        lines.push_back(std::string(kind) + " status: not available");
    return lines;
}

std::string UtilityDebugger::hideValues(std::string text, const std::vector<std::string>& values) {
    for (const std::string& v : values) {
        // An empty text is found at every position, so it would fill the listing with markers.
        if (v.empty()) continue;
        // The search goes on after the marker, which is 8 characters long. Starting again at the
        // same place, a value such as "hidden" would be found inside its own marker without end.
        // Keep the 8 in step with the marker's length.
        for (size_t at = text.find(v); at != std::string::npos; at = text.find(v, at + 8))
            text.replace(at, v.size(), "(hidden)");
    }
    return text;
}

namespace {
// Texts of the ad account table (network ids). Short ones are left out: they would hide common words.
void collectTexts(const json& j, std::vector<std::string>& out) {
    // Goes through lists and records to any depth and collects texts only; numbers and flags are
    // passed over.
    if (j.is_string()) {
        if (j.get_ref<const std::string&>().size() >= 4) out.push_back(j.get<std::string>());
    } else if (j.is_structured()) {
        for (const auto& m : j)
            collectTexts(m, out);
    }
}
} // namespace

UtilityDebugger::UtilityDebugger(Game& game) : m_game(game) {}

// Not a word to the engine here: the scene may go down with it. A key listener left behind by a
// scene destroyed while shown finds it gone (m_alive) and lets every key pass.
UtilityDebugger::~UtilityDebugger() = default;

// Pages start hidden and are registered under their id, which is how selectTab() and page() find
// them. The registry holds a ref rather than a pointer, so a page that is gone reads as null.
eng::Group& UtilityDebugger::newPage(const std::string& id) {
    auto& page = view().add<eng::Group>();
    page.setName("page" + id);
    page.setVisible(false);
    m_pages.emplace_back(id, page.ref());
    return page;
}

// All pages are filled once, here, so they show the state at opening; later changes appear when
// the overlay is created again. The fields left from an earlier use are reset first, as the same
// object may be created more than once.
void UtilityDebugger::create(const eng::SceneEvent& e) {
    m_closing = false;
    m_pages.clear();
    // Read now and kept until hide() runs it; the parameters belong to this event.
    m_onClose = continuation(sceneParams(e).get("onClose"));
    const DeploymentSettings& settings = m_game.settings();
    // Has to be filled before the first listing is built, since each listing masks its text with
    // this set while it is made.
    m_hidden = {settings.serverBase(),  settings.analyticsGameKey(), settings.analyticsSecretKey(),
                settings.debugUserA(),  settings.debugUserB(),       settings.socialPageUrl(),
                settings.storePageUrl()};
    collectTexts(settings.adAccounts(), m_hidden);
    eng::Engine& engine = m_game.engine();
    const float w = engine.stage().contentWidth(), h = engine.stage().contentHeight();

    auto& bg = view().add<eng::Rect>(w, h);
    bg.setAnchor(0, 0);
    bg.setFillColor(eng::Color{0, 0, 0, 1});
    // The black layer keeps taps from reaching the game below.
    bg.addTapListener([](eng::TapEvent&) { return true; });
    bg.addTouchListener([](eng::TouchEvent&) { return true; });

    eng::Group& store = newPage(kStorePage);
    buildListing(store, listStore(m_game.store().store().clean(), m_game.appNow(), m_hidden));
    buildResetButton(store, "Reset", false);

    eng::Group& tournament = newPage(kTournamentPage);
    buildListing(tournament, listNested(m_game.tournamentStore().store().clean(), m_hidden));
    buildResetButton(tournament, "Reset T", true);

    eng::Group& config = newPage(kConfigPage);
    buildListing(config, listNested(configShown(m_game.configMain().all()), m_hidden));

    buildAds(newPage(kAdsPage));
    buildPrint(newPage(kPrintPage));

    eng::TabBarOptions tabs;
    tabs.width = w;
    tabs.height = kTabHeight;
    tabs.labelStyle = eng::TextStyle{kFont, kTabLabelSize, eng::TextAlign::Center, 0};
    for (const char* id : {kStorePage, kTournamentPage, kConfigPage, kAdsPage, kPrintPage, kCloseTab})
        tabs.buttons.push_back({id, id, "", "", std::string_view(id) == kStorePage});
    // The bar passes the id of the pressed tab. Close is a tab like the others here, and
    // selectTab() tells it apart.
    tabs.onSelect = [this](eng::TabBar&, int, const std::string& id) { selectTab(id); };
    auto& bar = view().add<eng::TabBar>(std::move(tabs));
    bar.setName("debuggerTabs");
    // newPage() hid every page, so without this call none would show. It has to come after the
    // pages are registered, or the id would not be found.
    selectTab(kStorePage);
}

// Looks the id up before touching any page: an unknown id is logged and the current page stays,
// where a single pass would hide them all.
void UtilityDebugger::selectTab(const std::string& id) {
    if (id == kCloseTab) return close();
    bool found = false;
    for (auto& [name, ref] : m_pages)
        if (name == id) found = true;
    if (!found) {
        eng::Log::warning("debugger: no page " + capText(id, 40));
        return;
    }
    for (auto& [name, ref] : m_pages)
        if (auto* p = ref.get()) p->setVisible(name == id);
    m_shownPage = id;
}

// Null when the id is unknown, and also when the page's display object no longer exists.
eng::DisplayObject* UtilityDebugger::page(const std::string& id) const {
    for (const auto& [name, ref] : m_pages)
        if (name == id) return ref.get();
    return nullptr;
}

// Collects the shown texts of a page depth first, each object before its children. Visibility
// isn't tested, so a page behind another tab can be read too. An unknown id gives an empty list.
std::vector<std::string> UtilityDebugger::pageTexts(const std::string& id) const {
    std::vector<std::string> texts;
    std::function<void(const eng::DisplayObject&)> walk = [&](const eng::DisplayObject& o) {
        if (const std::string* t = o.shownText()) texts.push_back(*t);
        if (auto* g = dynamic_cast<const eng::Group*>(&o))
            for (int i = 0; i < g->numChildren(); ++i)
                walk(*g->child(i));
    };
    if (auto* p = page(id)) walk(*p);
    return texts;
}

// Places one text object per line at a fixed step, so line i sits at i times kLineStep.
void UtilityDebugger::buildListing(eng::Group& page, const std::vector<DebuggerLine>& lines) {
    eng::Engine& engine = m_game.engine();
    const float w = engine.stage().contentWidth(), h = engine.stage().contentHeight();
    eng::ScrollViewOptions so;
    so.width = w;
    so.height = h;
    so.horizontal = false;
    so.vertical = true;
    so.topPadding = kLineTop;
    so.bottomPadding = kLineStep;
    auto& scroll = page.add<eng::ScrollView>(engine.input(), so);
    scroll.setName("listing");
    const eng::Color grey = named("lightgrey"), white{1, 1, 1, 1}, green{0, 1, 0, 1};
    float y = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto& t = scroll.content().add<eng::Text>(shown(lines[i].text), eng::TextStyle{kFont, kLineSize});
        t.setAnchor(0, 0);
        t.setPosition(10, y);
        // Flags that are true stand out in green; the rest alternate grey and white by row, so
        // long listings are easier to follow.
        t.setFillColor(lines[i].isTrue ? green : (i % 2 == 0 ? grey : white));
        y += kLineStep;
    }
    // After the loop y is the number of lines times kLineStep, which is the full height of the
    // content.
    scroll.setScrollHeight(y);
}

// Puts the button at the top right, 10 from the edge. With a content width of 800 its centre is at
// 800 - 10 - 50 = 740. The tournament flag is copied into the handler, so one builder serves both
// stores.
void UtilityDebugger::buildResetButton(eng::Group& page, const char* label, bool tournament) {
    const float w = m_game.engine().stage().contentWidth();
    eng::ButtonOptions bo;
    bo.id = tournament ? "btnResetTournament" : "btnResetStore";
    bo.width = 100;
    bo.height = 50;
    bo.cornerRadius = 10;
    bo.fillDefault = eng::Paint::solid(named("darkblue"));
    bo.fillOver = eng::Paint::solid(named("blue"));
    bo.label = label;
    bo.labelStyle = eng::TextStyle{kFont, 18, eng::TextAlign::Center, 0};
    bo.onRelease = [this, tournament](eng::Button&, const eng::TouchEvent&) { askReset(tournament); };
    auto& b = page.add<eng::Button>(bo);
    b.setName(bo.id);
    // A button sits centred on its position.
    b.setPosition(w - 10 - bo.width / 2, kLineTop + bo.height / 2);
}

// Nothing is deleted until the alert is answered: only index 1 goes on to reset(), and any other
// answer changes nothing.
void UtilityDebugger::askReset(bool tournament) {
    m_game.engine().alerts().show(tournament ? "Reset Tourney Table?" : "Reset Store Table?", kResetMessage,
                                  {"OK", "CANCEL"}, [this, tournament](int index, const std::string&) {
                                      if (index == 1) reset(tournament);
                                  });
}

// Deletes the chosen store's file and, if that worked, asks the app to close. A failure leaves the
// app running with an alert that names the file.
void UtilityDebugger::reset(bool tournament) {
    const bool removed = tournament ? m_game.tournamentStore().remove() : m_game.store().remove();
    const char* file = tournament ? StoreTournament::kFileName : StoreTable::kFileName;
    if (!removed) {
        // Ending the app now would tell the tester the reset happened.
        eng::Log::warning(std::string("debugger: ") + file + " could not be deleted; the app goes on");
        m_game.engine().alerts().show("Reset failed", std::string(file) + " could not be deleted", {"OK"});
        return;
    }
    eng::Log::info(std::string("debugger: ") + file + " deleted; the app ends");
    // The removed store refuses every later save, so nothing writes the file back on the way out.
    m_game.engine().device().requestClose();
}

// Lays the networks out in two columns, each with its own running y, so blocks of different
// heights don't push the other column down. With one status line and two kinds, a block takes 30 +
// 24 + 6 + 2 x 60 + 14 = 194.
void UtilityDebugger::buildAds(eng::Group& page) {
    EventBus& bus = m_game.bus();
    const float w = m_game.engine().stage().contentWidth();
    const float columnX[2] = {60, w / 2 + 60};
    float y[2] = {kLineTop + 10, kLineTop + 10};
    const eng::Color white{1, 1, 1, 1};
    // Takes the top left corner, like the texts around it, and turns it into the centre a button
    // needs: x 60 with width 250 gives 185. It captures locals by reference, so it may be called
    // only while buildAds() runs; the action itself is moved into the button and lives on there.
    auto button = [&](const std::string& id, const std::string& label, float x, float top, float bw, float bh,
                      const char* colour, std::function<void()> action) {
        eng::ButtonOptions bo;
        bo.id = id;
        bo.width = bw;
        bo.height = bh;
        bo.fillDefault = eng::Paint::solid(named(colour));
        bo.fillOver = eng::Paint::solid(named("blue"));
        bo.label = label;
        bo.labelStyle = eng::TextStyle{kFont, 18, eng::TextAlign::Center, 0};
        bo.onRelease = [action = std::move(action)](eng::Button&, const eng::TouchEvent&) { action(); };
        auto& b = page.add<eng::Button>(bo);
        b.setName(id);
        b.setPosition(x + bw / 2, top + bh / 2);
    };

    for (const AdNetwork& n : adNetworks()) {
        const int col = n.rightColumn ? 1 : 0;
        const float x = columnX[col];
        auto& name = page.add<eng::Text>(n.name, eng::TextStyle{kBoldFont, 22});
        name.setAnchor(0, 0);
        name.setPosition(x, y[col]);
        name.setFillColor(white);
        y[col] += 30;
        // Asked once, now: the page shows the readiness of the moment the overlay opened.
        for (const std::string& line :
             adStatusLines(n, ads::send(bus, ads::kStatus, Value::record({{"company", n.name}})))) {
            auto& t = page.add<eng::Text>(shown(line), eng::TextStyle{kFont, 18});
            t.setAnchor(0, 0);
            t.setPosition(x, y[col]);
            t.setFillColor(white);
            y[col] += 24;
        }
        y[col] += 6;
        for (const char* kind : n.kinds) {
            const std::string label = std::string("Show ") + n.name + " " + kind;
            // The handler runs long after this loop, so it gets its own copies of both names.
            std::string company = n.name, adType = kind;
            button("btn" + std::string(n.name) + kind, label, x, y[col], 250, 50, "darkblue",
                   [this, company, adType] {
                       ads::send(
                           m_game.bus(), ads::kShow,
                           Value::record({{"adType", adType}, {"company", company}, {"isAdDebug", true}}));
                   });
            y[col] += 60;
        }
        y[col] += 14;
    }
    // Stands below the last network of the right column, so it needs the y[1] that the loop left
    // behind.
    button("btnHideBanners", "Hide All Banners", columnX[1], y[1], 250, 100, "darkgreen",
           [this] { ads::hide(m_game.bus(), ads::kBanner); });
    y[1] += 120;

    // When the ad side gives no text for the system, the device's own platform name is shown.
    const Value system = ads::status(bus, ads::kSystem);
    const std::string platform = system.isString() ? system.str() : m_game.engine().device().platform();
    auto& sys = page.add<eng::Text>(shown("System: " + capText(platform, 20)), eng::TextStyle{kFont, 20});
    sys.setAnchor(0, 0);
    sys.setPosition(columnX[1], y[1]);
    sys.setFillColor(white);
}

// Shows a copy of the kept prints taken now; lines printed while the overlay is open don't appear.
// With no prints there is no scroll view, but the Clear button is still made.
void UtilityDebugger::buildPrint(eng::Group& page) {
    eng::Engine& engine = m_game.engine();
    const float w = engine.stage().contentWidth(), h = engine.stage().contentHeight();
    std::vector<std::string> prints = m_game.printLog().getPrintStatements();
    if (!prints.empty()) {
        eng::ScrollViewOptions so;
        so.width = w - 40;
        so.height = h - 80 - 20;
        so.horizontal = false;
        so.vertical = true;
        so.topPadding = 10;
        so.bottomPadding = 10;
        so.background = eng::Color{0.2f, 0.2f, 0.2f, 1}; // a dark grey the green lines read well on
        auto& scroll = page.add<eng::ScrollView>(engine.input(), so);
        scroll.setName("prints");
        scroll.setPosition(20, 80);
        const eng::Color green{0.25f, 0.9f, 0.35f, 1}; // a light green: plain green is dim on the grey
        const size_t keep = std::min(prints.size(), kMaxPrintLines);
        if (keep < prints.size()) {
            eng::Log::warning("debugger: the Print page shows the newest " + std::to_string(keep) + " of " +
                              std::to_string(prints.size()) + " lines");
            prints.resize(keep);
            prints.push_back("... older lines not shown");
        }
        float y = 0;
        for (const std::string& line : prints) {
            auto& t =
                scroll.content().add<eng::Text>(capText(shown(line), kMaxValueChars * 4),
                                                eng::TextStyle{kFont, 16, eng::TextAlign::Left, w - 60});
            t.setAnchor(0, 0);
            t.setPosition(10, y);
            t.setFillColor(green);
            // Long lines wrap at w - 60, so each step uses the height the text really took, not a
            // fixed one.
            y += t.height() + 4;
        }
        scroll.setScrollHeight(y);
    }
    eng::ButtonOptions bo;
    bo.id = "btnClearPrints";
    bo.width = 100;
    bo.height = 30;
    bo.fillDefault = eng::Paint::solid(named("green"));
    bo.fillOver = eng::Paint::solid(named("darkgreen"));
    bo.label = "Clear";
    bo.labelStyle = eng::TextStyle{kFont, 18, eng::TextAlign::Center, 0};
    bo.labelColorDefault = eng::Color{0, 0, 0, 1};
    bo.labelColorOver = eng::Color{0, 0, 0, 1};
    // The page is not rebuilt after clearing, so the overlay closes instead of leaving the old
    // lines on show.
    bo.onRelease = [this](eng::Button&, const eng::TouchEvent&) {
        m_game.printLog().clearPrints();
        close();
    };
    auto& clear = page.add<eng::Button>(bo);
    clear.setName(bo.id);
    clear.setPosition(w - 20 - bo.width / 2, kTabHeight + bo.height / 2);
}

// The Close tab, the Clear button and the back key all end here, and the fade leaves time for a
// second press. The flag lets the first one through; create() resets it.
void UtilityDebugger::close() {
    if (m_closing) return;
    m_closing = true;
    HideOptions o;
    o.effect = eng::Effect::Fade;
    o.timeMs = kFadeMs;
    m_game.hideOverlay(o);
}

// Both phases of the back key are consumed, so the press doesn't also act on something else, but
// closing waits for the release. Other keys pass on.
bool UtilityDebugger::onKey(const eng::KeyEvent& e) {
    if (e.keyName != "back") return false;
    if (e.phase == eng::KeyPhase::Up) close();
    return true;
}

void UtilityDebugger::show(const eng::SceneEvent& e) {
    // Up in the menu's place: a spin that ends meanwhile parks its after-spin steps, as it does under
    // the menu, and they go on when the debugger has gone (onClose).
    if (e.phase == eng::Phase::Will) m_game.vars().set("menuOverlay", true);
    if (e.phase != eng::Phase::Did) return;
    hud::hide(m_game.bus());
    ads::hide(m_game.bus(), ads::kBanner);
    // 0 means no listener, so a repeated Did adds no second one. The handler tests alive before
    // onKey(), because after the scene is gone the captured pointer must not be used.
    if (!m_keyListener)
        m_keyListener = m_game.engine().input().addKeyListener(
            [this, alive = m_alive.watch()](const eng::KeyEvent& k) { return !alive.expired() && onKey(k); });
}

// Undoes show() once the overlay is fully off the screen; the Will phase changes nothing.
void UtilityDebugger::hide(const eng::SceneEvent& e) {
    if (e.phase != eng::Phase::Did) return;
    hud::show(m_game.bus());
    if (m_keyListener) m_game.engine().input().removeKeyListener(m_keyListener);
    m_keyListener = 0;
    // Cleared before the continuation runs, so that code no longer finds the overlay marked as
    // open.
    m_game.vars().set("menuOverlay", false);
    // Emptied before the call, so the continuation runs at most once, even if it leads back here
    // or hide() comes again.
    if (auto onClose = std::exchange(m_onClose, {})) onClose();
}

// A scene can be destroyed without a completed hide(), so the listener is removed here as well.
// onClose is not run from here.
void UtilityDebugger::destroy(const eng::SceneEvent&) {
    if (m_keyListener) m_game.engine().input().removeKeyListener(m_keyListener);
    m_keyListener = 0;
    m_pages.clear();
}

} // namespace vm
