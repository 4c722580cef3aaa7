/*
 * Answers the game's show, hide and status messages by choosing an ad network and driving its
 * client. Construction draws the accounts, builds the clients and starts them. A show then goes to
 * the network asked for, to one drawn from remote percentages, or to the rotation, whose place per
 * kind is kept in m_index. Clients report back to adEvent, which lowers m_bannerShowing after a
 * failure, reloads spent adverts and runs the callback of a closed video.
 */
#include "game/services/utilityAdClass.h"

#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/core/Log.h"
#include "engine/input/Events.h"
#include "engine/input/Input.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/deploymentSettings.h"
#include "game/services/adEvents.h"
#include "game/store/storeTable.h"

namespace vm {

using json = nlohmann::ordered_json;

// Built once, on first use; adListener sends each message through it.
const ListenerTable<UtilityAdClass>& adTable() {
    static const ListenerTable<UtilityAdClass> t{
        {ads::kShow, &UtilityAdClass::onShow},
        {ads::kHide, &UtilityAdClass::onHide},
        {ads::kStatus, &UtilityAdClass::onStatus},
    };
    return t;
}

namespace {

// The order counts: chooseAccounts adds up the shares in this order and falls back on the second
// entry.
constexpr const char* kAccounts[] = {"kestrel", "plover"};

// The word a kind goes by in the log lines and in the remote percentages.
const char* kindWord(const std::string& kind) {
    // The game says "inter" where the clients and the remote settings say "interstitial". Whatever
    // is neither inter nor video comes out as banner, so onShow checks isKind first.
    if (kind == ads::kInter) return adkind::kInterstitial;
    return kind == ads::kVideo ? adkind::kVideo : adkind::kBanner;
}

bool isKind(const std::string& k) { return k == ads::kBanner || k == ads::kInter || k == ads::kVideo; }

} // namespace

// The order in which clients are created and started; the order for showing adverts is in
// rotation.
const std::vector<std::string>& UtilityAdClass::networkOrder() {
    static const std::vector<std::string> order{"admob", "vungle", "facebook", "chartboost", "applovin"};
    return order;
}

// A kind that is neither inter nor video gets the banner list. Places in m_index count from 1, so
// place 1 is the first entry.
const std::vector<std::string>& UtilityAdClass::rotation(std::string_view kind) {
    static const std::vector<std::string> banner{"admob", "facebook"};
    static const std::vector<std::string> inter{"admob", "chartboost", "applovin", "facebook", "vungle"};
    static const std::vector<std::string> video{"vungle", "chartboost", "applovin"};
    if (kind == ads::kInter) return inter;
    return kind == ads::kVideo ? video : banner;
}

const std::string& UtilityAdClass::dashLine() {
    static const std::string dashes(50, '-');
    return dashes;
}

UtilityAdClass::UtilityAdClass(Game& game, ClientFactory factory)
    // A source of its own, so that the ads never shift the draws of play.
    : m_game(game), m_random(game.random().seed() ^ 0xad5eed),
      m_presenter(std::make_unique<AdPresenter>(game.engine())) {
    // The platform comes first because chooseAccounts looks up ids by it; initNetworks in turn
    // needs both the ids and the clients.
    m_platform = getOS();
    chooseAccounts();
    if (!factory) {
        // A full-screen advert takes every touch until its close is tapped. The settings file's fill
        // is for a player at the window; a script or a test taps by place and time and never closes
        // an advert, so a headless or scripted run has adverts only when its fill is given to it
        // (VELLAMIRE_AD_FILL, or the settings a test hands the game).
        static const json kNoFill = json::object();
        const DeploymentSettings& settings = game.settings();
        const bool automated = game.engine().headless() || game.options().scriptedInput;
        const bool unfilled = automated && settings.adFillFromFile();
        if (unfilled)
            print(std::string("Ads - no player at the window: no network has adverts unless ") +
                  DeploymentSettings::kEnvAdFill + " names a fill");
        // The factory below captures this by reference, which is why the empty record is a static
        // and not a temporary.
        const json& fill = unfilled ? kNoFill : settings.adFill();
        // A network the fill does not name gets a null record, which the desktop client takes as
        // having no adverts.
        factory = [this, &fill](const std::string& network) {
            auto it = fill.find(network);
            return makeDesktopAdClient(m_game.engine(), *m_presenter, network,
                                       it != fill.end() ? *it : json());
        };
    }
    for (const std::string& n : networkOrder())
        m_clients[n] = factory(n);
    initNetworks();
    // Guarded rather than removed at the end: a module that replaces this one has taken the name by then.
    m_game.bus().listen(ads::kListener, [this, alive = m_alive.watch()](const Event& e) {
        return alive.expired() ? Value() : adListener(e);
    });
    // A return from the background starts a new session for Chartboost, the one network whose
    // sessions are started here.
    m_resumeListener = m_game.engine().input().addSystemListener(
        m_alive.guard<const eng::SystemEvent&>([this](const eng::SystemEvent& e) {
            if (e.type != eng::kApplicationResume) return;
            if (AdNetworkClient* c = client("chartboost")) c->startSession();
        }));
}

UtilityAdClass::~UtilityAdClass() { m_game.engine().input().removeSystemListener(m_resumeListener); }

// "ios" and the two Apple system names give "ios"; every other name, an empty one too, gives
// "android". The result is also the key under which an account's ids are looked up.
std::string UtilityAdClass::getOS() const {
    const std::string& p = m_game.engine().options().platform;
    return p == "ios" || p == "iPhone OS" || p == "Mac OS X" ? "ios" : "android";
}

// Videos share the interstitial account, so there are two accounts for three kinds.
const std::string& UtilityAdClass::account(std::string_view kind) const {
    return kind == ads::kBanner ? m_bannerAccount : m_interAccount;
}

// Null for an unknown name and also for a network whose factory returned nothing, so callers test
// the result.
AdNetworkClient* UtilityAdClass::client(const std::string& network) const {
    auto it = m_clients.find(network);
    return it == m_clients.end() ? nullptr : it->second.get();
}

void UtilityAdClass::print(const std::string& line) { m_game.print({line}); }

void UtilityAdClass::chooseAccounts() {
    const json& table = m_game.settings().adAccounts();
    // Adds up the shares until the sum reaches the draw. With shares of 30 and 70, a draw of 30
    // picks the first account and 31 the second. A missing or non-numeric share counts as 0 and a
    // fraction is cut off; when the sum never reaches the draw, the second account is taken.
    auto draw = [&](const char* kind) {
        const int64_t d = m_random.upTo(100);
        int64_t sum = 0;
        for (const char* key : kAccounts) {
            const json* share = nullptr;
            if (auto a = table.find(key); a != table.end() && a->is_object())
                if (auto k = a->find(kind); k != a->end() && k->is_object())
                    if (auto p = k->find("percentage"); p != k->end() && p->is_number()) share = &*p;
            sum += share ? static_cast<int64_t>(share->get<double>()) : 0;
            if (sum >= d) return std::string(key);
        }
        return std::string(kAccounts[1]);
    };
    // Maps network names to ids for one account, kind and platform. A missing account or platform
    // gives an empty record, which idFor later turns into empty ids.
    auto ids = [&](const std::string& account, const char* kind) {
        Value map = Value::record();
        auto a = table.find(account);
        if (a == table.end() || !a->is_object()) return map;
        auto platform = a->find(m_platform);
        if (platform == a->end() || !platform->is_object()) return map;
        for (const auto& [network, record] : platform->items()) {
            if (!record.is_object()) continue;
            // Chartboost's record is kept whole because initNetworks passes it on as it is.
            // Another network without a string for this kind is left out.
            if (network == "chartboost") {
                map.set(network, Value::fromJson(record));
            } else if (auto v = record.find(kind); v != record.end() && v->is_string()) {
                map.set(network, v->get<std::string>());
            }
        }
        return map;
    };
    // The banner account is drawn first; swapping the two would change which accounts a given seed
    // leads to.
    for (const char* kind : {ads::kBanner, ads::kInter}) {
        const std::string chosen = draw(kind);
        (kind == std::string(ads::kBanner) ? m_bannerAccount : m_interAccount) = chosen;
        print("");
        print(std::string("Ads - (") + kind + ") - user selected: " + chosen);
        print("");
    }
    m_bannerIds = ids(m_bannerAccount, ads::kBanner);
    m_interIds = ids(m_interAccount, ads::kInter);
}

// Videos read the interstitial ids. A network with no id gives an empty string.
std::string UtilityAdClass::idFor(const std::string& kind, const std::string& network) const {
    const Value& ids = kind == ads::kBanner ? m_bannerIds : m_interIds;
    return ids.get(network).asString("");
}

void UtilityAdClass::initNetworks() {
    const AdNetworkClient::Handler handler =
        m_alive.guard<const Value&>([this](const Value& e) { adEvent(e); });
    for (const std::string& n : networkOrder()) {
        AdNetworkClient* c = client(n);
        if (!c) continue;
        // Each network starts on its own: one that fails leaves the others running.
        Value ids = Value::record();
        // App ids come from the interstitial account, even for admob, which shows banners too.
        // Facebook is started with an empty record.
        if (n == "admob" || n == "vungle") ids.set("appId", idFor(ads::kInter, n));
        if (n == "chartboost") ids = m_interIds.get("chartboost");
        if (n == "applovin") {
            ids.set("sdkKey", idFor(ads::kInter, n));
            ids.set("verbose", true);
        }
        try {
            // The desktop client emits its "init" event inside this call, so adEvent runs, and may
            // start loads, before the next line.
            c->init(ids, handler);
            if (n == "admob" && !c->isLoaded(adkind::kInterstitial)) c->load(adkind::kInterstitial);
            // Only admob and chartboost are loaded from here; facebook and applovin are loaded by
            // adEvent when they report "init".
            if (n == "chartboost") {
                c->startSession();
                if (!c->isLoaded(adkind::kInterstitial)) c->load(adkind::kInterstitial);
            }
        } catch (const std::exception& ex) {
            eng::Log::warning("Ads - " + n + " did not initialise: " + ex.what());
        } catch (...) {
            eng::Log::warning("Ads - " + n + " did not initialise");
        }
    }
}

Value UtilityAdClass::adListener(const Event& e) {
    // Set anew by each message, so debug mode ends with the first one that lacks the flag. While
    // it is on, tryNetwork, showRoutine and the banner poll do not go on to the next network.
    const Value& flag = e.params.get("isAdDebug");
    m_adDebug = flag.isBool() && flag.asBool();
    return adTable().dispatch(*this, e);
}

// True means the remote percentages settled the matter, even when `picked` stays empty, which
// stands for no ad; false sends the caller to the rotation. The whole map is checked before the
// draw, so a rejected map uses up no random number. An empty map is valid and yields no ad.
bool UtilityAdClass::remotePick(const std::string& kind, std::string& picked) {
    const json& data = m_game.store().data();
    const std::string& acct = account(kind);
    // Each level is checked before the next is opened. A missing level is an ordinary case and is
    // not logged, while a malformed map is.
    const json* map = nullptr;
    if (auto mc = data.find("machineConfigs"); mc != data.end() && mc->is_object())
        if (auto a = mc->find("ads"); a != mc->end() && a->is_object())
            if (auto r = a->find(acct); r != a->end() && r->is_object())
                if (auto k = r->find(kindWord(kind)); k != r->end()) map = &*k;
    if (!map) return false;
    const std::string where = "machineConfigs.ads." + acct + "." + kindWord(kind);
    if (!map->is_object()) {
        eng::Log::warning("Ads - " + where + " is not a map of percentages; the rotation is used");
        return false;
    }
    int64_t total = 0;
    for (const auto& [network, p] : map->items()) {
        // The type is tested first because get<double> throws on a value that is not a number.
        const bool whole =
            p.is_number() && std::isfinite(p.get<double>()) && p.get<double>() == std::floor(p.get<double>());
        if (!whole || p.get<double>() < 0 || p.get<double>() > 100) {
            eng::Log::warning("Ads - " + where + "." + network +
                              " is not a whole percentage from 0 to 100; the rotation is used");
            return false;
        }
        total += static_cast<int64_t>(p.get<double>());
    }
    if (total > 100) {
        eng::Log::warning("Ads - " + where + " adds up to " + std::to_string(total) +
                          "; the rotation is used");
        return false;
    }
    // With admob at 30 and facebook at 20, a draw of 30 picks admob and 45 picks facebook, while
    // 80 lies past the sum of 50 and leaves `picked` empty.
    const int64_t d = m_random.upTo(100);
    int64_t sum = 0;
    picked.clear();
    for (const auto& [network, p] : map->items()) {
        sum += static_cast<int64_t>(p.get<double>());
        if (sum >= d) {
            picked = network;
            break;
        }
    }
    return true;
}

Value UtilityAdClass::onShow(const Event& e) {
    const std::string kind = e.params.get("adType").asString("");
    if (!isKind(kind)) return {};
    print("Ads - Selected " + account(kind) + " " + kind + " ad");
    const std::string company = e.params.get("company").asString("");
    // Noted before anything is shown, so that takeVideoDone can tell this request's advert from
    // one that was already up.
    const bool up = m_presenter->fullScreenUp();
    // A named company bypasses the remote percentages. In the simulator they are consulted for
    // banners only.
    if (company.empty() && (kind == ads::kBanner || !m_game.isSimulator())) {
        std::string picked;
        if (remotePick(kind, picked)) {
            if (picked.empty()) return {}; // the draw fell past the percentages: no ad this time
            // A picked network does not move the place, so the rotation still stands at its first
            // entry if this network has nothing to show.
            m_index[kind] = 1;
            tryNetwork(kind, picked);
            return takeVideoDone(kind, up, e);
        }
    }
    m_index[kind] = 1;
    tryNetwork(kind, company);
    return takeVideoDone(kind, up, e);
}

// Answers true only when the callback is kept here for adEvent to run; otherwise showVideo gets
// nil and runs it itself. Answering true without keeping it would lose the callback, and keeping
// it without answering true would run it twice. An older callback still waiting is run before the
// new one takes its place.
Value UtilityAdClass::takeVideoDone(const std::string& kind, bool wasUp, const Event& e) {
    std::function<void()> then = continuation(e.params.get("onComplete"));
    if (kind != ads::kVideo || !then || wasUp || !m_presenter->fullScreenUp()) return {};
    // The fallbacks ran at once: a full-screen advert up now is this request's.
    if (m_videoDone) m_videoDone();
    m_videoDone = std::move(then);
    return Value(true);
}

// Tries one network: the company named, or else the one at the rotation's current place. A banner
// request ends at once while a banner counts as showing.
void UtilityAdClass::tryNetwork(const std::string& kind, const std::string& company) {
    if (kind == ads::kBanner && m_bannerShowing) return;
    const std::vector<std::string>& list = rotation(kind);
    const size_t i = m_index[kind];
    if (list.size() <= i) return;
    if (!company.empty()) {
        if (!showRoutine(kind, company)) {
            print("Ads - no " + std::string(kindWord(kind)) + " routine for " + company +
                  "; going on with the rotation");
            if (!m_adDebug) nextInRotation(kind);
        }
        return;
    }
    // Moved on before the call, because showRoutine may fall back into the rotation before it
    // returns and would otherwise meet the same network again. From place 1 this stores 2 and
    // tries list[0].
    m_index[kind] = i + 1;
    showRoutine(kind, list[i - 1]);
}

// Tells whether the network has a routine for this kind, not whether an advert appeared: a network
// that is merely empty falls back from in here and still gives true.
bool UtilityAdClass::showRoutine(const std::string& kind, const std::string& network) {
    // An unknown name passes the interstitial and video tests; the null client below catches it.
    const bool known = (kind == ads::kBanner && (network == "admob" || network == "facebook")) ||
                       (kind == ads::kInter && network != "vungle") ||
                       (kind == ads::kVideo && network != "admob" && network != "facebook");
    AdNetworkClient* c = client(network);
    if (!known || !c) return false;
    print("Ads - Trying to show " + network + " " + kindWord(kind));
    // Counts as handled, so the rotation is not walked. A video's callback still runs, because no
    // full-screen advert came up and showVideo therefore gets nil.
    if (m_game.isSimulator()) return true;
    auto fallBack = [this, kind] {
        if (!m_adDebug) nextInRotation(kind);
    };
    if (kind == ads::kBanner) {
        if (network == "admob") {
            // Raised before the show, because a banner with no fill fails inside that call and
            // adEvent lowers the flag; raised afterwards, it would stay up with no banner on
            // screen.
            m_bannerShowing = true;
            c->show(adkind::kBanner, idFor(ads::kBanner, "admob"));
        } else {
            // Readiness is polled here instead of tested once, and this call returns without
            // waiting for the outcome.
            pollFacebookBanner(10);
        }
        return true;
    }
    // Chartboost's video is its interstitial.
    const char* clientKind =
        kind == ads::kVideo && network != "chartboost" ? adkind::kVideo : adkind::kInterstitial;
    // A show that fails in spite of a loaded ad is treated like a missing one. The fallback runs
    // within this call, which takeVideoDone relies on when it looks at the screen.
    if (!c->isLoaded(clientKind) ||
        !c->show(clientKind, network == "admob" ? idFor(ads::kInter, network) : ""))
        fallBack();
    return true;
}

// Checks once a second, the first time after one second. Starting from 10, the last check comes
// after about ten seconds with `left` at 1, and only then does the rotation go on. A banner that
// has come up meanwhile ends the polling.
void UtilityAdClass::pollFacebookBanner(int left) {
    m_game.engine().timers().after(1000, m_alive.guard([this, left] {
        AdNetworkClient* c = client("facebook");
        if (!c) return;
        if (m_bannerShowing) return;
        if (c->isLoaded(adkind::kBanner)) {
            // Shown once; the remaining polls have nothing left to do.
            m_bannerShowing = true;
            c->show(adkind::kBanner);
            return;
        }
        if (left > 1) {
            pollFacebookBanner(left - 1);
            return;
        }
        if (!m_adDebug) nextInRotation(ads::kBanner);
    }));
}

Value UtilityAdClass::onHide(const Event& e) {
    if (e.params.get("adType").asString("") != ads::kBanner) return {};
    print("Ad - Hide Banner");
    // Which network's banner is up is not recorded, so both are told to hide; each has its own
    // try, so a failure in one does not spare the other.
    for (const char* n : {"admob", "facebook"}) {
        try {
            if (AdNetworkClient* c = client(n)) c->hide(adkind::kBanner);
        } catch (...) {
            eng::Log::warning(std::string("Ads - hiding the ") + n + " banner failed");
        }
    }
    // Lowered even after a failed hide, since tryNetwork turns away banner requests while it is
    // up.
    m_bannerShowing = false;
    return {};
}

Value UtilityAdClass::onStatus(const Event& e) {
    if (e.params.get("adType").asString("") == ads::kSystem) return Value(m_platform);
    // A message without a company finds no client and is answered with nil.
    const std::string company = e.params.get("company").asString("");
    AdNetworkClient* c = client(company);
    if (!c) return {};
    if (company == "admob" || company == "applovin")
        return Value::record({{"inter", c->isLoaded(adkind::kInterstitial)}});
    if (company == "vungle") return Value::record({{"video", c->isLoaded(adkind::kVideo)}});
    // Chartboost's readiness is the text "true" or "false", while the other networks answer with
    // booleans, so a caller has to compare it differently.
    if (company == "chartboost")
        return Value::record({{"inter", std::string(c->isLoaded(adkind::kInterstitial) ? "true" : "false")}});
    if (company == "facebook")
        return Value::record(
            {{"banner", c->isLoaded(adkind::kBanner)}, {"inter", c->isLoaded(adkind::kInterstitial)}});
    return {};
}

// Writes the event to the log before reacting to it, so the lines of whatever it sets off come
// after its own. An event with neither a provider nor a name is dropped unlogged.
void UtilityAdClass::adEvent(const Value& event) {
    std::string provider = event.get("provider").asString("");
    if (provider.empty()) provider = event.get("name").asString("");
    if (provider.empty()) return;
    const std::string type = event.get("type").asString("");
    const std::string phase = event.get("phase").asString("");
    const Value& err = event.get("isError");
    const bool isError = err.isBool() && err.asBool();

    print("");
    print(dashLine());
    print("-- " + provider + " AD LISTENER");
    print(dashLine());
    for (const std::string& line : print_r_lines(event))
        print(line);
    print(dashLine());
    print("-- END " + provider + " AD LISTENER");
    print(dashLine());
    print("");

    // The screen is checked as well because a second full-screen request is reported hidden at
    // once while the first advert is still up; without the check that event would release the
    // first video's callback too early.
    if (phase == "hidden" && (type == adkind::kVideo || type == adkind::kInterstitial) && m_videoDone &&
        !m_presenter->fullScreenUp()) {
        // Taken out before the call, because the callback may ask for another video and store a
        // new one, which clearing afterwards would throw away.
        auto done = std::move(m_videoDone);
        m_videoDone = {};
        done();
    }
    if (type == adkind::kBanner && isError) {
        // Lowered first, or tryNetwork would refuse the next banner as already showing.
        m_bannerShowing = false;
        nextInRotation(ads::kBanner);
    }
    // Applovin's next advert is fetched when the last one closes, AdMob's as soon as the last one
    // is shown.
    if (type == adkind::kInterstitial && provider == "applovin" && phase == "hidden")
        if (AdNetworkClient* c = client("applovin")) c->load(adkind::kInterstitial);
    if (type == adkind::kInterstitial && provider == "AdMobProvider" && phase == "shown")
        if (AdNetworkClient* c = client("admob")) c->load(adkind::kInterstitial);
    if (phase == "init" && !isError) {
        print("CACHE " + provider);
        if (provider == "fbAudienceNetwork") {
            AdNetworkClient* c = client("facebook");
            // Asks only for what is not held yet; banner and interstitial are loaded separately,
            // each with its own test.
            if (c && !c->isLoaded(adkind::kBanner)) {
                print("caching facebook banner");
                c->load(adkind::kBanner);
            }
            if (c && !c->isLoaded(adkind::kInterstitial)) {
                print("caching facebook interstitial");
                c->load(adkind::kInterstitial);
            }
        } else if (provider == "applovin") {
            AdNetworkClient* c = client("applovin");
            if (c && !c->isLoaded(adkind::kInterstitial)) {
                print("caching applovin ads");
                c->load(adkind::kInterstitial);
            }
        }
    }
}

} // namespace vm
