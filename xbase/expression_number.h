#pragma once
// Numbers as xBase stores and shows them: the text of a numeric field read as a double, and the
// STR() text of a double. Internal to the expression evaluator; pure functions, any thread.

#include <string>
#include <string_view>

namespace xbase::expr {

// Reads the number that the leading part of text makes, as atof would but independent of the
// C locale: leading white space skipped, an optional sign, digits with an optional '.', an
// optional exponent. Blank text, or text whose leading part is no number, reads as 0. A
// magnitude too large for a double reads as an infinity, one too small as 0.
double ParseNumber(std::string_view text);

// Appends exactly width bytes: value rounded half away from zero to decimals places, right
// aligned with leading blanks, "-" in front of a negative value that does not round to zero;
// width '*' when the text does not fit (or the value is not finite).
// REQUIRES: 1 <= width <= kMaxStrWidth, 0 <= decimals <= kMaxStrDecimals.
inline constexpr int kMaxStrWidth = 255;
inline constexpr int kMaxStrDecimals = 18;
void AppendStr(double value, int width, int decimals, std::string* out);

}  // namespace xbase::expr
