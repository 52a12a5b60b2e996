// The engine's main paths on real files: tables of every field type created, written, read back
// and reopened; the header kept right; navigation and seeks of each kind with deleted records;
// orders; expressions; and writes that change nothing costing nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "xbase/dbf.h"
#include "xbase/fault.h"

namespace xbase::testing {
namespace {

using Table = EngineTest;

// Order and widths matter as much as the types. Tests read these fields by number, from 1 for name
// to 6 for count, and the byte checks rely on a record of 46 bytes: one deletion flag and 45 bytes
// of data.
std::vector<FieldSpec> EveryType() {
  return {{"name", 'C', 10, 0}, {"amount", 'N', 12, 2}, {"ratio", 'F', 10, 4},
          {"day", 'D', 8, 0},   {"ok", 'L', 1, 0},      {"count", 'I', 4, 0}};
}

TEST_F(Table, EveryFieldTypeWrittenReadAndReopened) {
  Engine& e = engine();
  const std::string path = Path("TYPES.DBF");
  ASSERT_TRUE(e.CreateTable(path, EveryType())) << e.LastError();
  ASSERT_GT(e.Open(path, "types", kModeShared), 0) << e.LastError();
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  // The amount has one decimal more than its field keeps, so the stored text must be rounded, to
  // -1234.57. The ratio fits its four decimals exactly and reads back unchanged.
  const double amount = -1234.567, ratio = 0.5;
  const int32_t count = -42;
  // The names differ in case from those in EveryType on purpose: a field is found whatever the
  // case of the name. The alias gets the same treatment, "types" here and "TYPES" at the second
  // open.
  ASSERT_TRUE(e.Write("NAME", kKindText, "Peseta"));
  ASSERT_TRUE(e.Write("amount", kKindDouble, &amount));
  ASSERT_TRUE(e.Write("Ratio", kKindDouble, &ratio));
  ASSERT_TRUE(e.Write("day", kKindText, "19991231"));
  ASSERT_TRUE(e.Write("ok", kKindText, "T"));
  ASSERT_TRUE(e.Write("count", kKindInteger, &count));
  ASSERT_TRUE(e.Commit());
  ASSERT_EQ(e.AppendBlank(), kAppendOk);  // a second, blank record
  e.Close();

  ASSERT_GT(e.Open(path, "TYPES", kModeReadOnly), 0) << e.LastError();
  EXPECT_EQ(e.RecordCount(), 2);
  EXPECT_EQ(e.FieldCount(), 6);
  EXPECT_EQ(e.FieldNumber("ratio"), 3);
  EXPECT_EQ(e.FieldNumber("nothing"), 0);
  EXPECT_EQ(e.FieldName(4), "DAY");
  EXPECT_EQ(e.FieldType("count"), "I");
  EXPECT_EQ(e.FieldWidth("amount"), 12);
  EXPECT_EQ(e.FieldDecimals("amount"), 2);
  e.GoTo(1);
  EXPECT_EQ(Text("name"), "Peseta    ");
  EXPECT_EQ(Text("amount"), "    -1234.57");
  double d = 0;
  int32_t i = 0;
  ASSERT_TRUE(e.ReadDouble("amount", &d));
  EXPECT_EQ(d, -1234.57);
  // Reading a number with decimals as an integer drops the fraction instead of rounding: -1234.57
  // gives -1234, where rounding would give -1235.
  ASSERT_TRUE(e.ReadInteger("amount", &i));
  EXPECT_EQ(i, -1234);
  ASSERT_TRUE(e.ReadDouble("ratio", &d));
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(Text("day"), "19991231");
  EXPECT_EQ(Text("ok"), "T");
  ASSERT_TRUE(e.ReadInteger("count", &i));
  EXPECT_EQ(i, -42);
  ASSERT_TRUE(e.ReadDouble("count", &d));
  EXPECT_EQ(d, -42.0);
  // A text field is refused as an integer, even though a blank numeric field would read as zero. A
  // wrong kind and an unknown name give the same failure code.
  EXPECT_FALSE(e.ReadInteger("name", &i));
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  EXPECT_FALSE(e.ReadText("missing", nullptr));
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  // Nothing was written to record 2 after its append. Its text and date are blanks, while its
  // numbers read as zero, both the one kept as text and the four-byte binary one.
  e.GoTo(2);
  EXPECT_EQ(Text("name"), std::string(10, ' '));
  EXPECT_EQ(Text("day"), std::string(8, ' '));
  ASSERT_TRUE(e.ReadDouble("amount", &d));
  EXPECT_EQ(d, 0.0);
  ASSERT_TRUE(e.ReadInteger("count", &i));
  EXPECT_EQ(i, 0);

  // The bytes of the first record, as other DBF software reads them.
  const std::string bytes = FileBytes(path);
  // The header is 32 bytes, 32 more for each of the six fields and one closing byte, 225 in all.
  // Two records of 46 bytes and the end mark bring the file to 318.
  const size_t hl = 32 + 6 * 32 + 1, rl = 1 + 10 + 12 + 10 + 8 + 1 + 4;
  ASSERT_EQ(bytes.size(), hl + 2 * rl + 1);
  // The leading blank is the deletion flag of a live record. Numbers kept as text are
  // right-aligned in their width, and the count is a binary integer, low byte first: -42 is D6 FF
  // FF FF.
  EXPECT_EQ(bytes.substr(hl, rl), std::string(" Peseta        -1234.57    0.500019991231T") +
                                      std::string("\xD6\xFF\xFF\xFF", 4));
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST_F(Table, HeaderStaysRight) {
  Engine& e = engine();
  const std::string path = Path("H.DBF");
  ASSERT_TRUE(e.CreateTable(path, {{"A", 'C', 3, 0}}));
  ASSERT_GT(e.Open(path, "h", kModeShared), 0);
  for (int n = 1; n <= 5; ++n) {
    ASSERT_EQ(e.AppendBlank(), kAppendOk);
    ASSERT_TRUE(e.Write("a", kKindText, "xyz"));
    // The file is read while the table is still open and before any Commit, so the header and the
    // end mark must already be right on disk after each append and write.
    const std::string bytes = FileBytes(path);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(dbf::Get32(p + 4), static_cast<uint32_t>(n));
    // The header length is 32 + 32 + 1 = 65 for one field, and the record length is 4, the flag
    // and three characters. After the fifth append the file is therefore 65 + 20 + 1 = 86 bytes.
    EXPECT_EQ(dbf::Get16(p + 8), 65);
    EXPECT_EQ(dbf::Get16(p + 10), 4);
    ASSERT_EQ(bytes.size(), 65u + 4u * n + 1);
    EXPECT_EQ(bytes.back(), '\x1A');
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // The header's year counts from 1900, as tm_year does, so it is compared directly; tm_mon
    // counts from 0 and needs the 1 added.
    EXPECT_EQ(p[1], local.tm_year);
    EXPECT_EQ(p[2], local.tm_mon + 1);
    EXPECT_EQ(p[3], local.tm_mday);
  }
}

TEST_F(Table, CreateAndOpenFailures) {
  Engine& e = engine();
  const std::string path = Path("X.DBF");
  ASSERT_TRUE(e.CreateTable(path, {{"A", 'C', 3, 0}}));
  EXPECT_FALSE(e.CreateTable(path, {{"A", 'C', 3, 0}})) << "an existing file is not replaced";
  EXPECT_FALSE(e.CreateTable(Path("Y.DBF"), {{"A", 'Q', 3, 0}}));
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  EXPECT_EQ(e.Open(Path("MISSING.DBF"), "m", kModeShared), 0);
  EXPECT_EQ(e.LastFailure(), Failure::kNotFound);
  EXPECT_FALSE(e.LastError().empty());
  // The table exists and can be opened, so the refusal comes from the mode number alone.
  EXPECT_EQ(e.Open(path, "x", 9), 0);
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  const int area = e.Open(path, "x", kModeShared);
  ASSERT_GT(area, 0);
  // The alias was opened as "x". Aliases are compared without regard to case, so "X" is a
  // duplicate, and the failed open leaves the first table in its area, as the next check shows.
  EXPECT_EQ(e.Open(path, "X", kModeShared), 0) << "an alias already open";
  EXPECT_EQ(e.AreaOf("X"), area);
  EXPECT_EQ(e.AreaOf(""), area);
  EXPECT_EQ(e.AreaOf("other"), 0);
  e.Close();
  EXPECT_EQ(e.AreaOf("x"), 0);
  EXPECT_EQ(e.AreaOf(""), 0);
  // With no table open the count is 0, the same as for an empty table. Only LastFailure tells the
  // two apart.
  EXPECT_EQ(e.RecordCount(), 0);
  EXPECT_EQ(e.LastFailure(), Failure::kNoTable);
}

TEST_F(Table, WorkAreas) {
  Engine& e = engine();
  ASSERT_TRUE(e.CreateTable(Path("A.DBF"), {{"A", 'C', 3, 0}}));
  ASSERT_TRUE(e.CreateTable(Path("B.DBF"), {{"B", 'N', 3, 0}}));
  const int a = e.Open(Path("A.DBF"), "a", kModeShared);
  const int b = e.Open(Path("B.DBF"), "b", kModeShared);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(e.FieldName(1), "B") << "the table opened last is current";
  // The serial identifies one open, not one area. It is nonzero for an open table, differs between
  // the two areas, and reads 0 once the current table is closed.
  const uint64_t serial_b = e.OpenSerial();
  e.Select(a);
  EXPECT_EQ(e.FieldName(1), "A");
  const uint64_t serial_a = e.OpenSerial();
  EXPECT_NE(serial_a, 0u);
  EXPECT_NE(serial_a, serial_b);
  EXPECT_EQ(e.AreaOf("A"), a) << "the current area, found first";
  EXPECT_EQ(e.AreaOf("b"), b) << "another area";
  // Closes the current area only. Area a stays selected but empty, hence the serial of 0, while b
  // is still open and can be found by its alias.
  e.Close();
  EXPECT_EQ(e.OpenSerial(), 0u);
  EXPECT_EQ(e.AreaOf("B"), b);
  EXPECT_EQ(e.AreaOf("a"), 0);
  // Since the area number comes back for a different open, a caller cannot use that number to
  // decide whether field details it has kept still apply.
  EXPECT_EQ(e.Open(Path("A.DBF"), "again", kModeShared), a) << "the free area is used again";
  // What a caller learned of the first open's fields must not be taken for this one's.
  EXPECT_NE(e.OpenSerial(), serial_a);
  EXPECT_NE(e.OpenSerial(), serial_b);
  e.CloseAll();
  EXPECT_EQ(e.AreaOf("b"), 0);
}

TEST_F(Table, SeveralFieldsReadByNumberAsOneByOne) {
  Engine& e = engine();
  const std::string path = Path("TYPES.DBF");
  ASSERT_TRUE(e.CreateTable(path, EveryType())) << e.LastError();
  ASSERT_GT(e.Open(path, "types", kModeShared), 0) << e.LastError();
  const double amount = 99.5;
  const int32_t count = 7;
  for (const char* name : {"Peseta", "Duro"}) {
    ASSERT_EQ(e.AppendBlank(), kAppendOk);
    ASSERT_TRUE(e.Write("name", kKindText, name));
    ASSERT_TRUE(e.Write("amount", kKindDouble, &amount));
    ASSERT_TRUE(e.Write("day", kKindText, "19990510"));
    ASSERT_TRUE(e.Write("count", kKindInteger, &count));
  }
  // Record 2 is still current after the loop, so only its amount changes, from 99.5 to -3.25. The
  // two records then differ, and a batch that read from the wrong record would show it.
  const double other = -3.25;
  ASSERT_TRUE(e.Write("amount", kKindDouble, &other));
  ASSERT_TRUE(e.Commit());

  for (int32_t record : {1, 2}) {
    e.GoTo(record);
    // The starting values are ones the table does not hold. A variable that a read failed to fill,
    // or one that a refused read overwrote, can then be told from a correct result.
    std::string name = "x", day = "x", kept = "kept";
    double d = -1, ratio = -1, missing = -1;
    int32_t i = -1, whole = -1, refused = -1;
    // The first six requests are valid and take amount twice, as a double and as an integer. The
    // last four must fail: text as an integer, an integer as text, and field numbers 7 and 0, just
    // outside the range of 1 to 6.
    Engine::FieldRead reads[] = {{1, kKindText, &name},       {2, kKindDouble, &d},
                                 {2, kKindInteger, &whole},   {3, kKindDouble, &ratio},
                                 {4, kKindText, &day},        {6, kKindInteger, &i},
                                 {1, kKindInteger, &refused}, {6, kKindText, &kept},
                                 {7, kKindDouble, &missing},  {0, kKindDouble, &missing}};
    // The result counts the reads that worked. Six of ten succeed here and a failure is still
    // reported, so a caller has to compare the count or look at each request's read flag.
    EXPECT_EQ(e.ReadFieldsByNumber(reads, std::size(reads)), 6) << record;
    EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
    for (size_t k = 0; k < std::size(reads); ++k) EXPECT_EQ(reads[k].read, k < 6) << k;
    // The same values the reads by name give, from the record now current.
    std::string one;
    double one_d = 0;
    int32_t one_i = 0;
    ASSERT_TRUE(e.ReadText("name", &one));
    EXPECT_EQ(name, one);
    ASSERT_TRUE(e.ReadDouble("amount", &one_d));
    EXPECT_EQ(d, one_d);
    EXPECT_EQ(d, record == 1 ? 99.5 : -3.25);
    ASSERT_TRUE(e.ReadInteger("amount", &one_i));
    EXPECT_EQ(whole, one_i);
    // No test step writes ratio, so it is blank in both records. The read must replace the
    // starting -1 with 0, which shows that a blank number counts as a successful read.
    EXPECT_EQ(ratio, 0.0);
    EXPECT_EQ(day, "19990510");
    EXPECT_EQ(i, 7);
    // What cannot be read keeps what it held.
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(missing, -1);
  }
}

TEST_F(Table, RefusedWritesWriteNothing) {
  Engine& e = engine();
  const std::string path = Path("R.DBF");
  ASSERT_TRUE(e.CreateTable(path, EveryType()));
  ASSERT_GT(e.Open(path, "r", kModeShared), 0);
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  const std::string before = FileBytes(path);
  // With its two decimals 1e12 needs 16 characters, and the amount field has 12. A NaN has no
  // digits to store at all.
  const double too_wide = 1e12, not_a_number = std::nan("");
  const int32_t fits = 1;
  EXPECT_FALSE(e.Write("amount", kKindDouble, &too_wide));
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  EXPECT_FALSE(e.Write("amount", kKindDouble, &not_a_number));
  // Text that is too long is refused, not cut: this one has 11 characters for a field of 10. The
  // date below fails likewise, as only the eight-digit form is accepted by these writes.
  EXPECT_FALSE(e.Write("name", kKindText, "eleven char"));
  EXPECT_FALSE(e.Write("day", kKindText, "31/12/1999"));
  EXPECT_FALSE(e.Write("ok", kKindText, "maybe"));
  EXPECT_FALSE(e.Write("name", kKindInteger, &fits));
  EXPECT_FALSE(e.Write("name", 77, "x"));
  EXPECT_FALSE(e.Write("nothing", kKindText, "x"));
  EXPECT_EQ(FileBytes(path), before);
  // The table has one record, so going to 99 leaves no record current. Write and Delete must then
  // fail without touching the record that was current before.
  e.GoTo(99);
  EXPECT_TRUE(e.Eof());
  EXPECT_FALSE(e.Write("name", kKindText, "x")) << "no current record at the end";
  EXPECT_FALSE(e.Delete());
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(Table, WritesThatChangeNothingMakeNoSystemCall) {
  CreateOperaciones(Path("OPERACIONES.DBF"));
  Engine& e = engine();
  AppendOperation("1999010100000000001", "TELEFONICA", "ADQ", "19990105", 1, 10, 1000);
  for (int round = 0; round < 3; ++round) {  // unmapped header first, mapped after a few reads
    e.GoTo(1);
    std::string text;
    // The record is read before the calls are counted, so that loading it is not charged to the
    // writes that follow.
    ASSERT_TRUE(e.ReadText("descrip", &text));
    const int64_t calls = OsCallCount();
    const double importe = 1000;
    const int32_t n_orden = 1;
    // These values equal the stored ones after conversion, not byte for byte: the description
    // comes without its padding and the code with extra blanks. The comparison has to be made on
    // the converted field, or a needless write would follow.
    ASSERT_TRUE(e.Write("importe", kKindDouble, &importe));
    ASSERT_TRUE(e.Write("n_orden", kKindInteger, &n_orden));
    ASSERT_TRUE(e.Write("descrip", kKindText, "TELEFONICA"));
    ASSERT_TRUE(e.Write("operac", kKindText, "ADQ  "));
    ASSERT_TRUE(e.Commit());
    // The first round is left out because the header is not yet mapped then, and looking at it may
    // still take a system call.
    if (round > 0) {
      EXPECT_EQ(OsCallCount(), calls) << "round " << round;
    }
  }
  // A real change still writes.
  const int64_t calls = OsCallCount();
  const double importe = 1001;
  ASSERT_TRUE(e.Write("importe", kKindDouble, &importe));
  EXPECT_GT(OsCallCount(), calls);
}

TEST_F(Table, SeveralFieldsWrittenAsOneChange) {
  CreateOperaciones(Path("OPERACIONES.DBF"));
  Engine& e = engine();
  AppendOperation("1999010100000000001", "TELEFONICA", "ADQ", "19990105", 1, 10, 1000);
  // The second record gives the tag something to be ordered against, since both have the same
  // holder and date and differ in security and order number.
  AppendOperation("1999010100000000001", "BBVA", "ADQ", "19990105", 2, 10, 1000);
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  e.GoTo(1);
  const double importe = 2500, titulos = 25;
  const int32_t n_orden = 7;
  // Each field alone is one change; the same fields together are one change too.
  const int64_t antes = OsCallCount();
  // Writing one field is measured first and used as the yardstick, so the test does not depend on
  // a fixed number of calls per write.
  ASSERT_TRUE(e.Write("importe", kKindDouble, &importe));
  const int64_t porCampo = OsCallCount() - antes;
  // This must differ from the 2500 just written. An equal value would count as no change, and the
  // grouped write would be measured with one field fewer.
  const double otroImporte = 2600;
  const int64_t antesJuntos = OsCallCount();
  ASSERT_TRUE(e.WriteFields({{"importe", kKindDouble, &otroImporte},
                             {"ntitul_1", kKindDouble, &titulos},
                             {"n_orden", kKindInteger, &n_orden},
                             {"descrip", kKindText, "ACERINOX"}}));
  // Importe is not part of PRIMERO's key, while descrip and n_orden are. The group therefore
  // changes four fields and an index key, yet may cost at most two calls more than importe alone.
  EXPECT_LE(OsCallCount() - antesJuntos, porCampo + 2);
  ASSERT_TRUE(e.Commit());
  double leido = 0;
  ASSERT_TRUE(e.ReadDouble("importe", &leido));
  EXPECT_EQ(leido, 2600);
  ASSERT_TRUE(e.ReadDouble("ntitul_1", &leido));
  EXPECT_EQ(leido, 25);
  // The tag follows the new key: ACERINOX now sorts before BBVA.
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2}));
  e.GoTo(1);
  // One value that does not fit refuses them all, and nothing reaches the file.
  const std::string bytes = FileBytes(Path("OPERACIONES.DBF"));
  // The value that does not fit comes last. If fields were stored as they were checked, REPSOL
  // would already be in the record when this one was refused, and the comparison of bytes below
  // would show it.
  const double enorme = 1e15;
  EXPECT_FALSE(e.WriteFields({{"ntitul_1", kKindDouble, &titulos},
                              {"descrip", kKindText, "REPSOL"},
                              {"importe", kKindDouble, &enorme}}));
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  EXPECT_FALSE(e.WriteFields({{"nohay", kKindText, "x"}}));
  EXPECT_EQ(FileBytes(Path("OPERACIONES.DBF")), bytes);
  // Writing back what the fields hold makes no system call.
  const int64_t quieto = OsCallCount();
  EXPECT_TRUE(
      e.WriteFields({{"importe", kKindDouble, &otroImporte}, {"descrip", kKindText, "ACERINOX"}}));
  EXPECT_EQ(OsCallCount(), quieto);
}

TEST_F(Table, NavigationInNaturalOrderWithDeletedRecords) {
  Engine& e = engine();
  const std::string path = Path("N.DBF");
  ASSERT_TRUE(e.CreateTable(path, {{"A", 'N', 3, 0}}));
  ASSERT_GT(e.Open(path, "n", kModeShared), 0);
  // On an empty table both ends are true at once, so a loop that tests either one stops before its
  // first pass.
  e.GoTop();
  EXPECT_TRUE(e.Bof()) << "go top on an empty table";
  EXPECT_TRUE(e.Eof());
  // Each record holds its own number, and the deletions then leave 2 and 5: the first and last
  // records are hidden, and so are two neighbours in the middle.
  for (int32_t v = 1; v <= 6; ++v) {
    ASSERT_EQ(e.AppendBlank(), kAppendOk);
    ASSERT_TRUE(e.Write("a", kKindInteger, &v));
  }
  for (int32_t r : {1, 3, 4, 6}) {
    e.GoTo(r);
    ASSERT_TRUE(e.Delete());
  }
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 5}));
  e.GoBottom();
  EXPECT_EQ(e.RecNo(), 5);
  e.Skip(1);
  EXPECT_TRUE(e.Eof());
  // The position past the end is the record count plus one, 6 + 1 = 7, counting deleted records
  // too. It does not depend on the last visible record, which is 5.
  EXPECT_EQ(e.RecNo(), 7);
  e.Skip(-1);
  EXPECT_EQ(e.RecNo(), 5);
  e.GoTop();
  EXPECT_EQ(e.RecNo(), 2);
  // Standing on the first record is not yet the beginning of the table. Bof becomes true only when
  // a skip tries to go before that record, which backward loops rely on.
  EXPECT_FALSE(e.Bof());
  e.Skip(-1);
  EXPECT_TRUE(e.Bof());
  EXPECT_EQ(e.RecNo(), 2) << "past the top it stays on the first record";
  e.GoTo(3);
  EXPECT_EQ(e.RecNo(), 3) << "go to reaches a deleted record";
  EXPECT_TRUE(e.Deleted());
  // Skipping from a deleted record starts at its own place and passes over hidden ones: from 3 it
  // goes over 4 and stops at 5.
  e.Skip(1);
  EXPECT_EQ(e.RecNo(), 5);
  e.Skip(2);
  EXPECT_TRUE(e.Eof());
  // With deleted records shown they are walked too.
  e.SetGlobal(kSettingDeletedHidden, 0);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  // Deleted records must be hidden again before the last two are deleted; otherwise GoTop below
  // would stop at record 1 and the table would not look empty.
  e.SetGlobal(kSettingDeletedHidden, 1);
  // All deleted: the table looks empty.
  for (int32_t r : {2, 5}) {
    e.GoTo(r);
    ASSERT_TRUE(e.Delete());
  }
  e.GoTop();
  EXPECT_TRUE(e.Eof());
  EXPECT_TRUE(e.Bof());
  // Zero and negative numbers behave like a number past the last record: they lead to the end of
  // the table.
  e.GoTo(0);
  EXPECT_TRUE(e.Eof());
  e.GoTo(-5);
  EXPECT_TRUE(e.Eof());
}

// Holders, securities and dates that exercise every part of PRIMERO's key.
struct Op {
  const char* holder;
  const char* descrip;
  const char* operac;
  const char* fecha;
  int32_t n_orden;
};
// Rows are appended in this order, so a row's position is its record number. Adding, removing or
// moving one changes the record lists that the tests below expect.
const Op kOps[] = {
    {"1999010100000000002", "TELEFONICA", "TRS", "19990301", 5},   // 1
    {"1999010100000000001", "REPSOL", "ADQ", "19980101", 2},       // 2
    {"1999010100000000002", "TELEFONICA", "ADQ", "19990301", 3},   // 3
    {"1999010100000000002", "BBVA", "ADQ", "", 9},                 // 4: empty date
    {"1999010100000000002", "BBVA", "VD ", "19970101", 1},         // 5
    {"1999010100000000003", "ENDESA", "DA ", "19990707", 12},      // 6
    {"1999010100000000002", "TELEFONICA", "ACL", "19990301", 5},   // 7: same n_orden as 1
    {"1999010100000000002", "TELEFONICA", "ADQ", "19990301", 10},  // 8
};

// Gives each test the eight operations in an open table with PRIMERO as the current order; the
// first test walks in key order without selecting it.
class Primero : public EngineTest {
 protected:
  void SetUp() override {
    // The base class must be set up first, because the table is created through its path and
    // engine.
    EngineTest::SetUp();
    CreateOperaciones(Path("OPERACIONES.DBF"));
    for (const Op& op : kOps) {
      AppendOperation(op.holder, op.descrip, op.operac, op.fecha, op.n_orden);
    }
  }
};

TEST_F(Primero, KeyOrdersByHolderSecurityDateOrderNumberCode) {
  // Holder 1; holder 2: BBVA with the empty date first, then TELEFONICA by n_orden
  // (3, 5, 5, 10) and the code breaking the tie at 5 (ACL < TRS); holder 3.
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 4, 5, 3, 7, 1, 8, 6}));
  Engine& e = engine();
  std::vector<int32_t> back;
  // Skipping back from the first record stays on it and sets Bof, so record 2 is collected once
  // and the loop then ends.
  for (e.GoBottom(); !e.Bof(); e.Skip(-1)) back.push_back(e.RecNo());
  EXPECT_EQ(back, (std::vector<int32_t>{6, 8, 1, 7, 3, 5, 4, 2}));
}

TEST_F(Primero, SeeksOfEachKind) {
  Engine& e = engine();
  // Partial key: a holder's first operation.
  EXPECT_TRUE(e.Seek("1999010100000000002"));
  EXPECT_TRUE(e.Found());
  EXPECT_EQ(e.RecNo(), 4);
  // Exact full key.
  std::string full = std::string("1999010100000000002") + "TELEFONICA" + std::string(20, ' ') +
                     "19990301" + "   5" + "TRS";
  // The key has 19 + 30 + 8 + 4 + 3 = 64 characters. The order number is right-aligned in four, so
  // that 5 sorts before 10, and the final code is all that tells record 1 from record 7.
  EXPECT_TRUE(e.Seek(full));
  EXPECT_TRUE(e.Found());
  EXPECT_EQ(e.RecNo(), 1);
  // Not found, approximate off: end of table.
  e.SetApproximateSeek(false);
  // For holder 2 the letter C falls between BBVA and TELEFONICA, and no key starts this way.
  EXPECT_FALSE(e.Seek("1999010100000000002C"));
  EXPECT_FALSE(e.Found());
  EXPECT_TRUE(e.Eof());
  // Approximate: the next greater key, Seek true and Found false.
  e.SetApproximateSeek(true);
  // The next key up is the first TELEFONICA entry, record 3 with order number 3. As Seek returns
  // true here without a match, a caller that needs an exact hit must ask Found as well.
  EXPECT_TRUE(e.Seek("1999010100000000002C"));
  EXPECT_FALSE(e.Found());
  EXPECT_EQ(e.RecNo(), 3);
  // Nothing greater: end of table even when approximate.
  EXPECT_FALSE(e.Seek("9"));
  EXPECT_TRUE(e.Eof());
  // A key longer than the tag's: only blanks may follow.
  e.SetApproximateSeek(false);
  EXPECT_TRUE(e.Seek(full + "   "));
  EXPECT_EQ(e.RecNo(), 1);
  EXPECT_FALSE(e.Seek(full + "  X"));
  // The empty key finds the first record.
  EXPECT_TRUE(e.Seek(""));
  EXPECT_EQ(e.RecNo(), 2);
  // Seeks skip deleted records.
  ASSERT_TRUE(e.Seek("1999010100000000002"));
  ASSERT_TRUE(e.Delete());
  EXPECT_TRUE(e.Seek("1999010100000000002"));
  // Record 4 was the first match and is now deleted, so the same seek moves on to the holder's
  // next key, BBVA of 1997.
  EXPECT_EQ(e.RecNo(), 5);
  // A seek needs a tag as the order.
  e.SetOrder(0);
  EXPECT_FALSE(e.Seek("1999"));
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
}

TEST_F(Primero, ApproximateSeekByDefaultWhenTheGlobalSaysSo) {
  Engine& e = engine();
  e.Close();
  // The global is set while the table is closed, so the open that follows starts with it.
  // SetApproximateSeek(false) further down then prevails for this table although the global is
  // still 1.
  e.SetGlobal(kSettingApproximateSeek, 1);
  ASSERT_GT(e.Open(Path("OPERACIONES.DBF"), "ops", kModeShared), 0);
  // An open starts with no tag selected, and a seek without one is refused, so PRIMERO has to be
  // chosen again by its number.
  e.SetOrder(2);
  // Holder ...01 followed by "Z": past its securities, so the next key is holder ...02's first.
  EXPECT_TRUE(e.Seek("1999010100000000001Z"));
  EXPECT_FALSE(e.Found());
  EXPECT_EQ(e.RecNo(), 4);
  e.SetApproximateSeek(false);
  EXPECT_FALSE(e.Seek("1999010100000000001Z"));
  e.SetGlobal(kSettingApproximateSeek, 0);
}

TEST_F(Primero, SkipFollowsTheRecordAfterItsKeyChanges) {
  Engine& e = engine();
  ASSERT_TRUE(e.Seek("1999010100000000001"));
  EXPECT_EQ(e.RecNo(), 2);
  // Moved to the end of the order by its new key; the next one after it is the end.
  ASSERT_TRUE(e.Write("idtitular", kKindText, "1999010100000000009"));
  // The skip starts from the record's new key. From the old place it would have reached record 4,
  // but holder ...09 sorts after all the others, so nothing follows.
  e.Skip(1);
  EXPECT_TRUE(e.Eof());
  e.Skip(-1);
  EXPECT_EQ(e.RecNo(), 2);
  // Reached by number, a record not in the tag (deleted) still has a place to skip from.
  e.GoTo(5);
  ASSERT_TRUE(e.Delete());
  // The record is reached again after its deletion, so its place has to be worked out from its
  // key. Holder 2, BBVA, 1997 is followed by TELEFONICA with order number 3, which is record 3.
  e.GoTo(5);
  e.Skip(1);
  EXPECT_EQ(e.RecNo(), 3);
}

TEST_F(Primero, OrdersAndTagNumbers) {
  Engine& e = engine();
  // Order 1 is the table's natural order, so the first tag is 2 and later tags follow in the order
  // they were created. A result of 0 means there is no such tag.
  EXPECT_EQ(e.OrderOfTag("PRIMERO"), 2);
  EXPECT_EQ(e.OrderOfTag("primero"), 2);
  EXPECT_EQ(e.OrderOfTag("SEGUNDO"), 0);
  ASSERT_TRUE(e.CreateTag("", "NUMERO", "n_orden", 1, false, kNotDeleted));
  ASSERT_TRUE(e.CreateTag("", "FECHA", "fecha", 1, false, ""));
  EXPECT_EQ(e.OrderOfTag("numero"), 3);
  EXPECT_EQ(e.OrderOfTag("FECHA"), 4);
  e.SetOrder(3);
  EXPECT_EQ(e.Order(), 3);
  // Records 1 and 7 both have order number 5, and equal keys come out by record number.
  EXPECT_EQ(Walk(), (std::vector<int32_t>{5, 2, 3, 1, 7, 4, 8, 6}));  // 1 2 3 5 5 9 10 12
  ASSERT_TRUE(e.Seek("9"));
  EXPECT_EQ(e.RecNo(), 4);
  // On a numeric tag the text is converted to a number before the search, so blanks and a decimal
  // part do no harm. Two records have the value 5, and the lower record number is found.
  ASSERT_TRUE(e.Seek("   5.0"));
  EXPECT_EQ(e.RecNo(), 1);
  e.SetOrder(4);  // dates, the empty one first; the tag keeps deleted records
  // Four records share the date 19990301 and come by record number, 1, 3, 7, 8, between the older
  // dates and record 6.
  EXPECT_EQ(Walk(), (std::vector<int32_t>{4, 5, 2, 1, 3, 7, 8, 6}));
  e.SetOrder(1);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // There are only four orders. A number out of range is refused and the order chosen before stays
  // in force.
  e.SetOrder(9);
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  EXPECT_EQ(e.Order(), 1);
  // The tags are kept with the table.
  e.Close();
  ASSERT_GT(e.Open(ResolveCaseInsensitive(Path("operaciones.dbf")), "ops", kModeReadOnly), 0);
  EXPECT_EQ(e.OrderOfTag("FECHA"), 4);
  // Only the tags are stored with the table; which of them was selected is not, so a new open has
  // to call SetOrder.
  EXPECT_EQ(e.Order(), 0);
}

TEST_F(Primero, ExpressionsOnTheCurrentRecord) {
  Engine& e = engine();
  e.GoTo(2);
  EXPECT_EQ(e.ExpressionType("idtitular = '1999010100000000001'"), kExprLogical);
  EXPECT_EQ(e.ExpressionType("descrip"), kExprCharacter);
  EXPECT_EQ(e.ExpressionType("n_orden + 1"), kExprNumeric);
  EXPECT_EQ(e.ExpressionType("fecha"), kExprDate);
  EXPECT_EQ(e.ExpressionType("nonsense +"), kExprInvalid);
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  EXPECT_TRUE(e.EvaluateLogical("idtitular = '1999010100000000001'"));
  EXPECT_TRUE(e.EvaluateLogical("descrip = 'REPSOL'")) << "a shorter text is padded with blanks";
  // Padding is not a prefix match: 'REP' is filled out with blanks and then differs from REPSOL at
  // the fourth character. A seek, by contrast, does accept the beginning of a key.
  EXPECT_FALSE(e.EvaluateLogical("descrip = 'REP'"));
  // The double equals sign compares without padding, so the field's 30 characters do not equal the
  // six of the literal.
  EXPECT_FALSE(e.EvaluateLogical("descrip == 'REPSOL'"));
  EXPECT_TRUE(e.EvaluateLogical(".NOT.DELETED()"));
  // The expression is valid but gives text, not a logical value. The answer is false, as for a
  // condition not met, so LastFailure must be checked to tell the two apart.
  EXPECT_FALSE(e.EvaluateLogical("descrip"));
  EXPECT_EQ(e.LastFailure(), Failure::kBadArgument);
  // The cached expression answers for each record in turn.
  std::vector<int32_t> holder2;
  // The usual way to visit a group: the seek finds its first record and the condition ends the
  // walk. Here that happens at record 6, the first one of holder 3.
  for (e.Seek("1999010100000000002");
       !e.Eof() && e.EvaluateLogical("idtitular = '1999010100000000002'"); e.Skip(1)) {
    holder2.push_back(e.RecNo());
  }
  EXPECT_EQ(holder2, (std::vector<int32_t>{4, 5, 3, 7, 1, 8}));
  // At the end the record is blank.
  e.GoBottom();
  e.Skip(1);
  EXPECT_TRUE(e.EvaluateLogical("idtitular = ''"));
  EXPECT_EQ(Text("descrip"), std::string(30, ' '));
}

TEST_F(Table, RecordLocksBetweenTwoOpensOfOneProcess) {
  Engine& e = engine();
  const std::string path = Path("L.DBF");
  ASSERT_TRUE(e.CreateTable(path, {{"A", 'C', 3, 0}}));
  const int a = e.Open(path, "a", kModeShared);
  // The three records are appended before the second open, so both opens see records 1 to 3 from
  // the start.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(e.AppendBlank(), kAppendOk);
  const int b = e.Open(path, "b", kModeShared);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  e.Select(a);
  // Locks belong to an open table, not to the process. The second area is in the same process and
  // is still kept out of the record, just as another program's open would be.
  ASSERT_TRUE(e.LockRecord(2));
  EXPECT_TRUE(e.LockRecord(2)) << "locking it again";
  EXPECT_FALSE(e.RecordLocked(2)) << "its own lock is not another's";
  e.Select(b);
  EXPECT_TRUE(e.RecordLocked(2));
  EXPECT_FALSE(e.LockRecord(2));
  EXPECT_EQ(e.LastFailure(), Failure::kLocked);
  EXPECT_FALSE(e.RecordLocked(3));
  EXPECT_FALSE(e.LockRecord(9)) << "no such record";
  e.Select(a);
  // An open holds one record lock at a time. Code that needs two records locked together cannot
  // get that with two calls, since the second gives up the first.
  ASSERT_TRUE(e.LockRecord(3)) << "taking another releases the first";
  e.Select(b);
  EXPECT_FALSE(e.RecordLocked(2));
  EXPECT_TRUE(e.RecordLocked(3));
  ASSERT_TRUE(e.LockRecord(2));
  e.Select(a);
  // Area a gave up record 2 when it locked 3, and b has taken it since, so a cannot simply have it
  // back.
  EXPECT_FALSE(e.LockRecord(2));
  e.UnlockRecord(3);
  e.Select(b);
  EXPECT_FALSE(e.RecordLocked(3));
  e.Select(a);
  e.Close();  // its locks go with it
  e.Select(b);
  EXPECT_TRUE(e.LockRecord(3));
}

TEST_F(Table, ReadOnlyOpenWritesNothingToTheTable) {
  CreateOperaciones(Path("OPERACIONES.DBF"));
  Engine& e = engine();
  for (const Op& op : kOps) AppendOperation(op.holder, op.descrip, op.operac, op.fecha, op.n_orden);
  e.Close();
  // The bytes are taken after the close, so that nothing the writing open still had to do can be
  // mistaken for a change by the read-only one.
  const std::string before = FileBytes(Path("OPERACIONES.DBF"));
  ASSERT_GT(e.Open(Path("OPERACIONES.DBF"), "ops", kModeReadOnly), 0);
  e.SetOrder(2);
  EXPECT_EQ(Walk().size(), 8u);
  // Appending reports its outcome as a code and not as true or false, so the read-only case has a
  // value of its own.
  EXPECT_EQ(e.AppendBlank(), kAppendReadOnly);
  // Puts the table on a live record, so that the refusals that follow are due to the mode and not
  // to a missing current record.
  e.GoTop();
  EXPECT_FALSE(e.Write("descrip", kKindText, "X"));
  EXPECT_EQ(e.LastFailure(), Failure::kReadOnly);
  EXPECT_FALSE(e.Delete());
  EXPECT_FALSE(e.CreateTag("", "OTRA", "descrip", 1, false, ""));
  e.Close();
  EXPECT_EQ(FileBytes(Path("OPERACIONES.DBF")), before);
}

TEST_F(Table, IndexFileBesideTheTableInTheSameCase) {
  Engine& e = engine();
  struct Case {
    const char* table;
    const char* index;
  };
  // The index extension follows the case of the table's extension letter by letter, so Dbf gives
  // Tvx. A table name without an extension gets .TVX.
  const Case cases[] = {{"UPPER.DBF", "UPPER.TVX"},
                        {"lower.dbf", "lower.tvx"},
                        {"Mixed.Dbf", "Mixed.Tvx"},
                        {"NOEXT", "NOEXT.TVX"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(e.CreateTable(Path(c.table), {{"A", 'C', 3, 0}})) << e.LastError();
    // The index file exists as soon as the table is created, before it has any tag.
    EXPECT_FALSE(FileBytes(Path(c.index)).empty()) << c.index;
  }
  // An index whose name differs in case from the usual is found and used.
  ASSERT_GT(e.Open(Path("UPPER.DBF"), "u", kModeShared), 0);
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  ASSERT_TRUE(e.CreateTag("", "T", "a", 1, false, ""));
  e.Close();
  // Renamed while the table is closed. The check at the end needs a file system that tells upper
  // from lower case, as on one that does not the old name would still find the file.
  ASSERT_EQ(std::rename(Path("UPPER.TVX").c_str(), Path("upper.tvx").c_str()), 0);
  ASSERT_GT(e.Open(Path("UPPER.DBF"), "u", kModeShared), 0);
  EXPECT_EQ(e.OrderOfTag("T"), 2);
  EXPECT_TRUE(FileBytes(Path("UPPER.TVX")).empty()) << "no second index was made";
}

TEST_F(Table, ANewTableDoesNotInheritAnOldIndexOfItsName) {
  Engine& e = engine();
  ASSERT_TRUE(e.CreateTable(Path("T.DBF"), {{"A", 'C', 3, 0}}));
  ASSERT_GT(e.Open(Path("T.DBF"), "t", kModeShared), 0);
  ASSERT_TRUE(e.CreateTag("", "OLD", "a", 1, false, ""));
  e.Close();
  // Only the table is removed, and its index stays on disk with the tag OLD. The new table has the
  // same field, so the old tag's expression would still be valid; creating the table must
  // therefore start a new index.
  ASSERT_EQ(std::remove(Path("T.DBF").c_str()), 0);
  ASSERT_TRUE(e.CreateTable(Path("T.DBF"), {{"A", 'C', 3, 0}}));
  ASSERT_GT(e.Open(Path("T.DBF"), "t", kModeShared), 0);
  EXPECT_EQ(e.OrderOfTag("OLD"), 0);
}

// Pages a closed table leaves for the next open are taken only while the index is exactly as
// it was: here the index file is put back to another state with the same change counter.
TEST_F(Table, PagesKeptAcrossOpensAreNeverStale) {
  Engine& e = engine();
  const std::string table = Path("K.DBF"), index = Path("K.TVX");
  ASSERT_TRUE(e.CreateTable(table, {{"NAME", 'C', 8, 0}}));
  ASSERT_GT(e.Open(table, "k", kModeShared), 0);
  for (const char* name : {"BBB", "CCC", "DDD"}) {
    ASSERT_EQ(e.AppendBlank(), kAppendOk);
    ASSERT_TRUE(e.Write("name", kKindText, name));
  }
  ASSERT_TRUE(e.CreateTag("", "NAME", "name", 1, false, ""));
  e.Close();
  const std::string table_a = FileBytes(table), index_a = FileBytes(index);
  struct stat st {};
  ASSERT_EQ(::stat(table.c_str(), &st), 0);
  // The two entries are the access and the modification time that utimensat expects; both are
  // given the table's modification time.
  const struct timespec time_a[2] = {st.st_mtim, st.st_mtim};
  auto put_back = [&](const std::string& t, const std::string& i, const struct timespec* when) {
    WriteBytes(table, t);
    WriteBytes(index, i);
    // The time is set last because writing the bytes changes it. The table then looks as it did
    // when the state was saved, in content and in modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), when, 0), 0);
  };
  auto change = [&](int32_t record, const char* name) {
    // A failed ASSERT in here leaves only the lambda, not the test, so the steps after a failed
    // change would still run.
    ASSERT_GT(e.Open(table, "k", kModeShared), 0);
    e.SetOrder(2);
    e.GoTo(record);
    ASSERT_TRUE(e.Write("name", kKindText, name));
    // Walks the tag several times so that its pages have been read and can be left behind by the
    // close.
    for (int i = 0; i < 3; ++i) Walk();
    e.Close();
  };
  auto order = [&] {
    // EXPECT is used because ASSERT can only stand in a function that returns nothing, and this
    // one returns the walked records.
    EXPECT_GT(e.Open(table, "k", kModeShared), 0);
    e.SetOrder(2);
    std::vector<int32_t> walked = Walk();
    e.Close();
    return walked;
  };
  // State B: record 1 renamed ZZZ. State C, from A again: record 2 renamed AAA. Both one
  // change after A.
  change(1, "ZZZ");
  const std::string table_b = FileBytes(table), index_b = FileBytes(index);
  ASSERT_EQ(::stat(table.c_str(), &st), 0);
  const struct timespec time_b[2] = {st.st_mtim, st.st_mtim};
  put_back(table_a, index_a, time_a);
  change(2, "AAA");  // closes leaving C's pages
  EXPECT_EQ(order(), (std::vector<int32_t>{2, 1, 3}));
  put_back(table_b, index_b, time_b);
  EXPECT_EQ(order(), (std::vector<int32_t>{2, 3, 1})) << "B's order, not C's pages";
}

TEST_F(Table, ResolvingNamesWithoutRegardToCase) {
  WriteBytes(Path("CARTERAS.DBF"), "x");
  EXPECT_EQ(ResolveCaseInsensitive(Path("carteras.dbf")), Path("CARTERAS.DBF"));
  EXPECT_EQ(ResolveCaseInsensitive(Path("CARTERAS.DBF")), Path("CARTERAS.DBF"));
  // Without a match the name comes back as it was given, so it can be used to create a new file.
  // The same holds when the directory itself does not exist.
  EXPECT_EQ(ResolveCaseInsensitive(Path("nuevo.dbf")), Path("nuevo.dbf"));
  EXPECT_EQ(ResolveCaseInsensitive(Path("sub/x.dbf")), Path("sub/x.dbf"));
}

TEST_F(Table, GlobalsAreRemembered) {
  Engine& e = engine();
  EXPECT_EQ(e.Global(kSettingLockRetryMs), 100);
  // The value is kept as it is given, with no check of its range. A setting number that is not
  // known reads as 0, which looks the same as a setting that is off.
  e.SetGlobal(kSettingCentury, 7);
  EXPECT_EQ(e.Global(kSettingCentury), 7);
  EXPECT_EQ(e.Global(99), 0);
}

}  // namespace
}  // namespace xbase::testing
