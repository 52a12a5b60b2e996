// The contract macro: checked and fatal in the sanitizer build, free and unevaluated elsewhere.

#include "xbase/contract.h"

#include <gtest/gtest.h>

#include <string>

#include "xbase/expression_number.h"

namespace {

TEST(Contract, TheConditionRunsOnlyWhereContractsAreChecked) {
  int evaluated = 0;
  REQUIRES(++evaluated > 0);
#if defined(TARVIMO_CONTRATOS)
  EXPECT_EQ(evaluated, 1);
#else
  EXPECT_EQ(evaluated, 0);
#endif
}

TEST(Contract, ABrokenPreconditionStopsTheCheckedBuildNamingIt) {
#if defined(TARVIMO_CONTRATOS)
  std::string out;
  EXPECT_DEATH(xbase::expr::AppendStr(1.0, 0, 0, &out), "REQUIRES failed: 1 <= width");
#else
  GTEST_SKIP() << "preconditions are checked in the sanitizer build only";
#endif
}

}  // namespace
