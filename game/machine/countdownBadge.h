#pragma once
// A countdown badge: a dark rounded plate with a gold outline, a title over a subtitle and the time left
// as MM:SS beside the subtitle. It counts down once a second from when it was made and removes itself at
// 0. The power-up badges of the machine screen are these.
#include <cstdint>
#include <string>

#include "engine/anim/Timers.h"
#include "engine/display/Objects.h"

namespace eng {
class Timers;
}

namespace vm {

class CountdownBadge : public eng::Group {
  public:
    CountdownBadge(eng::Timers& timers, const std::string& title, const std::string& subtitle,
                   int64_t seconds, int fontSize = 30);
    ~CountdownBadge() override;
    int64_t secondsLeft() const { return m_left; }
    const eng::Text& timeText() const { return *m_time; }

  private:
    eng::Timers& m_timers;
    eng::Text* m_time = nullptr;
    int64_t m_left = 0;
    eng::TimerId m_timer;
};

} // namespace vm
