// libFuzzer target: every input is compiled as an expression over a fixed schema and, when it
// compiles, evaluated on a few fixed records and on one made of the input's own bytes. Beyond
// the sanitizers it checks the contract: a refusal has a reason, a text result is exactly
// Width() bytes by every path, the fast paths agree with Evaluate, evaluation is repeatable.
//
// Built by CMake with -DTARVIMO_FUZZ=ON (clang); scripts/fuzz runs it on corpus/expression with
// the dictionary expression.dict.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expression.h"
#include "xbase/schema.h"

namespace {

using xbase::Expression;
using xbase::FieldDef;
using xbase::Schema;
using xbase::Value;
using xbase::ValueType;

Schema MakeSchema() {
  Schema schema;
  const FieldDef fields[] = {
      {"IDTITULAR", 'C', 19, 0, 0}, {"DESCRIP", 'C', 10, 0, 0}, {"FECHA", 'D', 8, 0, 0},
      {"N_ORDEN", 'N', 4, 0, 0},    {"OPERAC", 'C', 3, 0, 0},   {"IMPORTE", 'N', 12, 2, 0},
      {"VALOR", 'F', 20, 6, 0},     {"ACTIVO", 'L', 1, 0, 0},   {"CUENTA", 'I', 4, 0, 0},
      {"TIPOREG", 'C', 1, 0, 0},    {"NOTA", 'M', 10, 0, 0},
  };
  int offset = 1;
  for (FieldDef field : fields) {
    field.offset = offset;
    offset += field.width;
    schema.fields.push_back(field);
  }
  schema.record_length = offset;
  return schema;
}

// Field by field in the order above, deletion flag first.
std::vector<std::string> MakeRecords(const Schema& schema) {
  const std::size_t length = static_cast<std::size_t>(schema.record_length);
  std::vector<std::string> records = {
      std::string(" 2026121809521200012TELEFONICA19990315   7VD ") + "     1234.56" +
          "           -0.500000" + "T" + std::string("\xFE\xFF\xFF\xFF", 4) + "1" + "memo text ",
      std::string("*2026121809521200013BBV       19990101 999ADQ") + "  1E999     " +
          "              -1e999" + "y" + std::string("\x00\x00\x00\x80", 4) + "2" + "          ",
      std::string(length, ' '),
      std::string(length, '\0'),
      std::string(length, '\xFF'),
      std::string(length, '9'),
  };
  for (std::string& record : records) record.resize(length, ' ');
  return records;
}

[[noreturn]] void Broken() { __builtin_trap(); }

bool SameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

void Check(const Expression& expression, const char* record) {
  const ValueType type = expression.Type();
  const Value value = expression.Evaluate(record);
  if (value.type != type) Broken();
  switch (type) {
    case ValueType::kCharacter:
    case ValueType::kDate: {
      const std::size_t width = static_cast<std::size_t>(expression.Width());
      if (expression.Width() < 0 || value.text.size() != width) Broken();
      if (type == ValueType::kDate && width != 8) Broken();
      std::string appended = "#";
      expression.EvaluateText(record, &appended);
      if (appended.size() != width + 1 || appended.compare(1, width, value.text) != 0) Broken();
      if (expression.EvaluateLogical(record)) Broken();
      break;
    }
    case ValueType::kNumeric:
      if (expression.Width() != 0) Broken();
      if (!SameNumber(value.number, expression.Evaluate(record).number)) Broken();
      break;
    case ValueType::kLogical: {
      if (expression.Width() != 0) Broken();
      if (expression.EvaluateLogical(record) != value.logical) Broken();
      std::string untouched;
      expression.EvaluateText(record, &untouched);
      if (!untouched.empty()) Broken();
      break;
    }
    case ValueType::kInvalid:
      Broken();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Schema schema = MakeSchema();
  static const std::vector<std::string> records = MakeRecords(schema);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string error = "stale";
  const auto expression = Expression::Compile(text, schema, &error);
  if (expression == nullptr) {
    if (error.empty() || error == "stale") Broken();
    return 0;
  }
  if (!error.empty()) Broken();

  for (const std::string& record : records) Check(*expression, record.data());
  // The input's bytes as a record too, so field texts of every shape are read.
  std::string own(static_cast<std::size_t>(schema.record_length), ' ');
  for (std::size_t i = 0; i < own.size() && size > 0; ++i) own[i] = text[i % size];
  Check(*expression, own.data());
  return 0;
}
