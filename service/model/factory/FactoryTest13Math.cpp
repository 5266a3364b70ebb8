// The function tables of factory tests 13 and 14 over the grids' texts.
#include <cmath>

#include "controls/model/TableGrid.h"
#include "core/DbAngle.h"
#include "service/model/factory/FactoryTest11.h"

namespace {

double Gr13Value(const TTableGridModel& grid, int col, int row) {
  if (!grid.GetIsNumber(col, row)) return 0;
  return grid.GetValues(col, row);
}

// 10^x held within the doubles: 0 below 10^-308, 10^308 from there up.
double BoundedPowerOfTen(double x) {
  if (x < -308) return 0;
  if (x >= 308) return 1e308;
  return std::pow(10.0, x);
}

}  // namespace

double AttenuatorError(const TTableGridModel& gr13) {
  constexpr int powerColumns[8] = {1, 2, 3, 4, 9, 10, 11, 12};
  double kept = 0;
  for (const int col : powerColumns) {
    for (int j = 1; j < gr13.RowCount(); ++j) {
      // The level should fall by as much as the attenuation rises, which makes the sum 0. From 3
      // to 5 dB with the power going from -3.1 to -5.0, the error is -1.9 + 2 = 0.1.
      const double e = (Gr13Value(gr13, col, j) - Gr13Value(gr13, col, j - 1)) +
                       (Gr13Value(gr13, 0, j) - Gr13Value(gr13, 0, j - 1));
      if (std::fabs(e) > std::fabs(kept)) kept = e;
    }
  }
  return kept;
}

double InterpolationError(const TTableGridModel& gr13, int column, int r1, int r, int r2) {
  const double a1 = Gr13Value(gr13, 0, r1);
  const double a2 = Gr13Value(gr13, 0, r2);
  const double s1 = Gr13Value(gr13, column, r1);
  double v = s1;
  // With attenuations 1, 2, 3 and slopes 2.0, 2.1, 2.04 the line gives 2.02 at the middle row, an
  // error of 0.08.
  if (a2 != a1) v = s1 + (Gr13Value(gr13, column, r2) - s1) / (a2 - a1) * (Gr13Value(gr13, 0, r) - a1);
  return std::fabs(v - Gr13Value(gr13, column, r));
}

double DacSlopeInterpolationError(const TTableGridModel& gr13) {
  constexpr int stepColumns[8] = {5, 6, 7, 8, 13, 14, 15, 16};
  // Each triple tests its middle row against the line through the outer two. The last row has no
  // successor, so row 7 stands at both ends and the error is simply the difference between rows 7
  // and 8.
  constexpr int triples[4][3] = {{1, 2, 3}, {3, 4, 5}, {5, 6, 7}, {7, 8, 7}};
  double kept = 0;
  for (const int col : stepColumns) {
    for (const auto& t : triples) kept = std::fmax(kept, InterpolationError(gr13, col, t[0], t[1], t[2]));
  }
  return kept;
}

double DacFitError(const TTableGridModel& gr14, int codeColumn, int levelColumn) {
  const int n = gr14.RowCount();
  // With three rows the curve passes through every one of them, so there is no deviation to find.
  if (n < 4) return 0;
  const double x0 = Gr13Value(gr14, codeColumn, 0);
  const double x1 = Gr13Value(gr14, codeColumn, n / 2) - x0;
  const double x2 = Gr13Value(gr14, codeColumn, n - 1) - x0;
  // Codes that do not spread leave the parabola undefined.
  if (x1 == 0 || x2 == 0 || x1 == x2) return std::nan("");
  // Levels in dB become amplitude ratios less 1, which puts the first point at the origin.
  // Dividing m x^2 + k x = y by x leaves two linear equations. Codes 100 and 200 with y of 0.1 and
  // 0.26 give m = 0.000003 and k = 0.0007.
  const double y1 = BoundedPowerOfTen(Gr13Value(gr14, levelColumn, n / 2) * 0.05) - 1;
  const double y2 = BoundedPowerOfTen(Gr13Value(gr14, levelColumn, n - 1) * 0.05) - 1;
  const double m = (y1 / x1 - y2 / x2) / (x1 - x2);
  const double k = y2 / x2 - x2 * m;
  double kept = 0;
  for (int i = 0; i < n; ++i) {
    const double x = Gr13Value(gr14, codeColumn, i) - x0;
    const double amplitude = m * x * x + k * x + 1;
    // A model level that is no amplitude is a broken fit, not a small error.
    if (!(amplitude > 0)) return std::nan("");
    const double e = std::fabs(DbOfMagnitude(amplitude) - Gr13Value(gr14, levelColumn, i));
    if (!std::isfinite(e)) return std::nan("");
    kept = std::fmax(kept, e);
  }
  return kept;
}

double PolynomialError(const TTableGridModel& gr14) {
  double kept = 0;
  for (int port = 0; port < 2; ++port) {
    for (int i = 1; i <= 4; ++i) {
      const double e = DacFitError(gr14, 5 * port, 5 * port + i);
      // Returned at once, because fmax ignores a NaN and would hide the undefined fit behind the
      // other columns.
      if (std::isnan(e)) return e;
      kept = std::fmax(kept, e);
    }
  }
  return kept;
}
