/*
 * Shows one server page at a time in a window built from scratch on the stage root and taken down
 * again on closing. open creates the nodes, the spinner timer and the back-key listener, then
 * starts the load; from there the web view drives the window through two hooks, navigate for the
 * addresses it asks for and stateChanged for loading and failure. close marks the window as
 * closing and leads, at once or after a delay, to finish, which undoes what open set up and hands
 * the parked menu steps back. m_root doubles as the open flag, so it must be set and cleared
 * together with the window.
 */
#include "game/hud/scenes/webWindow.h"

#include <cmath>
#include <utility>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/services/Device.h"
#include "engine/ui/Button.h"
#include "engine/web/WebView.h"
#include "game/app/game.h"
#include "game/hud/scenes/overlayMenu.h"
#include "game/machine/machineEvents.h"
#include "game/services/adEvents.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/storeTable.h"

namespace vm {

namespace {

constexpr int kSpinnerDots = 12;
constexpr float kSpinnerRadius = 26;
// Twelve steps of 80 ms make one turn of the spinner last 960 ms.
constexpr double kSpinnerStepMs = 80;

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool isWebAddress(const std::string& url) {
    auto lowerStarts = [&url](const char* p) {
        for (size_t i = 0; p[i]; ++i)
            if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
        return true;
    };
    return lowerStarts("http://") || lowerStarts("https://");
}

} // namespace

WebWindow::WebWindow(Game& game) : m_game(game) {}

// The hooks, timers and key listener all capture this, so they go before the object does. Unlike
// finish, this neither hands back the parked steps nor asks for an ad.
WebWindow::~WebWindow() {
    m_game.network().setWebWindows({});
    m_game.engine().timers().cancel(m_spin);
    m_game.engine().timers().cancel(m_closeTimer);
    if (m_backKey) m_game.engine().input().removeKeyListener(m_backKey);
    detachView();
    if (auto* root = m_root.get()) root->removeSelf();
}

// Must run before the root is removed and m_view is cleared, since the view is reached through
// that reference.
void WebWindow::detachView() {
    // The view is freed at the end of the frame; nothing it hears until then reaches the window.
    if (auto* v = view()) {
        v->blurFields();
        v->setNavigationHook({});
        v->setStateHook({});
    }
}

void WebWindow::install() {
    WebWindowHooks hooks;
    hooks.showLeaderboards = [this](const std::string& period, bool toast) {
        showLeaderboards(period, toast);
    };
    hooks.showSupport = [this] { showSupport(); };
    hooks.notOpened = [this] { notOpened(); };
    m_game.network().setWebWindows(std::move(hooks));
}

eng::WebView* WebWindow::view() const { return m_view.as<eng::WebView>(); }

void WebWindow::showLeaderboards(const std::string& period, bool) {
    // (The toast was shown by the network calls before they came here.)
    UtilityNetworkCalls& net = m_game.network();
    open(Kind::Leaderboard, net.leaderboardUrl(period, m_game.store().score()), kLeaderboardWidth,
         kLeaderboardHeight);
}

void WebWindow::showSupport() {
    open(Kind::Support, m_game.network().supportUrl(), kSupportWidth, kSupportHeight);
}

// With a window open nothing is released here, because its own finish will do that.
void WebWindow::notOpened() {
    if (!isOpen()) menuFamily::release(m_game);
}

void WebWindow::open(Kind kind, const std::string& url, float width, float height) {
    const char* what = kind == Kind::Leaderboard ? "leaderboard window" : "support window";
    if (isOpen()) {
        // The parked steps stay parked: the window already up hands them back when it finishes.
        eng::Log::info(std::string(what) + ": a web window is already open; it stays as it is");
        return;
    }
    if (m_game.network().serverBase().empty()) {
        eng::Log::warning(std::string(what) + ": no server address is set; nothing opens");
        // No window will come to hand the steps back, so it is done here, before anything is built
        // or any flag is set.
        menuFamily::release(m_game);
        return;
    }
    m_kind = kind;
    m_closing = false;
    m_game.bus().send(machine::event(machine::kDisableAutoSpin));
    menuFamily::willShow(m_game);

    eng::Engine& engine = m_game.engine();
    eng::Stage& stage = engine.stage();
    const float W = stage.contentWidth(), H = stage.contentHeight();
    // Above the scenes and the HUD, below the toasts and alerts of the top layer.
    auto& root = stage.root().add<eng::Group>();
    root.setName("webWindow");
    // From here on isOpen() is true.
    m_root = root.ref();

    auto& layer = root.add<eng::Rect>(W, H);
    layer.setAnchor(0, 0);
    layer.setFillColor({0, 0, 0, kLayerAlpha});
    layer.setName("webWindowLayer");
    // Returning true for every phase keeps touches from the scenes and the HUD underneath.
    layer.addTouchListener([this, kind](eng::TouchEvent& e) {
        if (kind == Kind::Leaderboard) {
            if (e.phase == eng::TouchPhase::Began) close();
        } else if (e.phase == eng::TouchPhase::Ended) {
            if (auto* v = view()) v->blurFields();
        }
        return true;
    });
    m_layer = layer.ref();

    // Rounded so the window starts on a whole unit: a content width of 1135 and a window of 950
    // give 92.5, which becomes 93.
    const float x = std::round((W - width) / 2), y = kTop;
    auto& background = root.add<eng::Rect>(width, height, 6);
    background.setAnchor(0, 0);
    background.setPosition(x, y);
    background.setFillColor({1, 1, 1, 1});
    background.setStrokeColor({0.15f, 0.1f, 0.25f, 1});
    background.setStrokeWidth(2);
    // Swallows touches that land on the window itself; passed on to the layer below, they would
    // close the leaderboard.
    background.addTouchListener([](eng::TouchEvent&) { return true; });

    auto& page = root.add<eng::WebView>(engine.input(), engine.http(), width, height);
    page.setAnchor(0, 0);
    page.setPosition(x, y);
    page.setName("webWindowView");
    page.setTimeoutMs(m_game.network().timeoutMs());
    page.setNavigationHook([this](const eng::WebRequest& r) { return navigate(r); });
    page.setStateHook([this](eng::WebState s) { stateChanged(s); });
    m_view = page.ref();

    // The spinner: dots round a circle, the brightest one turning.
    auto& spinner = root.add<eng::Group>();
    spinner.setPosition(x + width / 2, y + height / 2);
    spinner.setName("webWindowSpinner");
    for (int i = 0; i < kSpinnerDots; ++i) {
        // The angle runs clockwise from the top: dot 0 sits at (0, -26) and dot 3 at (26, 0). The
        // opacity climbs from 0.2 for the first dot to 1 for the last.
        float a = 6.2831853f * i / kSpinnerDots;
        auto& dot = spinner.add<eng::Rect>(8, 8, 4);
        dot.setPosition(kSpinnerRadius * std::sin(a), -kSpinnerRadius * std::cos(a));
        dot.setFillColor({0.25f, 0.2f, 0.45f, 1});
        dot.setAlpha(0.2f + 0.8f * i / (kSpinnerDots - 1));
    }
    m_spinner = spinner.ref();
    // Each step turns the group by 360 / 12 = 30 degrees, so the dots land on one another's places
    // and only the brightness seems to move. The timer runs on while the spinner is hidden, until
    // finish or the destructor cancels it.
    m_spin = engine.timers().every(kSpinnerStepMs, [this](const eng::TimerEvent&) {
        if (auto* s = m_spinner.get()) s->setRotation(std::fmod(s->rotation() + 360.f / kSpinnerDots, 360.f));
    });

    auto& message =
        root.add<eng::Text>("", eng::TextStyle{"native.systemFont", 24, eng::TextAlign::Center, width - 80});
    message.setPosition(x + width / 2, y + height / 2 - 40);
    message.setFillColor({0.15f, 0.1f, 0.25f, 1});
    message.setVisible(false);
    m_message = message.ref();

    eng::ButtonOptions retry;
    retry.id = "webWindowRetry";
    retry.label = "Retry";
    retry.width = 160;
    retry.height = 50;
    retry.onRelease = [this](eng::Button&, const eng::TouchEvent&) {
        if (auto* v = view()) v->reload();
    };
    auto& retryButton = root.add<eng::Button>(retry);
    retryButton.setPosition(x + width / 2, y + height / 2 + 40);
    retryButton.setVisible(false);
    m_retry = retryButton.ref();

    eng::ButtonOptions closeOptions;
    closeOptions.id = "webWindowClose";
    closeOptions.defaultFile = kCloseImage;
    closeOptions.overFile = kClosePressedImage;
    closeOptions.onRelease = [this](eng::Button&, const eng::TouchEvent&) { close(); };
    auto& closeButton = root.add<eng::Button>(closeOptions);
    closeButton.setPosition(x + width + kCloseRight, y + kCloseDown);
    m_close = closeButton.ref();

    // The back key closes the window, as it does every overlay.
    m_backKey = engine.input().addKeyListener([this](const eng::KeyEvent& e) {
        // Other keys are passed on. The back key is consumed in both phases but acts on release;
        // during the support page's closing delay it is still consumed, and close ignores it.
        if (e.keyName != "back" || !isOpen()) return false;
        if (e.phase == eng::KeyPhase::Up) close();
        return true;
    });

    // Loading comes last, so that the hooks and the parts that stateChanged switches are in place
    // before the page reports anything.
    page.load(url);
}

// Answers true when the page may load in the window and false when the request is dropped or
// handled elsewhere. The close address is tested first, as it is no web address and would
// otherwise be refused at the end.
bool WebWindow::navigate(const eng::WebRequest& request) {
    const std::string& url = request.url;
    if (startsWith(url, kCloseAddress)) {
        // A repeated request keeps the first timer, and one that comes while the window is closing
        // starts none.
        if (!m_closeTimer && !m_closing)
            m_closeTimer = m_game.engine().timers().after(kCloseAddressMs, [this] {
                // Cleared before close, which uses the same member for the support page's delay;
                // there the two delays add up to 200 + 500 = 700 ms.
                m_closeTimer = {};
                close();
            });
        return false;
    }
    const std::string& base = m_game.network().serverBase();
    // The base must be the whole address or be followed by "/" or "?". A plain prefix test would
    // also accept a longer host name that merely begins with the same text.
    if (!base.empty() && (url == base || startsWith(url, base + "/") || startsWith(url, base + "?")))
        return true;
    if (isWebAddress(url)) {
        eng::Log::info("web window: a page of another site opens in the browser");
        m_game.engine().device().openUrl(url);
        return false;
    }
    // Only the scheme is named: the rest is the page's to know.
    size_t colon = url.find(':');
    // At most 20 characters are quoted, and control characters become spaces below, so a page
    // cannot break up the log line.
    std::string scheme = colon == std::string::npos ? "" : url.substr(0, std::min<size_t>(colon, 20));
    for (char& c : scheme)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    eng::Log::warning("web window: an address " +
                      (scheme.empty() ? std::string("without a scheme") : "of \"" + scheme + ":\"") +
                      " is not a web page; it is refused");
    return false;
}

// Any state other than Loading and Failed hides the spinner, the message and the retry button,
// which leaves the page alone in view.
void WebWindow::stateChanged(eng::WebState state) {
    bool loading = state == eng::WebState::Loading;
    bool failed = state == eng::WebState::Failed;
    if (auto* s = m_spinner.get()) s->setVisible(loading);
    if (auto* m = m_message.as<eng::Text>()) {
        m->setVisible(failed);
        if (failed) {
            auto* v = view();
            m->setText(
                (v && !v->failure().empty() ? v->failure() : std::string("The page could not be shown.")) +
                "\nPlease try again.");
        }
    }
    if (auto* r = m_retry.get()) r->setVisible(failed);
}

void WebWindow::close() {
    if (!isOpen() || m_closing) return;
    m_closing = true;
    // A close address may still be counting down; without this its timer would fire after the
    // window had been closed another way.
    m_game.engine().timers().cancel(m_closeTimer);
    m_closeTimer = {};
    if (m_kind == Kind::Support) {
        // The window stays open during this delay, so isOpen() remains true and m_closing turns
        // further calls away.
        m_closeTimer = m_game.engine().timers().after(kSupportCloseMs, [this] {
            m_closeTimer = {};
            finish();
        });
        return;
    }
    finish();
}

void WebWindow::finish() {
    // Copied first because the parked steps released below may open another window, which would
    // change m_kind before the ad is decided.
    Kind kind = m_kind;
    eng::Engine& engine = m_game.engine();
    engine.timers().cancel(m_spin);
    m_spin = {};
    if (m_backKey) engine.input().removeKeyListener(m_backKey);
    m_backKey = 0;
    detachView();
    if (auto* root = m_root.get()) root->removeSelf();
    // Everything is reset before the release, so that a step which opens a new window finds
    // isOpen() false.
    m_root = m_layer = m_view = m_close = m_spinner = m_message = m_retry = {};
    m_closing = false;
    m_game.vars().set("menuOverlay", false);
    menuFamily::release(m_game);
    if (kind == Kind::Leaderboard) ads::show(m_game.bus(), ads::kInter);
}

} // namespace vm
