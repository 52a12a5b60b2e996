#pragma once
// What the engine tests share: a temporary directory, the engine reset around each test (every
// table closed, the settings the system uses), the OPERACIONES and CARTERAS layouts, and small
// helpers to fill and read records.

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "xbase/engine.h"

namespace xbase::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Engine& engine() { return Engine::Instance(); }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  const std::string& Dir() const { return dir_.path(); }

  // Every byte of a file (empty when it cannot be read).
  static std::string FileBytes(const std::string& path);
  static void WriteBytes(const std::string& path, const std::string& bytes);

  // A table and its index as they are now, with the table's modification time (which the index
  // remembers): put back by RestoreTable byte for byte, the index still describes the table, so
  // nothing rebuilds it first. Close the tables before either.
  struct TableSnapshot {
    std::string table_path, index_path, table, index;
    struct timespec time {};
  };
  static TableSnapshot SnapshotTable(const std::string& table_path);
  static void RestoreTable(const TableSnapshot& snapshot);

  // Creates OPERACIONES (and its PRIMERO tag) at path, open under alias as the current table.
  void CreateOperaciones(const std::string& path, const std::string& alias = "operaciones");
  // Appends one operation to the current table.
  void AppendOperation(const std::string& holder, const std::string& descrip,
                       const std::string& operac, const std::string& fecha, int32_t n_orden,
                       double ntitul_1 = 0, double importe = 0);
  std::string Text(const std::string& field);
  // The record numbers in the current order, top to bottom.
  std::vector<int32_t> Walk();

  TempDir dir_;
};

// The layouts and tags of the system's two tables.
std::vector<FieldSpec> OperacionesFields();
std::vector<FieldSpec> CarterasFields();
inline constexpr const char* kPrimeroKey = "idtitular+descrip+DTOS(fecha)+STR(n_orden,4)+operac";
inline constexpr const char* kNotDeleted = ".NOT.DELETED()";

}  // namespace xbase::testing
