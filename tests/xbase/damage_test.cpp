// Damaged input: a table of hand-made damaged tables, each of which must give a clear failure
// or open and read without a crash, and never change the table file; and stale or damaged
// index files, each of which must be found out and rebuilt (or dropped when its tag definitions
// are gone) instead of giving a wrong answer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine_fixture.h"
#include "xbase/dbf.h"
#include "xbase/fault.h"

namespace xbase::testing {
namespace {

// NAME C(6), QTY N(5,1), DAY D(8): header 129 bytes, records 20 bytes.
constexpr size_t kHeader = 129, kRecord = 20;

class Damage : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine& e = engine();
    const std::string path = Path("GOOD.DBF");
    ASSERT_TRUE(e.CreateTable(path, {{"NAME", 'C', 6, 0}, {"QTY", 'N', 5, 1}, {"DAY", 'D', 8, 0}}));
    ASSERT_GT(e.Open(path, "good", kModeExclusive), 0);
    const char* names[] = {"CHARLI", "ALPHA", "BRAVO"};
    const char* days[] = {"19990303", "19990101", "19990202"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(e.AppendBlank(), kAppendOk);
      const double qty = 1.5 + i;
      ASSERT_TRUE(e.Write("name", kKindText, names[i]));
      ASSERT_TRUE(e.Write("qty", kKindDouble, &qty));
      ASSERT_TRUE(e.Write("day", kKindText, days[i]));
    }
    ASSERT_TRUE(e.CreateTag("", "NAME", "name", 1, false, kNotDeleted));
    e.CloseAll();
    table_ = FileBytes(path);
    index_ = FileBytes(Path("GOOD.TVX"));
    ASSERT_EQ(table_.size(), kHeader + 3 * kRecord + 1);
  }

  // Opens bytes as a table (with the good table's index beside it). Answers whether it opened;
  // when it did, reads every record and field in natural and tag order.
  bool OpenAndReadAll(const std::string& name, const std::string& bytes, std::string* reason) {
    Engine& e = engine();
    const std::string path = Path(name + ".DBF");
    WriteBytes(path, bytes);
    WriteBytes(Path(name + ".TVX"), index_);
    const int area = e.Open(path, name, kModeShared);
    if (area == 0) {
      *reason = e.LastError();
      EXPECT_EQ(e.LastFailure(), Failure::kDamaged) << name << ": " << e.LastError();
      EXPECT_FALSE(e.LastError().empty()) << name;
      EXPECT_EQ(FileBytes(path), bytes) << name << ": an open never changes the table";
      return false;
    }
    for (int order : {0, e.OrderOfTag("NAME")}) {
      e.SetOrder(order);
      int n = 0;
      for (e.GoTop(); !e.Eof() && n < 100; e.Skip(1), ++n) {
        for (int f = 1; f <= e.FieldCount(); ++f) {
          std::string text;
          double d = 0;
          e.ReadText(e.FieldName(f), &text);
          e.ReadDouble(e.FieldName(f), &d);
        }
        e.EvaluateLogical("name = 'ALPHA'");
      }
      EXPECT_LT(n, 100) << name;
    }
    e.Close();
    EXPECT_EQ(FileBytes(path), bytes) << name << ": an open never changes the table";
    return true;
  }

  std::string With(size_t at, const std::string& bytes) const {
    std::string t = table_;
    t.replace(at, bytes.size(), bytes);
    return t;
  }

  std::string table_, index_;
};

TEST_F(Damage, DamagedTablesFailClearlyOrOpenWithoutChange) {
  std::string zero_fields = table_.substr(0, 32) + "\x0D";
  dbf::Put16(reinterpret_cast<uint8_t*>(zero_fields.data()) + 8, 33);
  std::string garbage(300, '\0');
  std::mt19937 rng(3);
  for (char& c : garbage) c = static_cast<char>(rng());
  garbage[0] = 0x03;
  std::string garbage_descriptors = table_;
  for (size_t i = 32; i < kHeader - 1; ++i) garbage_descriptors[i] = static_cast<char>(rng());
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  const Case cases[] = {
      {"EMPTY", "", false},
      {"TEN", table_.substr(0, 10), false},
      {"INHEADER", table_.substr(0, 100), false},
      {"INRECORD", table_.substr(0, kHeader + 2 * kRecord + 7), false},
      {"HLPAST", With(8, std::string("\x88\x13", 2)), false},
      {"HLSHORT", With(8, std::string("\x30\x00", 2)), false},
      {"COUNTBIG", With(4, std::string("\xE8\x03\x00\x00", 4)), false},
      {"COUNTSMALL", With(4, std::string("\x01\x00\x00\x00", 4)), false},
      {"COUNTZERO", With(4, std::string("\x00\x00\x00\x00", 4)), false},
      {"COUNTTAIL", With(4, std::string("\x02\x00\x00\x00", 4)), true},
      {"RLSMALL", With(10, std::string("\x0A\x00", 2)), false},
      {"RLBIG", With(10, std::string("\x1E\x00", 2)), false},
      {"NO0D", With(kHeader - 1, "X"), true},
      {"NO1A", table_.substr(0, table_.size() - 1), true},
      {"ZEROFLDS", zero_fields, false},
      {"LONGNAME", With(32, "ABCDEFGHIJK"), false},
      {"BADNUM", With(kHeader + 1 + 6, "12ab "), true},
      {"BADNUM2", With(kHeader + kRecord + 1 + 6, "#$%&!"), true},
      {"BADDATE", With(kHeader + 1 + 11, "19AB0101"), true},
      {"BADFLAG", With(kHeader, "X"), true},
      {"VERSION0", With(0, std::string(1, '\0')), false},
      {"WIDTH0", With(32 + 16, std::string(1, '\0')), false},
      {"GARBAGE", garbage, false},
      {"BADDESC", garbage_descriptors, false},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(OpenAndReadAll(c.name, c.bytes, &reason), c.opens) << c.name << ": " << reason;
  }
}

TEST_F(Damage, ACountThatDisagreesWithTheFileIsDamageSaidWithItsFigures) {
  Engine& e = engine();
  struct Case {
    const char* name;
    std::string bytes;
    DamageInfo::Kind kind;
    uint32_t stated, held, cut;
  };
  const Case cases[] = {
      // A last record cut short: the file holds 2 of the 3 counted, and 7 bytes of the third.
      {"CUT", table_.substr(0, kHeader + 2 * kRecord + 7), DamageInfo::kShort, 3, 2, 7},
      {"BIG", With(4, std::string("\xE8\x03\x00\x00", 4)), DamageInfo::kShort, 1000, 3, 0},
      // Two records past the count: more than a crashed append leaves.
      {"SMALL", With(4, std::string("\x01\x00\x00\x00", 4)), DamageInfo::kPastCount, 1, 3, 0},
  };
  for (const Case& c : cases) {
    WriteBytes(Path(std::string(c.name) + ".DBF"), c.bytes);
    for (int mode : {kModeReadOnly, kModeShared, kModeExclusive}) {
      EXPECT_EQ(e.Open(Path(std::string(c.name) + ".DBF"), c.name, mode), 0) << c.name << mode;
      EXPECT_EQ(e.LastFailure(), Failure::kDamaged) << c.name;
      EXPECT_EQ(e.LastDamage().kind, c.kind) << c.name << ": " << e.LastError();
      EXPECT_EQ(e.LastDamage().stated, c.stated) << c.name;
      EXPECT_EQ(e.LastDamage().held, c.held) << c.name;
      EXPECT_EQ(e.LastDamage().cut, c.cut) << c.name;
    }
    EXPECT_EQ(FileBytes(Path(std::string(c.name) + ".DBF")), c.bytes) << c.name;
  }
  // Other damage has its kind too.
  WriteBytes(Path("JUNK.DBF"), std::string(300, 'J'));
  EXPECT_EQ(e.Open(Path("JUNK.DBF"), "junk", kModeShared), 0);
  EXPECT_EQ(e.LastDamage().kind, DamageInfo::kNotATable);
  WriteBytes(Path("HL.DBF"), With(8, std::string("\x30\x00", 2)));
  EXPECT_EQ(e.Open(Path("HL.DBF"), "hl", kModeShared), 0);
  EXPECT_EQ(e.LastDamage().kind, DamageInfo::kHeader);
}

TEST_F(Damage, TheRepairOpenTakesNoWriteButAPackThatKeepsEveryCompleteRecord) {
  Engine& e = engine();
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> names;  // what the packed table holds
    uint32_t recovered, missing, cut;
  };
  const Case cases[] = {
      {"SMALL",
       With(4, std::string("\x01\x00\x00\x00", 4)),
       {"CHARLI", "ALPHA ", "BRAVO "},
       2,
       0,
       0},
      {"ZERO",
       With(4, std::string("\x00\x00\x00\x00", 4)),
       {"CHARLI", "ALPHA ", "BRAVO "},
       3,
       0,
       0},
      {"CUT", table_.substr(0, kHeader + 2 * kRecord + 7), {"CHARLI", "ALPHA "}, 0, 1, 7},
      {"BIG", With(4, std::string("\x05\x00\x00\x00", 4)), {"CHARLI", "ALPHA ", "BRAVO "}, 0, 2, 0},
  };
  for (const Case& c : cases) {
    const std::string path = Path(std::string(c.name) + ".DBF");
    WriteBytes(path, c.bytes);
    WriteBytes(Path(std::string(c.name) + ".TVX"), index_);
    ASSERT_GT(e.Open(path, c.name, kModeRepair), 0) << c.name << ": " << e.LastError();
    EXPECT_NE(e.AppendBlank(), kAppendOk) << c.name;
    e.GoTo(1);
    EXPECT_FALSE(e.Write("name", kKindText, "ZZ")) << c.name;
    EXPECT_FALSE(e.Delete()) << c.name;
    EXPECT_FALSE(e.CreateTag("", "NAME", "name", 1, false, kNotDeleted)) << c.name;
    EXPECT_EQ(FileBytes(path), c.bytes) << c.name << ": nothing written before the pack";
    ASSERT_TRUE(e.Pack()) << c.name << ": " << e.LastError();
    EXPECT_EQ(e.LastPack().kept, c.names.size()) << c.name;
    EXPECT_EQ(e.LastPack().recovered, c.recovered) << c.name;
    EXPECT_EQ(e.LastPack().missing, c.missing) << c.name;
    EXPECT_EQ(e.LastPack().cut, c.cut) << c.name;
    // Repaired, it takes writes again.
    ASSERT_TRUE(e.CreateTag("", "NAME", "name", 1, false, kNotDeleted)) << c.name;
    e.Close();
    ASSERT_GT(e.Open(path, c.name, kModeShared), 0) << c.name << ": " << e.LastError();
    std::vector<std::string> names;
    for (e.GoTop(); !e.Eof(); e.Skip(1)) names.push_back(Text("name"));
    EXPECT_EQ(names, c.names) << c.name;
    EXPECT_EQ(FileBytes(path).size(), kHeader + c.names.size() * kRecord + 1) << c.name;
    e.Close();
  }
  // A whole table opens for repair as for any exclusive use, and its pack recovers nothing.
  ASSERT_GT(e.Open(Path("GOOD.DBF"), "good", kModeRepair), 0);
  ASSERT_TRUE(e.Pack());
  EXPECT_EQ(e.LastPack().kept, 3u);
  EXPECT_EQ(e.LastPack().recovered, 0u);
}

// Header and record lengths that do not add up with the descriptors would read every record
// from the wrong place; a repair open refuses them too, so that a pack never keeps such bytes as
// records. NULs after the descriptors' end are padding, and the table reads as written.
TEST_F(Damage, LengthsThatDoNotAddUpWithTheFieldsAreDamage) {
  Engine& e = engine();
  std::string padded = table_;
  padded.insert(kHeader, std::string(16, '\0'));
  dbf::Put16(reinterpret_cast<uint8_t*>(padded.data()) + 8, kHeader + 16);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      // The header runs on over the first record: the rest read one record late.
      {"HLINTO", With(8, std::string("\x95\x00", 2))},
      // The header ends inside the third descriptor.
      {"HLCUT", With(8, std::string("\x59\x00", 2))},
  };
  for (const Case& c : cases) {
    const std::string path = Path(std::string(c.name) + ".DBF");
    WriteBytes(path, c.bytes);
    for (int mode : {kModeReadOnly, kModeShared, kModeRepair}) {
      EXPECT_EQ(e.Open(path, c.name, mode), 0) << c.name << " " << mode;
      EXPECT_EQ(e.LastFailure(), Failure::kDamaged) << c.name;
      EXPECT_EQ(e.LastDamage().kind, DamageInfo::kHeader) << c.name << ": " << e.LastError();
    }
    EXPECT_EQ(FileBytes(path), c.bytes) << c.name;
  }
  const std::string path = Path("PADDED.DBF");
  WriteBytes(path, padded);
  ASSERT_GT(e.Open(path, "padded", kModeShared), 0) << e.LastError();
  std::vector<std::string> names;
  for (e.GoTo(1); !e.Eof(); e.Skip(1)) names.push_back(Text("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"CHARLI", "ALPHA ", "BRAVO "}));
  e.Close();
}

TEST_F(Damage, TheTailOfACrashedAppendIsIgnoredAndTheNextChangeRemovesIt) {
  Engine& e = engine();
  // An append died after writing its record and before counting it: one record past the count.
  const std::string crashed = With(4, std::string("\x02\x00\x00\x00", 4));
  const std::string path = Path("TAIL.DBF");
  const std::string clean = crashed.substr(0, kHeader + 2 * kRecord) + "\x1A";
  for (const std::string& tail :
       {crashed, crashed.substr(0, crashed.size() - 1), crashed.substr(0, crashed.size() - 8)}) {
    WriteBytes(path, tail);
    WriteBytes(Path("TAIL.TVX"), index_);
    ASSERT_GT(e.Open(path, "tail", kModeReadOnly), 0) << e.LastError();
    EXPECT_EQ(e.RecordCount(), 2);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2}));
    e.Close();
    EXPECT_EQ(FileBytes(path), tail) << "a read-only open changes nothing";
    ASSERT_GT(e.Open(path, "tail", kModeShared), 0) << e.LastError();
    EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(FileBytes(path), tail) << "reading changes nothing";
    // The next change under the update lock: the tail goes, the end byte comes back.
    e.GoTo(1);
    ASSERT_TRUE(e.Write("name", kKindText, "DELTA")) << e.LastError();
    std::string expected = clean;
    expected.replace(kHeader + 1, 6, "DELTA ");
    std::string now = FileBytes(path);
    now.replace(1, 3, clean.substr(1, 3));  // the update date
    EXPECT_EQ(now, expected);
    // An append goes where the tail was.
    ASSERT_EQ(e.AppendBlank(), kAppendOk);
    EXPECT_EQ(e.RecordCount(), 3);
    EXPECT_EQ(FileBytes(path).size(), kHeader + 3 * kRecord + 1);
    e.Close();
  }
  // An append over the tail, as the first change, covers it whole.
  WriteBytes(path, crashed);
  WriteBytes(Path("TAIL.TVX"), index_);
  ASSERT_GT(e.Open(path, "tail", kModeShared), 0);
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  ASSERT_TRUE(e.Write("name", kKindText, "ECHO"));
  EXPECT_EQ(e.RecordCount(), 3);
  e.GoTo(3);
  EXPECT_EQ(Text("name"), "ECHO  ");
  EXPECT_EQ(FileBytes(path).size(), kHeader + 3 * kRecord + 1);
  e.Close();
  // A pack leaves the uncounted record out.
  WriteBytes(path, crashed);
  WriteBytes(Path("TAIL.TVX"), index_);
  ASSERT_GT(e.Open(path, "tail", kModeExclusive), 0);
  ASSERT_TRUE(e.Pack());
  EXPECT_EQ(e.LastPack().kept, 2u);
  e.Close();
  EXPECT_EQ(FileBytes(path).size(), kHeader + 2 * kRecord + 1);
}

TEST_F(Damage, AnAppendKilledBeforeItCountedLeavesATailThatTheNextChangeRemoves) {
  Engine& e = engine();
  const std::string path = Path("GOOD.DBF");
  int tails = 0;
  for (int n = 1; n <= 12; ++n) {
    WriteBytes(path, table_);
    WriteBytes(Path("GOOD.TVX"), index_);
    const int died = RunInChild([&]() -> int {
      Engine& child = Engine::Instance();
      if (child.Open(path, "child", kModeShared) == 0) return 2;
      ArmFault(FaultOp::kAny, n, FaultEffect::kKill);
      return child.AppendBlank() == kAppendOk ? 0 : 1;
    });
    const std::string bytes = FileBytes(path);
    const uint32_t count = dbf::Get32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4);
    const size_t end = kHeader + size_t{count} * kRecord;
    if (died != 128 + SIGKILL || bytes.size() <= end + 1) continue;
    // Killed with its record written and not counted.
    ++tails;
    SCOPED_TRACE("killed at " + std::to_string(n));
    ASSERT_GT(e.Open(path, "t", kModeReadOnly), 0) << e.LastError();
    EXPECT_EQ(e.RecordCount(), static_cast<int32_t>(count));
    e.Close();
    EXPECT_EQ(FileBytes(path), bytes) << "a read-only open changes nothing";
    ASSERT_GT(e.Open(path, "t", kModeShared), 0) << e.LastError();
    e.GoTo(1);
    ASSERT_TRUE(e.Write("name", kKindText, "DELTA")) << e.LastError();
    e.Close();
    // Now a reader that reads to the end of the file sees what we see.
    const std::string after = FileBytes(path);
    EXPECT_EQ(after.size(), end + 1);
    EXPECT_EQ(after.back(), '\x1A');
    EXPECT_EQ(after.substr(kHeader + kRecord, end - kHeader - kRecord),
              bytes.substr(kHeader + kRecord, end - kHeader - kRecord));
  }
  EXPECT_GE(tails, 1) << "no kill fell between the record and its count";
}

TEST_F(Damage, GarbageInFieldsReadsAsWhatItStartsWith) {
  Engine& e = engine();
  auto open = [&](const std::string& name, const std::string& bytes) {
    WriteBytes(Path(name + ".DBF"), bytes);
    return e.Open(Path(name + ".DBF"), name, kModeShared) > 0;
  };
  double qty = -1;
  // Garbage in numeric and date fields reads as 0 (or the number it starts with) and blanks.
  ASSERT_TRUE(open("GARB", With(kHeader + 1 + 6, "12ab ")));
  e.GoTo(1);
  ASSERT_TRUE(e.ReadDouble("qty", &qty));
  EXPECT_EQ(qty, 12);
  e.Close();
  ASSERT_TRUE(open("GARBD", With(kHeader + 1 + 11, "19AB0101")));
  e.GoTo(1);
  EXPECT_EQ(Text("day"), "        ");
}

// Rewrites a table's bytes as another program would, and moves its modification time on so
// that file systems with coarse time stamps show the change too.
void ChangeBehindTheEnginesBack(const std::string& path, size_t at, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
            static_cast<ssize_t>(bytes.size()));
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

class StaleIndex : public Damage {
 protected:
  std::vector<int32_t> ByName(const std::string& path, int mode = kModeShared) {
    Engine& e = engine();
    if (e.Open(path, "t", mode) == 0) return {-1};
    e.SetOrder(e.OrderOfTag("NAME"));
    std::vector<int32_t> order = Walk();
    e.Close();
    return order;
  }
  std::string Good() const { return Path("GOOD.DBF"); }
};

TEST_F(StaleIndex, TableChangedByAnotherProgram) {
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{2, 3, 1}));  // ALPHA BRAVO CHARLI
  ChangeBehindTheEnginesBack(Good(), kHeader + 1, "ZULU  ");   // record 1 was CHARLI
  EXPECT_EQ(ByName(Good(), kModeReadOnly), (std::vector<int32_t>{2, 3, 1}));
  ChangeBehindTheEnginesBack(Good(), kHeader + 2 * kRecord + 1, "AAAAAA");  // record 3 was BRAVO
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(StaleIndex, TableChangedByAnotherProgramWhileOpen) {
  Engine& e = engine();
  ASSERT_GT(e.Open(Good(), "t", kModeShared), 0);
  e.SetOrder(e.OrderOfTag("NAME"));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Walk(), (std::vector<int32_t>{2, 3, 1}));
  ChangeBehindTheEnginesBack(Good(), kHeader + 1, "AARON ");  // record 1 first now
  // The next time this copy takes the update lock it finds out, and rebuilds before it writes.
  e.GoTo(2);
  ASSERT_TRUE(e.Write("name", kKindText, "ZED"));
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 3, 2}));
  e.Close();
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{1, 3, 2}));
}

TEST_F(StaleIndex, IndexOfAnotherTableCopiedIn) {
  Engine& e = engine();
  // A second table with the same fields, the names in the other order.
  const std::string other = Path("OTHER.DBF");
  ASSERT_TRUE(e.CreateTable(other, {{"NAME", 'C', 6, 0}, {"QTY", 'N', 5, 1}, {"DAY", 'D', 8, 0}}));
  ASSERT_GT(e.Open(other, "o", kModeShared), 0);
  for (const char* name : {"AAA", "BBB", "CCC"}) {
    ASSERT_EQ(e.AppendBlank(), kAppendOk);
    ASSERT_TRUE(e.Write("name", kKindText, name));
  }
  ASSERT_TRUE(e.CreateTag("", "NAME", "name", 1, false, kNotDeleted));
  e.Close();
  WriteBytes(Path("GOOD.TVX"), FileBytes(Path("OTHER.TVX")));
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{2, 3, 1}));
  // An index of a table whose fields its tags do not fit: those tags go.
  ASSERT_TRUE(e.CreateTable(Path("THIRD.DBF"), {{"OTHERF", 'C', 4, 0}}));
  ASSERT_GT(e.Open(Path("THIRD.DBF"), "t3", kModeShared), 0);
  ASSERT_TRUE(e.CreateTag("", "OTHERF", "otherf", 1, false, ""));
  e.Close();
  WriteBytes(Path("GOOD.TVX"), FileBytes(Path("THIRD.TVX")));
  ASSERT_GT(e.Open(Good(), "t", kModeShared), 0);
  EXPECT_EQ(e.OrderOfTag("OTHERF"), 0);
  EXPECT_EQ(e.OrderOfTag("NAME"), 0);
}

TEST_F(StaleIndex, IndexCutShort) {
  ASSERT_GE(index_.size(), 3 * 4096u);
  // Cut inside a page: rebuilt from the definitions, which are still there.
  WriteBytes(Path("GOOD.TVX"), index_.substr(0, 2 * 4096 + 100));
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{2, 3, 1}));
  WriteBytes(Path("GOOD.TVX"), index_.substr(0, 4096 + 1000));
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{2, 3, 1}));
  // Cut inside its header: the definitions are gone, and so are the tags.
  Engine& e = engine();
  WriteBytes(Path("GOOD.TVX"), index_.substr(0, 100));
  ASSERT_GT(e.Open(Good(), "t", kModeShared), 0);
  EXPECT_EQ(e.OrderOfTag("NAME"), 0);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3}));
  // ... and the tag can be made again.
  ASSERT_TRUE(e.CreateTag("", "NAME", "name", 1, false, kNotDeleted));
  e.SetOrder(2);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 3, 1}));
}

TEST_F(StaleIndex, CrashMarkLeftSet) {
  // A writer died half-way: the counter is odd, and the one leaf has its entries scrambled.
  std::string bytes = index_;
  bytes[16] = static_cast<char>(bytes[16] | 1);
  const size_t leaf = 2 * 4096;
  ASSERT_EQ(bytes[leaf], 1) << "page 2 is the tag's leaf";
  std::swap_ranges(bytes.begin() + leaf + 16, bytes.begin() + leaf + 16 + 10,
                   bytes.begin() + leaf + 16 + 10);
  WriteBytes(Path("GOOD.TVX"), bytes);
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(FileBytes(Path("GOOD.TVX"))[16] & 1, 0) << "the mark is cleared by the rebuild";
}

TEST_F(StaleIndex, DamagedPageFoundWhileReading) {
  // Counter and signature say all is well, but a page is not what its parent says it is.
  std::string bytes = index_;
  bytes[2 * 4096] = 7;
  WriteBytes(Path("GOOD.TVX"), bytes);
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{2, 3, 1}));
  // Entries pointing past the table.
  bytes = index_;
  bytes[2 * 4096 + 16 + 6 + 3] = 90;
  WriteBytes(Path("GOOD.TVX"), bytes);
  EXPECT_EQ(ByName(Good()), (std::vector<int32_t>{2, 3, 1}));
}

TEST_F(StaleIndex, FileOfAnotherFormat) {
  std::string junk(3 * 4096, 'j');
  WriteBytes(Path("GOOD.TVX"), junk);
  Engine& e = engine();
  ASSERT_GT(e.Open(Good(), "t", kModeShared), 0);
  EXPECT_EQ(e.OrderOfTag("NAME"), 0);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3}));
  e.Close();
  EXPECT_EQ(FileBytes(Path("GOOD.TVX")).substr(0, 8), "TVXINDEX") << "replaced in place";
}

TEST_F(StaleIndex, MissingIndex) {
  Engine& e = engine();
  ASSERT_EQ(::unlink(Path("GOOD.TVX").c_str()), 0);
  ASSERT_GT(e.Open(Good(), "t", kModeReadOnly), 0);
  EXPECT_EQ(e.OrderOfTag("NAME"), 0);
  e.Close();
  EXPECT_TRUE(FileBytes(Path("GOOD.TVX")).empty()) << "a read-only open makes no index";
  ASSERT_GT(e.Open(Good(), "t", kModeShared), 0);
  EXPECT_EQ(e.OrderOfTag("NAME"), 0);
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  e.Close();
  EXPECT_FALSE(FileBytes(Path("GOOD.TVX")).empty()) << "a shared open gives it an empty one";
  ASSERT_GT(e.Open(Good(), "t", kModeShared), 0);
  EXPECT_EQ(e.RecordCount(), 4);
}

TEST_F(StaleIndex, ReadOnlyOpenOfAStaleIndexThatCannotBeWritten) {
  ChangeBehindTheEnginesBack(Good(), kHeader + 1, "ZULU  ");
  const std::string index_path = Path("GOOD.TVX");
  const std::string before = FileBytes(index_path);
  const int fd = ::open(index_path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "the file system has no immutable files";
  }
  flags |= FS_IMMUTABLE_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "cannot make the index immutable here";
  }
  // Rebuilt in memory: right answers, and the file as it was.
  EXPECT_EQ(ByName(Good(), kModeReadOnly), (std::vector<int32_t>{2, 3, 1}));
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_EQ(FileBytes(index_path), before);
}

}  // namespace
}  // namespace xbase::testing
