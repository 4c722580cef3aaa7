#pragma once
// A one-line text input: tap to give it the keyboard, type, backspace, enter to submit.
#include <cstddef>
#include <functional>
#include <string>

#include "engine/core/Color.h"
#include "engine/display/Container.h"
#include "engine/display/Text.h"

namespace eng {

class Input;
class TextField;

enum class TextFieldPhase { Began, Changed, Submitted, Ended };

struct TextFieldOptions {
    float width = 300, height = 40; // (x, y) is the field's centre, as for other objects
    std::string text{};
    std::string placeholder{}; // shown greyed while the field is empty
    TextStyle style{"native.systemFont", 22, TextAlign::Left, 0};
    Color textColor{0, 0, 0, 1};
    Color placeholderColor{0.55f, 0.55f, 0.6f, 1};
    Color background{1, 1, 1, 1};
    Color border{0.4f, 0.3f, 0.6f, 1};
    size_t maxLength = 0; // in characters; 0: no limit
    // Began (got the keyboard), Changed (text edited), Submitted (enter), Ended (lost the keyboard).
    std::function<void(TextField&, TextFieldPhase)> listener{};
};

class TextField : public Container {
  public:
    TextField(Input& input, TextFieldOptions options);
    ~TextField() override;

    const std::string& text() const { return m_text; }
    // Replaces the text (cut to maxLength); no Changed callback.
    void setText(std::string text);
    size_t maxLength() const { return m_opts.maxLength; }
    void setMaxLength(size_t n);

    void focus();
    void blur();
    bool isFocused() const;

  private:
    void insert(std::string_view utf8);
    void erase();
    void refresh();
    void notify(TextFieldPhase phase);

    Input& m_input;
    TextFieldOptions m_opts;
    std::string m_text;
    NodeRef m_bg, m_shown, m_cursor;
    uint64_t m_hook = 0;
};

} // namespace eng
