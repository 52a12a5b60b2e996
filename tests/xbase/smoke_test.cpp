/*
 * Runs one short pass through the engine: append, walk and seek by tag, then reopen read-only,
 * where the tag has to be selected again before walking.
 */
#include "engine_fixture.h"

namespace xbase::testing {
namespace {

using Smoke = EngineTest;

TEST_F(Smoke, AppendSeekWalk) {
  CreateOperaciones(Path("OPERACIONES.DBF"));
  Engine& e = engine();
  AppendOperation("B", "TELEFONICA", "ADQ", "19990105", 2, 10, 100);
  AppendOperation("A", "REPSOL", "TRS", "19990301", 1, 5, 50);
  AppendOperation("B", "ENDESA", "ADQ", "19980101", 3, 1, 1);
  EXPECT_EQ(e.RecordCount(), 3);
  // Holder A's record 2 leads; under B, ENDESA (record 3) sorts before TELEFONICA (record 1).
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_TRUE(e.Seek("B"));
  EXPECT_TRUE(e.Found());
  EXPECT_EQ(e.RecNo(), 3);
  e.Close();
  ASSERT_GT(e.Open(Path("OPERACIONES.DBF"), "ops", kModeReadOnly), 0) << e.LastError();
  e.SetOrder(e.OrderOfTag("primero"));
  EXPECT_EQ(Walk(), (std::vector<int32_t>{2, 3, 1}));
  e.GoTop();
  e.Skip(1);
  EXPECT_EQ(Text("descrip"), "ENDESA" + std::string(24, ' '));
}

}  // namespace
}  // namespace xbase::testing
