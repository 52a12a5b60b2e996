// The expression language over hand-built records: key texts, conditions, types and widths,
// and the inputs it must refuse. No engine: a Schema and record bytes are all it reads.

#include "xbase/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xbase/schema.h"

namespace xbase {
namespace {

// The operations table's shape, narrowed: a 19-character identifier, a 10-character
// description, the date, an order number wide enough for 10000 and the code; and one field of
// every other kind the language reads.
Schema TestSchema() {
  // The offsets of 0 in this list are replaced by the loop below. Field order matters: each offset
  // is the sum of the widths before it, plus one.
  Schema schema;
  const std::vector<FieldDef> fields = {
      {"IDTITULAR", 'C', 19, 0, 0}, {"DESCRIP", 'C', 10, 0, 0}, {"FECHA", 'D', 8, 0, 0},
      {"N_ORDEN", 'N', 6, 0, 0},    {"OPERAC", 'C', 3, 0, 0},   {"IMPORTE", 'N', 12, 2, 0},
      {"VALOR", 'F', 20, 6, 0},     {"ACTIVO", 'L', 1, 0, 0},   {"CUENTA", 'I', 4, 0, 0},
      {"TIPOREG", 'C', 1, 0, 0},    {"ALTA", 'D', 8, 0, 0},     {"NOTA", 'M', 10, 0, 0},
  };
  // Byte 0 belongs to the deletion flag. IDTITULAR gets offset 1, DESCRIP 20 and FECHA 30, and the
  // widths add up to 102, for a record of 103 bytes.
  int offset = 1;
  for (FieldDef field : fields) {
    field.offset = offset;
    offset += field.width;
    schema.fields.push_back(field);
  }
  schema.record_length = offset;
  return schema;
}

using FieldValues = std::vector<std::pair<std::string, std::string>>;

// Record bytes: blank fields unless set. Text goes in as the field's stored bytes: numeric
// fields right-aligned, the others left-aligned; integer fields take the number's text.
class Record {
 public:
  // Starts from an all-blank record, which is also what an unset field reads as. Only the first
  // byte tells a deleted record, with '*', from a live one.
  Record(const Schema& schema, const FieldValues& values, bool deleted = false)
      : bytes_(static_cast<std::size_t>(schema.record_length), ' ') {
    if (deleted) bytes_[0] = '*';
    for (const auto& [name, text] : values) {
      const int index = schema.Find(name);
      // A misspelt name in a case is reported and skipped. ASSERT cannot be used in a constructor,
      // and going on with index -1 would read outside the fields.
      EXPECT_GE(index, 0) << name;
      if (index < 0) continue;
      const FieldDef& field = schema.fields[static_cast<std::size_t>(index)];
      char* at = bytes_.data() + field.offset;
      if (field.type == 'I') {
        // The conversion to unsigned keeps the two's complement bits: -2 becomes 0xFFFFFFFE and is
        // stored as FE FF FF FF, lowest byte first.
        const auto bits = static_cast<std::uint32_t>(std::stol(text));
        for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
        continue;
      }
      const std::size_t width = static_cast<std::size_t>(field.width);
      // Text longer than the field loses its end, so a case cannot spill into the next field.
      const std::string cut = text.substr(0, width);
      const bool right = field.type == 'N' || field.type == 'F';
      // Numbers end at the field's right edge: "7" in the six bytes of N_ORDEN goes in after five
      // blanks. Other types start at the left edge.
      cut.copy(at + (right ? width - cut.size() : 0), cut.size());
    }
  }
  const char* data() const { return bytes_.data(); }

 private:
  std::string bytes_;
};

// Returns null after recording the failure, so callers test the result before using it. A
// successful compile must also leave the error text empty.
std::unique_ptr<Expression> MustCompile(const std::string& text, const Schema& schema) {
  std::string error;
  auto expression = Expression::Compile(text, schema, &error);
  EXPECT_NE(expression, nullptr) << text << ": " << error;
  EXPECT_TRUE(expression == nullptr || error.empty()) << text;
  return expression;
}

// Sets every field of TestSchema. The names are in lower case and the schema's in upper case;
// Schema::Find matches them all the same.
const FieldValues kOperation = {
    {"idtitular", "2026121809521200012"},
    {"descrip", "TELEFONICA"},
    {"fecha", "19990315"},
    {"n_orden", "7"},
    {"operac", "VD "},
    {"importe", "1234.56"},
    {"valor", "-0.5"},
    {"activo", "T"},
    {"cuenta", "-2"},
    {"tiporeg", "1"},
    {"alta", "19980101"},
    {"nota", "memo text"},
};

struct TextCase {
  const char* expression;
  FieldValues record;
  const char* expected;  // the whole text, every blank of it
};

TEST(ExpressionTest, KeysAreFixedWidthTexts) {
  const Schema schema = TestSchema();
  const char* const kKey = "idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac";
  // Each part of a key keeps its width whatever the record holds: 19 + 10 + 8 + 4 + 3 = 44. An
  // empty date gives eight blanks, an empty number "   0", and 10000 in four places gives four
  // stars, so the code after it never shifts. STR without a width uses 10.
  const TextCase cases[] = {
      {kKey, kOperation, "2026121809521200012TELEFONICA19990315   7VD "},
      {kKey,
       {{"idtitular", "2026121809521200012"},
        {"descrip", "BBV"},
        {"n_orden", "9999"},
        {"operac", "ADQ"}},
       "2026121809521200012BBV               9999ADQ"},
      {kKey,
       {{"descrip", "BBV"}, {"fecha", "19990101"}, {"n_orden", "10000"}, {"operac", "TRS"}},
       "                   BBV       19990101****TRS"},
      {"idtitular", {{"idtitular", "123"}}, "123                "},
      {"DTOS(fecha)", {}, "        "},
      {"fecha", {{"fecha", "19991231"}}, "19991231"},
      {"STR(n_orden,4)", {{"n_orden", "   7"}}, "   7"},
      {"STR(n_orden,4)", {{"n_orden", ""}}, "   0"},
      {"STR(n_orden)", {{"n_orden", "42"}}, "        42"},
      {"STR(cuenta,3)", {{"cuenta", "-2"}}, " -2"},
      {"'A' + descrip + 'Z'", {{"descrip", "X"}}, "AX         Z"},
      {"('A' + ('B' + operac)) + ''", {{"operac", "C"}}, "ABC  "},
      {"nota", {{"nota", "memo"}}, "memo      "},
      {"\"double quoted\"", {}, "double quoted"},
      {"''", {}, ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.expression);
    auto expression = MustCompile(c.expression, schema);
    if (expression == nullptr) continue;
    const Record record(schema, c.record);
    const std::string expected = c.expected;
    // The width is known from compiling alone, before any record is read, and must equal the
    // length of what evaluation then gives.
    EXPECT_EQ(expression->Width(), static_cast<int>(expected.size()));
    const Value value = expression->Evaluate(record.data());
    EXPECT_EQ(value.text, expected);
    // EvaluateText adds to the text it is handed and does not clear it, so a caller that reuses a
    // buffer has to empty it first.
    std::string appended = "prefix";
    expression->EvaluateText(record.data(), &appended);
    EXPECT_EQ(appended, "prefix" + expected);
  }
}

// Keys sort as the operations must be read: description, then date (an empty date first),
// then order number, and the code only between equal order numbers.
TEST(ExpressionTest, KeysSortInOperationOrder) {
  const Schema schema = TestSchema();
  auto key = MustCompile("idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac", schema);
  ASSERT_NE(key, nullptr);
  // A blank sorts before any digit, which puts the empty date first. It also makes the order
  // numbers sort by value: "   9" comes before "  10", while "9" and "10" set to the left would
  // come out the other way round.
  const FieldValues in_order[] = {
      {{"descrip", "A"}, {"fecha", "19991231"}, {"n_orden", "1"}, {"operac", "ADQ"}},
      {{"descrip", "B"}, {"fecha", ""}, {"n_orden", "5"}, {"operac", "TRS"}},
      {{"descrip", "B"}, {"fecha", "19990101"}, {"n_orden", "9"}, {"operac", "TRS"}},
      {{"descrip", "B"}, {"fecha", "19990101"}, {"n_orden", "10"}, {"operac", "ADQ"}},
      {{"descrip", "B"}, {"fecha", "19990101"}, {"n_orden", "10"}, {"operac", "TRS"}},
      {{"descrip", "B"}, {"fecha", "19990102"}, {"n_orden", "2"}, {"operac", "ADQ"}},
  };
  // An empty text is less than any key, so the first comparison holds without a special case.
  std::string previous;
  for (const FieldValues& values : in_order) {
    std::string current;
    // The temporary Record lives until the end of this statement, which is long enough because the
    // key text is copied into current.
    key->EvaluateText(Record(schema, values).data(), &current);
    EXPECT_LT(previous, current);
    previous = current;
  }
}

TEST(ExpressionTest, StrRoundsHalfAwayFromZeroAndOverflowsToStars) {
  const Schema schema = TestSchema();
  // The room is checked after rounding: 9999.5 becomes 10000 and no longer fits four places, and
  // 9.995 with two decimals becomes 10.00, which needs five. 4503599627370497 is 2^52 + 1, where
  // adding a half to round would already give the next even number. Infinity, and the NaN from
  // subtracting it from itself, give stars as well.
  const TextCase cases[] = {
      {"STR(2.5)", {}, "         3"},
      {"STR(-2.5)", {}, "        -3"},
      {"STR(2.4999)", {}, "         2"},
      {"STR(0.5, 1)", {}, "1"},
      {"STR(-0.4)", {}, "         0"},
      {"STR(9999, 4)", {}, "9999"},
      {"STR(10000, 4)", {}, "****"},
      {"STR(-999, 4)", {}, "-999"},
      {"STR(-1000, 4)", {}, "****"},
      {"STR(9999.5, 4)", {}, "****"},
      {"STR(3.14159, 6, 2)", {}, "  3.14"},
      {"STR(2.675, 6, 2)", {}, "  2.68"},
      {"STR(1.005, 4, 2)", {}, "1.01"},
      {"STR(-1.005, 5, 2)", {}, "-1.01"},
      {"STR(0.5, 4, 2)", {}, "0.50"},
      {"STR(-0.004, 5, 2)", {}, " 0.00"},
      {"STR(9.995, 4, 2)", {}, "****"},
      {"STR(9.995, 5, 2)", {}, "10.00"},
      {"STR(123.456, 7, 1)", {}, "  123.5"},
      {"STR(12, 6, 3)", {}, "12.000"},
      {"STR(4503599627370497, 16)", {}, "4503599627370497"},
      {"STR(4503599627370497, 15)", {}, "***************"},
      {"STR(importe, 10, 2)", {{"importe", "1234.565"}}, "   1234.57"},
      {"STR(importe, 12, 4)", {{"importe", "-0.00005"}}, "     -0.0001"},
      {"STR(valor, 5)", {{"valor", "1E999"}}, "*****"},
      {"STR(valor - valor, 5)", {{"valor", "1E999"}}, "*****"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.expression);
    auto expression = MustCompile(c.expression, schema);
    if (expression == nullptr) continue;
    const std::string expected = c.expected;
    EXPECT_EQ(expression->Type(), ValueType::kCharacter);
    EXPECT_EQ(expression->Width(), static_cast<int>(expected.size()));
    EXPECT_EQ(expression->Evaluate(Record(schema, c.record).data()).text, expected);
  }
}

// The decimals of a number as written: "m.ddd5" rounds up, "m.ddd4" down, at d decimals,
// although most such texts read as a double a hair below or above the written value.
TEST(ExpressionTest, StrRoundsTheWrittenDecimalsNotTheBinaryValue) {
  const Schema schema = TestSchema();
  // Written with d decimals: the digits of units with a point d places from the right.
  auto written = [](long long units, int d) {
    std::string digits = std::to_string(units);
    if (digits.size() <= static_cast<std::size_t>(d)) {
      digits.insert(0, static_cast<std::size_t>(d) + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - static_cast<std::size_t>(d), ".");
    return digits;
  };
  int checked = 0;
  for (int d = 1; d <= 6; ++d) {
    // Width 19 leaves room for a sign and for the largest value tried, so no result here turns
    // into stars and only the rounding is tested.
    auto str = MustCompile("STR(valor, 19, " + std::to_string(d) + ")", schema);
    ASSERT_NE(str, nullptr);
    for (long long units : {0LL, 1LL, 4LL, 9LL, 99LL, 267LL, 1004LL, 99999LL, 123456789LL,
                            9999999999LL, 314159265358LL}) {
      // Steps of 7 vary the last digits, including those where rounding up carries into the next
      // place, as from 0.95 to 1.0.
      for (long long step = 0; step < 200; step += 7) {
        const long long m = units + step;
        for (const char* sign : {"", "-"}) {
          // "-0.04" rounds to a zero, which carries no sign.
          const std::string up_sign = sign;
          // Only the rounded-down result can be zero: with one decimal "-0.04" gives "0.0", while
          // "-0.05" rounds away from zero to "-0.1" and keeps its sign.
          const std::string down_sign = m == 0 ? "" : sign;
          const std::string up = std::string(19 - up_sign.size() - written(m + 1, d).size(), ' ') +
                                 up_sign + written(m + 1, d);
          const std::string down = std::string(19 - down_sign.size() - written(m, d).size(), ' ') +
                                   down_sign + written(m, d);
          // With m = 267 and d = 2 this is "2.675", which must give "2.68" although the nearest
          // double lies below it. The text with a final 4, "2.674", must give "2.67".
          const std::string half = sign + written(m, d) + "5";
          const std::string below = sign + written(m, d) + "4";
          SCOPED_TRACE(half);
          EXPECT_EQ(str->Evaluate(Record(schema, {{"valor", half}}).data()).text, up);
          EXPECT_EQ(str->Evaluate(Record(schema, {{"valor", below}}).data()).text, down);
          checked += 2;
        }
      }
    }
  }
  // Guards against loops that run empty and so pass without testing anything; as written they make
  // 7656 checks.
  EXPECT_GT(checked, 1000);
}

struct NumberCase {
  const char* expression;
  FieldValues record;
  double expected;
};

TEST(ExpressionTest, NumericFieldsReadLikeAtof) {
  const Schema schema = TestSchema();
  // As many characters as form a number are used and the rest ignored: "1.5E" gives 1.5 and "1,5"
  // gives 1. A field that starts with no number gives 0, as does a sign parted from its digits.
  // cuenta is read from its four binary bytes, tried at both ends of the 32-bit range.
  const NumberCase cases[] = {
      {"importe", {{"importe", ""}}, 0.0},
      {"importe", {{"importe", "12.50"}}, 12.5},
      {"importe", {{"importe", "-3"}}, -3.0},
      {"importe", {{"importe", "+4"}}, 4.0},
      {"importe", {{"importe", ".25"}}, 0.25},
      {"importe", {{"importe", "5."}}, 5.0},
      {"importe", {{"importe", "1.5E3"}}, 1500.0},
      {"importe", {{"importe", "1.5E"}}, 1.5},
      {"importe", {{"importe", "2e-2"}}, 0.02},
      {"importe", {{"importe", "1,5"}}, 1.0},
      {"importe", {{"importe", "12abc   "}}, 12.0},
      {"importe", {{"importe", "abc"}}, 0.0},
      {"importe", {{"importe", "inf"}}, 0.0},
      {"importe", {{"importe", "nan"}}, 0.0},
      {"importe", {{"importe", "0x10"}}, 0.0},
      {"importe", {{"importe", "- 5"}}, 0.0},
      {"valor", {{"valor", "1e-999"}}, 0.0},
      {"valor", {{"valor", "12345678901234567890"}}, 12345678901234567890.0},
      {"valor", {{"valor", "0.1"}}, 0.1},
      {"cuenta", {{"cuenta", "-2"}}, -2.0},
      {"cuenta", {{"cuenta", "2147483647"}}, 2147483647.0},
      {"cuenta", {{"cuenta", "-2147483648"}}, -2147483648.0},
      {"n_orden + 1 - importe", {{"n_orden", "7"}, {"importe", "0.5"}}, 7.5},
      {"10 - 2 - 3", {}, 5.0},
      {"-n_orden", {{"n_orden", "7"}}, -7.0},
      {"- -n_orden", {{"n_orden", "7"}}, 7.0},
      {"+n_orden", {{"n_orden", "7"}}, 7.0},
      {"1.", {}, 1.0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.expression);
    auto expression = MustCompile(c.expression, schema);
    if (expression == nullptr) continue;
    EXPECT_EQ(expression->Type(), ValueType::kNumeric);
    EXPECT_EQ(expression->Width(), 0);
    const Value value = expression->Evaluate(Record(schema, c.record).data());
    EXPECT_EQ(value.type, ValueType::kNumeric);
    // Compared exactly and not within a tolerance, so 0.1 must come out as the very double the
    // compiler makes of it.
    EXPECT_EQ(value.number, c.expected);
  }
  auto huge = MustCompile("valor", schema);
  ASSERT_NE(huge, nullptr);
  // A number too large for a double becomes infinite here and keeps its sign, whereas
  // codec::ParseNumber is expected to give 0 for "1e999".
  EXPECT_EQ(huge->Evaluate(Record(schema, {{"valor", "-1e999"}}).data()).number, -HUGE_VAL);
}

struct LogicalCase {
  const char* expression;
  FieldValues record;
  bool expected;
};

// Asks each condition twice, through EvaluateLogical and through Evaluate, and the two must agree.
// The deleted flag applies to every record of the call, so live and deleted cases need separate
// lists.
void CheckLogicalCases(const std::vector<LogicalCase>& cases, bool deleted = false) {
  const Schema schema = TestSchema();
  for (const LogicalCase& c : cases) {
    SCOPED_TRACE(c.expression);
    auto expression = MustCompile(c.expression, schema);
    if (expression == nullptr) continue;
    const Record record(schema, c.record, deleted);
    EXPECT_EQ(expression->Type(), ValueType::kLogical);
    EXPECT_EQ(expression->Width(), 0);
    EXPECT_EQ(expression->EvaluateLogical(record.data()), c.expected);
    const Value value = expression->Evaluate(record.data());
    EXPECT_EQ(value.type, ValueType::kLogical);
    EXPECT_EQ(value.logical, c.expected);
  }
}

TEST(ExpressionTest, EqualsPadsTheShorterTextWithBlanks) {
  // '=' and the order comparisons treat the shorter text as if filled with blanks, so 'AB' equals
  // 'AB '. '==' also compares lengths, and a field counts with its padding: descrip matches only
  // 'AB' with eight blanks after it. A tab is below the blank it is compared with, hence 'AB\t' <
  // 'AB'. Bytes compare as unsigned: 0xE9 is 233 and comes after 'z', where a signed char would be
  // negative.
  CheckLogicalCases({
      {"descrip = 'AB'", {{"descrip", "AB"}}, true},
      {"'AB' = descrip", {{"descrip", "AB"}}, true},
      {"descrip = 'ABC'", {{"descrip", "AB"}}, false},
      {"'ABC' = 'AB'", {}, false},
      {"'AB' = 'ABC'", {}, false},
      {"'AB ' = 'AB'", {}, true},
      {"'AB' = 'AB  '", {}, true},
      {"'' = '   '", {}, true},
      {"'' = 'A'", {}, false},
      {"'AB' == 'AB'", {}, true},
      {"'AB' == 'AB '", {}, false},
      {"descrip == 'AB'", {{"descrip", "AB"}}, false},
      {"descrip == 'AB        '", {{"descrip", "AB"}}, true},
      {"'AB' <> 'AB '", {}, false},
      {"'AB' <> 'ABC'", {}, true},
      {"'AB' # 'ABC'", {}, true},
      {"'AB' != 'AB'", {}, false},
      {"'AB' < 'ABC'", {}, true},
      {"'AB' < 'AB '", {}, false},
      {"'AB' <= 'AB '", {}, true},
      {"'AB' >= 'AB '", {}, true},
      {"'ABC' > 'AB'", {}, true},
      {"'a' > 'B'", {}, true},
      {"'\xE9' > 'z'", {}, true},
      {"'AB\t' < 'AB'", {}, true},
      {"'B' < 'AZ'", {}, false},
      {"tiporeg = '1'", {{"tiporeg", "1"}}, true},
      {"tiporeg = '1'", {{"tiporeg", "2"}}, false},
      {"tiporeg = '1'", {}, false},
      // The holder's identifier: the whole 19 characters match; neither a longer text nor a
      // leading part of it does.
      {"idtitular = '2026121809521200012'", kOperation, true},
      {"idtitular = '20261218095212000123'", kOperation, false},
      {"idtitular = '20261218'", kOperation, false},
      {"idtitular = '2026121809521200013'", kOperation, false},
  });
}

TEST(ExpressionTest, NumbersDatesAndLogicalsCompare) {
  // valor - valor is NaN for an infinite field, so it is unequal to everything, 0 included. An
  // empty date comes before any other. T and Y in either case are true; any other content tried, a
  // blank included, is false and never an error.
  CheckLogicalCases({
      {"n_orden = 7", {{"n_orden", "7"}}, true},
      {"n_orden = 7.0", {{"n_orden", " 7"}}, true},
      {"n_orden == 7", {{"n_orden", "7"}}, true},
      {"n_orden <> 7", {{"n_orden", "8"}}, true},
      {"n_orden < 10", {{"n_orden", "9"}}, true},
      {"n_orden > 10", {{"n_orden", "9"}}, false},
      {"importe >= -1.5", {{"importe", "-1.50"}}, true},
      {"importe <= -1.51", {{"importe", "-1.50"}}, false},
      {"cuenta < 0", {{"cuenta", "-2"}}, true},
      {"valor - valor = 0", {{"valor", "1E999"}}, false},
      {"valor - valor <> 0", {{"valor", "1E999"}}, true},
      {"fecha < alta", {{"fecha", "19981231"}, {"alta", "19990101"}}, true},
      {"fecha < alta", {{"fecha", ""}, {"alta", "19990101"}}, true},
      {"fecha = alta", {{"fecha", "19990101"}, {"alta", "19990101"}}, true},
      {"DTOS(fecha) >= '1999'", {{"fecha", "19990101"}}, true},
      {"activo", {{"activo", "T"}}, true},
      {"activo", {{"activo", "t"}}, true},
      {"activo", {{"activo", "Y"}}, true},
      {"activo", {{"activo", "y"}}, true},
      {"activo", {{"activo", "F"}}, false},
      {"activo", {{"activo", "?"}}, false},
      {"activo", {}, false},
      {"activo = .T.", {{"activo", "T"}}, true},
      {"activo = .f.", {{"activo", "T"}}, false},
      {"activo <> .F.", {{"activo", "T"}}, true},
      {"activo # .T.", {{"activo", "N"}}, true},
      {"activo == .T.", {{"activo", "y"}}, true},
  });
}

TEST(ExpressionTest, OperatorsBindInTheirOrder) {
  // From tightest to loosest: sums, comparisons, .NOT., .AND., .OR. So .NOT. n_orden = 8 negates
  // the comparison, and .NOT. .F. .AND. .F. is false because only the first .F. is negated. In
  // "7.AND." the point belongs to the operator and not to the number, so blanks around operators
  // are optional.
  CheckLogicalCases({
      {".NOT. .F. .AND. .F.", {}, false},
      {".T. .OR. .T. .AND. .F.", {}, true},
      {".F. .AND. .T. .OR. .T.", {}, true},
      {"(.T. .OR. .T.) .AND. .F.", {}, false},
      {"!.T..OR..T.", {}, true},
      {"!(.T..OR..T.)", {}, false},
      {".NOT. n_orden = 8", {{"n_orden", "7"}}, true},
      {".NOT..NOT.n_orden=7", {{"n_orden", "7"}}, true},
      {"n_orden + 1 = 8", {{"n_orden", "7"}}, true},
      {"1 - 2 - 3 = -4", {}, true},
      {"2 = 1 + 1 .AND. 'A' + 'B' = 'AB'", {}, true},
      {"n_orden = 7.AND.tiporeg = '1'", {{"n_orden", "7"}, {"tiporeg", "1"}}, true},
      {"n_orden=7.OR.tiporeg='1'", {{"n_orden", "8"}, {"tiporeg", "2"}}, false},
      {".T. = .T. = .T.", {}, true},
      {".T. = .F. = .F.", {}, true},
  });
}

TEST(ExpressionTest, DeletedReadsTheDeletionFlag) {
  const std::vector<LogicalCase> on_live = {
      {"DELETED()", {}, false},
      {".NOT.DELETED()", {}, true},
      {"!DELETED()", {}, true},
      {".not.deleted().and.tiporeg='1'", {{"tiporeg", "1"}}, true},
  };
  CheckLogicalCases(on_live, false);
  // The same expressions as above, on records that differ only in the flag byte, so each answer
  // must turn around.
  const std::vector<LogicalCase> on_deleted = {
      {"DELETED()", {}, true},
      {".NOT.DELETED()", {}, false},
      {"!DELETED()", {}, false},
      {".not.deleted().and.tiporeg='1'", {{"tiporeg", "1"}}, false},
  };
  CheckLogicalCases(on_deleted, true);
}

TEST(ExpressionTest, NamesIgnoreCase) {
  // Covers field names, functions, operators and the logical constants. Quoted text is different:
  // it is compared byte by byte, case included.
  CheckLogicalCases({
      {"IDTITULAR = '2026121809521200012'", kOperation, true},
      {"IdTitular = '2026121809521200012'", kOperation, true},
      {"dtos(FECHA) = '19990315' .And. Str(N_Orden, 4) = '   7'", kOperation, true},
      {"Deleted() .oR. .t.", {}, true},
  });
}

TEST(ExpressionTest, TypesAndWidths) {
  const Schema schema = TestSchema();
  struct Case {
    const char* expression;
    ValueType type;
    int width;
  };
  // Only texts and dates have a width, and a sum of texts adds its parts: 19 + 10 = 29. DTOS keeps
  // the 8 of its date but changes the type, which is what lets a date be joined into a key.
  const Case cases[] = {
      {"idtitular", ValueType::kCharacter, 19},
      {"idtitular+descrip", ValueType::kCharacter, 29},
      {"'abc'", ValueType::kCharacter, 3},
      {"fecha", ValueType::kDate, 8},
      {"DTOS(fecha)", ValueType::kCharacter, 8},
      {"STR(n_orden)", ValueType::kCharacter, 10},
      {"STR(n_orden, 4)", ValueType::kCharacter, 4},
      {"STR(importe, 12, 2)", ValueType::kCharacter, 12},
      {"nota", ValueType::kCharacter, 10},
      {"n_orden", ValueType::kNumeric, 0},
      {"cuenta", ValueType::kNumeric, 0},
      {"valor", ValueType::kNumeric, 0},
      {"activo", ValueType::kLogical, 0},
      {".T.", ValueType::kLogical, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    auto expression = MustCompile(c.expression, schema);
    if (expression == nullptr) continue;
    EXPECT_EQ(expression->Type(), c.type);
    EXPECT_EQ(expression->Width(), c.width);
  }
}

TEST(ExpressionTest, FastPathsOfAnotherTypeAnswerNothing) {
  const Schema schema = TestSchema();
  const Record record(schema, kOperation);
  auto number = MustCompile("n_orden", schema);
  auto text = MustCompile("descrip", schema);
  ASSERT_NE(number, nullptr);
  ASSERT_NE(text, nullptr);
  std::string out = "kept";
  // Asking for the wrong type is no error: the text is left as it was, and the logical answer
  // below is false. Callers that need to tell this from a real false must look at Type() first.
  number->EvaluateText(record.data(), &out);
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(text->EvaluateLogical(record.data()));
}

TEST(ExpressionTest, OneCompiledExpressionServesEveryRecord) {
  const Schema schema = TestSchema();
  auto condition = MustCompile("idtitular = '2026121809521200012' .AND. .NOT. DELETED()", schema);
  ASSERT_NE(condition, nullptr);
  const Record mine(schema, kOperation);
  const Record other(schema, {{"idtitular", "2026121809521200099"}});
  const Record gone(schema, kOperation, true);
  EXPECT_TRUE(condition->EvaluateLogical(mine.data()));
  EXPECT_FALSE(condition->EvaluateLogical(other.data()));
  EXPECT_FALSE(condition->EvaluateLogical(gone.data()));
  // Asked again after the other two records: the answer must depend only on the bytes passed in,
  // with nothing kept from an earlier record.
  EXPECT_TRUE(condition->EvaluateLogical(mine.data()));
}

struct ErrorCase {
  // A std::string and not a C string, because one case has a NUL as its 14th character, which has
  // to reach the compiler.
  std::string expression;
  const char* reason;  // a part of the message
};

TEST(ExpressionTest, RefusesBadExpressionsWithAReason) {
  const Schema schema = TestSchema();
  // Types are checked while compiling, so a bad expression fails before any record is read. A date
  // compares with neither a number nor a text; DTOS has to convert it first. STR's width must be a
  // constant, since the width of the result is fixed at compile time; a field, 0, 256 and a
  // fraction are all refused. The offset in a message points at the opening quote: in descrip =
  // "abc it is character 10.
  const ErrorCase cases[] = {
      {"descrip + n_orden", "'+' needs two texts or two numbers"},
      {"n_orden + descrip", "'+' needs two texts or two numbers"},
      {"descrip - descrip", "'-' needs two numbers"},
      {"fecha + 1", "'+' needs"},
      {"-descrip", "sign before a text"},
      {"fecha = 19990101", "cannot compare a date with a number"},
      {"fecha = '19990101'", "cannot compare a date with a text"},
      {"descrip = 1", "cannot compare a text with a number"},
      {"activo < .T.", "logical values compare only for equality"},
      {"n_orden .AND. .T.", "'.AND.' needs logical operands, not a number"},
      {".T. .AND. descrip", "'.AND.' needs logical operands, not a text"},
      {"tiporeg .OR. .T.", "'.OR.' needs logical operands"},
      {".NOT. descrip", "'.NOT.' needs a logical operand"},
      {"!n_orden", "'.NOT.' needs a logical operand"},
      {"nosuch = 1", "unknown field 'nosuch'"},
      {"idtitula", "unknown field"},
      {"NOSUCH(1)", "unknown function 'NOSUCH'"},
      {"UPPER(descrip)", "unknown function"},
      {"STR(descrip)", "STR() takes a number"},
      {"STR()", "STR() takes a number"},
      {"STR(1, 2, 3, 4)", "STR() takes a number"},
      {"STR(n_orden, n_orden)", "STR() width"},
      {"STR(n_orden, 0)", "STR() width"},
      {"STR(n_orden, 256)", "STR() width"},
      {"STR(n_orden, 4.5)", "STR() width"},
      {"STR(n_orden, -4)", "STR() width"},
      {"STR(n_orden, 4, -1)", "STR() decimals"},
      {"STR(n_orden, 4, 19)", "STR() decimals"},
      {"DTOS(descrip)", "DTOS() takes one date"},
      {"DTOS()", "DTOS() takes one date"},
      {"DTOS(fecha, fecha)", "DTOS() takes one date"},
      {"DELETED(1)", "DELETED() takes no arguments"},
      {"", "empty expression"},
      {"   ", "empty expression"},
      {"descrip = ", "unexpected end of expression"},
      {"(descrip", "')' expected"},
      {"descrip)", "unexpected ')'"},
      {"DTOS(fecha", "')' expected"},
      {"'abc", "unterminated text at offset 0"},
      {"descrip = \"abc", "unterminated text at offset 10"},
      {"'abc\"", "unterminated text"},
      {"descrip @ 'a'", "unexpected character '@'"},
      {"n_orden * 2", "unexpected character '*'"},
      {std::string("descrip = 'a'\0", 14), "unexpected character '\\x00'"},
      {".FOO.", "unknown operator '.FOO.'"},
      {".T. .AND .T.", "'.' expected"},
      {"1 2", "unexpected '2'"},
      {"descrip descrip", "unexpected 'descrip'"},
      {"= 1", "unexpected '='"},
      {"!= 1", "unexpected '!='"},
      {".T. .AND.", "unexpected end of expression"},
      {"()", "unexpected ')'"},
      {"STR(1,)", "unexpected ')'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.expression);
    std::string error;
    EXPECT_EQ(Expression::Compile(c.expression, schema, &error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << "error: " << error;
    // The error argument may be left out; the refusal must be the same without it.
    EXPECT_EQ(Expression::Compile(c.expression, schema), nullptr);
  }
}

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ExpressionTest, DeepNestingIsRefusedLongChainsAreNot) {
  const Schema schema = TestSchema();
  // 150 levels are refused and 90 below are accepted, so the limit lies between. A chain of '='
  // counts as nesting, unlike the chains of '+' and .AND. further down. The 100000 brackets must
  // end in an error and not in an exhausted stack.
  const std::string too_deep[] = {
      Repeated("(", 150) + "1" + Repeated(")", 150),
      Repeated("!", 150) + ".T.",
      Repeated(".NOT.", 150) + ".T.",
      Repeated("-", 150) + "1",
      ".T." + Repeated(" = .T.", 150),
      Repeated("STR(", 150) + "1" + Repeated(")", 150),
      Repeated("(", 100000),
  };
  for (const std::string& text : too_deep) {
    // Shows only the start of the text, which can be 100000 characters long.
    SCOPED_TRACE(text.substr(0, 20));
    std::string error;
    EXPECT_EQ(Expression::Compile(text, schema, &error), nullptr);
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
  }

  const std::string deep_enough[] = {
      Repeated("(", 90) + "1" + Repeated(")", 90) + " = 1",
      Repeated("!", 90) + ".T.",
      ".T." + Repeated(" = .T.", 90),
  };
  for (const std::string& text : deep_enough) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_NE(MustCompile(text, schema), nullptr);
  }

  // Chains of one operator stay flat however long they are.
  const Record record(schema, {{"descrip", "ABCDEFGHIJ"}, {"n_orden", "1"}});
  // One field and 4999 more make 5000 times 10 characters, a width of 50000 that is still allowed.
  auto concatenation = MustCompile("descrip" + Repeated("+descrip", 4999), schema);
  ASSERT_NE(concatenation, nullptr);
  EXPECT_EQ(concatenation->Width(), 50000);
  EXPECT_EQ(concatenation->Evaluate(record.data()).text, Repeated("ABCDEFGHIJ", 5000));
  // 10000 terms of 1 each, so a single term dropped or counted twice makes the comparison false.
  auto sum = MustCompile("n_orden" + Repeated("+n_orden", 9999) + " = 10000", schema);
  ASSERT_NE(sum, nullptr);
  EXPECT_TRUE(sum->EvaluateLogical(record.data()));
  auto conjunction = MustCompile(".T." + Repeated(" .AND. n_orden = 1", 5000), schema);
  ASSERT_NE(conjunction, nullptr);
  EXPECT_TRUE(conjunction->EvaluateLogical(record.data()));

  std::string error;
  // 7001 fields of 10 characters would give 70010, which is over the limit on a text's width. The
  // refusal is for length and not for depth.
  EXPECT_EQ(Expression::Compile("descrip" + Repeated("+descrip", 7000), schema, &error), nullptr);
  EXPECT_NE(error.find("text result too long"), std::string::npos) << error;
}

TEST(ExpressionTest, FieldsThatDoNotFitTheirRecordAreRefused) {
  struct Case {
    const char* what;
    FieldDef field;
    int record_length;
  };
  // Evaluate receives a bare pointer and no length, so a field's place has to be checked while
  // compiling. In the first case offset 1 plus width 10 ends at 11 in a record of 10. The last two
  // do lie inside the record, but their widths are not those of a date (8) and an integer (4).
  const Case cases[] = {
      {"past the end", {"F", 'C', 10, 0, 1}, 10},
      {"over the deletion flag", {"F", 'C', 5, 0, 0}, 10},
      {"no width", {"F", 'C', 0, 0, 1}, 10},
      {"negative width", {"F", 'N', -3, 0, 1}, 10},
      {"date of 7", {"F", 'D', 7, 0, 1}, 10},
      {"integer of 2", {"F", 'I', 2, 0, 1}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Schema schema;
    schema.fields.push_back(c.field);
    schema.record_length = c.record_length;
    std::string error;
    EXPECT_EQ(Expression::Compile("f", schema, &error), nullptr);
    EXPECT_NE(error.find("does not fit its record"), std::string::npos) << error;
  }
}

TEST(SchemaTest, FindIgnoresAsciiCaseOnly) {
  Schema schema;
  schema.fields = {
      {"IDTITULAR", 'C', 19, 0, 1}, {"N_ORDEN", 'N', 4, 0, 20}, {"\xC1REA", 'C', 2, 0, 24}};
  schema.record_length = 26;
  EXPECT_EQ(schema.Find("IDTITULAR"), 0);
  EXPECT_EQ(schema.Find("idtitular"), 0);
  EXPECT_EQ(schema.Find("IdTiTuLaR"), 0);
  EXPECT_EQ(schema.Find("n_orden"), 1);
  // Bytes 0xC1 and 0xE1 are the two cases of one accented letter in the Windows ANSI code page.
  // Only A to Z are folded, so the first byte must match exactly while "rea" still matches "REA".
  EXPECT_EQ(schema.Find("\xC1rea"), 2);
  EXPECT_EQ(schema.Find("\xE1rea"), -1);
  // The whole name has to match: neither a leading part of it nor a trailing blank is accepted.
  EXPECT_EQ(schema.Find("idtitula"), -1);
  EXPECT_EQ(schema.Find("idtitular "), -1);
  EXPECT_EQ(schema.Find(""), -1);
  // A schema without fields answers -1 like any failed search, so callers need no separate test
  // for it.
  EXPECT_EQ(Schema().Find("idtitular"), -1);
}

}  // namespace
}  // namespace xbase
