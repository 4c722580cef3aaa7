#pragma once
// The server's web pages inside the game: the all-time leaderboard (950 x 600) and the support page
// with its form (600 x 575), each in a window centred 25 units from the top over a black layer at 70 %,
// with the close button at its top right. The window is one of the menu family of screens (overlayMenu.h):
// it sets "menuOverlay" while it is up and hands the parked after-spin steps back when it closes.
//
// Layer rules: on the leaderboard a touch on the layer closes the window; on the support page a tap on
// the layer only takes the keyboard from the page, and no touch gets through.
//
// Addresses the page asks for: "tallow:close..." closes the window 200 ms later; the server's own pages
// load in the window; any other http or https address opens in the system browser; everything else is
// refused with a log line. A page that does not load shows a short message and a retry; loading shows a
// spinner. Nothing waits: pages come on the HTTP client's background path.
#include <functional>
#include <string>

#include "engine/anim/Timers.h"
#include "engine/display/DisplayObject.h"
#include "engine/input/Input.h"

namespace eng {
class WebView;
struct WebRequest;
enum class WebState;
} // namespace eng

namespace vm {

class Game;

class WebWindow {
  public:
    enum class Kind { Leaderboard, Support };
    static constexpr float kLeaderboardWidth = 950, kLeaderboardHeight = 600;
    static constexpr float kSupportWidth = 600, kSupportHeight = 575;
    static constexpr float kTop = 25;
    static constexpr float kCloseRight = 65, kCloseDown = 45; // the close button, from the top-right corner
    static constexpr float kLayerAlpha = 0.7f;
    static constexpr double kCloseAddressMs = 200, kSupportCloseMs = 500;
    static constexpr const char* kCloseAddress = "tallow:close";
    static constexpr const char* kCloseImage = "hud/images/X.png";
    static constexpr const char* kClosePressedImage = "hud/images/X-pushed.png";

    explicit WebWindow(Game& game);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    // Fills in the network calls' window hooks.
    void install();

    void showLeaderboards(const std::string& period, bool toast);
    void showSupport();
    // The window that was asked for will not come (the upload before it failed): the parked steps go
    // on now, since no window will hand them back.
    void notOpened();

    // Asks the window to close: the leaderboard at once, the support page 500 ms later (once however
    // often it is asked).
    void close();

    bool isOpen() const { return static_cast<bool>(m_root); }
    Kind kind() const { return m_kind; }
    eng::WebView* view() const;
    // The window's parts (tests and scripts).
    eng::DisplayObject* layer() const { return m_layer.get(); }
    eng::DisplayObject* closeButton() const { return m_close.get(); }
    eng::DisplayObject* spinner() const { return m_spinner.get(); }
    eng::DisplayObject* message() const { return m_message.get(); }
    eng::DisplayObject* retryButton() const { return m_retry.get(); }

  private:
    void open(Kind kind, const std::string& url, float width, float height);
    bool navigate(const eng::WebRequest& request);
    void stateChanged(eng::WebState state);
    // Removes the window, clears the flag, hands the parked steps back (and asks for the interstitial
    // after the leaderboard).
    void finish();
    void detachView();

    Game& m_game;
    Kind m_kind = Kind::Leaderboard;
    eng::NodeRef m_root, m_layer, m_view, m_close, m_spinner, m_message, m_retry;
    eng::TimerId m_spin = {}, m_closeTimer = {};
    eng::InputListenerId m_backKey = 0;
    bool m_closing = false;
};

} // namespace vm
