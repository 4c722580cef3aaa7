#pragma once
// Runs the reel model on the frame clock and keeps every drawn reel set in step with it: once a frame
// the model moves (timers, scrolling, stops, bounces, callbacks) and then each view mirrors its set.
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "game/slots/view/reelSetView.h"

namespace vm {

class ScriptReels;

class ReelsDriver {
  public:
    ReelsDriver(eng::Engine& engine, ScriptReels& reels);
    ~ReelsDriver();
    ReelsDriver(const ReelsDriver&) = delete;
    ReelsDriver& operator=(const ReelsDriver&) = delete;

    // Draws a set inside `parent`; the view lives until detach(), the set's destroy or its scene's removal.
    ReelSetView& attach(eng::Group& parent, ReelSetViewOptions options);
    void detach(int handle);
    ReelSetView* view(int handle) const;

    // One frame: the model's step, then every live view. The engine's frame listener calls it.
    void step(double nowMs);
    ScriptReels& reels() { return m_reels; }

  private:
    eng::Engine& m_engine;
    ScriptReels& m_reels;
    eng::FrameListenerId m_listener = {};
    std::vector<std::unique_ptr<ReelSetView>> m_views;
};

} // namespace vm
