#pragma once
// The game's only road to advertising: the "adListener" of adEvents.h, mediating between the five ad
// networks (admob, facebook, chartboost, applovin, vungle) for banners, interstitials and videos.
//
// Each run draws a publisher account (kestrel or plover) for banners and one for full-screen ads; the
// drawn account's ids for the platform are used with every network. Within a kind the network to try
// comes from the remote percentages (machineConfigs.ads.<account>.<banner|interstitial|video>) or from
// the kind's rotation list, and a network with no ad ready hands over to the next of the list. The
// rotation never reaches the last entry of a list.
//
// Remote percentages are whole numbers from 0 to 100 adding up to at most 100; any other map is
// logged and the request goes on with the rotation as if there were none. A percentage that names a
// network with no show routine for the kind (vungle for interstitials, say) is logged and the request
// goes on with the rotation.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Random.h"
#include "game/core/callbacks.h"
#include "game/core/listenerTable.h"
#include "game/core/value.h"
#include "game/services/adNetworks.h"

namespace vm {

class Game;

class UtilityAdClass {
  public:
    // The networks, in the order they are initialised.
    static const std::vector<std::string>& networkOrder();
    // The rotation list of a kind ("banner", "inter", "video").
    static const std::vector<std::string>& rotation(std::string_view kind);

    using ClientFactory = std::function<std::unique_ptr<AdNetworkClient>(const std::string& network)>;

    // Installs the listener and initialises every network. Without a factory the desktop clients are
    // made, filled as the deployment settings' "adFill" says; a headless or scripted run leaves the
    // settings file's fill out (VELLAMIRE_AD_FILL or settings given as text still fill it).
    explicit UtilityAdClass(Game& game, ClientFactory factory = {});
    ~UtilityAdClass();
    UtilityAdClass(const UtilityAdClass&) = delete;
    UtilityAdClass& operator=(const UtilityAdClass&) = delete;

    // "ios" when the device reports "iPhone OS" or "Mac OS X", else "android".
    std::string getOS() const;
    const std::string& account(std::string_view kind) const;
    bool bannerShowing() const { return m_bannerShowing; }
    AdPresenter& presenter() { return *m_presenter; }
    AdNetworkClient* client(const std::string& network) const;

    Value adListener(const Event& e);
    // Every network reports here.
    void adEvent(const Value& event);

    // The ad-event log frame's dash line.
    static const std::string& dashLine();

  private:
    Value onShow(const Event& e);
    Value onHide(const Event& e);
    Value onStatus(const Event& e);
    friend const ListenerTable<UtilityAdClass>& adTable();

    Value takeVideoDone(const std::string& kind, bool wasUp, const Event& e);
    void chooseAccounts();
    void initNetworks();
    void tryNetwork(const std::string& kind, const std::string& company);
    void nextInRotation(const std::string& kind) { tryNetwork(kind, {}); }
    // Runs the show routine; false when the network has none for the kind.
    bool showRoutine(const std::string& kind, const std::string& network);
    void pollFacebookBanner(int left);
    // Draws from the remote percentages of the request's account and kind into `picked` ("" when the
    // draw falls past them); false when there are none or they are unusable (logged).
    bool remotePick(const std::string& kind, std::string& picked);
    std::string idFor(const std::string& kind, const std::string& network) const;
    void print(const std::string& line);

    Game& m_game;
    eng::Random m_random;
    std::unique_ptr<AdPresenter> m_presenter;
    std::map<std::string, std::unique_ptr<AdNetworkClient>> m_clients;
    std::string m_platform;
    std::string m_bannerAccount, m_interAccount;
    Value m_bannerIds = Value::record(), m_interIds = Value::record();
    std::map<std::string, size_t> m_index{{"banner", 1}, {"inter", 1}, {"video", 1}};
    bool m_bannerShowing = false;
    bool m_adDebug = false;
    // The continuation of the video on screen (adEvents.h showVideo), run when it closes.
    std::function<void()> m_videoDone;
    uint64_t m_resumeListener = 0; // the engine's system listener (chartboost sessions on resume)
    AliveToken m_alive;
};

} // namespace vm
