// Tags against a full table scan: a long random run of appends, field writes and deletes, after
// which every tag's order (forwards and backwards, before and after a reopen) must be the order
// that sorting the scanned records by the key gives. Keys are computed here from the fields,
// independently of the engine's expressions. Also tag building and its progress.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine_fixture.h"
#include "xbase/fault.h"

namespace xbase::testing {
namespace {

// Model of one record as the engine should hold it. Row i of the vector stands for record i + 1,
// and a deleted row stays in its place, because deleting must not renumber the records after it.
struct Row {
  std::string idtitular, descrip, operac, fecha;
  int32_t n_orden = 0;
  double importe = 0;
  bool deleted = false;
};

// Cuts or blank-fills to exactly width bytes, so that keys joined from several fields line up byte
// for byte. An empty date becomes eight blanks, which sort before any digits.
std::string Pad(const std::string& s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// Right alignment makes byte order agree with numeric order: 7 gives three blanks and "7", 12
// gives two blanks and "12", and a blank sorts below a digit. This holds from 0 to 9999, the range
// WriteField keeps to.
std::string Str4(int32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%4d", n);
  return buffer;
}

// Widths of 19, 30, 8, 4 and 3 make a 64-byte key compared as one string. The holder comes first,
// so all rows of one holder are neighbours in this order.
std::string PrimeroKey(const Row& r) {
  return Pad(r.idtitular, 19) + Pad(r.descrip, 30) + Pad(r.fecha, 8) + Str4(r.n_orden) +
         Pad(r.operac, 3);
}

// Record numbers of the rows that pass `in`, sorted by less(a, b) on their rows, ties by record.
template <typename In, typename Less>
std::vector<int32_t> Expected(const std::vector<Row>& rows, In in, Less less) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (in(rows[i])) out.push_back(static_cast<int32_t>(i + 1));
  }
  // Record numbers go in ascending and a stable sort leaves equal keys as they were, so less needs
  // no tie-break of its own.
  std::stable_sort(out.begin(), out.end(), [&](int32_t a, int32_t b) {
    return less(rows[static_cast<size_t>(a - 1)], rows[static_cast<size_t>(b - 1)]);
  });
  return out;
}

// Keeps the same history twice, in the engine's table and in a vector of rows, and compares the
// two. SetUp adds its tags while the table is still empty, so the random run tests their upkeep
// record by record rather than a build from existing data.
class Tags : public EngineTest {
 protected:
  const char* kHolders[4] = {"1999010100000000001", "1999010100000000002", "1999123123595999999",
                             "2000010100000000000"};
  const char* kSecurities[5] = {"TELEFONICA", "REPSOL YPF", "BBVA", "ZELTIA", "ACS"};
  const char* kCodes[5] = {"ADQ", "TRS", "VD ", "ACL", "DA "};

  void SetUp() override {
    EngineTest::SetUp();
    CreateOperaciones(Path("OPERACIONES.DBF"));
    Engine& e = engine();
    // This tag has no condition, so it does not itself keep deleted records out. The expected
    // order still lists live rows only, which means the walk has to pass over deleted records.
    ASSERT_TRUE(e.CreateTag("", "NUMERO", "n_orden", 1, false, ""));
    ASSERT_TRUE(e.CreateTag("", "FECHA", "fecha", 1, false, kNotDeleted));
    ASSERT_TRUE(e.CreateTag("", "IMPORTE", "importe", 1, false, kNotDeleted));
    // The condition depends on operac, which is not in the key: writing that field alone must move
    // a record into or out of this tag. It is also the one descending tag.
    ASSERT_TRUE(
        e.CreateTag("", "ADQDESC", "descrip", 1, true, "operac = 'ADQ' .AND. .NOT.DELETED()"));
  }

  std::string Date(std::mt19937& rng) {
    if (rng() % 8 == 0) return "";
    char d[16];
    // Days stop at 28, so each month drawn gives a valid date; years run from 1990 to 2001.
    std::snprintf(d, sizeof d, "%04d%02d%02d", 1990 + static_cast<int>(rng() % 12),
                  1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
    return d;
  }

  // Writes one field of the current record, in engine and model.
  void WriteField(Row& row, int field, std::mt19937& rng) {
    Engine& e = engine();
    switch (field) {
      case 0:
        row.idtitular = kHolders[rng() % 4];
        ASSERT_TRUE(e.Write("idtitular", kKindText, row.idtitular.c_str()));
        break;
      case 1:
        row.descrip = kSecurities[rng() % 5];
        ASSERT_TRUE(e.Write("descrip", kKindText, row.descrip.c_str()));
        break;
      case 2:
        row.operac = kCodes[rng() % 5];
        ASSERT_TRUE(e.Write("operac", kKindText, row.operac.c_str()));
        break;
      case 3:
        row.fecha = Date(rng);
        ASSERT_TRUE(e.Write("fecha", kKindText, row.fecha.c_str()));
        break;
      case 4:
        // Only 40 values over thousands of writes force many equal keys, which tests the tie order
        // by record number.
        row.n_orden = static_cast<int32_t>(rng() % 40);
        // Now and then a value from 9990 to 9999 fills all four digits of the number's part in
        // PrimeroKey.
        if (rng() % 50 == 0) row.n_orden = 9990 + static_cast<int32_t>(rng() % 10);
        ASSERT_TRUE(e.Write("n_orden", kKindInteger, &row.n_orden));
        break;
      default:
        // Quarters from -2500 to 2500 are exact in binary and need at most two decimals, so the
        // model and the stored field can be compared without rounding. Negative amounts test that
        // the sign sorts properly.
        row.importe = static_cast<double>(static_cast<int>(rng() % 20001) - 10000) / 4.0;
        ASSERT_TRUE(e.Write("importe", kKindDouble, &row.importe));
        break;
    }
    ASSERT_TRUE(e.Commit());
  }

  // Leaves the tag selected as the current order. The backward walk is reversed before it is
  // returned, so both directions are compared with the same expected list.
  std::vector<int32_t> WalkTag(const char* tag, bool backwards = false) {
    Engine& e = engine();
    e.SetOrder(e.OrderOfTag(tag));
    if (!backwards) return Walk();
    std::vector<int32_t> out;
    for (e.GoBottom(); !e.Bof(); e.Skip(-1)) out.push_back(e.RecNo());
    std::reverse(out.begin(), out.end());
    return out;
  }

  void ExpectTagsAgreeWithScan(const std::vector<Row>& rows, const std::string& when) {
    auto live = [](const Row& r) { return !r.deleted; };
    const std::vector<int32_t> primero = Expected(
        rows, live, [](const Row& a, const Row& b) { return PrimeroKey(a) < PrimeroKey(b); });
    const std::vector<int32_t> numero =
        Expected(rows, live, [](const Row& a, const Row& b) { return a.n_orden < b.n_orden; });
    const std::vector<int32_t> fecha = Expected(
        rows, live, [](const Row& a, const Row& b) { return Pad(a.fecha, 8) < Pad(b.fecha, 8); });
    const std::vector<int32_t> importe =
        Expected(rows, live, [](const Row& a, const Row& b) { return a.importe < b.importe; });
    // Descending applies to the key only: rows with the same descrip are still expected by
    // ascending record number.
    const std::vector<int32_t> adq = Expected(
        rows, [](const Row& r) { return !r.deleted && r.operac == "ADQ"; },
        [](const Row& a, const Row& b) { return Pad(a.descrip, 30) > Pad(b.descrip, 30); });
    for (bool backwards : {false, true}) {
      EXPECT_EQ(WalkTag("PRIMERO", backwards), primero) << when;
      EXPECT_EQ(WalkTag("NUMERO", backwards), numero) << when;
      EXPECT_EQ(WalkTag("FECHA", backwards), fecha) << when;
      EXPECT_EQ(WalkTag("IMPORTE", backwards), importe) << when;
      EXPECT_EQ(WalkTag("ADQDESC", backwards), adq) << when;
    }
    // A partial seek lands on each holder's first operation in PRIMERO's order.
    Engine& e = engine();
    e.SetOrder(e.OrderOfTag("PRIMERO"));
    for (const char* holder : kHolders) {
      auto first = std::find_if(primero.begin(), primero.end(), [&](int32_t r) {
        return rows[static_cast<size_t>(r - 1)].idtitular == holder;
      });
      // With approximate seeking off, a holder without live rows must come back as not found.
      e.SetApproximateSeek(false);
      const bool found = e.Seek(holder);
      EXPECT_EQ(found, first != primero.end()) << when << " " << holder;
      // Guards the dereference: when the check above has already failed, first may be the end
      // iterator.
      if (found && first != primero.end()) {
        EXPECT_EQ(e.RecNo(), *first) << when << " " << holder;
      }
    }
  }
};

// These runs are about the tags, not the disk: thousands of changes, each synced, would only wait
// for it (the syncs themselves are swept through the fault seam's power cuts elsewhere).
class NoDiskWaits {
 public:
  // Tied to scope so that syncs come back on even when an ASSERT leaves the test early. The
  // destructor sets true rather than the former setting, so two of these must not be nested.
  NoDiskWaits() { xbase::SetRealSyncsForTesting(false); }
  ~NoDiskWaits() { xbase::SetRealSyncsForTesting(true); }
};

TEST_F(Tags, AgreeWithAFullScanAfterALongRandomRun) {
  NoDiskWaits no_disk_waits;
  Engine& e = engine();
  // A fixed seed repeats the same sequence of draws on each run, so the step named in a failure
  // can be reached again.
  std::mt19937 rng(1999);
  std::vector<Row> rows;
  for (int step = 1; step <= 6000; ++step) {
    const unsigned choice = rng() % 10;
    // Three draws in ten append, five write a field and two delete. An empty table forces an
    // append, which also keeps the modulo by rows.size() below from dividing by zero.
    if (choice < 3 || rows.empty()) {
      ASSERT_EQ(e.AppendBlank(), kAppendOk) << e.LastError();
      rows.emplace_back();
      Row& row = rows.back();
      const int fields = static_cast<int>(rng() % 7);
      for (int f = 0; f < fields; ++f) WriteField(row, static_cast<int>(rng() % 6), rng);
    } else if (choice < 8) {
      // Deleted rows may be drawn too, so writes to records outside the conditional tags and
      // repeated deletes are both covered.
      const int32_t r = 1 + static_cast<int32_t>(rng() % rows.size());
      e.GoTo(r);
      ASSERT_EQ(e.RecNo(), r);
      WriteField(rows[static_cast<size_t>(r - 1)], static_cast<int>(rng() % 6), rng);
    } else {
      const int32_t r = 1 + static_cast<int32_t>(rng() % rows.size());
      e.GoTo(r);
      ASSERT_TRUE(e.Delete());
      rows[static_cast<size_t>(r - 1)].deleted = true;
    }
    if (step % 1500 == 0) ExpectTagsAgreeWithScan(rows, "step " + std::to_string(step));
    // An ASSERT inside WriteField or the comparison returns only from that function, so the loop
    // has to look for the failure itself.
    if (HasFatalFailure()) return;
  }
  e.Close();
  ASSERT_GT(e.Open(Path("OPERACIONES.DBF"), "ops", kModeShared), 0) << e.LastError();
  ExpectTagsAgreeWithScan(rows, "after reopening");
  // A rebuild gives the same orders.
  ASSERT_TRUE(e.CreateTag("", "PRIMERO", kPrimeroKey, 1, false, kNotDeleted));
  ExpectTagsAgreeWithScan(rows, "after rebuilding PRIMERO");
}

class Recorder : public ProgressSink {
 public:
  void Progress(int percent) override { seen.push_back(percent); }
  std::vector<int> seen;
};

TEST_F(Tags, BuildingATagReportsProgressFromZeroToHundred) {
  NoDiskWaits no_disk_waits;
  Engine& e = engine();
  e.Close();
  const std::string path = Path("BIG.DBF");
  ASSERT_TRUE(e.CreateTable(path, {{"k", 'N', 8, 0}}));
  ASSERT_GT(e.Open(path, "big", kModeExclusive), 0);
  for (int32_t i = 0; i < 30000; ++i) {
    ASSERT_EQ(e.AppendBlank(), kAppendOk);
    // 7919 shares no factor with 30000, so k takes each value from 0 to 29999 once, in scattered
    // order: 0, 7919, 15838, 23757, 1676. The largest product, 237562081, fits in 32 bits.
    const int32_t k = (i * 7919) % 30000;
    ASSERT_TRUE(e.Write("k", kKindInteger, &k));
  }
  Recorder recorder;
  e.SetProgressSink(&recorder);
  ASSERT_TRUE(e.CreateTag("", "K", "k", 1, false, ""));
  // Detached once the build is done, because recorder is a local object that the engine must not
  // call after the test ends.
  e.SetProgressSink(nullptr);
  ASSERT_GE(recorder.seen.size(), 4u);
  EXPECT_EQ(recorder.seen.front(), 0);
  EXPECT_EQ(recorder.seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(recorder.seen.begin(), recorder.seen.end()));
  EXPECT_GT(std::count_if(recorder.seen.begin(), recorder.seen.end(),
                          [](int p) { return p > 0 && p < 100; }),
            2);
  // Built by sorting, it orders as the keys do.
  e.SetOrder(e.OrderOfTag("K"));
  e.GoTop();
  int32_t previous = -1, k = 0;
  int n = 0;
  for (; !e.Eof(); e.Skip(1), ++n) {
    ASSERT_TRUE(e.ReadInteger("k", &k));
    // Starting from -1 and demanding steps of exactly one catches a missing, repeated or misplaced
    // key.
    ASSERT_EQ(k, previous + 1);
    previous = k;
  }
  EXPECT_EQ(n, 30000);
  // An empty table still gets 0 and 100.
  ASSERT_TRUE(e.CreateTable(Path("EMPTY.DBF"), {{"k", 'N', 8, 0}}));
  ASSERT_GT(e.Open(Path("EMPTY.DBF"), "empty", kModeShared), 0);
  recorder.seen.clear();
  e.SetProgressSink(&recorder);
  ASSERT_TRUE(e.CreateTag("", "K", "k", 1, false, ""));
  e.SetProgressSink(nullptr);
  ASSERT_GE(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen.front(), 0);
  EXPECT_EQ(recorder.seen.back(), 100);
}

TEST_F(Tags, BadTagsAreRefusedAndLeaveTheOthers) {
  Engine& e = engine();
  AppendOperation("1999010100000000001", "TELEFONICA", "ADQ", "19990101", 1);
  struct Case {
    const char* tag;
    const char* key;
    const char* condition;
  };
  // In turn: an unknown field in the key, one in the condition, a condition that is not logical,
  // an unfinished expression, an eleven-character name and an empty name.
  const Case cases[] = {
      {"NOFIELD", "nofield", ""},         {"BADFOR", "descrip", "nofield = 1"},
      {"NOTLOGIC", "descrip", "descrip"}, {"SYNTAX", "descrip +", ""},
      {"TOOLONGNAME", "descrip", ""},     {"", "descrip", ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(e.CreateTag("", c.tag, c.key, 1, false, c.condition)) << c.tag;
    EXPECT_EQ(e.LastFailure(), Failure::kBadArgument) << c.tag;
    EXPECT_EQ(e.OrderOfTag(c.tag), 0) << c.tag;
  }
  EXPECT_FALSE(e.CreateTag(Path("OTHER.CDX"), "X", "descrip", 1, false, ""));
  EXPECT_TRUE(e.CreateTag(Path("OPERACIONES.TVX"), "X", "descrip", 1, false, ""))
      << "naming the table's own index is the same as naming none";
  // The refused tags and the added X must not shift the numbers of existing tags.
  EXPECT_EQ(e.OrderOfTag("PRIMERO"), 2);
  e.SetOrder(2);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1}));
}

}  // namespace
}  // namespace xbase::testing
