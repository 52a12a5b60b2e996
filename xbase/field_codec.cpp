#include "xbase/field_codec.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "xbase/dbf.h"

namespace xbase::codec {
namespace {

Status Refuse(const FieldDef& field, const std::string& why) {
  return Status::Fail(Failure::kBadArgument, "field " + field.name + ": " + why);
}

// The view points into record and copies nothing, so it is good only while the record's buffer
// lives and stays unchanged.
std::string_view Bytes(const FieldDef& field, const char* record) {
  return std::string_view(record + field.offset, static_cast<size_t>(field.width));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// What atof skips before a number (and NUL, which some tools leave in numeric fields).
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\0'; }

// Only spaces count here, unlike IsBlank, and an empty string is blank too; WriteText relies on
// that to let an empty value clear a date.
bool AllBlank(std::string_view s) {
  for (char c : s) {
    if (c != ' ') return false;
  }
  return true;
}

// The length of the decimal number at the start of s ([sign] digits [. digits] [exponent]),
// 0 when s does not start with one.
size_t NumberPrefix(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  // A sign or a point alone is no number, but "5." and ".5" are, since one digit on either side is
  // enough.
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is tried with a separate index and taken only if it has a digit: "12e5" gives
    // 4, while "12e" and "12e+" give 2.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t exp_digits = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++exp_digits;
    if (exp_digits > 0) i = j;
  }
  return i;
}

// Parses all of s (no blanks around) as a number; false when s is not exactly one.
bool ParseWhole(std::string_view s, double* value) {
  // Comparing the prefix with the whole length is what refuses trailing text: "12x" has a prefix
  // of 2 but a size of 3.
  if (s.empty() || NumberPrefix(s) != s.size()) return false;
  *value = ParseNumber(s);
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Formats value right-aligned in the field's width with its decimals, as "%*.*f" does.
Status FormatNumber(const FieldDef& field, double value, char* record) {
  if (!std::isfinite(value)) return Refuse(field, "the number is not finite");
  if (value == 0) value = 0;  // no "-0.00"
  char buffer[400];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                    field.decimals);
  // The buffer holds the 309 integer digits of the largest double with room for decimals; if the
  // decimals still overflow it, to_chars reports an error instead of writing past the end.
  if (error != std::errc()) return Refuse(field, "the number cannot be formatted");
  size_t len = static_cast<size_t>(end - buffer);
  // A value that rounds to zero keeps no minus sign either.
  if (buffer[0] == '-') {
    // With 2 decimals, -0.004 is formatted as "-0.00" and becomes "0.00" here. This comes before
    // the width check, so that value still fits a field of width 4.
    bool zero = true;
    for (size_t i = 1; i < len; ++i) {
      if (buffer[i] != '0' && buffer[i] != '.') zero = false;
    }
    if (zero) {
      std::memmove(buffer, buffer + 1, len - 1);
      --len;
    }
  }
  size_t width = static_cast<size_t>(field.width);
  // Last check before the record is written. 3.14159 in a field of width 6 with 2 decimals has len
  // 4, so two blanks go in front: "  3.14".
  if (len > width) return Refuse(field, "the number does not fit the width");
  char* out = record + field.offset;
  std::memset(out, ' ', width - len);
  std::memcpy(out + (width - len), buffer, len);
  return Status::Ok();
}

// The cast to unsigned keeps the bit pattern, so -1 is stored as four 0xFF bytes and GetInt32
// turns it back into -1.
void PutInt32(char* p, int32_t v) {
  dbf::Put32(reinterpret_cast<uint8_t*>(p), static_cast<uint32_t>(v));
}

int32_t GetInt32(const char* p) {
  return static_cast<int32_t>(dbf::Get32(reinterpret_cast<const uint8_t*>(p)));
}

bool IsNumericType(char t) { return t == 'N' || t == 'F'; }

}  // namespace

double ParseNumber(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && IsBlank(*p)) ++p;
  // Most field texts are short fixed-point numbers: their digits make an integer below 2^53,
  // and dividing it by a power of ten up to 10^15 is one correctly rounded operation, the very
  // double that from_chars gives. Anything else (an exponent, many digits) takes the general
  // road below.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  // The integer digits, then, after one point, the decimals: every number of every row read
  // comes through here. Digits past 19 cannot spoil the result: more than 15 take the general
  // road below, whatever the mantissa holds.
  unsigned d = 0;
  // The subtraction is stored as unsigned, so a character below '0' wraps to a huge value and the
  // single comparison with 9 rejects both sides.
  for (; q < end && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q) {
    mantissa = mantissa * 10 + d;
    ++digits;
  }
  if (q < end && *q == '.') {
    const char* const first = ++q;
    for (; q < end && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q)
      mantissa = mantissa * 10 + d;
    decimals = static_cast<int>(q - first);
    digits += decimals;
  }
  if (digits == 0) return 0;
  // "-12.50" arrives here with mantissa 1250, digits 4 and decimals 2, and gives -(1250 / 100) =
  // -12.5. Leading zeros count as digits, which at worst sends a short number down the slower
  // road. Since decimals is never above digits, the index into kPowers stays within 15.
  if (digits <= 15 && (q == end || (*q != 'e' && *q != 'E'))) {
    double value = static_cast<double>(mantissa);
    if (decimals > 0) value /= kPowers[decimals];
    return negative ? -value : value;
  }
  std::string_view rest(p, static_cast<size_t>(end - p));
  size_t n = NumberPrefix(rest);
  if (n == 0) return 0;
  std::string_view number = rest.substr(0, n);
  // from_chars accepts a minus sign but not a plus, and would fail on "+1e3".
  if (number.front() == '+') number.remove_prefix(1);
  double value = 0;
  auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)ptr;
  // A number beyond the range of a double, such as "1e999", reads as 0 like text without a number.
  if (error != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

Status ReadInteger(const FieldDef& field, const char* record, int32_t* value) {
  if (field.type == 'I') {
    *value = GetInt32(record + field.offset);
    return Status::Ok();
  }
  if (!IsNumericType(field.type)) return Refuse(field, "not a numeric field");
  // The fraction is dropped before the range check, so "2147483647.9" still reads as 2147483647
  // and "-3.7" as -3. The check must precede the cast, because converting an out-of-range double
  // to int32_t is undefined.
  double d = std::trunc(ParseNumber(Bytes(field, record)));
  if (d < -2147483648.0 || d > 2147483647.0) {
    return Refuse(field, "the value does not fit a 32-bit integer");
  }
  *value = static_cast<int32_t>(d);
  return Status::Ok();
}

Status ReadDouble(const FieldDef& field, const char* record, double* value) {
  if (field.type == 'I') {
    *value = GetInt32(record + field.offset);
    return Status::Ok();
  }
  if (!IsNumericType(field.type)) return Refuse(field, "not a numeric field");
  *value = ParseNumber(Bytes(field, record));
  return Status::Ok();
}

Status ReadText(const FieldDef& field, const char* record, std::string* value) {
  std::string_view bytes = Bytes(field, record);
  if (field.type == 'I') return Refuse(field, "an integer field has no text");
  if (field.type == 'D') {
    // One character that is not a digit makes the whole date read as eight blanks, so callers see
    // either digits or an empty date.
    bool digits = true;
    for (char c : bytes) digits = digits && IsDigit(c);
    value->assign(digits ? bytes : std::string_view("        "));
    return Status::Ok();
  }
  value->assign(bytes);
  return Status::Ok();
}

Status WriteInteger(const FieldDef& field, int32_t value, char* record) {
  if (field.type == 'I') {
    PutInt32(record + field.offset, value);
    return Status::Ok();
  }
  if (!IsNumericType(field.type)) return Refuse(field, "an integer goes only into N, F or I");
  // An int32_t is exact as a double. The field's decimals take up width too: 5 with 2 decimals is
  // written as "5.00" and needs four characters.
  return FormatNumber(field, static_cast<double>(value), record);
}

Status WriteDouble(const FieldDef& field, double value, char* record) {
  if (field.type == 'I') {
    // NaN and infinities, fractions and out-of-range values are all turned away before the cast
    // below, which is defined only for values that fit.
    if (!std::isfinite(value) || value != std::trunc(value) || value < -2147483648.0 ||
        value > 2147483647.0) {
      return Refuse(field, "the number is not a 32-bit integer");
    }
    PutInt32(record + field.offset, static_cast<int32_t>(value));
    return Status::Ok();
  }
  if (!IsNumericType(field.type)) return Refuse(field, "a number goes only into N, F or I");
  return FormatNumber(field, value, record);
}

Status WriteText(const FieldDef& field, std::string_view value, char* record) {
  const size_t width = static_cast<size_t>(field.width);
  char* out = record + field.offset;
  switch (field.type) {
    case 'C': {
      // Only excess that is not blank is refused: with width 5, "abc" followed by four blanks is
      // stored, but "abcdef" is not.
      if (value.size() > width && !AllBlank(value.substr(width))) {
        return Refuse(field, "the text is longer than the field");
      }
      size_t n = std::min(value.size(), width);
      std::memcpy(out, value.data(), n);
      std::memset(out + n, ' ', width - n);
      return Status::Ok();
    }
    case 'D': {
      if (AllBlank(value)) {
        std::memset(out, ' ', width);
        return Status::Ok();
      }
      if (value.size() != 8) return Refuse(field, "a date is YYYYMMDD");
      for (char c : value) {
        if (!IsDigit(c)) return Refuse(field, "a date is YYYYMMDD");
      }
      std::memcpy(out, value.data(), 8);
      return Status::Ok();
    }
    case 'L': {
      // Trim also strips NUL bytes, which matters below: strchr finds the terminator when asked
      // for NUL, so a NUL would otherwise pass as true.
      std::string_view v = Trim(value);
      if (v.empty()) {
        *out = ' ';
      } else if (v.size() == 1 && std::strchr("TtYy", v[0]) != nullptr) {
        *out = 'T';
      } else if (v.size() == 1 && std::strchr("FfNn", v[0]) != nullptr) {
        *out = 'F';
      } else {
        return Refuse(field, "a logical is T or F");
      }
      return Status::Ok();
    }
    case 'N':
    case 'F': {
      std::string_view v = Trim(value);
      // Blank text empties the field rather than writing a zero; ParseNumber later reads those
      // blanks as 0.
      if (v.empty()) {
        std::memset(out, ' ', width);
        return Status::Ok();
      }
      double d = 0;
      if (!ParseWhole(v, &d)) return Refuse(field, "the text is not a number");
      return FormatNumber(field, d, record);
    }
    case 'I': {
      std::string_view v = Trim(value);
      double d = 0;
      // Blank text is refused here, unlike in N and F, because four binary bytes have no empty
      // form. WriteDouble then takes "12.0" but refuses "12.5".
      if (!ParseWhole(v, &d)) return Refuse(field, "the text is not a number");
      return WriteDouble(field, d, record);
    }
    default:
      return Refuse(field, std::string("fields of type ") + field.type + " are never written");
  }
}

}  // namespace xbase::codec
