/*
 * Simulates advert loading with engine timers and puts the pictures on the stage's top layer. A
 * client needs init first, because its events go to the handler given there; load then marks a
 * slot as loaded after a delay, and show spends that slot and passes the kind to the presenter.
 * The presenter holds at most one banner and one full-screen advert. Closing the full-screen one
 * goes through tapClose back into the client, which reports it hidden and may load the next.
 */
#include "game/services/adNetworks.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/anim/Timers.h"
#include "engine/display/Image.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Events.h"

namespace vm {

namespace {

// Each network advertises one of the maker's other apps, so every advert on screen says who served it.
// The pictures are ads/images/<app>/: banner.png, inter.png and the video's frames video1..3.png.
const char* houseApp(const std::string& network) {
    // A name not listed here, applovin included, falls through to the last picture set, so a
    // picture path can be built for any network.
    if (network == "admob") return "solitaire";
    if (network == "facebook") return "bingo";
    if (network == "chartboost") return "words";
    if (network == "vungle") return "mahjong";
    return "poker";
}

// For example, "vungle" with "inter.png" gives "ads/images/mahjong/inter.png".
std::string adPicture(const std::string& network, const std::string& file) {
    return std::string("ads/images/") + houseApp(network) + "/" + file;
}

constexpr const char* kClosePicture = "ads/images/close.png";
// Sets both how many pictures are looked up and how the playing time is divided among them.
constexpr int kVideoFrames = 3;
constexpr float kBannerHeight = 50;

// The taps an advert takes: nothing under it reacts to them.
void takeTouches(eng::DisplayObject& o) {
    // Taps and raw touches come through separate listeners, so both must be claimed; returning
    // true marks the event as taken.
    o.addTapListener([](eng::TapEvent&) { return true; });
    o.addTouchListener([](eng::TouchEvent&) { return true; });
}

} // namespace

// Held by a shared_ptr so that a timer callback can keep a weak pointer and notice that the
// presenter is gone. closeButton is filled only once the close picture has appeared.
struct AdPresenter::Impl {
    eng::NodeRef banner, full, closeButton;
    std::function<void()> onClosed;
};

// Takes down what is still on screen but does not run onClosed, so an advert cut off here is not
// reported as closed.
AdPresenter::~AdPresenter() {
    if (!m_impl) return;
    if (m_impl->banner) m_impl->banner.get()->removeSelf();
    if (m_impl->full) m_impl->full.get()->removeSelf();
}

// Keeps a banner that is already up, whichever network it came from; a different picture needs
// hideBanner first. The state is created on first use, so the other methods have to allow for a
// null m_impl.
void AdPresenter::showBanner(const std::string& network) {
    if (!m_impl) m_impl = std::make_shared<Impl>();
    if (m_impl->banner) return;
    eng::Stage& stage = m_engine.stage();
    const float W = stage.contentWidth(), H = stage.contentHeight();
    auto& g = stage.topLayer().add<eng::Group>();
    g.setName("adBanner");
    // The group is placed by its centre: a strip 50 high centred 25 above the bottom edge ends
    // exactly on that edge.
    g.setPosition(W / 2, H - kBannerHeight / 2);
    takeTouches(g.add<eng::Image>(adPicture(network, "banner.png"), W, kBannerHeight));
    m_impl->banner = g.ref();
}

void AdPresenter::hideBanner() {
    if (!m_impl || !m_impl->banner) return;
    m_impl->banner.get()->removeSelf();
    m_impl->banner = {};
}

bool AdPresenter::bannerUp() const { return m_impl && m_impl->banner; }
bool AdPresenter::fullScreenUp() const { return m_impl && m_impl->full; }

// Any kind other than video is treated as an interstitial. The close button is left to a timer:
// after 3 s for an interstitial, on the last of the 60 steps for a video.
void AdPresenter::showFullScreen(std::string_view kind, const std::string& network,
                                 std::function<void()> onClosed) {
    if (!m_impl) m_impl = std::make_shared<Impl>();
    if (m_impl->full) {
        // One full-screen advert at a time: a second is closed at once, unseen.
        if (onClosed) onClosed();
        return;
    }
    eng::Stage& stage = m_engine.stage();
    const float W = stage.contentWidth(), H = stage.contentHeight();
    const bool video = kind == adkind::kVideo;
    auto& g = stage.topLayer().add<eng::Group>();
    g.setName(video ? "adVideo" : "adInterstitial");
    g.setPosition(W / 2, H / 2);
    // The advert takes every touch: nothing under it reacts while it is up.
    auto& back = g.add<eng::Rect>(W, H);
    back.setFillColor({0, 0, 0, 1});
    takeTouches(back);
    m_impl->full = g.ref();
    m_impl->onClosed = std::move(onClosed);
    std::weak_ptr<Impl> weak = m_impl;
    eng::NodeRef owner = g.ref();

    // Runs later from a timer, so it first checks that the presenter's state and the group still
    // exist.
    auto addClose = [this, weak, owner, W, H] {
        auto impl = weak.lock();
        if (!impl || !owner) return;
        auto* group = owner.as<eng::Group>();
        auto& close = group->add<eng::Image>(kClosePicture);
        close.setName("adClose");
        // Positions are relative to the group's centre, so this is 50 in from the right edge and
        // 50 down from the top.
        close.setPosition(W / 2 - 50, -H / 2 + 50);
        close.addTapListener([this](eng::TapEvent&) {
            tapClose();
            return true;
        });
        impl->closeButton = close.ref();
    };
    if (!video) {
        g.add<eng::Image>(adPicture(network, "inter.png"), W, H);
        m_engine.timers().after(kInterCloseMs, addClose, owner);
        return;
    }
    // The video: its frames in turn, each a third of the 15 s, with a progress bar along the bottom
    // that fills as it plays; the close comes at its end.
    std::vector<eng::NodeRef> frames;
    for (int n = 1; n <= kVideoFrames; ++n) {
        auto& frame = g.add<eng::Image>(adPicture(network, "video" + std::to_string(n) + ".png"), W, H);
        frame.setVisible(n == 1);
        frames.push_back(frame.ref());
    }
    const float barW = W * 0.8f;
    auto& track = g.add<eng::Rect>(barW, 14);
    track.setPosition(0, H / 2 - 24);
    track.setFillColor({0, 0, 0, 0.5f});
    auto& bar = g.add<eng::Rect>(1, 14);
    // Anchored at its left end, so a growing width extends the bar to the right instead of both
    // ways.
    bar.setAnchor(0, 0.5f);
    bar.setPosition(-barW / 2, H / 2 - 24);
    bar.setFillColor({1, 0.85f, 0.3f, 1});
    bar.setName("adProgress");
    eng::NodeRef barRef = bar.ref();
    constexpr int kSteps = 60;
    // Shared, so that the count outlives this call and can be changed from a lambda that is not
    // mutable.
    auto step = std::make_shared<int>(0);
    // One tick every 15000 / 60 = 250 ms.
    m_engine.timers().start(kVideoMs / kSteps, std::function<void()>([barRef, frames, step, barW, addClose] {
                                ++*step;
                                if (auto* b = barRef.as<eng::Rect>())
                                    b->setWidth(std::max(1.f, barW * *step / kSteps));
                                // Integer division picks the frame: step 19 gives 57 / 60 = 0,
                                // step 20 gives 1 and step 40 gives 2. Step 60 would give 3, past
                                // the last frame, hence the cap.
                                const int shown = std::min(kVideoFrames - 1, *step * kVideoFrames / kSteps);
                                for (int n = 0; n < kVideoFrames; ++n)
                                    if (auto* f = frames[n].get()) f->setVisible(n == shown);
                                if (*step == kSteps) addClose();
                            }),
                            kSteps, owner);
}

bool AdPresenter::tapClose() {
    if (!m_impl || !m_impl->full || !m_impl->closeButton) return false;
    // The timers were started with the group as their owner, so they are cancelled through it
    // before it is removed.
    m_engine.timers().cancelOwner(*m_impl->full.get());
    m_impl->full.get()->removeSelf();
    m_impl->full = {};
    m_impl->closeButton = {};
    // The callback is taken out and the state cleared before it runs, so fullScreenUp() already
    // answers false inside it and a new advert opened from it keeps its own callback.
    auto done = std::move(m_impl->onClosed);
    m_impl->onClosed = {};
    if (done) done();
    return true;
}

namespace {

// Null means that the network's own name serves as its provider name.
const char* providerOf(const std::string& network) {
    if (network == "admob") return "AdMobProvider";
    if (network == "facebook") return "fbAudienceNetwork";
    return nullptr;
}

// Keeps loading and loaded flags per slot. Events are emitted inside the call that causes them,
// apart from load results and closings, so a handler may call load again while show is still
// running.
class DesktopAdClient final : public AdNetworkClient {
  public:
    DesktopAdClient(eng::Engine& engine, AdPresenter& presenter, std::string network,
                    const nlohmann::ordered_json& fill)
        : m_engine(engine), m_presenter(presenter), m_network(std::move(network)),
          m_provider(providerOf(m_network) ? providerOf(m_network) : m_network),
          m_alive(std::make_shared<bool>(true)) {
        // Anything but an object leaves m_fill false, so loads end in "failed". An object without
        // "fill" counts as filled, and a negative or non-numeric loadMs leaves the default of
        // 1000.
        if (fill.is_object()) {
            m_fill = fill.value("fill", true);
            m_failInit = fill.value("failInit", false);
            const auto ms = fill.find("loadMs");
            if (ms != fill.end() && ms->is_number() && ms->get<double>() >= 0) m_loadMs = ms->get<double>();
        }
    }
    ~DesktopAdClient() override { *m_alive = false; }

    const std::string& provider() const override { return m_provider; }

    void init(const Value& ids, const Handler& handler) override {
        // Thrown before the handler is stored, so a network that fails here emits no event.
        if (m_failInit) throw std::runtime_error(m_network + " did not start");
        m_ids = ids;
        m_handler = handler;
        emit({}, "init", false);
        // These two keep an ad cached on their own, as their libraries do.
        if (m_network == "vungle") load(adkind::kVideo);
        if (m_network == "chartboost") load(adkind::kInterstitial);
    }

    // Does nothing, and emits nothing, while the slot is loading or loaded, so repeated calls
    // start one load.
    void load(std::string_view kind) override {
        const std::string k = slot(kind);
        if (m_loading[k] || m_loaded[k]) return;
        m_loading[k] = true;
        std::weak_ptr<bool> alive = m_alive;
        m_engine.timers().after(m_loadMs, [this, alive, k] {
            // The client is the only owner of m_alive, so an expired pointer means `this` is gone
            // and no member may be touched.
            if (alive.expired()) return;
            m_loading[k] = false;
            m_loaded[k] = m_fill;
            // The event names the slot, not the kind asked for: a video load on applovin is
            // reported as an interstitial.
            emit(k, m_fill ? "loaded" : "failed", !m_fill);
        });
    }

    bool isLoaded(std::string_view kind) const override {
        auto it = m_loaded.find(slot(kind));
        return it != m_loaded.end() && it->second;
    }

    bool show(std::string_view kind, const std::string&) override {
        const std::string k(kind);
        if (k == adkind::kBanner) {
            // A banner is asked for without a ready test: with no fill it fails as an event.
            if (!m_fill) {
                emit(k, "failed", true);
                return false;
            }
            m_presenter.showBanner(m_network);
            emit(k, "shown", false);
            return true;
        }
        if (!isLoaded(k)) return false;
        // Spent before "shown" goes out, because a handler may answer that event with load, which
        // would return at once if the slot still counted as loaded.
        m_loaded[slot(k)] = false;
        std::weak_ptr<bool> alive = m_alive;
        emit(k, "shown", false);
        // With another full-screen advert already up, the presenter runs this callback at once and
        // "hidden" follows "shown" directly; the ad is spent all the same.
        m_presenter.showFullScreen(k, m_network, [this, alive, k] {
            if (alive.expired()) return;
            emit(k, "hidden", false);
            if (m_network == "vungle" || m_network == "chartboost") load(k);
        });
        return true;
    }

    void hide(std::string_view kind) override {
        if (kind == adkind::kBanner) m_presenter.hideBanner();
    }

  private:
    // AppLovin's one cached ad serves interstitials and videos alike.
    std::string slot(std::string_view kind) const {
        return m_network == "applovin" ? std::string(adkind::kInterstitial) : std::string(kind);
    }
    void emit(const std::string& type, const char* phase, bool error) {
        if (!m_handler) return;
        Value e = Value::record({{"provider", m_provider}, {"phase", phase}, {"isError", error}});
        if (!type.empty()) e.set("type", type);
        m_handler(e);
    }

    eng::Engine& m_engine;
    AdPresenter& m_presenter;
    std::string m_network, m_provider;
    // A network the settings do not name has no adverts to give.
    bool m_fill = false, m_failInit = false;
    double m_loadMs = 1000;
    Handler m_handler;
    Value m_ids; // the desktop serves its own adverts: the ids are kept, not sent anywhere
    // Keyed by slot, not by kind; a loading flag is true only between load and its timer.
    std::map<std::string, bool> m_loaded, m_loading;
    std::shared_ptr<bool> m_alive;
};

} // namespace

std::unique_ptr<AdNetworkClient> makeDesktopAdClient(eng::Engine& engine, AdPresenter& presenter,
                                                     std::string network,
                                                     const nlohmann::ordered_json& fill) {
    return std::make_unique<DesktopAdClient>(engine, presenter, std::move(network), fill);
}

} // namespace vm
