#pragma once
// Expression is a compiled xBase expression over the records of one table: the subset that
// tags, FOR conditions and callers use. Compile once, evaluate per record. Stateless after
// compilation, so one Expression may be evaluated for any record of tables with that schema.
//
// Language: field names (ASCII case ignored); texts in single or double quotes; numbers;
// .T. and .F.; "+" on texts (concatenation) and on numbers; "-" on numbers; DTOS(date) (YYYYMMDD,
// eight blanks for an empty date); STR(number [, width [, decimals]]) (right-aligned, width 10
// by default, all "*" when it does not fit); DELETED(); .NOT. and "!"; .AND.; .OR.; comparisons
// = == <> # != < <= > >=; parentheses. Texts compare byte by byte; with "=" (and "<>", "#",
// "!=", "<", ... ) the shorter text is compared as if padded with blanks, so a character field
// equals a shorter quoted text when it holds that text followed by blanks; "==" is exact.
// Date fields compare as their YYYYMMDD text. Types: C, N, D and L.

#include <memory>
#include <string>
#include <string_view>

#include "xbase/schema.h"

namespace xbase {

enum class ValueType { kInvalid, kCharacter, kNumeric, kDate, kLogical };

struct Value {
  ValueType type = ValueType::kInvalid;
  std::string text;   // kCharacter; kDate as YYYYMMDD or eight blanks
  double number = 0;  // kNumeric
  bool logical = false;
};

class Expression {
 public:
  // Compiles text against schema. Returns nullptr and a short reason in *error (when error is
  // not null) for a syntax error, an unknown field or function, or mismatched types.
  static std::unique_ptr<Expression> Compile(std::string_view text, const Schema& schema,
                                             std::string* error = nullptr);
  virtual ~Expression() = default;

  virtual ValueType Type() const = 0;
  // For a character result: its fixed width (the sum of the widths joined), used as key length.
  // For a date result: 8. Otherwise 0.
  virtual int Width() const = 0;

  // REQUIRES: record points to record_length bytes of a record of the compiled schema.
  virtual Value Evaluate(const char* record) const = 0;
  // Fast paths. EvaluateText appends the character (or date) result to *out, exactly Width()
  // bytes; EvaluateLogical answers a logical result. Calling either on an expression of another
  // type is a precondition failure (they answer empty / false).
  virtual void EvaluateText(const char* record, std::string* out) const = 0;
  virtual bool EvaluateLogical(const char* record) const = 0;
};

}  // namespace xbase
