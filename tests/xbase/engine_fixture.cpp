/*
 * Resets the engine around each test and gives the tests files, tables and records to work on. The
 * engine is a single shared instance, so SetUp and TearDown both disarm the fault and close every
 * table, and one test's state does not reach the next. CreateOperaciones leaves its table current
 * and ordered by PRIMERO, which is the state AppendOperation and Walk then use. Snapshots bypass
 * the engine and copy table and index as plain file bytes.
 */
#include "engine_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "xbase/fault.h"
#include "xbase/locks.h"
#include "xbase/paths.h"

namespace xbase::testing {

void EngineTest::SetUp() {
  Engine& e = engine();
  e.CloseAll();
  DisarmFault();
  // The settings the system applies before it opens anything.
  const int values[] = {1, 1, 6, 100, 0, 1, 0, 0};
  // Settings are numbered from 1, so values[3], the 100, goes to setting 4.
  for (int i = 0; i < 8; ++i) e.SetGlobal(i + 1, values[i]);
  e.SetProgressSink(nullptr);
  ASSERT_FALSE(Dir().empty());
}

void EngineTest::TearDown() {
  DisarmFault();
  engine().CloseAll();
}

std::string EngineTest::FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void EngineTest::WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

EngineTest::TableSnapshot EngineTest::SnapshotTable(const std::string& table_path) {
  TableSnapshot s;
  s.table_path = table_path;
  s.index_path = IndexPathFor(table_path);
  s.table = FileBytes(s.table_path);
  s.index = FileBytes(s.index_path);
  struct stat st {};
  EXPECT_EQ(::stat(table_path.c_str(), &st), 0) << table_path;
  s.time = st.st_mtim;
  return s;
}

void EngineTest::RestoreTable(const TableSnapshot& snapshot) {
  WriteBytes(snapshot.table_path, snapshot.table);
  WriteBytes(snapshot.index_path, snapshot.index);
  // Must follow the writes, which stamp the file with the present time. utimensat wants access and
  // modification time, and both get the saved one.
  const struct timespec times[2] = {snapshot.time, snapshot.time};
  EXPECT_EQ(::utimensat(AT_FDCWD, snapshot.table_path.c_str(), times, 0), 0);
}

std::vector<FieldSpec> OperacionesFields() {
  return {{"idtitular", 'C', 19, 0}, {"descrip", 'C', 30, 0},  {"operac", 'C', 3, 0},
          {"fecha", 'D', 8, 0},      {"n_orden", 'N', 4, 0},   {"ntitul_1", 'N', 15, 4},
          {"importe", 'N', 15, 2},   {"ntitul_2", 'N', 15, 4}, {"valor", 'N', 15, 2}};
}

std::vector<FieldSpec> CarterasFields() {
  return {{"idtitular", 'C', 19, 0}, {"cartera", 'C', 40, 0}, {"bloqueo", 'C', 1, 0}};
}

void EngineTest::CreateOperaciones(const std::string& path, const std::string& alias) {
  Engine& e = engine();
  ASSERT_TRUE(e.CreateTable(path, OperacionesFields())) << e.LastError();
  ASSERT_GT(e.Open(path, alias, kModeShared), 0) << e.LastError();
  ASSERT_TRUE(e.CreateTag("", "PRIMERO", kPrimeroKey, 1, false, kNotDeleted)) << e.LastError();
  e.SetOrder(e.OrderOfTag("PRIMERO"));
}

void EngineTest::AppendOperation(const std::string& holder, const std::string& descrip,
                                 const std::string& operac, const std::string& fecha,
                                 int32_t n_orden, double ntitul_1, double importe) {
  Engine& e = engine();
  // A failed ASSERT leaves only this helper; the test that called it runs on with the record
  // unfinished.
  ASSERT_EQ(e.AppendBlank(), kAppendOk) << e.LastError();
  ASSERT_TRUE(e.Write("idtitular", kKindText, holder.c_str())) << e.LastError();
  ASSERT_TRUE(e.Write("descrip", kKindText, descrip.c_str())) << e.LastError();
  ASSERT_TRUE(e.Write("operac", kKindText, operac.c_str())) << e.LastError();
  ASSERT_TRUE(e.Write("fecha", kKindText, fecha.c_str())) << e.LastError();
  // Write takes an untyped address, so the kind must match what it points to: characters, an
  // int32_t or a double.
  ASSERT_TRUE(e.Write("n_orden", kKindInteger, &n_orden)) << e.LastError();
  ASSERT_TRUE(e.Write("ntitul_1", kKindDouble, &ntitul_1)) << e.LastError();
  ASSERT_TRUE(e.Write("importe", kKindDouble, &importe)) << e.LastError();
  ASSERT_TRUE(e.Commit());
}

std::string EngineTest::Text(const std::string& field) {
  std::string value;
  EXPECT_TRUE(engine().ReadText(field, &value)) << engine().LastError();
  return value;
}

std::vector<int32_t> EngineTest::Walk() {
  std::vector<int32_t> records;
  Engine& e = engine();
  for (e.GoTop(); !e.Eof(); e.Skip(1)) {
    records.push_back(e.RecNo());
    // Ends the walk, after 1000001 records, if a damaged order never reaches the end of the file.
    if (records.size() > 1000000) break;
  }
  return records;
}

}  // namespace xbase::testing
