#include "document/redondear.h"

#include <cmath>

double Redondear(double x) {
  // modf splits exactly, for every double: no conversion to an integer type, whose range a large
  // or non-finite amount would overflow.
  double entera = 0;
  const double fraccion = std::modf(x, &entera);
  if (fraccion >= 0.5) entera += 1;
  return entera;
}
