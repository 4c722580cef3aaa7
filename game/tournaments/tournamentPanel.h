#pragma once
// The tournament panel: a strip on the stage above every scene, at the machine's left edge under the
// HUD bar. By the engine's state it shows the running contest (countdown, first prize and the rank
// window with the player's place between its neighbours), the end of a tournament the player saw (the
// countdown to the next one and the last result), and covers for processing and for a start that waits
// for the end of a spin. A tab at its right edge tucks it away or brings it back (autoShow of the
// tournament store). It reads the engine's state and changes nothing but autoShow.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/Timers.h"
#include "engine/anim/Tweens.h"
#include "engine/display/Objects.h"

namespace vm {

class Game;
class TournamentEngine;
class TournamentRow;

// What the countdown text counts down to. The opt-in variant adds Avail and OptIn.
enum class CountdownKind { None, Live, Process, End, Avail, OptIn };

class TournamentPanel {
  public:
    static constexpr const char* kFolder = "slots/images/tournament/";
    static constexpr double kSlideMs = 200;
    static constexpr float kWindowWidth = 203;
    static constexpr float kWindowWideWidth = 244;
    static constexpr float kWindowHeight = 282;
    static constexpr float kWindowY = 315;
    static constexpr float kRowSpacing = 94;
    static constexpr float kArrowTravel = 25;
    static constexpr double kArrowSlideMs = 1200;
    static constexpr float kRowGrowScale = 1.2f;
    static constexpr double kRowGrowMs = 500;
    static constexpr double kRowShrinkMs = 300;
    static constexpr double kIndicatorTurnMs = 1000;
    static constexpr double kBlinkCycleMs = 900;
    static constexpr float kTabExtraWidth = 25;
    static constexpr float kSignUpY = 190;
    static constexpr float kOptInY = 400;
    static constexpr float kEndOptInY = 230;

    TournamentPanel(Game& game, TournamentEngine& engine);
    ~TournamentPanel();
    TournamentPanel(const TournamentPanel&) = delete;
    TournamentPanel& operator=(const TournamentPanel&) = delete;

    // --- Operations the engine drives -------------------------------------------------------------------
    // Builds the background and the tab once, shown or tucked away by autoShow; an existing one is kept.
    void createBaseDisplay();
    // Slides the panel in (shown) or out (tucked away) over 200 ms and sets the tab's arrow.
    void toggleMainDisplay(bool shown);
    void liveDisplay();
    // Refreshes the rank window's rows and runs the rank-change animation; nothing without a live display.
    void updateLiveDisplay();
    // The end display; with `onOptIn` (the opt-in rules) it also offers the next tournament with an
    // Opt-In button.
    void endDisplay(std::function<void()> onOptIn = {});
    void removeEndDisplay();
    // The opt-in rules' offer: the countdown to the start, the sign-up block and the Opt-In button.
    void availableDisplay(std::function<void()> onOptIn);
    // The opt-in rules' wait for a tournament the player entered: the countdown, the sign-up block and
    // the player's row with the entry number.
    void optedInDisplay(int64_t entry);
    // Redraws the sign-up block of the offer or opted-in display: users entered of players + 50 and
    // the prizes of the first three places if it started with that many; nothing without such a display.
    void updateTourneyInfoDisplay(int64_t usersEntered, int64_t players, int64_t winMultiplier);
    // The processing cover over the rank window.
    void lockOverlay();
    // The idle cover over the whole panel ("Entering Tournament").
    void lockUserIdleOverlay();
    // Cancels the rank-change animation; with `all`, also the slide, the indicator's turn and the blink.
    void cancelTransitions(bool all = false);
    void destroyDisplays();
    void destroy();
    // A row in `parent`, the player's or another's.
    TournamentRow& createRow(eng::Group& parent, bool isPlayer);
    // The tab's tap: flips autoShow, saves, reports it and slides.
    void tapTab();

    // --- The countdown text, rewritten by the engine's clock ---------------------------------------------
    eng::Text* countdown() const { return m_countdown.as<eng::Text>(); }
    CountdownKind countdownKind() const { return countdown() ? m_countdownKind : CountdownKind::None; }
    void setCountdownKind(CountdownKind kind) { m_countdownKind = kind; }
    void setCountdownText(const std::string& text);
    // Fades the countdown out and in, 900 ms a cycle, until stopBlink().
    void startBlink();
    void stopBlink();
    bool blinking() const { return static_cast<bool>(m_blink); }
    // "%M:%S" of a number of seconds, the minutes counted modulo 60.
    static std::string clockText(int64_t seconds);

    // --- State ---------------------------------------------------------------------------------------------
    bool hasBase() const { return static_cast<bool>(m_base); }
    bool liveUp() const { return static_cast<bool>(m_live); }
    bool endUp() const { return static_cast<bool>(m_end); }
    bool availableUp() const { return static_cast<bool>(m_avail); }
    bool optedInUp() const { return static_cast<bool>(m_optedIn); }
    // The sign-up block's lines from the top: "Users Entered", the count and the three prizes (empty
    // without a block).
    std::vector<std::string> signUpLines() const;
    // The Opt-In button of the offer or end display, or null.
    eng::DisplayObject* optInButton() const { return m_optIn.get(); }
    bool processingUp() const { return static_cast<bool>(m_processing); }
    bool idleCoverUp() const { return static_cast<bool>(m_idle); }
    bool hiddenByIdleCover() const { return m_hiddenByIdle; }
    bool rankAnimating() const { return m_rankAnimating; }
    bool indicatorTurning() const { return static_cast<bool>(m_turn); }
    eng::Group* base() const { return m_base.as<eng::Group>(); }
    float backgroundWidth() const { return m_bgWidth; }
    float backgroundHeight() const { return m_bgHeight; }
    eng::Container* rankWindow() const { return m_window.as<eng::Container>(); }
    TournamentRow* playerRow() const;
    // The rank window's rows from the top down (live display), or the end display's row.
    std::vector<TournamentRow*> rows() const;
    eng::Image* tabArrow() const { return m_arrow.as<eng::Image>(); }
    eng::DisplayObject* tabArea() const { return m_tab.get(); }
    eng::DisplayObject* rankCover() const { return m_grey.get(); }
    std::vector<eng::Image*> rankArrows() const;
    eng::DisplayObject* indicator() const { return m_indicator.get(); }
    // The first prize the live display shows, in coins.
    int64_t shownPrize() const { return m_prize; }

  private:
    float centreX() const { return m_bgWidth / 2; }
    float shownX() const;
    float tuckedX() const;
    bool autoShow() const;
    const std::string& font(int index) const { return m_fonts[index - 1]; }
    eng::Text& addText(eng::Group& parent, const std::string& text, int font, float size, float y,
                       eng::Color color = {1, 1, 1, 1});
    void slideTo(float x);
    void setArrow(bool shown);
    void runRankAnimation(bool improved, float rowY);
    void cancelRankAnimation();
    void turnIndicator();
    void removeCover(eng::NodeRef& cover);
    // "Starts In" and the countdown of the offer, opted-in and end displays.
    void addStartsIn(eng::Group& display, CountdownKind kind);
    void addOptInButton(eng::Group& display, float y, std::function<void()> onOptIn);
    void addSignUpBlock(eng::Group& display);

    Game& m_game;
    TournamentEngine& m_engine;
    eng::Tweens& m_tweens;
    std::vector<std::string> m_fonts;

    eng::NodeRef m_base, m_bg, m_arrow, m_tab;
    float m_bgWidth = 216, m_bgHeight = 480;
    eng::NodeRef m_live, m_end, m_processing, m_idle;
    eng::NodeRef m_avail, m_optedIn, m_optIn, m_signUp;
    eng::NodeRef m_countdown;
    CountdownKind m_countdownKind = CountdownKind::None;
    eng::NodeRef m_window, m_grey, m_arrowLeft, m_arrowRight, m_indicator;
    std::vector<eng::NodeRef> m_rows; // live: player's row first, then the two others; end: the player's
    int64_t m_prize = 0;

    eng::TweenId m_slide = {};
    float m_slideTarget = 0;
    bool m_hiddenByIdle = false;
    float m_idleShift = 0;
    eng::TweenId m_turn = {};
    eng::TweenId m_blink = {};
    bool m_rankAnimating = false;
    std::vector<eng::TweenId> m_rankTweens;
    float m_arrowHomeY = 0;
};

} // namespace vm
