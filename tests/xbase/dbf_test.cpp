// The DBF header and field codecs as pure functions over bytes: the header the engine writes,
// headers of other tools and damaged ones, how many records a file holds, and every value kind
// in and out of every field type.

#include "xbase/dbf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "xbase/field_codec.h"

namespace xbase {
namespace {

// The codec takes unsigned bytes. The pointer looks into the string's own storage, so the string
// must outlive every use of it and must not be resized meanwhile.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Reports a failed build with EXPECT, because gtest's ASSERT macros need a void function; the
// caller then goes on with whatever text it got.
std::string Header(const std::vector<FieldSpec>& fields) {
  std::string h;
  EXPECT_TRUE(dbf::BuildHeader(fields, &h).ok());
  return h;
}

TEST(DbfHeader, NewTableHeaderIsDbaseThree) {
  const std::string h =
      Header({{"idtitular", 'C', 19, 0}, {"n_orden", 'N', 4, 0}, {"fecha", 'D', 8, 0}});
  // 32 bytes of file header, 32 for each of the three fields and one terminator make 129. ASSERT
  // stops the test here, since the lines below index fixed offsets in the text.
  ASSERT_EQ(h.size(), 32u + 3 * 32 + 1);
  EXPECT_EQ(static_cast<uint8_t>(h[0]), 0x03);       // dBase III, no memo
  EXPECT_EQ(static_cast<uint8_t>(h[29]), 0x03);      // Windows ANSI
  EXPECT_EQ(dbf::Get32(U(h) + 4), 0u);               // no records
  EXPECT_EQ(dbf::Get16(U(h) + 8), 32 + 3 * 32 + 1);  // header length
  // The extra 1 is the deletion flag that stands before the first field: 1 + 19 + 4 + 8 = 32.
  EXPECT_EQ(dbf::Get16(U(h) + 10), 1 + 19 + 4 + 8);  // record length
  EXPECT_EQ(static_cast<uint8_t>(h.back()), 0x0D);
  // The spec gave the name in lower case and the header must hold it in upper case. The explicit
  // length of 10 keeps the NUL after the nine letters in the comparison.
  EXPECT_EQ(std::string(h.data() + 32, 10), std::string("IDTITULAR\0", 10));
  EXPECT_EQ(h[32 + 11], 'C');
  EXPECT_EQ(static_cast<uint8_t>(h[32 + 16]), 19);
  EXPECT_EQ(h[64 + 11], 'N');
  EXPECT_EQ(static_cast<uint8_t>(h[64 + 16]), 4);
  EXPECT_EQ(h[96 + 11], 'D');
  // Today's date as YY (years since 1900), MM, DD.
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  EXPECT_EQ(static_cast<uint8_t>(h[1]), local.tm_year);
  // tm_mon counts from 0 and the header from 1: December is 11 here and 12 in the file.
  EXPECT_EQ(static_cast<uint8_t>(h[2]), local.tm_mon + 1);
  EXPECT_EQ(static_cast<uint8_t>(h[3]), local.tm_mday);
}

TEST(DbfHeader, BadFieldSpecsAreRefused) {
  struct Case {
    std::vector<FieldSpec> fields;
    const char* why;
  };
  // Each case breaks one rule. N(5,4) has room for the point and four decimals but for no digit
  // before them, and "A" with "a" is a duplicate because names are compared without regard to
  // case.
  const Case cases[] = {
      {{}, "no fields"},
      {{{"", 'C', 5, 0}}, "empty name"},
      {{{"ELEVENCHARS", 'C', 5, 0}}, "name too long"},
      {{{"1ST", 'C', 5, 0}}, "name starts with a digit"},
      {{{"A B", 'C', 5, 0}}, "blank in name"},
      {{{"A", 'C', 0, 0}}, "C width 0"},
      {{{"A", 'C', 255, 0}}, "C width 255"},
      {{{"A", 'N', 21, 0}}, "N width 21"},
      {{{"A", 'N', 5, 4}}, "no room for point and digit"},
      {{{"A", 'D', 10, 0}}, "D width 10"},
      {{{"A", 'L', 2, 0}}, "L width 2"},
      {{{"A", 'I', 8, 0}}, "I width 8"},
      {{{"A", 'M', 10, 0}}, "memo"},
      {{{"A", 'C', 5, 0}, {"a", 'N', 3, 0}}, "same name twice"},
  };
  for (const Case& c : cases) {
    std::string h;
    Status s = dbf::BuildHeader(c.fields, &h);
    EXPECT_FALSE(s.ok()) << c.why;
    EXPECT_EQ(s.failure(), Failure::kBadArgument) << c.why;
  }
}

// A good header of fields C(5), N(4,1) and n records, with its records blank.
std::string GoodFile(int records) {
  // A record is 10 bytes: the blank deletion flag, "ABCDE" and " 1.5". With the header of 32 + 2 *
  // 32 + 1 = 97 bytes and the end mark, three records make a file of 128.
  std::string h = Header({{"NAME", 'C', 5, 0}, {"QTY", 'N', 4, 1}});
  // BuildHeader states no records, so the count at byte 4 is patched to agree with the records
  // added below.
  dbf::Put32(reinterpret_cast<uint8_t*>(h.data()) + 4, static_cast<uint32_t>(records));
  for (int i = 0; i < records; ++i) h += " ABCDE 1.5";
  h += '\x1A';
  return h;
}

TEST(DbfHeader, ParsesItsOwnHeader) {
  const std::string f = GoodFile(3);
  dbf::Layout layout;
  ASSERT_TRUE(dbf::ParseHeader(U(f), f.size(), f.size(), &layout).ok());
  ASSERT_EQ(layout.schema.fields.size(), 2u);
  EXPECT_EQ(layout.schema.fields[0].name, "NAME");
  EXPECT_EQ(layout.schema.fields[0].offset, 1);
  EXPECT_EQ(layout.schema.fields[1].type, 'N');
  EXPECT_EQ(layout.schema.fields[1].decimals, 1);
  // Byte 0 is the deletion flag and NAME takes bytes 1 to 5, so QTY starts at 6 and ends with the
  // record at 10.
  EXPECT_EQ(layout.schema.fields[1].offset, 6);
  EXPECT_EQ(layout.header_count, 3u);
  EXPECT_EQ(layout.record_length, 10u);
  dbf::Extent extent;
  EXPECT_TRUE(dbf::CheckExtent(layout, f.size(), &extent).ok());
  // 31 bytes follow the header: three records of 10 and the end mark, which must not be taken for
  // the start of a fourth.
  EXPECT_EQ(extent.whole, 3u);
}

TEST(DbfHeader, DamagedHeadersAreRefusedWithAReason) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // a part of LastError's text
  };
  std::string good = GoodFile(2);
  // Overwrites exactly as many bytes as it is given, so the file keeps its size and a case differs
  // from the good file only where it says. It works on a copy; good stays as it is for the next
  // case.
  auto with = [&](size_t at, std::string bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  // Only the 32 fixed bytes and the terminator. The header length is set to 33 to match, so the
  // refusal comes from the lack of fields and not from a length that runs past the end.
  std::string no_fields = good.substr(0, 32) + "\x0D";
  dbf::Put16(reinterpret_cast<uint8_t*>(no_fields.data()) + 8, 33);
  // The good file is 118 bytes with a header of 97, so a length of 0x7FFF runs past its end and
  // 0x60, which is 96, is one short. The explicit string lengths keep the zero bytes, where a
  // plain C string would stop. The date case changes only the type byte: NAME becomes a D field
  // that is still 5 wide.
  const Case cases[] = {
      {"empty", "", "too short"},
      {"ten bytes", good.substr(0, 10), "too short"},
      {"unknown version", with(0, std::string(1, '\x00')), "version byte 0x00"},
      {"version FF", with(0, std::string(1, '\xFF')), "version byte 0xFF"},
      {"header length past the end", with(8, std::string("\xFF\x7F", 2)), "past the end"},
      {"header length too short", with(8, std::string("\x20\x00", 2)), "too short"},
      // One byte short: the first record would start on the end mark, all shifted by a byte.
      {"header length one byte short", with(8, std::string("\x60\x00", 2)), "end mark"},
      {"no fields", no_fields, "too short"},
      {"record length too small", with(10, std::string("\x05\x00", 2)), "disagrees"},
      {"field width 0", with(32 + 16, std::string(1, '\0')), "width 0"},
      {"name not text", with(32, std::string("\x01\x02", 2)), "not text"},
      {"no name", with(32, std::string(11, '\0')), "no name"},
      {"no type", with(32 + 11, std::string(1, '\0')), "no type"},
      {"date of width 3", with(32 + 11, "D"), "does not allow"},
  };
  for (const Case& c : cases) {
    dbf::Layout layout;
    Status s = dbf::ParseHeader(U(c.bytes), c.bytes.size(), c.bytes.size(), &layout);
    EXPECT_EQ(s.failure(), Failure::kDamaged) << c.name;
    EXPECT_NE(s.message().find(c.reason), std::string::npos) << c.name << ": " << s.message();
  }
}

TEST(DbfHeader, ToleratedDamage) {
  std::string good = GoodFile(2);
  dbf::Layout layout;
  // A terminator overwritten: the descriptors still fill the header exactly.
  std::string no_terminator = good;
  no_terminator[32 + 2 * 32] = 'x';
  ASSERT_TRUE(
      dbf::ParseHeader(U(no_terminator), no_terminator.size(), no_terminator.size(), &layout).ok());
  EXPECT_EQ(layout.schema.fields.size(), 2u);
  // An 11-character name with no NUL has lost its end: refused, with the reason.
  std::string long_name = good;
  // Fills all 11 bytes of the name slot, so no byte is left for the NUL that ends a name.
  long_name.replace(32, 11, "ABCDEFGHIJK");
  const Status refused =
      dbf::ParseHeader(U(long_name), long_name.size(), long_name.size(), &layout);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("no NUL"), std::string::npos) << refused.message();
  // A record length longer than the fields: records are that far apart.
  std::string padded = Header({{"NAME", 'C', 5, 0}});
  // The flag and NAME take 6 bytes but the header says 8. The layout keeps 8 as the distance
  // between records, and the schema keeps 6 as the bytes its fields cover; stepping by 6 would
  // misread every record after the first.
  dbf::Put16(reinterpret_cast<uint8_t*>(padded.data()) + 10, 8);
  ASSERT_TRUE(dbf::ParseHeader(U(padded), padded.size(), padded.size(), &layout).ok());
  EXPECT_EQ(layout.record_length, 8u);
  EXPECT_EQ(layout.schema.record_length, 6);
}

TEST(DbfHeader, VisualFoxProHeaderWithBacklink) {
  // Version 0x30, an I field, a hidden _NullFlags field, 263 bytes of backlink after 0x0D.
  std::string h(32, '\0');
  h[0] = 0x30;
  // Sets only the name, the type at byte 11 and the width at byte 16. The field's place in the
  // record is not stated, so it has to come from the widths before it: COUNT starts at 1 + 6 = 7.
  auto field = [](const char* name, char type, int width) {
    std::string d(32, '\0');
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = type;
    d[16] = static_cast<char>(width);
    return d;
  };
  h += field("NAME", 'C', 6) + field("COUNT", 'I', 4) + field("_NullFlags", '0', 1);
  h += '\x0D';
  h += std::string(263, '\0');
  // Set once the terminator and backlink are in place, because the stated length covers them: 32 +
  // 96 + 1 + 263 = 392. Records start there and not right after 0x0D.
  dbf::Put16(reinterpret_cast<uint8_t*>(h.data()) + 8, static_cast<uint16_t>(h.size()));
  dbf::Put16(reinterpret_cast<uint8_t*>(h.data()) + 10, 1 + 6 + 4 + 1);
  dbf::Put32(reinterpret_cast<uint8_t*>(h.data()) + 4, 1);
  // A blank deletion flag and the six bytes of NAME; COUNT's four binary bytes, lowest first, and
  // the flags byte follow, 12 bytes in all.
  std::string record = " HELLO ";
  record += std::string("\x2A\x00\x00\x00", 4);  // 42
  record += '\0';
  const std::string file = h + record + '\x1A';
  dbf::Layout layout;
  ASSERT_TRUE(dbf::ParseHeader(U(file), file.size(), file.size(), &layout).ok());
  EXPECT_EQ(layout.header_length, 32u + 3 * 32 + 1 + 263);
  ASSERT_EQ(layout.schema.fields.size(), 3u);
  EXPECT_EQ(layout.schema.fields[2].type, '0');
  const char* r = file.data() + layout.header_length;
  int32_t count = 0;
  ASSERT_TRUE(codec::ReadInteger(layout.schema.fields[1], r, &count).ok());
  EXPECT_EQ(count, 42);
  std::string flags;
  ASSERT_TRUE(codec::ReadText(layout.schema.fields[2], r, &flags).ok());
  EXPECT_EQ(flags, std::string(1, '\0'));
  // A writable copy of the 12-byte record, since the file text is const. The hidden field can be
  // read as raw bytes but not written.
  char copy[16];
  std::memcpy(copy, r, 12);
  EXPECT_FALSE(codec::WriteText(layout.schema.fields[2], "x", copy).ok());
  // A blank record keeps binary fields binary.
  const std::string blank = dbf::BlankRecord(layout);
  // Four blanks here would read back as 0x20202020, or 538976288, where a new record's integer
  // should be 0.
  EXPECT_EQ(blank.substr(7, 4), std::string(4, '\0'));
  EXPECT_EQ(blank.substr(1, 6), "      ");
}

TEST(DbfHeader, RecordsHeldByTheFileAgainstTheCount) {
  dbf::Layout layout;
  const std::string f = GoodFile(0);
  ASSERT_TRUE(dbf::ParseHeader(U(f), f.size(), f.size(), &layout).ok());
  const uint64_t hl = layout.header_length;  // records of 10 bytes
  using K = DamageInfo::Kind;
  struct Case {
    uint32_t count;
    uint64_t size;
    K damage;
    // The complete records the file has room for, whatever the header's count says.
    uint32_t whole;
    // The bytes after the last counted record: with a count of 2 and 31 bytes past the header, 31
    // - 2 * 10 = 11.
    uint64_t tail;
    // The bytes of an incomplete last record: 25 bytes leave 5. A single byte left over is taken
    // for the end mark, so 31 leaves 0.
    uint32_t cut;
  };
  // One record and an end mark past the count are still accepted, as an append that had not yet
  // updated the header. So a tail of 11 passes, while 12 is kPastCount. Any count above the whole
  // records is kShort.
  const Case cases[] = {
      {3, hl + 30 + 1, K::kNone, 3, 1, 0},        // as it should be
      {3, hl + 30, K::kNone, 3, 0, 0},            // no end marker
      {0, hl, K::kNone, 0, 0, 0},                 // empty, no end marker
      {2, hl + 30 + 1, K::kNone, 3, 11, 0},       // an append that died before counting: a tail
      {2, hl + 30, K::kNone, 3, 10, 0},           // ... without its end marker
      {2, hl + 25, K::kNone, 2, 5, 5},            // ... or cut short
      {1, hl + 30 + 1, K::kPastCount, 3, 21, 0},  // two records past the count
      {0, hl + 30, K::kPastCount, 3, 30, 0},      // a count of 0 on a table of 3
      {2, hl + 32, K::kPastCount, 3, 12, 2},      // one record and a cut one past it
      {5, hl + 30 + 1, K::kShort, 3, 0, 0},       // the count says more than the file holds
      {4, hl + 35, K::kShort, 3, 0, 5},           // a cut fourth record
      {7, hl, K::kShort, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Only the count varies between cases; the header and record lengths stay as parsed, and
    // CheckExtent works from these and a size, without any file bytes.
    layout.header_count = c.count;
    dbf::Extent e;
    const Status s = dbf::CheckExtent(layout, c.size, &e);
    const std::string where = std::to_string(c.count) + " " + std::to_string(c.size - hl);
    EXPECT_EQ(s.ok(), c.damage == K::kNone) << where << ": " << s.message();
    EXPECT_EQ(s.damage().kind, c.damage) << where;
    EXPECT_EQ(e.whole, c.whole) << where;
    EXPECT_EQ(e.cut, c.cut) << where;
    if (s.ok()) {
      EXPECT_EQ(e.tail, c.tail) << where;
    }
    if (!s.ok()) {
      EXPECT_EQ(s.failure(), Failure::kDamaged);
      EXPECT_EQ(s.damage().stated, c.count) << where;
      EXPECT_EQ(s.damage().held, c.whole) << where;
    }
  }
}

// Offset 1 puts the field right after the deletion flag, so a record of 1 + width bytes is enough
// for it.
FieldDef Field(char type, int width, int decimals = 0) {
  FieldDef f;
  f.name = "F";
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  f.offset = 1;
  return f;
}

std::string Written(const FieldDef& f, double value, bool* ok) {
  // The '#' filling shows which bytes the codec touched: after a refused write all of them must
  // still be there.
  std::string record(1 + f.width, '#');
  *ok = codec::WriteDouble(f, value, record.data()).ok();
  return record.substr(1);
}

TEST(FieldCodec, NumbersAreFormattedAsPrintfDoesOrRefused) {
  // snprintf and strtod take the decimal point from the locale; with a decimal comma the expected
  // texts would not match the stored ones.
  std::setlocale(LC_ALL, "C");
  struct Case {
    double value;
    int width, decimals;
  };
  // 0.125, 0.375 and 2.5 are exact in binary and lie halfway between two results, so they pin the
  // handling of ties to printf's. -999 just fills four characters and -1000 needs five.
  const Case cases[] = {
      {3.14159, 10, 2},      {-3.14159, 10, 2},
      {0.0, 4, 0},           {1999, 4, 0},
      {12345, 4, 0},         {-999, 4, 0},
      {-1000, 4, 0},         {0.125, 6, 2},
      {0.375, 6, 2},         {2.5, 3, 0},
      {99.995, 6, 2},        {1e15, 15, 2},
      {123456789.12, 15, 2}, {999999999999.99, 15, 2},
      {1234.5678, 15, 4},    {-0.001, 6, 2},
      {7.0, 1, 0},           {5e-7, 8, 4},
  };
  for (const Case& c : cases) {
    const FieldDef f = Field('N', c.width, c.decimals);
    bool ok = false;
    const std::string got = Written(f, c.value, &ok);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%*.*f", c.width, c.decimals, c.value);
    std::string e = expected;
    // For -0.001 in N(6,2) printf gives " -0.00". The sign is taken out and a blank put in front,
    // which makes "  0.00" and keeps the width at 6.
    if (e.find_first_not_of("-0. ") == std::string::npos && e.find('-') != std::string::npos) {
      // A value that rounds to zero is written without its minus sign.
      e.replace(e.find('-'), 1, "");
      e.insert(0, " ");
    }
    // printf widens its output when a number needs more room, so a text longer than the field
    // means the codec must refuse: 12345 gives five characters for a width of 4.
    if (e.size() <= static_cast<size_t>(c.width)) {
      EXPECT_TRUE(ok) << c.value;
      EXPECT_EQ(got, e) << c.value;
    } else {
      EXPECT_FALSE(ok) << c.value << " does not fit " << c.width;
      EXPECT_EQ(got, std::string(c.width, '#')) << "nothing written";
    }
  }
  // Starts as true so that the refusal has to come from the call. NaN and infinity have no digits
  // to store.
  bool ok = true;
  Written(Field('N', 10, 2), std::nan(""), &ok);
  EXPECT_FALSE(ok);
  Written(Field('N', 10, 2), HUGE_VAL, &ok);
  EXPECT_FALSE(ok);
}

TEST(FieldCodec, NumberTextReadsAsAtof) {
  struct Case {
    const char* text;
    double value;
  };
  // Reading stops at the first character that cannot continue the number. Unlike C's atof, the
  // words nan and inf, hexadecimal and a value too large for a double all read as 0.
  const Case cases[] = {
      {"  12.5", 12.5}, {"abc", 0},    {"", 0},          {"    ", 0},
      {"  -3", -3},     {"1e3", 1000}, {"12abc", 12},    {"nan", 0},
      {"inf", 0},       {"0x10", 0},   {" +7.25", 7.25}, {".", 0},
      {"-.5", -0.5},    {"5.", 5},     {"1.2.3", 1.2},   {"**********", 0},
      {" 1 2", 1},      {"\t4", 4},    {"1e999", 0},     {"  123456789012.34", 123456789012.34},
  };
  for (const Case& c : cases) EXPECT_EQ(codec::ParseNumber(c.text), c.value) << c.text;
  // Fixed-point texts give exactly the double strtod gives.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const int decimals = static_cast<int>(rng() % 8);
    // A whole number from -10^12 up to just below 10^12, divided by a power of ten. The cast to a
    // signed type comes before the subtraction, or the negative half would wrap around. The fixed
    // seed gives the same values on every run.
    const double v =
        static_cast<double>(static_cast<int64_t>(rng() % 2000000000000) - 1000000000000) /
        std::pow(10.0, decimals);
    char text[64];
    std::snprintf(text, sizeof text, "%20.*f", decimals, v);
    const double parsed = codec::ParseNumber(text);
    const double reference = std::strtod(text, nullptr);
    // Compares the bits, so even a last-place difference or a zero of the other sign fails.
    EXPECT_EQ(std::memcmp(&parsed, &reference, sizeof parsed), 0) << text;
  }
}

TEST(FieldCodec, IntegerReadsTruncate) {
  const FieldDef f = Field('N', 8, 2);
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  // Truncation goes toward zero, so -3.99 gives -3 and not -4. Text without a number is a valid 0,
  // but 3e10 is beyond the int32_t range and is refused rather than wrapped.
  const Case cases[] = {{"   -3.99", true, -3},
                        {"    3.99", true, 3},
                        {"  garbage", true, 0},
                        {"99999999", true, 99999999},
                        {"3e10    ", false, 0}};
  for (const Case& c : cases) {
    std::string record = std::string(" ") + c.text;
    // Pads or cuts the record to the flag and 8 bytes; "  garbage" loses its last letter and still
    // holds no number.
    record.resize(9, ' ');
    int32_t v = -1;
    EXPECT_EQ(codec::ReadInteger(f, record.data(), &v).ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(FieldCodec, TextDateAndLogicalWrites) {
  struct Case {
    char type;
    int width;
    const char* value;
    bool ok;
    const char* stored;
  };
  // A text too long for a C field is accepted only if what would be lost is blanks. Numbers are
  // trimmed and set to the right, and "12a" is refused although ParseNumber would read 12 from
  // such a text: writes are stricter than reads.
  const Case cases[] = {
      {'C', 5, "AB", true, "AB   "},
      {'C', 5, "ABCDE", true, "ABCDE"},
      {'C', 5, "ABCDEF", false, ""},
      {'C', 5, "ABCDE   ", true, "ABCDE"},
      {'C', 5, "", true, "     "},
      {'D', 8, "19991231", true, "19991231"},
      {'D', 8, "", true, "        "},
      {'D', 8, "        ", true, "        "},
      {'D', 8, "1999123", false, ""},
      {'D', 8, "1999-12-31", false, ""},
      {'D', 8, "19991A31", false, ""},
      {'L', 1, "T", true, "T"},
      {'L', 1, "y", true, "T"},
      {'L', 1, "f", true, "F"},
      {'L', 1, "", true, " "},
      {'L', 1, "X", false, ""},
      {'N', 6, " 12.5 ", true, "  12.5"},
      {'N', 6, "", true, "      "},
      {'N', 6, "12a", false, ""},
      {'N', 3, "1234", false, ""},
      {'I', 4, "7", true, "\x07\0\0\0"},
      {'I', 4, "7.5", false, ""},
      {'M', 10, "x", false, ""},
  };
  for (const Case& c : cases) {
    FieldDef f = Field(c.type, c.width, c.type == 'N' ? 1 : 0);
    std::string record(1 + c.width, '#');
    Status s = codec::WriteText(f, c.value, record.data());
    EXPECT_EQ(s.ok(), c.ok) << c.type << " '" << c.value << "'";
    if (c.ok) {
      EXPECT_EQ(record.substr(1), std::string(c.stored, c.width)) << c.type << " " << c.value;
    } else {
      EXPECT_EQ(record.substr(1), std::string(c.width, '#')) << "nothing written";
    }
  }
}

TEST(FieldCodec, ReadsOfEachTypeAndKind) {
  const FieldDef date = Field('D', 8);
  std::string value;
  ASSERT_TRUE(codec::ReadText(date, " 19990101", &value).ok());
  EXPECT_EQ(value, "19990101");
  // The read succeeds, so a caller sees a damaged date as an empty one and not as an error.
  ASSERT_TRUE(codec::ReadText(date, " 1999AB01", &value).ok());
  EXPECT_EQ(value, "        ") << "a date that is not a date reads as blanks";
  const FieldDef text = Field('C', 4);
  ASSERT_TRUE(codec::ReadText(text, " ab  ", &value).ok());
  EXPECT_EQ(value, "ab  ") << "trailing blanks are kept";
  int32_t i = 0;
  double d = 0;
  // The field's type decides and not its content: a C field full of digits still refuses numeric
  // reads.
  EXPECT_FALSE(codec::ReadInteger(text, " 1234", &i).ok());
  EXPECT_FALSE(codec::ReadDouble(text, " 1234", &d).ok());
  const FieldDef integer = Field('I', 4);
  // Lowest byte first, this is 0xFFFFFFFE, which is -2 as a signed 32-bit value.
  const char record[] = " \xFE\xFF\xFF\xFF";
  ASSERT_TRUE(codec::ReadInteger(integer, record, &i).ok());
  EXPECT_EQ(i, -2);
  ASSERT_TRUE(codec::ReadDouble(integer, record, &d).ok());
  EXPECT_EQ(d, -2.0);
  EXPECT_FALSE(codec::ReadText(integer, record, &value).ok());
  char out[5] = {' ', 0, 0, 0, 0};
  // 305419896 is 0x12345678, so each byte differs and a wrong byte order would show.
  ASSERT_TRUE(codec::WriteInteger(integer, 305419896, out).ok());
  EXPECT_EQ(std::string(out + 1, 4), std::string("\x78\x56\x34\x12", 4));
  EXPECT_FALSE(codec::WriteDouble(integer, 1.5, out).ok());
  EXPECT_FALSE(codec::WriteInteger(text, 5, out).ok());
}

}  // namespace
}  // namespace xbase
