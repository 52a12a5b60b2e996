// Two traps decide this file. The C library's strtod and printf follow the process locale, and
// the interface sets the user's (a Spanish locale writes "2,5"), while tables always hold "2.5";
// so parsing and formatting go through std::from_chars and std::to_chars. And rounding a double
// to a number of decimals by scaling it (x * 100) rounds the binary value, so STR(2.675, 4, 2)
// would give "2.67" although the field holds "2.675": the digits are rounded instead on the
// shortest decimal text that reads back as the same double, which is what the user typed.

#include "xbase/expression_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "xbase/contract.h"

namespace xbase::expr {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Integers of up to 15 digits are exact in a double and are what order numbers and counters
// hold; they skip from_chars.
constexpr int kExactIntegerDigits = 15;

// 2^52: below it every double with a fraction is closer to an integer than to the next
// half-integer, and std::round rounds it exactly.
constexpr double kExactRoundLimit = 4503599627370496.0;

// Scaling by 10^decimals is exact enough below 2^40: the scaled value is off the scaled
// shortest decimal text by less than 2^-12, so away from a half it rounds the same way.
constexpr double kScaledLimit = 1099511627776.0;
constexpr double kAwayFromHalf = 1e-3;
constexpr int kScaledDecimals = 12;
constexpr double kPowersOfTen[kScaledDecimals + 1] = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5, 1e6,
                                                      1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

void AppendStars(int width, std::string* out) { out->append(static_cast<std::size_t>(width), '*'); }

void AppendAligned(bool negative, const char* digits, std::size_t length, int width,
                   std::string* out) {
  const std::size_t total = length + (negative ? 1 : 0);
  const std::size_t field = static_cast<std::size_t>(width);
  if (total > field) {
    AppendStars(width, out);
    return;
  }
  // Composed here and appended once: keys are built for every record of a table.
  char text[kMaxStrWidth];
  std::memset(text, ' ', field - total);
  if (negative) text[field - length - 1] = '-';
  std::memcpy(text + field - length, digits, length);
  out->append(text, field);
}

// The common cases (whole numbers, amounts with a few decimals) without the decimal text:
// false, having appended nothing, when the value may round differently from its text.
bool AppendScaled(bool negative, double magnitude, int width, int decimals, std::string* out) {
  double rounded;
  if (decimals == 0) {
    if (!(magnitude < kExactRoundLimit)) return false;
    rounded = std::round(magnitude);
  } else {
    if (decimals > kScaledDecimals) return false;
    const double scaled = magnitude * kPowersOfTen[decimals];
    if (!(scaled < kScaledLimit)) return false;
    if (std::fabs(scaled - std::floor(scaled) - 0.5) < kAwayFromHalf) return false;
    rounded = std::round(scaled);
  }
  std::uint64_t units = static_cast<std::uint64_t>(rounded);
  if (units == 0) negative = false;
  char digits[32];
  char* p = digits + sizeof digits;
  int written = 0;
  // At least one digit before the point: 0.5 is "0.50".
  while (units != 0 || written <= decimals) {
    if (decimals > 0 && written == decimals) *--p = '.';
    *--p = static_cast<char>('0' + units % 10);
    units /= 10;
    ++written;
  }
  AppendAligned(negative, p, static_cast<std::size_t>(digits + sizeof digits - p), width, out);
  return true;
}

}  // namespace

double ParseNumber(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && IsSpace(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* start = p;
  std::uint64_t integer = 0;
  int integer_digits = 0;
  while (p < end && IsDigit(*p)) {
    if (integer_digits < kExactIntegerDigits + 1) integer = integer * 10 + (*p - '0');
    ++integer_digits;
    ++p;
  }
  int fraction_digits = 0;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && IsDigit(*p)) {
      ++fraction_digits;
      ++p;
    }
  }
  if (integer_digits == 0 && fraction_digits == 0) return 0.0;
  bool plain_integer = p == start + integer_digits;
  // An exponent counts only when a digit follows it, so "12E" reads as 12, as with atof.
  long exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exponent_negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
      exponent_negative = *q == '-';
      ++q;
    }
    if (q < end && IsDigit(*q)) {
      while (q < end && IsDigit(*q)) {
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
        ++q;
      }
      if (exponent_negative) exponent = -exponent;
      p = q;
      plain_integer = false;
    }
  }
  double value = 0.0;
  if (plain_integer && integer_digits <= kExactIntegerDigits) {
    value = static_cast<double>(integer);
  } else {
    const auto result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
      // from_chars leaves value alone here; atof gives HUGE_VAL or 0. Leading zeros do not
      // count towards the magnitude.
      const char* digit = start;
      long magnitude = integer_digits;
      while (digit < p && (*digit == '0' || *digit == '.')) {
        if (*digit == '0') --magnitude;
        ++digit;
      }
      value = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
      value = 0.0;
    }
  }
  return negative ? -value : value;
}

void AppendStr(double value, int width, int decimals, std::string* out) {
  REQUIRES(1 <= width && width <= kMaxStrWidth && 0 <= decimals && decimals <= kMaxStrDecimals);
  if (!std::isfinite(value)) {
    AppendStars(width, out);
    return;
  }
  bool negative = value < 0;
  const double magnitude = std::fabs(value);
  // No integer part of more than kMaxStrWidth digits fits; cutting these off early keeps the
  // text below bounded.
  if (magnitude >= 1e256) {
    AppendStars(width, out);
    return;
  }
  if (AppendScaled(negative, magnitude, width, decimals, out)) return;

  // The shortest fixed text of a finite double below 1e256 is under 340 characters (denormals
  // have 323 zeros after the point before their digits).
  char shortest[400];
  const auto result =
      std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::fixed);
  if (result.ec != std::errc()) {
    AppendStars(width, out);
    return;
  }
  const std::string_view text(shortest, static_cast<std::size_t>(result.ptr - shortest));
  const std::size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);

  // digits[0] is room for a carry out of the integer part.
  char digits[1 + 300 + 1 + kMaxStrDecimals];
  std::size_t length = 1;
  digits[0] = '0';
  for (char c : integer) digits[length++] = c;
  const std::size_t integer_end = length;
  for (int i = 0; i < decimals; ++i) {
    digits[length++] = static_cast<std::size_t>(i) < fraction.size() ? fraction[i] : '0';
  }
  if (fraction.size() > static_cast<std::size_t>(decimals) && fraction[decimals] >= '5') {
    std::size_t i = length;
    while (i > 0) {
      --i;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
    }
  }
  bool zero = true;
  for (std::size_t i = 0; i < length; ++i) zero = zero && digits[i] == '0';
  if (zero) negative = false;

  // Drop the carry room unless used, and leading zeros of the integer part but its last digit.
  std::size_t first = 0;
  while (first + 1 < integer_end && digits[first] == '0') ++first;
  char composed[sizeof digits + 1];
  std::size_t composed_length = 0;
  for (std::size_t i = first; i < integer_end; ++i) composed[composed_length++] = digits[i];
  if (decimals > 0) {
    composed[composed_length++] = '.';
    for (std::size_t i = integer_end; i < length; ++i) composed[composed_length++] = digits[i];
  }
  AppendAligned(negative, composed, composed_length, width, out);
}

}  // namespace xbase::expr
