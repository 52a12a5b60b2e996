// Faults injected through the file layer's seam: the n-th write, extension or sync of an
// append, a key write, a plain write, a delete or a tag build fails with ENOSPC, EIO or a short
// write. Each failure must be reported, leave no update lock held, leave the table openable with
// every earlier record intact and the change not made, and leave tags that agree with a scan.
// Then the same operations in a process killed at each of those points.

#include "xbase/fault.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine_fixture.h"
#include "xbase/file.h"
#include "xbase/locks.h"

namespace xbase::testing {
namespace {

struct Record {
  std::string idtitular, descrip, importe;
  bool deleted;
  bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* os) {
  *os << (r.deleted ? "*" : " ") << r.idtitular << "|" << r.descrip << "|" << r.importe;
}

// How the table is used when the fault strikes: just opened (the index header read into a
// private copy), in use for a while (the header mapped), or as on NFS (no mapping, every read
// locked, the table's time asked of the file after each change).
enum Use { kJustOpened, kInUse, kAsOnNfs };

class Faults : public EngineTest, public ::testing::WithParamInterface<Use> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetPageCacheSharingForTesting(GetParam() == kAsOnNfs ? 0 : -1);
    SetUpdateLockWaitMsForTesting(300);
    table_ = Path("OPERACIONES.DBF");
    CreateOperaciones(table_);
    AppendOperation("1999010100000000003", "TELEFONICA", "ADQ", "19990105", 1, 10, 100);
    AppendOperation("1999010100000000001", "REPSOL", "ADQ", "19990106", 2, 20, 200);
    AppendOperation("1999010100000000002", "BBVA", "TRS", "19990107", 3, 30, 300);
    AppendOperation("1999010100000000001", "ACS", "ADQ", "19990108", 4, 40, 400);
    AppendOperation("1999010100000000002", "ZELTIA", "DA ", "19990109", 5, 50, 500);
    engine().CloseAll();
    saved_ = SnapshotTable(table_);
    before_ = Contents();
  }
  void TearDown() override {
    SetUpdateLockWaitMsForTesting(10000);
    SetPageCacheSharingForTesting(-1);
    EngineTest::TearDown();
  }

  // The table and its index as SetUp left them, the table's time too, so that the index
  // still describes it (an operation measured on a restored table must not rebuild it first).
  void Restore() {
    engine().CloseAll();
    RestoreTable(saved_);
  }

  // Every record, read through a fresh open; and PRIMERO checked against them on the way.
  std::vector<Record> Contents() {
    Engine& e = engine();
    e.CloseAll();
    std::vector<Record> out;
    if (e.Open(table_, "check", kModeShared) == 0) {
      ADD_FAILURE() << "the table does not open: " << e.LastError();
      return out;
    }
    e.SetGlobal(kSettingDeletedHidden, 0);
    for (e.GoTop(); !e.Eof(); e.Skip(1)) {
      out.push_back({Text("idtitular"), Text("descrip"), Text("importe"), e.Deleted()});
    }
    e.SetGlobal(kSettingDeletedHidden, 1);
    e.SetOrder(e.OrderOfTag("PRIMERO"));
    std::vector<std::string> keys;
    std::vector<int32_t> seen;
    for (e.GoTop(); !e.Eof(); e.Skip(1)) {
      keys.push_back(Text("idtitular") + Text("descrip") + Text("fecha") + Text("n_orden") +
                     Text("operac"));
      seen.push_back(e.RecNo());
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "PRIMERO is in key order: " << [&] {
      std::string all;
      for (const std::string& k : keys) all += "\n" + k;
      return all;
    }();
    size_t live = 0;
    for (const Record& r : out) live += !r.deleted;
    EXPECT_EQ(seen.size(), live) << "PRIMERO holds every live record";
    e.CloseAll();
    return out;
  }

  void ExpectUpdateLockFree() {
    File probe;
    ASSERT_TRUE(File::Open(table_, O_RDWR, 0, &probe).ok());
    EXPECT_TRUE(TryLock(probe, lock_bytes::kUpdate, LockKind::kWrite).ok())
        << "the update lock was left held";
  }

  struct Operation {
    const char* name;
    int mode;
    std::function<bool()> run;
    size_t adds = 1;  // records it may add
  };
  std::vector<Operation> Operations() {
    Engine& e = engine();
    return {
        {"append", kModeShared, [&] { return e.AppendBlank() == kAppendOk; }},
        {"batch append", kModeShared,
         [&] {
           // Keys that land apart in PRIMERO and one beside a record already there.
           static const double importes[3] = {111, 222, 333};
           const std::vector<Engine::FieldValue> values = {
               {"idtitular", kKindText, "1999010100000000009"},
               {"descrip", kKindText, "ZZZ"},
               {"importe", kKindDouble, &importes[0]},
               {"idtitular", kKindText, "1999010100000000001"},
               {"descrip", kKindText, "BANKINTER"},
               {"importe", kKindDouble, &importes[1]},
               {"idtitular", kKindText, "1999010100000000000"},
               {"descrip", kKindText, "AAA"},
               {"importe", kKindDouble, &importes[2]}};
           return e.AppendRecords(values, 3) == kAppendOk;
         },
         3},
        {"key write", kModeShared,
         [&] {
           e.GoTo(3);
           return e.Write("idtitular", kKindText, "1999010100000000000");
         }},
        {"plain write", kModeShared,
         [&] {
           e.GoTo(2);
           const double importe = 222;
           return e.Write("importe", kKindDouble, &importe);
         }},
        {"delete", kModeShared,
         [&] {
           e.GoTo(4);
           return e.Delete();
         }},
        {"tag", kModeShared, [&] { return e.CreateTag("", "NUMERO", "n_orden", 1, false, ""); }},
        {"exclusive write", kModeExclusive,
         [&] {
           e.GoTo(5);
           return e.Write("descrip", kKindText, "ZZZ");
         }},
    };
  }

  // Opens the table as the operation needs and runs it; answers its result.
  bool Run(const Operation& op) {
    Engine& e = engine();
    if (e.Open(table_, "ops", op.mode) == 0) return false;
    e.SetOrder(e.OrderOfTag("PRIMERO"));
    if (GetParam() != kJustOpened) {
      for (int i = 0; i < 3; ++i) Walk();
    }
    return op.run();
  }

  std::string table_;
  TableSnapshot saved_;
  std::vector<Record> before_;
};

TEST_P(Faults, EveryFailureIsReportedAndTakenBack) {
  const FaultEffect effects[] = {FaultEffect::kNoSpace, FaultEffect::kIo, FaultEffect::kShortWrite};
  int injected = 0;
  for (const Operation& op : Operations()) {
    // How many writes, extensions, syncs and renames the operation makes.
    Restore();
    const int64_t start = FaultOperationCount(FaultOp::kAny);
    ASSERT_TRUE(Run(op)) << op.name;
    const int64_t steps = FaultOperationCount(FaultOp::kAny) - start;
    ASSERT_GT(steps, 0) << op.name;
    for (int64_t n = 1; n <= steps; ++n) {
      for (FaultEffect effect : effects) {
        const std::string what = std::string(op.name) + " fault " + std::to_string(n) + " effect " +
                                 std::to_string(static_cast<int>(effect));
        Restore();
        Engine& e = engine();
        ArmFault(FaultOp::kAny, n, effect);
        const bool ok = Run(op);
        DisarmFault();
        ++injected;
        EXPECT_FALSE(ok) << what;
        const Failure f = e.LastFailure();
        if (effect == FaultEffect::kIo) {
          EXPECT_EQ(f, Failure::kIo) << what << ": " << e.LastError();
        } else if (effect == FaultEffect::kNoSpace) {
          EXPECT_EQ(f, Failure::kNoSpace) << what << ": " << e.LastError();
        } else {
          EXPECT_TRUE(f == Failure::kNoSpace || f == Failure::kIo) << what;
        }
        EXPECT_FALSE(e.LastError().empty()) << what;
        if (std::string(op.name) != "tag") {
          EXPECT_FALSE(e.Commit()) << what << ": Commit reports the failed write";
          EXPECT_TRUE(e.Commit()) << what << ": ... once";
        }
        ExpectUpdateLockFree();
        e.CloseAll();
        // Nothing was made that was reported not made: the records are as they were.
        SCOPED_TRACE(what);
        EXPECT_EQ(Contents(), before_) << what;
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(injected, 30);
}

// A device that stays full, or a share that dropped: every write, extension, sync and rename
// from the n-th on fails, so that taking a change back fails too. Each operation either leaves
// the records as they were and says it failed, or makes its change whole and says it did: a
// caller told of a failure that repeats the operation must not make it twice.
TEST_P(Faults, UnderAPersistentFailureEachChangeIsWholeOrNotAtAllAndSaysWhich) {
  int injected = 0, refused = 0, made = 0;
  for (const Operation& op : Operations()) {
    Restore();
    const int64_t start = FaultOperationCount(FaultOp::kAny);
    ASSERT_TRUE(Run(op)) << op.name;
    const int64_t steps = FaultOperationCount(FaultOp::kAny) - start;
    const std::vector<Record> after = Contents();
    // A tag changes no record: there the check is that every record and every tag is whole.
    if (std::string(op.name) != "tag") {
      ASSERT_NE(after, before_) << op.name;
    }
    for (int64_t n = 1; n <= steps; ++n) {
      for (FaultEffect effect : {FaultEffect::kNoSpace, FaultEffect::kIo}) {
        const std::string what = std::string(op.name) + ", every operation from " +
                                 std::to_string(n) + " of " + std::to_string(steps) + ": " +
                                 FaultEffectName(effect);
        SCOPED_TRACE(what);
        Restore();
        Engine& e = engine();
        ArmPersistentFault(FaultOp::kAny, n, effect);
        const bool ok = Run(op);
        const bool committed = e.Commit();
        e.CloseAll();
        DisarmFault();
        ++injected;
        // A tag is built outside the record writes that Commit answers for.
        if (std::string(op.name) != "tag") {
          EXPECT_EQ(ok, committed) << "the failure was reported to one of the two only";
        }
        ExpectUpdateLockFree();
        const std::vector<Record> now = Contents();
        if (ok) {
          ++made;
          EXPECT_EQ(now, after) << "reported done, not made";
        } else {
          ++refused;
          EXPECT_EQ(now, before_) << "reported failed, and made (in part or whole)";
        }
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(injected, 30);
  // Both answers occur: failures before the change's commit and after it.
  EXPECT_GT(refused, 0);
  EXPECT_GT(made, 0);
}

TEST_P(Faults, AFullDiskDoesNotStopReaders) {
  // An index change that failed half-way leaves the index marked; while the index cannot be
  // rebuilt in its file, readers get right answers from an index rebuilt in memory.
  Engine& e = engine();
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  if (GetParam() == kInUse) {
    for (int i = 0; i < 3; ++i) Walk();
  }
  e.GoTo(3);
  // The table's write passes, the index page's fails (a private header copy writes its
  // "update in progress" mark first).
  const int64_t page_write = GetParam() == kInUse ? 2 : 3;
  ArmFault(FaultOp::kWrite, page_write, FaultEffect::kNoSpace);
  EXPECT_FALSE(e.Write("idtitular", kKindText, "1999010100000000000"));
  EXPECT_EQ(e.LastFailure(), Failure::kNoSpace);
  // The next write fails too: the rebuild of the index file that a reader tries.
  ArmFault(FaultOp::kAny, 1, FaultEffect::kNoSpace);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{4, 2, 3, 5, 1}));
  DisarmFault();
  e.GoTo(1);
  ASSERT_TRUE(e.Write("idtitular", kKindText, "1999010100000000000")) << e.LastError();
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 4, 2, 3, 5}));
  e.CloseAll();
  EXPECT_EQ(Contents().size(), 5u);
}

TEST_P(Faults, ProcessKilledAtEachStepOfAChange) {
  for (const Operation& op : Operations()) {
    Restore();
    const int64_t start = FaultOperationCount(FaultOp::kAny);
    ASSERT_TRUE(Run(op)) << op.name;
    const int64_t steps = FaultOperationCount(FaultOp::kAny) - start;
    for (int64_t n = 1; n <= steps + 1; ++n) {
      const std::string what = std::string(op.name) + " killed at " + std::to_string(n);
      Restore();
      Engine& e = engine();
      // A reader that stays open while the writer dies.
      if (op.mode == kModeShared) {
        ASSERT_GT(e.Open(table_, "reader", kModeShared), 0);
        e.SetOrder(e.OrderOfTag("PRIMERO"));
        for (int i = 0; i < 4; ++i) Walk();
      }
      const int died = RunInChild([&]() -> int {
        // The reader's tables are not the child's to use (nor to close: their locks are shared
        // with the reader through the inherited open file descriptions).
        ArmFault(FaultOp::kAny, n, FaultEffect::kKill);
        return Run(op) ? 0 : 1;
      });
      EXPECT_TRUE(died == 128 + SIGKILL || died == 0) << what << ": " << died;
      if (op.mode == kModeShared) {
        // The reader sees a consistent table: every live record once, in key order.
        std::vector<std::string> keys;
        for (e.GoTop(); !e.Eof(); e.Skip(1)) {
          keys.push_back(Text("idtitular") + Text("descrip") + Text("fecha") + Text("n_orden") +
                         Text("operac"));
        }
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << what;
        EXPECT_GE(keys.size(), 4u) << what;
      }
      e.CloseAll();
      // The table opens; the records are as they were, but for the one being changed.
      const std::vector<Record> after = Contents();
      ASSERT_GE(after.size(), before_.size()) << what;
      EXPECT_LE(after.size(), before_.size() + op.adds) << what;
      int changed = 0;
      for (size_t i = 0; i < before_.size(); ++i) changed += !(after[i] == before_[i]);
      EXPECT_LE(changed, 1) << what;
      if (HasFailure()) return;
    }
  }
}

std::string UseName(const ::testing::TestParamInfo<Use>& info) {
  switch (info.param) {
    case kJustOpened:
      return "JustOpened";
    case kInUse:
      return "InUse";
    default:
      return "AsOnNfs";
  }
}

INSTANTIATE_TEST_SUITE_P(Use, Faults, ::testing::Values(kJustOpened, kInUse, kAsOnNfs), UseName);

}  // namespace
}  // namespace xbase::testing
