#pragma once
// The winning-line display: after a winning spin each winning pay line is drawn across the reels in its
// own colour, the symbols that paid pulse and the line's win shows on a glowing badge. Several lines are
// first shown all together for one period, then one after the other, each for the machine's
// winningPaylineTime, until the display is cleared.
#include <functional>
#include <map>
#include <vector>

#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"

namespace eng {
class Engine;
}

namespace vm {

class ReelSetView;
class UtilityColors;
class UtilityNumToImg;

// One cell of a line to evaluate, with where its symbol stands on screen.
struct LineCell {
    int id = 0;
    int col = 0, row = 0; // 1-based
    float x = 0, y = 0;   // the symbol's centre
    float startX = 0, endX = 0;
    float width = 0, height = 0;
};
using EvalLine = std::vector<LineCell>;

// What one reel set's stopped grid won.
struct SetWins {
    int machineIndex = 1;             // 1-based reel set
    std::vector<int> winningPaylines; // ascending
    std::map<int, int> iconsInRow;
    std::map<int, double> lineWinAmount; // multiples of the bet
    std::vector<EvalLine> lines;         // every pay line, by number - 1
};

class WinningLines {
  public:
    using ViewsFn = std::function<ReelSetView*(int machineIndex)>;
    using AllViewsFn = std::function<std::vector<ReelSetView*>()>;

    WinningLines(eng::Engine& engine, UtilityColors& colors, UtilityNumToImg& numToImg, eng::Group& layer,
                 ViewsFn viewOf, AllViewsFn allViews, double periodMs);
    ~WinningLines();
    WinningLines(const WinningLines&) = delete;
    WinningLines& operator=(const WinningLines&) = delete;

    // Starts the display for the wins of one or more reel sets at this bet. The cycle runs through
    // the sets' winning lines in set order. Nothing happens when no line won.
    void show(std::vector<SetWins> sets, double bet);
    // Removes every line and badge and stops the cycle (the symbols keep their opacity).
    void clear();
    // Stops the cycle and leaves what shows now on screen (until clear()).
    void stop();

    bool running() const { return static_cast<bool>(m_timer); }
    // The line shown alone now (0 while all lines show together or nothing shows), and its reel set.
    int currentLine() const { return m_current; }
    int currentSet() const { return m_currentSet; }
    int linesDrawn() const; // polylines on screen
    eng::Group* badge() const { return m_badge.as<eng::Group>(); }

  private:
    struct Entry {
        int set; // index into m_sets
        int line;
    };
    void drawLine(eng::Group& into, const SetWins& set, int line);
    void cycleStep();
    eng::Group& setGroup(int machineIndex);
    void removeGraphics();
    void resetPulses();

    eng::Engine& m_engine;
    UtilityColors& m_colors;
    UtilityNumToImg& m_numToImg;
    eng::NodeRef m_layer;
    ViewsFn m_viewOf;
    AllViewsFn m_allViews;
    double m_period;
    std::vector<SetWins> m_sets;
    std::vector<Entry> m_entries;
    size_t m_next = 0;
    double m_bet = 0;
    std::map<int, eng::NodeRef> m_groups; // per reel set
    eng::NodeRef m_badge;
    eng::TimerId m_timer = {};
    int m_current = 0;
    int m_currentSet = 0;
    std::vector<eng::NodeRef> m_pulsed;
};

} // namespace vm
