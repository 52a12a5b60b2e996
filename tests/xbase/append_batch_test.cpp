// Many records appended as one change (Engine::AppendRecords, what a large import uses): the
// table and its index come out byte for byte as from the same records appended one at a time,
// whatever the batches; a value that does not fit, or a batch whose records name different
// fields, appends nothing. Failures and kills at every file operation of a batch are swept with
// the other changes in fault_test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "xbase/paths.h"

namespace xbase::testing {
namespace {

using AppendBatch = EngineTest;

struct Row {
  std::string idtitular, descrip, fecha;
  int32_t n_orden;
  double ntitul_1, importe;
};

// Keys scattered over PRIMERO, so that leaves split all over the tree, as a real import does.
std::vector<Row> Rows(int n) {
  std::vector<Row> rows;
  for (int i = 0; i < n; ++i) {
    char fecha[9];
    std::snprintf(fecha, sizeof fecha, "199%d%02d%02d", i % 10, 1 + i % 12, 1 + i % 28);
    rows.push_back({i % 3 == 0 ? "1999010100000000001" : "1999010100000000002",
                    "VALOR " + std::to_string(i % 37), fecha, 1 + i / 37, 1.0 + i % 100,
                    1000.0 + i});
  }
  return rows;
}

void AddValues(const Row& r, std::vector<Engine::FieldValue>* values) {
  values->insert(values->end(), {{"idtitular", kKindText, r.idtitular.c_str()},
                                 {"descrip", kKindText, r.descrip.c_str()},
                                 {"fecha", kKindText, r.fecha.c_str()},
                                 {"n_orden", kKindInteger, &r.n_orden},
                                 {"ntitul_1", kKindDouble, &r.ntitul_1},
                                 {"importe", kKindDouble, &r.importe}});
}

// The index's bytes but for the table's modification times it records (header bytes 32-43 and
// 68-79), which two tables written a moment apart never share.
std::string IndexWithoutTimes(const std::string& bytes) {
  std::string out = bytes;
  for (size_t i = 32; i < 44 && i < out.size(); ++i) out[i] = 0;
  for (size_t i = 68; i < 80 && i < out.size(); ++i) out[i] = 0;
  return out;
}

TEST_F(AppendBatch, TheFilesAreThoseOfSingleAppends) {
  Engine& e = engine();
  const std::vector<Row> rows = Rows(2500);
  const std::string single = Path("UNO.DBF");
  CreateOperaciones(single);
  for (const Row& r : rows) {
    std::vector<Engine::FieldValue> values;
    AddValues(r, &values);
    ASSERT_EQ(e.AppendRecord(values), kAppendOk) << e.LastError();
  }
  e.CloseAll();

  // Batches of every shape: one record, two, many, the rest.
  const std::string batched = Path("LOTES.DBF");
  CreateOperaciones(batched);
  const size_t sizes[] = {1, 2, 700, 1300};
  size_t next = 0;
  for (size_t size : sizes) {
    std::vector<Engine::FieldValue> values;
    for (size_t i = 0; i < size && next < rows.size(); ++i) AddValues(rows[next++], &values);
    ASSERT_EQ(e.AppendRecords(values, 6), kAppendOk) << e.LastError();
    EXPECT_EQ(e.RecNo(), static_cast<int32_t>(next)) << "the last record is current";
    double importe = 0;
    ASSERT_TRUE(e.ReadDouble("importe", &importe)) << e.LastError();
    EXPECT_EQ(importe, 1000.0 + static_cast<double>(next) - 1);
  }
  std::vector<Engine::FieldValue> rest;
  for (; next < rows.size(); ++next) AddValues(rows[next], &rest);
  ASSERT_EQ(e.AppendRecords(rest, 6), kAppendOk) << e.LastError();
  e.CloseAll();

  EXPECT_EQ(FileBytes(batched), FileBytes(single));
  const std::string index = FileBytes(IndexPathFor(batched));
  ASSERT_GT(index.size(), 4096u * 10) << "the tree spans many pages";
  EXPECT_TRUE(IndexWithoutTimes(index) == IndexWithoutTimes(FileBytes(IndexPathFor(single))))
      << "the index differs from that of single appends";

  // And it reads as the records it holds, in key order.
  ASSERT_GT(e.Open(batched, "lotes", kModeShared), 0) << e.LastError();
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  EXPECT_EQ(e.RecordCount(), 2500);
  std::vector<std::string> keys;
  for (e.GoTop(); !e.Eof(); e.Skip(1))
    keys.push_back(Text("idtitular") + Text("descrip") + Text("fecha") + Text("n_orden"));
  EXPECT_EQ(keys.size(), rows.size());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(AppendBatch, ARefusedBatchAppendsNothing) {
  Engine& e = engine();
  const std::string table = Path("OPERACIONES.DBF");
  CreateOperaciones(table);
  AppendOperation("1999010100000000001", "REPSOL", "ADQ", "19990105", 1, 10, 100);
  e.CloseAll();
  const TableSnapshot before = SnapshotTable(table);

  std::vector<Row> rows = Rows(5);
  struct Case {
    const char* what;
    std::function<void(std::vector<Engine::FieldValue>*)> spoil;
  };
  const double too_large = 1e20;
  const Case cases[] = {
      {"a number too wide for its field in the fourth record",
       [&](std::vector<Engine::FieldValue>* v) { (*v)[3 * 6 + 5].value = &too_large; }},
      {"a record naming another field",
       [&](std::vector<Engine::FieldValue>* v) { (*v)[2 * 6 + 1].name = "operac"; }},
      {"a field the table lacks",
       [&](std::vector<Engine::FieldValue>* v) { (*v)[0].name = "nadie"; }},
  };
  for (const Case& c : cases) {
    ASSERT_GT(e.Open(table, "operaciones", kModeShared), 0) << e.LastError();
    std::vector<Engine::FieldValue> values;
    for (const Row& r : rows) AddValues(r, &values);
    c.spoil(&values);
    EXPECT_EQ(e.AppendRecords(values, 6), kAppendRefused) << c.what;
    EXPECT_FALSE(e.LastError().empty()) << c.what;
    EXPECT_EQ(e.RecordCount(), 1) << c.what;
    e.CloseAll();
    EXPECT_EQ(FileBytes(table), before.table) << c.what;
    EXPECT_EQ(FileBytes(before.index_path), before.index) << c.what;
  }
  // A count of values that is not whole records is no batch either.
  ASSERT_GT(e.Open(table, "operaciones", kModeShared), 0);
  std::vector<Engine::FieldValue> values;
  AddValues(rows[0], &values);
  values.pop_back();
  EXPECT_EQ(e.AppendRecords(values, 6), kAppendRefused);
  EXPECT_EQ(e.RecordCount(), 1);
}

}  // namespace
}  // namespace xbase::testing
