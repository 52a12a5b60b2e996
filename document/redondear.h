#pragma once
// The one rounding of the valuation: amounts in result rows and lot values are whole units.
// Pure function; any thread.

// The integer part of x (towards zero), plus 1 when the fractional part is 0.5 or more. The
// fractional part carries the sign of x, so positive values round half up (2.5 gives 3, 2.49
// gives 2) and negative values are truncated towards zero (-2.5 and -2.7 give -2; -0.3 gives
// -0.0, which equals 0). A value that is not finite is given back as it is (an infinity stays
// that infinity, NaN stays NaN): no whole number stands for it, and it stays visible.
double Redondear(double x);
