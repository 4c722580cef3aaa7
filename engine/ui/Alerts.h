#pragma once
// The engine-drawn modal alert: a title, a message and a row of buttons on the stage's top layer.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/display/DisplayObject.h"

namespace eng {

class Stage;
class Group;

using AlertId = uint64_t;

// How alerts look. The defaults are the engine's own plain panel; a game gives its fonts, colours and
// pictures so that its alerts look like the rest of it. The texts are always drawn as given.
struct AlertStyle {
    std::string titleFont = "native.systemFontBold";
    std::string messageFont = "native.systemFont";
    std::string buttonFont = "native.systemFontBold";
    float titleSize = 28, messageSize = 21, buttonSize = 22;
    Color titleColor{1, 1, 1, 1};
    Color messageColor{0.88f, 0.86f, 0.94f, 1};
    Color buttonLabelColor{1, 1, 1, 1};
    // The panel: a picture scaled to the panel's width (and taller when the texts need it), or, without
    // one, a rounded box in these colours.
    std::string panelImage;
    Color panelColor{0.13f, 0.09f, 0.22f, 0.97f};
    Color panelEdgeColor{0.85f, 0.68f, 0.25f, 1};
    // Each button: a picture stretched to the button's box, or a rounded box in these colours.
    std::string buttonImage;
    Color buttonColor{0.33f, 0.2f, 0.52f, 1};
    Color buttonEdgeColor{0.85f, 0.68f, 0.25f, 1};
    float panelWidth = 560;
    float padding = 24; // from the panel's edges to the texts and buttons
    float buttonHeight = 56;
};

class Alerts {
  public:
    // index is the chosen button's 1-based position, as the game counts them; label is its text.
    using Callback = std::function<void(int index, const std::string& label)>;

    explicit Alerts(Stage& stage);
    ~Alerts();
    // Applies to alerts opened from now on.
    void setStyle(AlertStyle style) { m_style = std::move(style); }
    const AlertStyle& style() const { return m_style; }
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
    AlertStyle m_style;
    std::optional<Pending> m_open;
    std::deque<Pending> m_queue;
    NodeRef m_view;
    std::vector<NodeRef> m_buttonViews;
    AlertId m_nextId = 1;
};

} // namespace eng
