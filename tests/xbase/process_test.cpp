// Two real processes on one directory: conflicting opens refused at once, record locks seen and
// released across processes (and when the holder dies), and every append, field write and
// delete of one copy seen by the other at once — with the index header mapped and not, on the
// lock-based path of network file systems, and with classic POSIX locks.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine_fixture.h"
#include "xbase/file.h"
#include "xbase/locks.h"

namespace xbase::testing {
namespace {

std::string Answer(bool ok) {
  Engine& e = Engine::Instance();
  if (ok) return "ok";
  return "fail " + std::to_string(static_cast<int>(e.LastFailure())) + " " + e.LastError();
}

std::string Locked() { return "fail " + std::to_string(static_cast<int>(Failure::kLocked)); }

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The page-cache modes the tests run in: as the file system says (shared: reads checked
// against the mapped counter), and as if the directory were on NFS (every read locked).
class Processes : public EngineTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetPageCacheSharingForTesting(GetParam());
    table_ = Path("OPERACIONES.DBF");
    CreateOperaciones(table_);
    AppendOperation("1999010100000000001", "TELEFONICA", "ADQ", "19990105", 1, 10, 100);
    AppendOperation("1999010100000000002", "REPSOL", "ADQ", "19990106", 2, 20, 200);
    engine().CloseAll();
  }
  void TearDown() override {
    EngineTest::TearDown();
    SetPageCacheSharingForTesting(-1);
  }
  std::string table_;
};

TEST_P(Processes, ConflictingOpensAreRefusedAtOnce) {
  Engine& e = engine();
  Child child([&](int step) -> std::string {
    Engine& c = Engine::Instance();
    switch (step) {
      case 1:
        return Answer(c.Open(table_, "x", kModeExclusive) > 0);
      case 2:
        c.CloseAll();
        return "ok";
      case 3:
        return Answer(c.Open(table_, "s", kModeShared) > 0);
      case 4:
        return Answer(c.Open(table_, "x", kModeExclusive) > 0);
      case 5:
        c.CloseAll();
        return Answer(c.Open(table_, "r", kModeReadOnly) > 0);
      default:
        return "?";
    }
  });
  ASSERT_EQ(child.Do(1), "ok");
  EXPECT_EQ(e.Open(table_, "a", kModeShared), 0);
  EXPECT_EQ(e.LastFailure(), Failure::kLocked);
  EXPECT_EQ(e.Open(table_, "a", kModeReadOnly), 0);
  EXPECT_EQ(e.Open(table_, "a", kModeExclusive), 0);
  EXPECT_EQ(e.LastFailure(), Failure::kLocked);
  ASSERT_EQ(child.Do(2), "ok");
  ASSERT_GT(e.Open(table_, "a", kModeShared), 0) << e.LastError();
  ASSERT_EQ(child.Do(3), "ok") << "two shared opens";
  EXPECT_TRUE(StartsWith(child.Do(4), Locked())) << "exclusive while another copy has it open";
  e.CloseAll();
  ASSERT_GT(e.Open(table_, "a", kModeReadOnly), 0);
  e.CloseAll();
  ASSERT_EQ(child.Do(5), "ok");
  EXPECT_EQ(e.Open(table_, "a", kModeExclusive), 0) << "a read-only open elsewhere blocks it too";
  EXPECT_EQ(e.LastFailure(), Failure::kLocked);
}

TEST_P(Processes, RecordLocksAcrossProcesses) {
  Engine& e = engine();
  Child child([&](int step) -> std::string {
    Engine& c = Engine::Instance();
    switch (step) {
      case 1:
        return Answer(c.Open(table_, "ops", kModeShared) > 0 && c.LockRecord(1));
      case 2:
        return Answer(c.LockRecord(2));
      case 3:
        return c.RecordLocked(1) ? "locked" : "free";
      default:
        return "?";
    }
  });
  ASSERT_EQ(child.Do(1), "ok");
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  EXPECT_TRUE(e.RecordLocked(1));
  EXPECT_FALSE(e.RecordLocked(2));
  EXPECT_FALSE(e.LockRecord(1));
  EXPECT_EQ(e.LastFailure(), Failure::kLocked);
  ASSERT_EQ(child.Do(2), "ok") << "locking record 2 releases record 1";
  EXPECT_FALSE(e.RecordLocked(1));
  EXPECT_TRUE(e.RecordLocked(2));
  ASSERT_TRUE(e.LockRecord(1));
  EXPECT_EQ(child.Do(3), "locked");
  child.Kill();
  EXPECT_FALSE(e.RecordLocked(2)) << "a dead copy's locks are gone";
  EXPECT_TRUE(e.LockRecord(2));
}

TEST_P(Processes, ChangesOfOneCopyAreSeenByTheOtherAtOnce) {
  Engine& e = engine();
  Child child([&](int step) -> std::string {
    Engine& c = Engine::Instance();
    switch (step) {
      case 1:
        if (c.Open(table_, "ops", kModeShared) == 0) return Answer(false);
        c.SetOrder(c.OrderOfTag("PRIMERO"));
        return "ok";
      case 2: {  // a new operation
        const int32_t n = 3;
        return Answer(c.AppendBlank() == kAppendOk &&
                      c.Write("idtitular", kKindText, "1999010100000000003") &&
                      c.Write("descrip", kKindText, "ENDESA") &&
                      c.Write("n_orden", kKindInteger, &n) && c.Commit());
      }
      case 3:  // a field of record 1
        c.GoTo(1);
        return Answer(c.Write("descrip", kKindText, "TELEFONICA MOVILES") && c.Commit());
      case 4:  // record 2 deleted
        c.GoTo(2);
        return Answer(c.Delete() && c.Commit());
      case 5: {  // what this copy sees of the other's append
        std::string text;
        const bool found = c.Seek("1999010100000000009");
        c.ReadText("descrip", &text);
        return std::to_string(c.RecordCount()) + (found ? " found " : " missing ") + text;
      }
      case 6: {  // a key change moves the record in the other copy's tag
        c.GoTo(3);
        return Answer(c.Write("idtitular", kKindText, "1999010100000000000") && c.Commit());
      }
      default:
        return "?";
    }
  });
  ASSERT_EQ(child.Do(1), "ok");
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  // Read a while first, so that the header gets mapped where it can be.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2}));
  e.GoTo(1);
  EXPECT_EQ(Text("descrip"), "TELEFONICA" + std::string(20, ' '));

  ASSERT_EQ(child.Do(2), "ok");
  EXPECT_EQ(e.RecordCount(), 3);
  EXPECT_TRUE(e.Seek("1999010100000000003"));
  EXPECT_EQ(e.RecNo(), 3);
  EXPECT_EQ(Text("descrip"), "ENDESA" + std::string(24, ' '));
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3}));

  e.GoTo(1);
  ASSERT_EQ(child.Do(3), "ok");
  EXPECT_EQ(Text("descrip"), "TELEFONICA MOVILES" + std::string(12, ' '))
      << "a field the other copy wrote, read while positioned on the record";

  ASSERT_EQ(child.Do(4), "ok");
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 3}));
  e.GoTo(2);
  EXPECT_TRUE(e.Deleted());

  // And the other way round.
  ASSERT_EQ(e.AppendBlank(), kAppendOk);
  ASSERT_TRUE(e.Write("idtitular", kKindText, "1999010100000000009"));
  ASSERT_TRUE(e.Write("descrip", kKindText, "ZELTIA"));
  EXPECT_EQ(child.Do(5), "4 found ZELTIA" + std::string(24, ' '));

  ASSERT_EQ(child.Do(6), "ok");
  EXPECT_EQ(Walk(), (std::vector<int32_t>{3, 1, 4}));
}

TEST_P(Processes, ChangesRightAfterAnOpenAreSeenByItsFirstReads) {
  // The first reads of a table just opened check the index header with a read of the file
  // (it is mapped only once the table has been used a while), after they used what the
  // earlier reads cached.
  Engine& e = engine();
  Child child([&](int step) -> std::string {
    Engine& c = Engine::Instance();
    if (step == 1) return Answer(c.Open(table_, "ops", kModeShared) > 0);
    c.GoTo(1);
    const std::string id = step == 2 ? "1999010100000000007" : "1999010100000000001";
    return Answer(c.Write("idtitular", kKindText, id.c_str()) && c.Commit());
  });
  ASSERT_EQ(child.Do(1), "ok");
  for (int round = 2; round <= 3; ++round) {
    ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
    e.SetOrder(e.OrderOfTag("PRIMERO"));
    const std::string before = round == 2 ? "1999010100000000001" : "1999010100000000007";
    const std::string after = round == 2 ? "1999010100000000007" : "1999010100000000001";
    EXPECT_TRUE(e.Seek(before)) << round;
    ASSERT_EQ(child.Do(round), "ok");
    EXPECT_FALSE(e.Seek(before)) << round;
    EXPECT_TRUE(e.Seek(after)) << round;
    EXPECT_EQ(e.RecNo(), 1) << round;
    e.Close();
  }
}

TEST_P(Processes, ChangesBetweenTwoOpensAreSeenByTheSecond) {
  // A table closed leaves its index pages for the next open, unless the index changed since.
  Engine& e = engine();
  Child child([&](int step) -> std::string {
    Engine& c = Engine::Instance();
    if (step == 1) return Answer(c.Open(table_, "ops", kModeShared) > 0);
    c.GoTo(2);
    return Answer(c.Write("idtitular", kKindText, "1999010100000000000") && c.Commit());
  });
  ASSERT_EQ(child.Do(1), "ok");
  for (int i = 0; i < 2; ++i) {
    ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
    e.SetOrder(e.OrderOfTag("PRIMERO"));
    EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2}));
    e.Close();
  }
  ASSERT_EQ(child.Do(2), "ok");
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 1}));
}

TEST_P(Processes, AppendsOfTwoCopiesAtOnceAreAllKept) {
  constexpr int kEach = 250;
  auto writer = [&](int who) {
    return [&, who]() -> int {
      Engine& c = Engine::Instance();
      if (c.Open(table_, "ops", kModeShared) == 0) return 10;
      for (int i = 0; i < kEach; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "19990%d%013d", who, (i * 7919) % 1000);
        const int32_t n = i;
        if (c.AppendBlank() != kAppendOk) return 11;
        if (!c.Write("idtitular", kKindText, id) || !c.Write("n_orden", kKindInteger, &n) ||
            !c.Write("operac", kKindText, who == 1 ? "ADQ" : "TRS") || !c.Commit()) {
          return 12;
        }
        if (i % 50 == 0) {
          c.GoTo(1 + i % 2);
          const double importe = i;
          if (!c.Write("importe", kKindDouble, &importe)) return 13;
        }
      }
      return 0;
    };
  };
  pid_t a = ::fork();
  if (a == 0) ::_exit(writer(1)());
  pid_t b = ::fork();
  if (b == 0) ::_exit(writer(2)());
  int status_a = 0, status_b = 0;
  ::waitpid(a, &status_a, 0);
  ::waitpid(b, &status_b, 0);
  ASSERT_TRUE(WIFEXITED(status_a) && WEXITSTATUS(status_a) == 0) << status_a;
  ASSERT_TRUE(WIFEXITED(status_b) && WEXITSTATUS(status_b) == 0) << status_b;

  Engine& e = engine();
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  EXPECT_EQ(e.RecordCount(), 2 + 2 * kEach);
  // Every record is in the tag once, in key order.
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  std::set<int32_t> seen;
  std::string previous;
  int adq = 0;
  for (e.GoTop(); !e.Eof(); e.Skip(1)) {
    std::string id, descrip, operac;
    ASSERT_TRUE(e.ReadText("idtitular", &id));
    ASSERT_TRUE(e.ReadText("descrip", &descrip));
    ASSERT_TRUE(e.ReadText("operac", &operac));
    int32_t n = 0;
    ASSERT_TRUE(e.ReadInteger("n_orden", &n));
    char str4[8];
    std::snprintf(str4, sizeof str4, "%4d", n);
    const std::string key = id + descrip + Text("fecha") + str4 + operac;
    EXPECT_LE(previous, key);
    previous = key;
    EXPECT_TRUE(seen.insert(e.RecNo()).second);
    adq += operac == "ADQ";
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(2 + 2 * kEach));
  EXPECT_EQ(adq, 2 + kEach);
}

TEST_P(Processes, AHeldUpdateLockMakesWritersWaitThenFail) {
  SetUpdateLockWaitMsForTesting(300);
  Engine& e = engine();
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  for (int i = 0; i < 4; ++i) Walk();
  e.GoTo(1);
  // Another copy takes the update lock and keeps it, as a writer stuck mid-change would.
  Child holder([&](int step) -> std::string {
    static File file;
    if (step == 1) {
      if (!File::Open(table_, O_RDWR, 0, &file).ok()) return "no file";
      return TryLock(file, lock_bytes::kUpdate, LockKind::kWrite).ok() ? "ok" : "not locked";
    }
    file.Close();
    return "ok";
  });
  ASSERT_EQ(holder.Do(1), "ok");
  EXPECT_FALSE(e.Write("descrip", kKindText, "BLOCKED"));
  EXPECT_EQ(e.LastFailure(), Failure::kLocked);
  EXPECT_EQ(e.AppendBlank(), kAppendBusy);
  EXPECT_EQ(e.LastFailure(), Failure::kLocked);
  if (GetParam() < 0) {
    // Nothing changed, so readers need no lock and go on.
    EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2}));
  } else {
    // On NFS every read takes the lock: it waits, then fails.
    e.GoTop();
    EXPECT_EQ(e.LastFailure(), Failure::kLocked);
  }
  ASSERT_EQ(holder.Do(2), "ok");
  EXPECT_EQ(e.AppendBlank(), kAppendOk);
  SetUpdateLockWaitMsForTesting(10000);
}

TEST_P(Processes, ReadersWaitForAChangeInProgress) {
  SetUpdateLockWaitMsForTesting(300);
  Engine& e = engine();
  ASSERT_GT(e.Open(table_, "ops", kModeShared), 0);
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  for (int i = 0; i < 4; ++i) Walk();
  // A writer that holds the update lock and has marked the index "update in progress".
  const std::string index = Path("OPERACIONES.TVX");
  Child writer([&](int step) -> std::string {
    static File table, tvx;
    if (step == 1) {
      if (!File::Open(table_, O_RDWR, 0, &table).ok() || !File::Open(index, O_RDWR, 0, &tvx).ok()) {
        return "no file";
      }
      if (!TryLock(table, lock_bytes::kUpdate, LockKind::kWrite).ok()) return "not locked";
      uint64_t counter = 0;
      size_t got = 0;
      if (!tvx.ReadAt(16, &counter, 8, &got).ok()) return "no counter";
      counter |= 1;
      return tvx.WriteAt(16, &counter, 8, WriteKind::kInside).ok() ? "ok" : "no mark";
    }
    table.Close();  // the writer dies: its lock goes, its mark stays
    return "ok";
  });
  ASSERT_EQ(writer.Do(1), "ok");
  e.GoTop();
  EXPECT_EQ(e.LastFailure(), Failure::kLocked) << "no read of a half-made index";
  ASSERT_EQ(writer.Do(2), "ok");
  // The next reader finds the mark with nobody holding the lock, rebuilds, and reads.
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(e.LastFailure(), Failure::kNone);
  SetUpdateLockWaitMsForTesting(10000);
}

INSTANTIATE_TEST_SUITE_P(PageCache, Processes, ::testing::Values(-1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param < 0 ? std::string("AsTheFileSystemSays")
                                                 : std::string("AsOnNfs");
                         });

// Classic POSIX locks, as on a kernel without open-file-description locks: both copies run in
// children of their own so that the test process keeps its OFD locks.
TEST_F(EngineTest, ClassicPosixLocksWhereOfdLocksAreMissing) {
  const std::string table = Path("CARTERAS.DBF");
  ASSERT_TRUE(engine().CreateTable(table, CarterasFields()));
  ASSERT_GT(engine().Open(table, "c", kModeExclusive), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(engine().AppendBlank(), kAppendOk);
  engine().CloseAll();
  Child holder([&](int step) -> std::string {
    ForceClassicLocksForTesting(true);
    Engine& c = Engine::Instance();
    switch (step) {
      case 1:
        return Answer(c.Open(table, "c", kModeShared) > 0 && c.LockRecord(2));
      case 2:
        // A second open of the same file in one process would close a descriptor of the file
        // later, and with it every lock of the process: refused.
        return Answer(c.Open(table, "again", kModeShared) > 0);
      case 3:
        c.Select(c.AreaOf("c"));
        return c.RecordLocked(2) ? "locked" : "free";
      case 4:
        c.Select(c.AreaOf("c"));
        return Answer(c.LockRecord(3));
      default:
        return "?";
    }
  });
  Child other([&](int step) -> std::string {
    ForceClassicLocksForTesting(true);
    Engine& c = Engine::Instance();
    switch (step) {
      case 1:
        return Answer(c.Open(table, "c", kModeShared) > 0);
      case 2:
        return c.RecordLocked(2) ? "locked" : "free";
      case 3:
        return Answer(c.LockRecord(2));
      case 4:
        c.CloseAll();
        return Answer(c.Open(table, "x", kModeExclusive) > 0);
      default:
        return "?";
    }
  });
  ASSERT_EQ(holder.Do(1), "ok");
  EXPECT_TRUE(StartsWith(holder.Do(2), Locked()));
  EXPECT_EQ(holder.Do(3), "free") << "its own lock survived the refused second open";
  ASSERT_EQ(other.Do(1), "ok");
  EXPECT_EQ(other.Do(2), "locked");
  EXPECT_TRUE(StartsWith(other.Do(3), Locked()));
  ASSERT_EQ(holder.Do(4), "ok");
  EXPECT_EQ(other.Do(2), "free");
  EXPECT_EQ(other.Do(3), "ok");
  EXPECT_TRUE(StartsWith(other.Do(4), Locked())) << "exclusive while the holder has it open";
}

}  // namespace
}  // namespace xbase::testing
