#pragma once
// The ad networks as the mediation sees them: one client per network behind one interface. The
// networks' own libraries do not exist on the desktop, so the client made here serves the game's own
// adverts (the maker's other apps) and fills or runs dry as the deployment settings say ("adFill").
//
// A client reports everything to the handler given at init, as a record with the fields
//   provider  the network's provider name ("AdMobProvider", "fbAudienceNetwork", "chartboost",
//             "vungle", "applovin")
//   type      "banner", "interstitial" or "video" (absent for init)
//   phase     "init", "loaded", "failed", "shown", "hidden"
//   isError   true for a failed init, load or show
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "game/core/value.h"

namespace eng {
class Engine;
}

namespace vm {

// Ad kinds as the clients name them.
namespace adkind {
inline constexpr const char* kBanner = "banner";
inline constexpr const char* kInterstitial = "interstitial";
inline constexpr const char* kVideo = "video";
} // namespace adkind

class AdNetworkClient {
  public:
    using Handler = std::function<void(const Value& event)>;
    virtual ~AdNetworkClient() = default;

    virtual const std::string& provider() const = 0;
    // Starts the network with its ids for this run (a record: "appId", "appID" and "appSignature",
    // "sdkKey", as the network needs) and the handler all its events go to. Throws when the network
    // cannot start (the mediation contains it).
    virtual void init(const Value& ids, const Handler& handler) = 0;
    virtual void load(std::string_view kind) = 0;
    virtual bool isLoaded(std::string_view kind) const = 0;
    // Shows a loaded ad of the kind (a banner needs no load; `id` is its ad unit where the network
    // takes one); false when none is loaded.
    virtual bool show(std::string_view kind, const std::string& id = {}) = 0;
    virtual void hide(std::string_view kind) = 0;
    // A network that counts sessions starts one (at start and on every return from the background).
    virtual void startSession() {}
};

// The desktop's advert on screen: a strip at the bottom, or a full-screen interstitial (close after
// 3 s) or video (a 15 s progress bar, close at its end). `onClosed` runs once when a full-screen
// advert is closed.
class AdPresenter {
  public:
    static constexpr double kInterCloseMs = 3000;
    static constexpr double kVideoMs = 15000;

    explicit AdPresenter(eng::Engine& engine) : m_engine(engine) {}
    ~AdPresenter();
    void showBanner(const std::string& network);
    void hideBanner();
    bool bannerUp() const;
    void showFullScreen(std::string_view kind, const std::string& network, std::function<void()> onClosed);
    bool fullScreenUp() const;
    // Closes the full-screen advert as its close button does (only once the button is there).
    bool tapClose();

  private:
    struct Impl;
    eng::Engine& m_engine;
    std::shared_ptr<Impl> m_impl;
};

// The desktop client of one network. `fill` is the network's record of the "adFill" setting.
std::unique_ptr<AdNetworkClient> makeDesktopAdClient(eng::Engine& engine, AdPresenter& presenter,
                                                     std::string network, const nlohmann::ordered_json& fill);

} // namespace vm
