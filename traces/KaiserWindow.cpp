#include "traces/KaiserWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

#include "core/AppContext.h"
#include "core/Fft.h"

namespace {

// By gating shape MIN, NORM, WIDE, MAX: the number of gate taps relative to the kernel
// length, and the Kaiser beta of the taps.
constexpr std::array<double, 4> GateWidthFactorTable = {1.0, 0.75, 0.375, 0.1875};
constexpr std::array<double, 4> GateBetaTable = {4.3, 6.53, 5.32, 6.75};

}  // namespace

double Factorial(double x) {
  double product = 1;
  // The product overflows long before the factors stop shrinking, which bounds the loop
  // for huge x (where x - 1 == x).
  for (double f = x; f > 1 && std::isfinite(product); f -= 1) product *= f;
  return product;
}

double BesselI0(double x) {
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return std::numeric_limits<double>::infinity();
  // term k = ((x/2)^k / k!)^2, each from the last; an overflowing series ends as soon as
  // its terms reach infinity, and the count bound covers anything else.
  const double q = x * x / 4;
  double sum = 1, term = 1;
  for (int k = 1; k < 100000; ++k) {
    term *= q / (static_cast<double>(k) * k);
    sum += term;
    if (term <= 1e-20 * sum) break;
  }
  return sum;
}

TFftEngine& GuiFftEngine() {
  TAppContext& context = TAppContext::Instance();
  if (TFftEngine* engine = context.Get<TFftEngine>()) return *engine;
  return *context.Install(std::make_unique<TFftEngine>());
}

void TKaiserWindow::Build(int n, double beta) {
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (Coefficients.size() == size && SameValue(beta, Beta)) return;
  Coefficients.resize(size);
  Beta = beta;
  Sum = 0;
  if (size == 1) {
    // Half the width is 0 here: the lone coefficient is the window's centre.
    Coefficients[0] = 1;
    Sum = 1;
    return;
  }
  const double h = (static_cast<double>(size) - 1) / 2;
  const double norm = BesselI0(beta);
  for (std::size_t i = 0; i < size; ++i) {
    const double r = (static_cast<double>(i) - h) / h;
    Coefficients[i] = BesselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
    Sum += Coefficients[i];
  }
}

void TTimeGate::Build(int n, TGatingShape shape, double relWidth) {
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  const auto s = static_cast<std::int32_t>(shape);
  if (Kernel.size() == size && Shape == s && SameValue(relWidth, RelWidth)) return;
  Kernel.assign(size, TComplex());
  Shape = s;
  RelWidth = relWidth;
  const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(shape), GateBetaTable.size() - 1);
  int m = static_cast<int>(static_cast<double>(size) * GateWidthFactorTable[index]);
  if (m % 2 != 0) --m;
  Window.Build(m, GateBetaTable[index]);
  for (int i = 0; i < m; ++i) {
    const int k = i - m / 2;
    const double g = std::numbers::pi * relWidth * k;
    const double t = g == 0 ? 1 : std::sin(g) / g;
    Kernel[static_cast<std::size_t>(k < 0 ? n + k : k)] = TComplex(relWidth * t * Window.GetCoefficient(i), 0);
  }
  if (size == 0) return;
  GuiFftEngine().DftBluestein(Kernel.data(), size, true);
  const TComplex centre = Kernel[0];
  if (centre.Abs() != 0)
    for (TComplex& v : Kernel) v = v / centre;
}
