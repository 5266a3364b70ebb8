// The user calibration as the scan range applies it to every stored point: the error
// terms of each calibration type, the frequency-offset correction, and the port extensions
// with their loss model.

#include <cmath>
#include <numbers>

#include "core/Lanes.h"
#include "engine/ranges/ScanRange.h"

namespace {

constexpr double MinExtension = 1e-15;  // s: shorter counts as none
constexpr double MaxExponent = 308;

// 10^e, saturating at 10^308 and flushing to 0 below 10^-308.
double PowerOfTen(double e) {
  if (e >= MaxExponent) return 1e308;
  if (e < -MaxExponent) return 0;
  return std::pow(10.0, e);
}

TComplex Turn(double radians) { return {std::cos(radians), std::sin(radians)}; }

// 1 / z without the scaling of the general division: error terms and their determinant are
// of order one, far from the squares' overflow, and a branch-free reciprocal keeps the
// twelve-term step fast. A zero divisor still gives non-finite values (0 / 0).
TComplex FastReciprocal(const TComplex& z) {
  const double k = 1.0 / (z.Re * z.Re + z.Im * z.Im);
  return {z.Re * k, -z.Im * k};
}

// Complex values in two lanes, with TComplex's operations in its operand order.
struct TLanePair {
  TLanes Re;
  TLanes Im;
};

[[gnu::always_inline]] inline TLanePair Load(const double (&re)[2], const double (&im)[2]) {
  return {TLanes{re[0], re[1]}, TLanes{im[0], im[1]}};
}
[[gnu::always_inline]] inline TLanePair Minus(TLanePair a, TLanePair b) { return {a.Re - b.Re, a.Im - b.Im}; }
[[gnu::always_inline]] inline TLanePair Times(TLanePair a, TLanePair b) {
  return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}
// TComplex(1) + z: the imaginary part is 0 + z.Im, which turns a minus zero into a zero.
[[gnu::always_inline]] inline TLanePair OnePlus(TLanePair z) { return {TLanes{1.0, 1.0} + z.Re, TLanes{0.0, 0.0} + z.Im}; }
[[gnu::always_inline]] inline TLanePair Swapped(TLanePair z) { return {::Swapped(z.Re), ::Swapped(z.Im)}; }
[[gnu::always_inline]] inline TLanePair Broadcast(const TComplex& z) { return {TLanes{z.Re, z.Re}, TLanes{z.Im, z.Im}}; }

}  // namespace

TTwelveTermLanes TScanRange::MakeTwelveTermLanes(const TTwelveTermPoint& t) {
  TTwelveTermLanes lanes;
  auto put = [](double (&re)[2], double (&im)[2], const TComplex& first, const TComplex& second) {
    re[0] = first.Re;
    im[0] = first.Im;
    re[1] = second.Re;
    im[1] = second.Im;
  };
  const int r1 = ReflectionPath(0), r2 = ReflectionPath(1);
  const int forward = TransmissionPath(0), reverse = TransmissionPath(1);
  const TPathTerms* k = t.Terms.data();
  put(lanes.DirectivityRe, lanes.DirectivityIm, k[r1].Directivity(), k[r2].Directivity());
  put(lanes.ReflectionInverseRe, lanes.ReflectionInverseIm, t.TrackingInverse[r1], t.TrackingInverse[r2]);
  put(lanes.SourceMatchRe, lanes.SourceMatchIm, k[r1].SourceMatch(), k[r2].SourceMatch());
  put(lanes.IsolationRe, lanes.IsolationIm, k[forward].Isolation(), k[reverse].Isolation());
  put(lanes.TransmissionInverseRe, lanes.TransmissionInverseIm, t.TrackingInverse[forward], t.TrackingInverse[reverse]);
  put(lanes.LoadMatchRe, lanes.LoadMatchIm, k[forward].LoadMatch(), k[reverse].LoadMatch());
  put(lanes.CrossRe, lanes.CrossIm, k[r2].SourceMatch() - k[forward].LoadMatch(),
      k[r1].SourceMatch() - k[reverse].LoadMatch());
  return lanes;
}

namespace {

// The scalar step below, two complex operations at a time: a beside d and b beside c, each
// lane in the scalar step's operand order. A complex product's parts are the same bits in
// either operand order, so a swapped lane stands in for the other operand. Inline: the
// store runs it for every point.
[[gnu::always_inline]] inline void CorrectLanes(const TComplex* raw, const TTwelveTermLanes& t, TComplex* result) {
  const TLanePair ad = Times(Minus({TLanes{raw[0].Re, raw[3].Re}, TLanes{raw[0].Im, raw[3].Im}},
                                   Load(t.DirectivityRe, t.DirectivityIm)),
                             Load(t.ReflectionInverseRe, t.ReflectionInverseIm));
  const TLanePair bc = Times(Minus({TLanes{raw[1].Re, raw[2].Re}, TLanes{raw[1].Im, raw[2].Im}},
                                   Load(t.IsolationRe, t.IsolationIm)),
                             Load(t.TransmissionInverseRe, t.TransmissionInverseIm));
  const TLanePair loadMatch = Load(t.LoadMatchRe, t.LoadMatchIm);
  const TLanePair product = Times(bc, Swapped(bc));                 // b c in both lanes
  const TLanePair ones = OnePlus(Times(ad, Load(t.SourceMatchRe, t.SourceMatchIm)));  // one1, one2
  const TLanePair bcLoad = Times(product, loadMatch);               // b c EL forward, b c EL reverse
  const TLanePair onesProduct = Times(ones, Swapped(ones));         // one1 one2
  const TLanePair bcLoads = Times(bcLoad, Swapped(loadMatch));      // lane 0: b c ELf ELr
  const TComplex det(onesProduct.Re[0] - bcLoads.Re[0], onesProduct.Im[0] - bcLoads.Im[0]);
  const TLanePair inverse = Broadcast(FastReciprocal(det));
  const TLanePair outer = Times(Minus(Times(ad, Swapped(ones)), bcLoad), inverse);  // S11, S22
  const TLanePair inner =
      Times(Times(bc, OnePlus(Times(Swapped(ad), Load(t.CrossRe, t.CrossIm)))), inverse);  // S21, S12
  result[0] = {outer.Re[0], outer.Im[0]};
  result[1] = {inner.Re[0], inner.Im[0]};
  result[2] = {inner.Re[1], inner.Im[1]};
  result[3] = {outer.Re[1], outer.Im[1]};
}

}  // namespace

void TScanRange::CorrectTwelveTerm(const TComplex* raw, const TTwelveTermLanes& t, TComplex* result) {
  CorrectLanes(raw, t, result);
}

TTwelveTermPoint TScanRange::MakeTwelveTermPoint(const TPathTerms* terms) {
  TTwelveTermPoint t;
  for (int k = 0; k < 4; ++k) {
    t.Terms[k] = terms[k];
    t.TrackingInverse[k] = FastReciprocal(terms[k].Term1);
  }
  return t;
}

void TScanRange::CorrectTwelveTerm(const TComplex* raw, const TPathTerms* terms, TComplex* result) {
  CorrectTwelveTerm(raw, MakeTwelveTermPoint(terms), result);
}

void TScanRange::CorrectTwelveTerm(const TComplex* raw, const TTwelveTermPoint& t, TComplex* result) {
  const TComplex one(1.0);
  const TPathTerms& r1 = t.Terms[ReflectionPath(0)];
  const TPathTerms& forward = t.Terms[TransmissionPath(0)];
  const TPathTerms& reverse = t.Terms[TransmissionPath(1)];
  const TPathTerms& r2 = t.Terms[ReflectionPath(1)];
  const TComplex a = (raw[0] - r1.Directivity()) * t.TrackingInverse[ReflectionPath(0)];
  const TComplex b = (raw[1] - forward.Isolation()) * t.TrackingInverse[TransmissionPath(0)];
  const TComplex c = (raw[2] - reverse.Isolation()) * t.TrackingInverse[TransmissionPath(1)];
  const TComplex d = (raw[3] - r2.Directivity()) * t.TrackingInverse[ReflectionPath(1)];
  const TComplex bc = b * c;
  const TComplex one1 = one + a * r1.SourceMatch();
  const TComplex one2 = one + d * r2.SourceMatch();
  const TComplex inverse = FastReciprocal(one1 * one2 - bc * forward.LoadMatch() * reverse.LoadMatch());
  result[0] = (a * one2 - forward.LoadMatch() * bc) * inverse;
  result[1] = b * (one + d * (r2.SourceMatch() - forward.LoadMatch())) * inverse;
  result[2] = c * (one + a * (r1.SourceMatch() - reverse.LoadMatch())) * inverse;
  result[3] = (d * one1 - reverse.LoadMatch() * bc) * inverse;
}

const TTwelveTermLanes& TScanRange::TwelveTermAt(int point) {
  if (TwelveTermTable.size() != static_cast<std::size_t>(Count())) {
    // The copies first: building one empties the table.
    for (int k = 0; k < 4; ++k) InterpCorr(k);
    std::vector<TTwelveTermLanes> table(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
      const TPathTerms terms[4] = {PathTerms(0, i), PathTerms(1, i), PathTerms(2, i), PathTerms(3, i)};
      table[static_cast<std::size_t>(i)] = MakeTwelveTermLanes(MakeTwelveTermPoint(terms));
    }
    TwelveTermTable = std::move(table);
  }
  return TwelveTermTable[static_cast<std::size_t>(point)];
}

void TScanRange::CorrectFullTwoPort(TScanPoint& p, int point, TComplex rawS12, TComplex rawS22) {
  const TComplex raw[4] = {p.RawS11, p.RawS21, rawS12, rawS22};
  // A path the calibration lacks counts as identity terms.
  TComplex s[4];
  CorrectLanes(raw, TwelveTermAt(point), s);
  p.S11 = s[0];
  p.S21 = s[1];
  p.S12 = s[2];
  p.S22 = s[3];
  if (PortExtensionsEnabled) {
    ApplyPortExtension(0, point);
    ApplyPortExtension(1, point);
  }
}

void TScanRange::ApplyErrorCorrection(int sourcePort, int point) { CorrectPoint(*ScanPoint(point), sourcePort, point); }

void TScanRange::CorrectPoint(TScanPoint& p, int sourcePort, int point) {
  const bool fullTwoPort = IsFullTwoPortCal();
  if (fullTwoPort) {
    // The port-1 reply waits for the port-2 reply of the same point, which completes all four.
    if (sourcePort == 0) return;
    CorrectFullTwoPort(p, point, p.RawS12, p.RawS22);
    return;
  }
  // Port 1: reflection S11 and transmission S21; port 2 mirrored.
  const int reflPath = ReflectionPath(sourcePort);
  const int transPath = TransmissionPath(sourcePort);
  TComplex& refl = sourcePort == 0 ? p.S11 : p.S22;
  TComplex& trans = sourcePort == 0 ? p.S21 : p.S12;
  refl = sourcePort == 0 ? p.RawS11 : p.RawS22;
  trans = sourcePort == 0 ? p.RawS21 : p.RawS12;
  if (CorrectionEnabled) {
    const TCorrRange* reflRange = CorrRange[reflPath].get();
    if (reflRange && reflRange->Type == TCalType::OnePathTwoPort) {
      const TPathTerms r = PathTerms(reflPath, point);
      const TPathTerms t = PathTerms(transPath, point);
      refl = CorrectOnePort(refl, r.ReflectionTracking(), r.Directivity(), r.SourceMatch());
      trans = CorrectTransmissionIsol(trans, refl, t.TransmissionTracking(), r.SourceMatch(), t.Isolation());
    } else {
      if (reflRange) {
        const TPathTerms r = PathTerms(reflPath, point);
        refl = CorrectOnePort(refl, r.ReflectionTracking(), r.Directivity(), r.SourceMatch());
      }
      if (CorrRange[transPath]) {
        const TPathTerms t = PathTerms(transPath, point);
        trans = CorrectResponse(trans, t.TransmissionTracking(), t.Isolation());
      }
    }
  }
  ApplyPortExtension(sourcePort, point);
}

void TScanRange::ApplyFOMCorrection(int sourcePort, int receivingPort, int point) {
  TScanPoint& p = *ScanPoint(point);
  const int s = sourcePort;
  const int r = receivingPort;
  if (s == 0 && r == 0) {
    p.S11 = p.RawS11;
    if (HasFOMCorrection(0, 0)) {
      const TFOMCorrPoint& t = InterpFOMCorr(0)->Point(point);
      p.S11 = CorrectOnePort(p.RawS11, t.ReflectionTracking(), t.Directivity(), t.SourceMatch());
    }
    UpdatedS11.push_back(point);
  }
  if (s == 1 && r == 1) {
    p.S22 = p.RawS22;
    if (HasFOMCorrection(1, 1)) {
      const TFOMCorrPoint& t = InterpFOMCorr(1)->Point(point);
      p.S22 = CorrectOnePort(p.RawS22, t.ReflectionTracking(), t.Directivity(), t.SourceMatch());
    }
    UpdatedS22.push_back(point);
  }
  // A corrected S21 needs the corrected S22 of the same point, so the port-2 first pass
  // completes it; uncorrected, the transmission pass itself announces it.
  const bool correctS21 = HasFOMCorrection(0, 1);
  if (s == 0 && r == 1 && !correctS21) {
    p.S21 = p.RawS21;
    UpdatedS21.push_back(point);
  } else if (s == 1 && r == 1 && correctS21) {
    const TFOMCorrPoint& t0 = InterpFOMCorr(0)->Point(point);
    const TFOMCorrPoint& t1 = InterpFOMCorr(1)->Point(point);
    p.S21 = CorrectMagnitudeTwoPort(p.RawS21, p.S11, t1.Term4, t0.Factor1 * t1.Factor2, t0.SourceMatch(), p.S22);
    UpdatedS21.push_back(point);
  }
  if (s == 1 && r == 0) {
    p.S12 = p.RawS12;
    if (HasFOMCorrection(1, 0)) {
      const TFOMCorrPoint& t0 = InterpFOMCorr(0)->Point(point);
      const TFOMCorrPoint& t1 = InterpFOMCorr(1)->Point(point);
      p.S12 = CorrectMagnitudeTwoPort(p.RawS12, p.S22, t0.Term4, t1.Factor1 * t0.Factor2, t1.SourceMatch(), p.S11);
    }
    UpdatedS12.push_back(point);
  }
}

void TScanRange::ApplyPortExtension(int sourcePort, int point) {
  if (!PortExtensionsEnabled) return;
  TScanPoint& pt = *ScanPoint(point);
  const int p = sourcePort;
  const int q = 1 - p;
  const double f = pt.Frequency;
  TComplex& refl = p == 0 ? pt.S11 : pt.S22;
  TComplex& trans = p == 0 ? pt.S21 : pt.S12;
  if (std::fabs(Extension[p]) > MinExtension) {
    const double phi = 2 * std::numbers::pi * f * Extension[p];
    refl = refl * Turn(2 * phi);
    trans = trans * Turn(phi);
  }
  if (std::fabs(Extension[q]) > MinExtension) trans = trans * Turn(2 * std::numbers::pi * f * Extension[q]);
  double factor = 1;
  if (GetExtLossFactor(p, point, factor)) {
    refl = refl * (factor * factor);
    trans = trans * factor;
  }
  if (GetExtLossFactor(q, point, factor)) trans = trans * factor;
}

bool TScanRange::GetExtLossFactor(int port, int point, double& factor) const {
  const TScanPoint* pt = ScanPoint(point);
  if (!pt || !HasPortExtLoss(port)) return false;
  const double f = pt->Frequency;
  const double l0 = ExtLossAtDC[port];
  const double l1 = ExtLoss1[port];
  const double l2 = ExtLoss2[port];
  const double f1 = ExtFreq1[port];
  const double f2 = ExtFreq2[port];
  double l = l0;
  double fr = f1;
  double n = 0;
  if (ExtLoss1Enabled[port] && ExtLoss2Enabled[port] && !IsZeroValue(l2) && !SameValue(f1, f2)) {
    l = l1;
    fr = f1;
    n = std::log(std::fabs(l1 / l2)) / std::log(f1 / f2);
  } else if (ExtLoss1Enabled[port]) {
    l = l1;
    fr = f1;
    n = 0.5;
  } else if (ExtLoss2Enabled[port]) {
    l = l2;
    fr = f2;
    n = 0.5;
  }
  // The power law has no value for a frequency at or below 0 or for an exponent that
  // could not be fitted (a loss term of 0); the loss then is the DC value alone, which is
  // also what the law gives at 0 Hz for any positive exponent.
  double g = 0;
  if (f > 0 && fr > 0 && std::isfinite(n) && std::isfinite(f / fr)) g = PowerOfTen(n == 0 ? 0.0 : n * std::log10(f / fr));
  const double lf = l0 + g * (l - l0);
  factor = PowerOfTen(0.05 * lf);
  return true;
}
