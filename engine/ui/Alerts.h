#pragma once
// The engine-drawn modal alert: a title, a message and a row of buttons on the stage's top layer.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/DisplayObject.h"

namespace eng {

class Stage;
class Group;

using AlertId = uint64_t;

class Alerts {
  public:
    // index is the chosen button's 1-based position, as the game counts them; label is its text.
    using Callback = std::function<void(int index, const std::string& label)>;

    explicit Alerts(Stage& stage);
    ~Alerts();
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;

    // Opens an alert, or queues it behind the open one. Nothing below it gets touches while it is open.
    // Without buttons it gets a single "OK". The callback runs once, after the alert has closed (so it may
    // open another one).
    AlertId show(std::string title, std::string message, std::vector<std::string> buttons, Callback cb = {});
    // Closes that alert (open or queued) without calling its callback.
    void cancel(AlertId id);

    bool isOpen() const { return m_open.has_value(); }
    AlertId openId() const { return m_open ? m_open->id : 0; }
    const std::string& title() const;
    const std::string& message() const;
    // The buttons of the open alert (empty when none is open).
    const std::vector<std::string>& buttons() const;
    // As a tap on the button with that label; false when no alert is open or it has no such button.
    bool choose(const std::string& label);
    bool chooseIndex(int index); // 1-based
    // The button's drawn box on the stage, so tests can tap it like a player (open alert only).
    DisplayObject* buttonObject(int index) const;

    int queued() const { return static_cast<int>(m_queue.size()); }

  private:
    struct Pending {
        AlertId id = 0;
        std::string title, message;
        std::vector<std::string> buttons;
        Callback cb;
    };
    void openNext();
    void build();
    void close();
    void answer(int index);

    Stage& m_stage;
    std::optional<Pending> m_open;
    std::deque<Pending> m_queue;
    NodeRef m_view;
    std::vector<NodeRef> m_buttonViews;
    AlertId m_nextId = 1;
};

} // namespace eng
