// Many records appended as one change (Engine::AppendRecords, what a large import uses), and
// many records rewritten as one change (Engine::WriteRecords, what a valuation's store uses):
// the table and its index come out byte for byte as from the same records appended or written
// one at a time, whatever the batches; a value that does not fit, or a batch whose records name
// different fields, changes nothing. Failures and kills at every file operation of a batch are
// swept with the other changes in fault_test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// What a valuation's store writes back: every row renumbered, some lots changed, keys moving
// all over PRIMERO (n_orden is part of it) so that leaves split and empty.
struct Rewrite {
  int32_t record;
  int32_t n_orden;
  double ntitul_2;
};

std::vector<Rewrite> Rewrites(int n) {
  std::vector<Rewrite> out;
  for (int i = 0; i < n; ++i) {
    // Every third record keeps its number and lot: no change at all for it.
    const bool same = i % 3 == 2;
    out.push_back({i + 1, same ? 1 + i / 37 : 1 + (i * 7919) % 9000, same ? 0 : 0.5 * i});
  }
  // Not in record order, as list order is not.
  std::reverse(out.begin(), out.end());
  return out;
}

void AddRewrite(const Rewrite& r, std::vector<Engine::FieldValue>* values) {
  values->insert(values->end(),
                 {{"n_orden", kKindInteger, &r.n_orden}, {"ntitul_2", kKindDouble, &r.ntitul_2}});
}

// The change counter of the index header (8 bytes at 16, as this machine stores them), which
// every change moves on.
uint64_t Counter(const std::string& index) {
  uint64_t c = 0;
  if (index.size() >= 24) std::memcpy(&c, index.data() + 16, sizeof c);
  return c;
}

TEST_F(AppendBatch, RecordsWrittenTogetherAreThoseWrittenOneByOne) {
  Engine& e = engine();
  const std::vector<Row> rows = Rows(2500);
  const std::vector<Rewrite> rewrites = Rewrites(2500);
  auto fill = [&](const std::string& path) {
    CreateOperaciones(path);
    std::vector<Engine::FieldValue> values;
    for (const Row& r : rows) AddValues(r, &values);
    ASSERT_EQ(e.AppendRecords(values, 6), kAppendOk) << e.LastError();
  };
  const std::string single = Path("UNO.DBF");
  fill(single);
  for (const Rewrite& r : rewrites) {
    e.GoTo(r.record);
    std::vector<Engine::FieldValue> values;
    AddRewrite(r, &values);
    ASSERT_TRUE(e.WriteFields(values)) << e.LastError();
  }
  e.CloseAll();

  const std::string batched = Path("LOTES.DBF");
  fill(batched);
  e.GoTop();
  const size_t sizes[] = {1, 2, 700, 1797};
  size_t next = 0;
  for (size_t size : sizes) {
    std::vector<int32_t> records;
    std::vector<Engine::FieldValue> values;
    for (size_t i = 0; i < size; ++i, ++next) {
      records.push_back(rewrites[next].record);
      AddRewrite(rewrites[next], &values);
    }
    ASSERT_TRUE(e.WriteRecords(records, values, 2)) << e.LastError();
    EXPECT_EQ(e.RecNo(), records.back()) << "the last record is current";
    int32_t n_orden = 0;
    ASSERT_TRUE(e.ReadInteger("n_orden", &n_orden)) << e.LastError();
    EXPECT_EQ(n_orden, rewrites[next - 1].n_orden) << "the current record reads as written";
  }
  ASSERT_EQ(next, rewrites.size());
  e.CloseAll();

  EXPECT_EQ(FileBytes(batched), FileBytes(single));
  const std::string index = FileBytes(IndexPathFor(batched));
  ASSERT_GT(index.size(), 4096u * 10) << "the tree spans many pages";
  EXPECT_TRUE(IndexWithoutTimes(index) == IndexWithoutTimes(FileBytes(IndexPathFor(single))))
      << "the index differs from that of single writes";

  // And the tag reads the records in their new key order.
  ASSERT_GT(e.Open(batched, "lotes", kModeShared), 0) << e.LastError();
  e.SetOrder(e.OrderOfTag("PRIMERO"));
  std::vector<std::string> keys;
  for (e.GoTop(); !e.Eof(); e.Skip(1))
    keys.push_back(Text("idtitular") + Text("descrip") + Text("fecha") + Text("n_orden"));
  EXPECT_EQ(keys.size(), rows.size());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(AppendBatch, RecordsThatHoldTheirValuesAreNoChange) {
  Engine& e = engine();
  const std::string table = Path("OPERACIONES.DBF");
  CreateOperaciones(table);
  AppendOperation("1999010100000000001", "REPSOL", "ADQ", "19990105", 1, 10, 100);
  AppendOperation("1999010100000000001", "REPSOL", "TRS", "19990605", 2, 4, 70);
  e.CloseAll();
  const TableSnapshot before = SnapshotTable(table);
  ASSERT_GT(e.Open(table, "operaciones", kModeShared), 0) << e.LastError();
  const int32_t uno = 1, dos = 2;
  const double diez = 10, cuatro = 4;
  EXPECT_TRUE(e.WriteRecords({1, 2},
                             {{"n_orden", kKindInteger, &uno},
                              {"ntitul_1", kKindDouble, &diez},
                              {"n_orden", kKindInteger, &dos},
                              {"ntitul_1", kKindDouble, &cuatro}},
                             2))
      << e.LastError();
  e.CloseAll();
  EXPECT_EQ(FileBytes(table), before.table);
  EXPECT_EQ(Counter(FileBytes(before.index_path)), Counter(before.index))
      << "storing back what records hold is no change";
}

TEST_F(AppendBatch, ARefusedBatchWriteWritesNothing) {
  Engine& e = engine();
  const std::string table = Path("OPERACIONES.DBF");
  CreateOperaciones(table);
  for (int i = 1; i <= 4; ++i)
    AppendOperation("1999010100000000001", "REPSOL", "ADQ", "19990105", i, 10, 100);
  e.CloseAll();
  const TableSnapshot before = SnapshotTable(table);
  const int32_t nueve = 9;
  const double too_large = 1e20, bien = 5;
  struct Case {
    const char* what;
    std::vector<int32_t> records;
    std::vector<Engine::FieldValue> values;
  };
  const Case cases[] = {
      {"a number too wide for its field in the third record",
       {1, 2, 3},
       {{"n_orden", kKindInteger, &nueve},
        {"importe", kKindDouble, &bien},
        {"n_orden", kKindInteger, &nueve},
        {"importe", kKindDouble, &bien},
        {"n_orden", kKindInteger, &nueve},
        {"importe", kKindDouble, &too_large}}},
      {"a record naming another field",
       {1, 2},
       {{"n_orden", kKindInteger, &nueve},
        {"importe", kKindDouble, &bien},
        {"n_orden", kKindInteger, &nueve},
        {"valor", kKindDouble, &bien}}},
      {"a record past the table's end",
       {1, 5},
       {{"n_orden", kKindInteger, &nueve}, {"n_orden", kKindInteger, &nueve}}},
      {"record number 0", {0}, {{"n_orden", kKindInteger, &nueve}}},
      {"values that are not whole records", {1, 2}, {{"n_orden", kKindInteger, &nueve}}},
  };
  for (const Case& c : cases) {
    ASSERT_GT(e.Open(table, "operaciones", kModeShared), 0) << e.LastError();
    const size_t per_record = c.values.size() / std::max<size_t>(1, c.records.size());
    EXPECT_FALSE(e.WriteRecords(c.records, c.values, per_record == 0 ? 1 : per_record)) << c.what;
    EXPECT_FALSE(e.LastError().empty()) << c.what;
    e.CloseAll();
    EXPECT_EQ(FileBytes(table), before.table) << c.what;
    EXPECT_EQ(FileBytes(before.index_path), before.index) << c.what;
  }
}

}  // namespace
}  // namespace xbase::testing
