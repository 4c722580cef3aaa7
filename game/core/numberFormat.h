#pragma once
// The game's number texts, kept apart from the rest of the helpers so that the slot math can use them
// without the display or the dynamic values.
#include <string>
#include <string_view>

namespace vm {

// Digits of the whole part grouped in threes from the right with ","; a leading minus stays in front
// and anything after the whole digits (a fraction) is kept as it is. 1234567 gives "1,234,567". Whole
// numbers are grouped exactly up to 2^53 and as the double's own digits up to 10^21; from 10^21 on, and
// for inf and nan, the text is numberText's.
std::string comma_value(double n);
std::string comma_value(std::string_view digits);

// The magnitude rounded to `decimals` places (round), its whole part grouped, then "." and exactly
// `decimals` digits when decimals > 0. 1234.5 with 2 gives "1,234.50"; with 0 gives "1,235". A negative
// number keeps its minus in front ("-1,235"), unless it rounds to zero. The same range as comma_value:
// from 10^21 on, and for inf and nan, the text is numberText's, without decimals.
std::string number_format(double n, int decimals = 2);

// floor(n x 10^places + 0.5) / 10^places: halves go up (2.5 gives 3, -2.5 gives -2).
double round(double n, int places = 0);

// The game's number text: whole numbers without a fraction, others with up to 14 significant digits.
std::string numberText(double n);

} // namespace vm
