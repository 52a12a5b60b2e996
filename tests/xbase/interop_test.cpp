// Tables shared with other DBF software: one the engine writes, read with shapelib's DBF API
// (Debian's libshp); one shapelib writes, opened, read, indexed and extended by the engine,
// then read back by shapelib.

#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine_fixture.h"

namespace xbase::testing {
namespace {

using Interop = EngineTest;

// A null pointer counts as empty text, since a std::string cannot be built from one. Only blanks
// go, at both ends, so "BBVA" padded to the field's width compares equal to the value written.
std::string Trimmed(const char* s) {
  std::string t = s == nullptr ? "" : s;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}

TEST_F(Interop, ShapelibReadsATableTheEngineWrote) {
  Engine& e = engine();
  const std::string path = Path("ENGINE.DBF");
  ASSERT_TRUE(e.CreateTable(path, {{"NAME", 'C', 12, 0},
                                   {"AMOUNT", 'N', 12, 2},
                                   {"N_ORDEN", 'N', 4, 0},
                                   {"RATIO", 'F', 10, 3},
                                   {"DAY", 'D', 8, 0},
                                   {"OK", 'L', 1, 0}}));
  ASSERT_GT(e.Open(path, "engine", kModeShared), 0);
  struct Row {
    const char* name;
    double amount;
    int32_t n;
    double ratio;
    const char* day;
    const char* ok;
  };
  // Each number fits its field's decimals, 0.125 in RATIO's three and -99.99 in AMOUNT's two, so
  // turning it into text and back loses nothing. The empty day leaves the third record's date
  // blank.
  const Row rows[] = {{"TELEFONICA", 1234.5, 1, 0.125, "19991231", "T"},
                      {"REPSOL", -99.99, 22, 2.5, "19980101", "F"},
                      {"BBVA", 0, 333, -1.75, "", "T"}};
  for (const Row& r : rows) {
    ASSERT_EQ(e.AppendBlank(), kAppendOk);
    ASSERT_TRUE(e.Write("name", kKindText, r.name));
    ASSERT_TRUE(e.Write("amount", kKindDouble, &r.amount));
    ASSERT_TRUE(e.Write("n_orden", kKindInteger, &r.n));
    ASSERT_TRUE(e.Write("ratio", kKindDouble, &r.ratio));
    ASSERT_TRUE(e.Write("day", kKindText, r.day));
    ASSERT_TRUE(e.Write("ok", kKindText, r.ok));
  }
  // The last append left record 3 current, so the engine must move before deleting. It counts
  // records from 1 and shapelib from 0: this record is r == 1 in the loop below.
  e.GoTo(2);
  ASSERT_TRUE(e.Delete());
  // The engine keeps the table open while shapelib reads it, so what shapelib sees is what Commit
  // left in the file.
  ASSERT_TRUE(e.Commit());

  DBFHandle dbf = DBFOpen(path.c_str(), "rb");
  ASSERT_NE(dbf, nullptr);
  EXPECT_EQ(DBFGetFieldCount(dbf), 6);
  EXPECT_EQ(DBFGetRecordCount(dbf), 3);
  struct Field {
    const char* name;
    DBFFieldType type;
    char native;
    int width, decimals;
  };
  // shapelib's type follows the decimals as well as the letter: N_ORDEN, an 'N' without decimals,
  // is an integer, while AMOUNT is a double. RATIO is a double too, so only the native type tells
  // 'F' from 'N'.
  const Field fields[] = {{"NAME", FTString, 'C', 12, 0},    {"AMOUNT", FTDouble, 'N', 12, 2},
                          {"N_ORDEN", FTInteger, 'N', 4, 0}, {"RATIO", FTDouble, 'F', 10, 3},
                          {"DAY", FTDate, 'D', 8, 0},        {"OK", FTLogical, 'L', 1, 0}};
  for (int i = 0; i < 6; ++i) {
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    int width = 0, decimals = 0;
    EXPECT_EQ(DBFGetFieldInfo(dbf, i, name, &width, &decimals), fields[i].type) << i;
    EXPECT_STREQ(name, fields[i].name);
    EXPECT_EQ(width, fields[i].width) << name;
    EXPECT_EQ(decimals, fields[i].decimals) << name;
    EXPECT_EQ(DBFGetNativeFieldType(dbf, i), fields[i].native) << name;
  }
  for (int r = 0; r < 3; ++r) {
    const Row& row = rows[r];
    EXPECT_EQ(Trimmed(DBFReadStringAttribute(dbf, r, 0)), row.name);
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf, r, 1), row.amount);
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, r, 2), row.n);
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf, r, 3), row.ratio);
    EXPECT_EQ(Trimmed(DBFReadStringAttribute(dbf, r, 4)), row.day);
    EXPECT_EQ(Trimmed(DBFReadLogicalAttribute(dbf, r, 5)), row.ok);
    EXPECT_EQ(DBFIsRecordDeleted(dbf, r), r == 1) << r;
  }
  DBFClose(dbf);
}

TEST_F(Interop, TheEngineOpensATableShapelibWrote) {
  const std::string path = Path("shapelib.dbf");
  DBFHandle dbf = DBFCreate(path.c_str());
  ASSERT_NE(dbf, nullptr);
  // DBFAddField answers the new field's index, so these checks also fix the positions 0 to 4 that
  // the writes below use.
  ASSERT_EQ(DBFAddField(dbf, "NAME", FTString, 12, 0), 0);
  ASSERT_EQ(DBFAddField(dbf, "QTY", FTInteger, 6, 0), 1);
  ASSERT_EQ(DBFAddField(dbf, "PRICE", FTDouble, 12, 3), 2);
  ASSERT_EQ(DBFAddNativeFieldType(dbf, "DAY", 'D', 8, 0), 3);
  ASSERT_EQ(DBFAddNativeFieldType(dbf, "OK", 'L', 1, 0), 4);
  const char* names[] = {"ZELTIA", "ACS", "ENDESA"};
  for (int r = 0; r < 3; ++r) {
    ASSERT_TRUE(DBFWriteStringAttribute(dbf, r, 0, names[r]));
    ASSERT_TRUE(DBFWriteIntegerAttribute(dbf, r, 1, 100 * (r + 1)));
    ASSERT_TRUE(DBFWriteDoubleAttribute(dbf, r, 2, 1.5 * (r + 1)));
    // shapelib writes a date field's text as it comes only through the direct write.
    char day[9];
    std::snprintf(day, sizeof day, "%s", r == 2 ? "19981111" : "19990615");
    ASSERT_TRUE(DBFWriteAttributeDirectly(dbf, r, 3, day));
    ASSERT_TRUE(DBFWriteLogicalAttribute(dbf, r, 4, r == 0 ? 'T' : 'F'));
  }
  ASSERT_TRUE(DBFMarkRecordDeleted(dbf, 1, 1));
  // Closing writes out what shapelib still holds in memory, the last record included, so it has to
  // come before the engine's open.
  DBFClose(dbf);

  Engine& e = engine();
  ASSERT_GT(e.Open(path, "shp", kModeShared), 0) << e.LastError();
  EXPECT_EQ(e.FieldCount(), 5);
  EXPECT_EQ(e.FieldType("qty"), "N");
  EXPECT_EQ(e.FieldWidth("price"), 12);
  EXPECT_EQ(e.FieldDecimals("price"), 3);
  EXPECT_EQ(e.FieldType("day"), "D");
  EXPECT_EQ(e.FieldType("ok"), "L");
  EXPECT_EQ(e.RecordCount(), 3);
  e.GoTo(1);
  // The engine gives a character field at its full width: six letters and six blanks make the 12
  // declared.
  EXPECT_EQ(Text("name"), "ZELTIA      ");
  int32_t qty = 0;
  double price = 0;
  ASSERT_TRUE(e.ReadInteger("qty", &qty));
  ASSERT_TRUE(e.ReadDouble("price", &price));
  EXPECT_EQ(qty, 100);
  // 1.5 is exact in binary, so plain equality holds after the trip through decimal text.
  EXPECT_EQ(price, 1.5);
  EXPECT_EQ(Text("day"), "19990615");
  EXPECT_TRUE(e.EvaluateLogical("ok"));
  e.GoTo(2);
  EXPECT_TRUE(e.Deleted());
  e.GoTo(3);
  EXPECT_EQ(Text("day"), "19981111");
  EXPECT_FALSE(e.EvaluateLogical("ok"));
  // Record 2 is marked deleted, and the walk leaves it out even before there is a tag.
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 3}));
  // Indexed and extended by the engine...
  ASSERT_TRUE(e.CreateTag("", "NAME", "name", 1, false, ".NOT.DELETED()"));
  e.SetOrder(2);
  // By name, ENDESA (record 3) comes before ZELTIA (record 1). ACS, record 2, is kept out by the
  // tag's condition.
  EXPECT_EQ(Walk(), (std::vector<int32_t>{3, 1}));
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  const int32_t more = 7;
  ASSERT_TRUE(e.Write("name", kKindText, "BBVA"));
  ASSERT_TRUE(e.Write("qty", kKindInteger, &more));
  ASSERT_TRUE(e.Write("day", kKindText, "20000101"));
  // Record 4 was appended blank and got its name afterwards, so the seek finds it only if that
  // write also updated its key in the tag.
  EXPECT_TRUE(e.Seek("BBVA"));
  EXPECT_EQ(e.RecNo(), 4);
  // No Commit follows the append, so shapelib reads what the writes and this close left in the
  // file.
  e.CloseAll();
  // ... and read back by shapelib.
  dbf = DBFOpen(path.c_str(), "rb");
  ASSERT_NE(dbf, nullptr);
  EXPECT_EQ(DBFGetRecordCount(dbf), 4);
  EXPECT_EQ(Trimmed(DBFReadStringAttribute(dbf, 3, 0)), "BBVA");
  EXPECT_EQ(DBFReadIntegerAttribute(dbf, 3, 1), 7);
  EXPECT_EQ(Trimmed(DBFReadStringAttribute(dbf, 3, 3)), "20000101");
  EXPECT_EQ(Trimmed(DBFReadStringAttribute(dbf, 0, 0)), "ZELTIA");
  EXPECT_TRUE(DBFIsRecordDeleted(dbf, 1));
  DBFClose(dbf);
}

TEST_F(Interop, TheEngineOpensAVisualFoxProTable) {
  // Version 0x30: an integer field, the hidden _NullFlags field, a 263-byte backlink after the
  // descriptors; the header length says where the records start.
  std::string h(32, '\0');
  h[0] = 0x30;
  // Builds one 32-byte descriptor: name at 0, type at 11, width at 16, decimals at 17, zeros
  // elsewhere. A name may have at most 10 characters, as "_NullFlags" does, or the type would
  // overwrite it.
  auto field = [](const char* name, char type, int width, int decimals = 0) {
    std::string d(32, '\0');
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = type;
    d[16] = static_cast<char>(width);
    d[17] = static_cast<char>(decimals);
    return d;
  };
  h += field("NAME", 'C', 8) + field("UNITS", 'I', 4) + field("PRICE", 'N', 8, 2) +
       field("_NullFlags", '0', 1);
  h += '\x0D';
  h += std::string(263, '\0');
  // Taken once the backlink is in: 32 + 4 * 32 + 1 + 263 = 424 bytes, stored low byte first as
  // 0xA8, 0x01. A record is 22 bytes, its first being the deletion mark.
  const uint16_t hl = static_cast<uint16_t>(h.size()), rl = 1 + 8 + 4 + 8 + 1;
  h[8] = static_cast<char>(hl & 0xFF);
  h[9] = static_cast<char>(hl >> 8);
  h[10] = static_cast<char>(rl);
  h[4] = 2;
  std::string file = h;
  // The explicit length 4 keeps the zero bytes, where a plain literal would end at the first.
  // UNITS is little-endian binary, so 0A 00 00 00 is 10 and four FF bytes are -1.
  file += std::string(" FOX     ") + std::string("\x0A\x00\x00\x00", 4) + "   12.50" + '\0';
  file += std::string(" PRO     ") + std::string("\xFF\xFF\xFF\xFF", 4) + "    0.25" + '\0';
  file += '\x1A';
  const std::string path = Path("VFP.DBF");
  WriteBytes(path, file);
  Engine& e = engine();
  ASSERT_GT(e.Open(path, "vfp", kModeShared), 0) << e.LastError();
  EXPECT_EQ(e.FieldCount(), 4);
  EXPECT_EQ(e.FieldType("units"), "I");
  int32_t units = 0;
  double price = 0;
  e.GoTo(1);
  EXPECT_EQ(Text("name"), "FOX     ");
  ASSERT_TRUE(e.ReadInteger("units", &units));
  EXPECT_EQ(units, 10);
  ASSERT_TRUE(e.ReadDouble("price", &price));
  EXPECT_EQ(price, 12.5);
  e.GoTo(2);
  ASSERT_TRUE(e.ReadInteger("units", &units));
  EXPECT_EQ(units, -1);
  EXPECT_FALSE(e.Write("_NullFlags", kKindText, "x")) << "unknown types are never written";
  const int32_t more = 11;
  // Record 2 is still current, so this replaces its -1.
  ASSERT_TRUE(e.Write("units", kKindInteger, &more));
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  ASSERT_TRUE(e.Write("name", kKindText, "NEW"));
  e.CloseAll();
  const std::string after = FileBytes(path);
  ASSERT_EQ(after.size(), file.size() + rl);
  // Bytes 1 to 3 hold the date of last update, which may change. They are taken from the new file
  // itself, so only the version byte is really compared.
  EXPECT_EQ(after.substr(0, 4), file.substr(0, 1) + after.substr(1, 3)) << "still version 0x30";
  // Past the header and record 1, then the deletion mark and the 8 bytes of NAME: 424 + 22 + 9 =
  // 455, UNITS in record 2.
  EXPECT_EQ(after.substr(hl + rl + 9, 4), std::string("\x0B\x00\x00\x00", 4));
  // Record 3 starts at 424 + 44 = 468, where the 0x1A end mark stood. Blanks in UNITS would read
  // as 0x20202020 instead of 0, while PRICE is text and is blank as spaces.
  EXPECT_EQ(after.substr(hl + 2 * rl, rl),
            std::string(" NEW     ") + std::string(4, '\0') + "        " + std::string(1, '\0'))
      << "a blank record keeps binary fields binary";
  // The comparison starts at 32 because the first 32 bytes hold the record count, which the append
  // changed.
  EXPECT_EQ(after.substr(32, hl - 32), file.substr(32, hl - 32)) << "descriptors and backlink kept";
}

}  // namespace
}  // namespace xbase::testing
