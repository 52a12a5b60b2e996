// Pack: deleted records gone, records renumbered, tags rebuilt with their definitions kept; an
// exclusive open needed; and a pack that fails or is killed at any step leaves either the old
// table or the packed one, never anything else, with its leftovers cleaned up.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine_fixture.h"
#include "xbase/fault.h"

namespace xbase::testing {
namespace {

// Every test starts from the same 40-record table, and State() reduces whatever is on disk to one
// list that is compared with Packed() or Unpacked(). The fault and kill tests first count the
// operations of one undisturbed pack, then restore the table and repeat the pack once for each
// operation, stopping it there.
class Pack : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    table_ = Path("OPERACIONES.DBF");
    CreateOperaciones(table_);
    for (int i = 0; i < 40; ++i) {
      char holder[24];
      // 7 and 40 share no factor, so the 40 holders are all different and key order differs from
      // record order: records 1, 2, 3 get endings 00, 07, 14.
      std::snprintf(holder, sizeof holder, "19990101000000000%02d", (i * 7) % 40);
      AppendOperation(holder, "TELEFONICA", "ADQ", "19990105", i + 1, i, i * 10.0);
    }
    Engine& e = engine();
    for (int r = 1; r <= 40; r += 3) {  // 14 deleted
      e.GoTo(r);
      ASSERT_TRUE(e.Delete());
    }
    e.CloseAll();
    saved_ = SnapshotTable(table_);
  }

  // Needed before each new attempt, since a pack that got through leaves no deleted records for
  // the next one to remove.
  void Restore() {
    engine().CloseAll();
    RestoreTable(saved_);
  }

  // The n_orden of every record in natural order, deleted ones as negative numbers; and checks
  // that PRIMERO walks the live ones in key order.
  std::vector<int> State() {
    Engine& e = engine();
    e.CloseAll();
    std::vector<int> out;
    // The exclusive open also removes a leftover .packing file, so the tests that call State()
    // before looking for that file check the cleanup done here. If the open fails, the empty list
    // matches neither expected state.
    if (e.Open(table_, "check", kModeExclusive) == 0) {
      ADD_FAILURE() << e.LastError();
      return out;
    }
    // Deleted records must show in this walk to be listed as negatives; hiding them again below
    // limits the tag walk to live ones.
    e.SetGlobal(kSettingDeletedHidden, 0);
    for (e.GoTop(); !e.Eof(); e.Skip(1)) {
      int32_t n = 0;
      e.ReadInteger("n_orden", &n);
      out.push_back(e.Deleted() ? -n : n);
    }
    e.SetGlobal(kSettingDeletedHidden, 1);
    e.SetOrder(e.OrderOfTag("PRIMERO"));
    EXPECT_EQ(e.OrderOfTag("PRIMERO"), 2) << "the tag is kept";
    std::vector<std::string> keys;
    for (e.GoTop(); !e.Eof(); e.Skip(1)) keys.push_back(Text("idtitular") + Text("n_orden"));
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    size_t live = 0;
    for (int n : out) live += n > 0;
    // Sorted keys alone would not reveal a record missing from the tag, so the number of keys is
    // compared too.
    EXPECT_EQ(keys.size(), live);
    e.CloseAll();
    return out;
  }

  // n_orden equals the original record number, so the survivors read 2, 3, 5, 6 ... 39: 26 values.
  std::vector<int> Packed() {
    std::vector<int> out;
    for (int r = 1; r <= 40; ++r) {
      if ((r - 1) % 3 != 0) out.push_back(r);
    }
    return out;
  }
  std::vector<int> Unpacked() {
    std::vector<int> out;
    for (int r = 1; r <= 40; ++r) out.push_back((r - 1) % 3 == 0 ? -r : r);
    return out;
  }

  std::string table_;
  TableSnapshot saved_;
};

TEST_F(Pack, RemovesDeletedRecordsAndRebuildsTheTags) {
  Engine& e = engine();
  ASSERT_GT(e.Open(table_, "ops", kModeExclusive), 0);
  ASSERT_TRUE(e.Pack()) << e.LastError();
  EXPECT_EQ(e.RecordCount(), 26);
  e.GoTo(1);
  int32_t n = 0;
  ASSERT_TRUE(e.ReadInteger("n_orden", &n));
  EXPECT_EQ(n, 2) << "renumbered";
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  const std::vector<int32_t> walked = Walk();
  EXPECT_EQ(walked.size(), 26u) << ::testing::PrintToString(walked);
  // The table goes on working after the pack.
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  const int32_t new_n = 99;
  // This is the key the original record 1 had. That record was deleted and packed away, so the
  // seek below can only land on the new record 27.
  ASSERT_TRUE(e.Write("idtitular", kKindText, "1999010100000000000"));
  ASSERT_TRUE(e.Write("n_orden", kKindInteger, &new_n));
  ASSERT_TRUE(e.Seek("1999010100000000000"));
  EXPECT_EQ(e.RecNo(), 27);
  e.CloseAll();
  const std::string bytes = FileBytes(table_);
  // Header of 321 bytes for nine fields and records of 125 bytes, the first being the deletion
  // mark: 321 + 27 * 125 + 1 end-of-file byte = 3697.
  const size_t hl = 32 + 9 * 32 + 1, rl = 1 + 19 + 30 + 3 + 8 + 4 + 4 * 15;
  EXPECT_EQ(bytes.size(), hl + 27 * rl + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_TRUE(FileBytes(table_ + ".packing").empty()) << "no temporary file is left";
  std::vector<int> expected = Packed();
  expected.push_back(99);
  EXPECT_EQ(State(), expected);
}

TEST_F(Pack, NeedsAnExclusiveOpen) {
  Engine& e = engine();
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  EXPECT_FALSE(e.Pack());
  EXPECT_EQ(e.LastFailure(), Failure::kLocked);
  e.CloseAll();
  EXPECT_EQ(State(), Unpacked());
}

TEST_F(Pack, FailuresLeaveTheOldTableOrThePackedOne) {
  Engine& e = engine();
  Restore();
  ASSERT_GT(e.Open(table_, "ops", kModeExclusive), 0);
  const int64_t start = FaultOperationCount(FaultOp::kAny);
  ASSERT_TRUE(e.Pack());
  // Only the operations of the pack itself count, not those of the open, so n below runs over
  // exactly its steps.
  const int64_t steps = FaultOperationCount(FaultOp::kAny) - start;
  ASSERT_GT(steps, 4);
  for (int64_t n = 1; n <= steps; ++n) {
    for (FaultEffect effect : {FaultEffect::kNoSpace, FaultEffect::kIo, FaultEffect::kShortWrite}) {
      Restore();
      ASSERT_GT(e.Open(table_, "ops", kModeExclusive), 0);
      ArmFault(FaultOp::kAny, n, effect);
      EXPECT_FALSE(e.Pack()) << n;
      // Disarmed before the checks, so that the fault cannot hit the reads of State() or the next
      // Restore().
      DisarmFault();
      EXPECT_TRUE(e.LastFailure() == Failure::kNoSpace || e.LastFailure() == Failure::kIo) << n;
      e.CloseAll();
      const std::vector<int> state = State();
      // Either table is accepted even though Pack() reported failure, because the fault may come
      // after the packed table has taken its place.
      EXPECT_TRUE(state == Packed() || state == Unpacked()) << "fault at " << n;
      EXPECT_TRUE(FileBytes(table_ + ".packing").empty()) << n;
      if (HasFailure()) return;
    }
  }
}

TEST_F(Pack, KilledAtAnyStepLeavesTheOldTableOrThePackedOne) {
  Engine& e = engine();
  Restore();
  ASSERT_GT(e.Open(table_, "ops", kModeExclusive), 0);
  const int64_t start = FaultOperationCount(FaultOp::kAny);
  ASSERT_TRUE(e.Pack());
  const int64_t steps = FaultOperationCount(FaultOp::kAny) - start;
  e.CloseAll();
  int old_seen = 0, new_seen = 0;
  // The extra round, steps + 1, lies past the last operation, so there the child may finish the
  // pack and return 0.
  for (int64_t n = 1; n <= steps + 1; ++n) {
    Restore();
    const int died = RunInChild([&]() -> int {
      Engine& c = Engine::Instance();
      if (c.Open(table_, "ops", kModeExclusive) == 0) return 10;
      ArmFault(FaultOp::kAny, n, FaultEffect::kKill);
      return c.Pack() ? 0 : 11;
    });
    EXPECT_TRUE(died == 128 + SIGKILL || (n == steps + 1 && died == 0)) << n << ": " << died;
    const std::vector<int> state = State();
    if (state == Packed()) {
      ++new_seen;
    } else if (state == Unpacked()) {
      ++old_seen;
    } else {
      ADD_FAILURE() << "killed at " << n << ": neither the old table nor the packed one";
    }
    EXPECT_TRUE(FileBytes(table_ + ".packing").empty()) << "cleaned up after a kill at " << n;
    if (HasFailure()) return;
  }
  // Both outcomes must turn up, which shows that the kills fell on both sides of the switch to the
  // packed table.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

TEST_F(Pack, LeftoverOfACrashedPackIsRemovedByTheNextExclusiveOpen) {
  Engine& e = engine();
  WriteBytes(table_ + ".packing", "half a table");
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  e.CloseAll();
  EXPECT_FALSE(FileBytes(table_ + ".packing").empty()) << "a shared open leaves it";
  ASSERT_GT(e.Open(table_, "ops", kModeExclusive), 0);
  // Checked while the table is still open, so it is the open that removes the file, not the close.
  EXPECT_TRUE(FileBytes(table_ + ".packing").empty());
}

}  // namespace
}  // namespace xbase::testing
