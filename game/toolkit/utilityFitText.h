#pragma once
// Texts that must stay inside a box of fixed width (a name on its plate, the bet between its buttons,
// a balance that keeps growing): drawn at their own size while they fit, smaller once they do not.
namespace eng {
class Text;
}

namespace vm {

// The smallest size a fitted text is drawn at; a text that is too long even then runs over its box.
inline constexpr float kFitTextMinSize = 8;

// Sets the text's font size to `fontSize`, or to the largest size below it at which one line of the text
// is at most `maxWidth` wide (never below kFitTextMinSize). Call again after every change of the text.
// A width or size of 0 or less leaves the text as it is.
void fitTextWidth(eng::Text& text, float fontSize, float maxWidth);

} // namespace vm
