#include "calibration/CalStdModels.h"

#include <cmath>
#include <numbers>

#include "calibration/CalStd.h"

namespace {

// What every model needs of the frequency: ω and the square-root scale of the loss,
// which is specified at 1 GHz.
struct TFrequencyTerms {
  double Omega;
  double LossScale;
};

TFrequencyTerms TermsAt(double f) { return {2 * std::numbers::pi * f, std::sqrt(f / 1e9)}; }

// The offset line seen from the system: its mismatch Γ1 against Z0s and its propagation
// γl = αl + jβl.
struct TLineTerms {
  TComplex Gamma1;
  double AlphaL;  // Np
  double BetaL;   // rad
};

TLineTerms LineAt(double Z0s, double OffsetLoss, double OffsetZ0, double OffsetDelay, const TFrequencyTerms& t) {
  double alphaL = 0;
  double lossReactance = 0;
  // A lossless line skips the loss terms, whose ω in the denominator would give 0/0 at f = 0.
  if (OffsetLoss != 0) {
    alphaL = OffsetLoss * OffsetDelay / (2 * OffsetZ0) * t.LossScale;
    lossReactance = OffsetLoss / (2 * t.Omega) * t.LossScale;
  }
  const TComplex zc(OffsetZ0 + lossReactance, -lossReactance);
  return {(zc - Z0s) / (zc + Z0s), alphaL, t.Omega * OffsetDelay + alphaL};
}

// exp(-k γl).
TComplex Propagation(const TLineTerms& line, double k) {
  return TComplex::Polar(std::exp(-k * line.AlphaL), -k * line.BetaL);
}

TComplex Terminated(const TLineTerms& line, TComplex gammaT) {
  const TComplex e = Propagation(line, 2);
  const TComplex g1 = line.Gamma1;
  const TComplex g1sq = g1 * g1;
  const TComplex numerator = gammaT - g1 - g1sq * gammaT + g1sq * g1;
  const TComplex denominator = TComplex(1) - g1 * gammaT - g1 * e * (g1 - gammaT);
  return g1 + e * numerator / denominator;
}

TLineTerms LineOf(const TCalStd& std, double Z0s, const TFrequencyTerms& t) {
  return LineAt(Z0s, std.OffsetLoss, std.OffsetZ0, std.OffsetDelay, t);
}

double Polynomial(double a0, double a1, double a2, double a3, double f) { return a0 + f * (a1 + f * (a2 + f * a3)); }

// (a - jb) / (a + jb), a pure phase, without the trigonometry of its angle: the
// terminations are evaluated at every point of every calibration.
TComplex UnitPhaseQuotient(double a, double b) {
  const double n = a * a + b * b;
  if (n == 0 || !std::isfinite(n)) {
    const double theta = std::atan2(b, a);
    return TComplex::Polar(1, -2 * theta);
  }
  return TComplex((a * a - b * b) / n, -2 * a * b / n);
}

// The reflection of a capacitance, (1 - jωC Z0s) / (1 + jωC Z0s).
TComplex OpenTerminationAt(const TCalStd& std, double f, double Z0s, const TFrequencyTerms& t) {
  const double c = Polynomial(std.C0, std.C1, std.C2, std.C3, f);
  return UnitPhaseQuotient(1.0, t.Omega * c * Z0s);
}

// The reflection of an inductance, (jωL - Z0s) / (jωL + Z0s) = -(Z0s - jωL) / (Z0s + jωL).
TComplex ShortTerminationAt(const TCalStd& std, double f, double Z0s, const TFrequencyTerms& t) {
  const double l = Polynomial(std.L0, std.L1, std.L2, std.L3, f);
  return -UnitPhaseQuotient(Z0s, t.Omega * l);
}

}  // namespace

TComplex OffsetLineGamma(double Z0s, double OffsetLoss, double OffsetZ0, double OffsetDelay, TComplex GammaT,
                         double f) {
  return Terminated(LineAt(Z0s, OffsetLoss, OffsetZ0, OffsetDelay, TermsAt(f)), GammaT);
}

TComplex OpenTermination(const TCalStd& std, double f, double Z0s) {
  return OpenTerminationAt(std, f, Z0s, TermsAt(f));
}

TComplex ShortTermination(const TCalStd& std, double f, double Z0s) {
  return ShortTerminationAt(std, f, Z0s, TermsAt(f));
}

TComplex LoadTermination(const TCalStd& std, double Z0s) {
  return TComplex((std.ArbImpedance - Z0s) / (std.ArbImpedance + Z0s));
}

TComplex OpenGamma(const TCalStd* std, double f, double Z0s) {
  if (!std) return TComplex(1);
  const TFrequencyTerms t = TermsAt(f);
  return Terminated(LineOf(*std, Z0s, t), OpenTerminationAt(*std, f, Z0s, t));
}

TComplex ShortGamma(const TCalStd* std, double f, double Z0s) {
  if (!std) return TComplex(-1);
  const TFrequencyTerms t = TermsAt(f);
  return Terminated(LineOf(*std, Z0s, t), ShortTerminationAt(*std, f, Z0s, t));
}

TComplex LoadGamma(const TCalStd* std, double f, double Z0s) {
  if (!std) return TComplex(0);
  return Terminated(LineOf(*std, Z0s, TermsAt(f)), LoadTermination(*std, Z0s));
}

TComplex ThruTransmission(const TCalStd* std, double f, double Z0s) {
  if (!std) return TComplex(1);
  const TLineTerms line = LineOf(*std, Z0s, TermsAt(f));
  const TComplex g1sq = line.Gamma1 * line.Gamma1;
  return (TComplex(1) - g1sq) * Propagation(line, 1) / (TComplex(1) - g1sq * Propagation(line, 2));
}

TComplex ThruReflection(const TCalStd* std, double f, double Z0s) {
  if (!std) return TComplex(0);
  const TLineTerms line = LineOf(*std, Z0s, TermsAt(f));
  const TComplex e2 = Propagation(line, 2);
  return line.Gamma1 * (TComplex(1) - e2) / (TComplex(1) - line.Gamma1 * line.Gamma1 * e2);
}
