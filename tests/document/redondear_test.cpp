// Rounding of amounts to whole units: half up for positive values, truncation for negative ones,
// exact for every double, and no undefined behaviour for values that are not finite.

#include "document/redondear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(Redondear, MitadHaciaArribaEnPositivosYTruncadoEnNegativos) {
  struct Caso {
    double x;
    double esperado;
  };
  const std::vector<Caso> casos = {
      {2.5, 3},
      {2.49, 2},
      {-2.5, -2},
      {-2.7, -2},
      {0.5, 1},
      {0.0, 0},
      {1.0, 1},
      {-1.0, -1},
      {3.999, 4},
      {-3.999, -3},
      {700.0, 700},
      {399.5, 400},
      // The largest double below 0.5: floor(x + 0.5) would give 1 here.
      {0.49999999999999994, 0},
      // 2^52 - 0.5: x + 0.5 would round to 2^52 on its own; modf is exact.
      {4503599627370495.5, 4503599627370496.0},
      // From 2^53 on every double is a whole number.
      {9007199254740993.0, 9007199254740993.0},
      {1e300, 1e300},
      {-1e300, -1e300},
      // 0.1 * 3 * 10 is 3.0000000000000004 in doubles; 2.675 is held as 2.67499999...
      {0.1 * 3 * 10, 3},
      {2.675, 3},
      {1002.4999999999999, 1002},
  };
  for (const Caso& c : casos) EXPECT_EQ(Redondear(c.x), c.esperado) << c.x;
}

TEST(Redondear, UnNegativoPequenoDaCeroConSigno) {
  const double r = Redondear(-0.3);
  EXPECT_EQ(r, 0.0);
  EXPECT_TRUE(std::signbit(r));
  EXPECT_FALSE(std::signbit(Redondear(0.3)));
}

TEST(Redondear, UnValorNoFinitoSeDevuelveTalCual) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Redondear(inf), inf);
  EXPECT_EQ(Redondear(-inf), -inf);
  EXPECT_TRUE(std::isnan(Redondear(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
