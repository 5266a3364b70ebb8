// The user calibration as the scan range applies it to every stored point: the error
// terms of each calibration type, the frequency-offset correction, and the port extensions
// with their loss model.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ComplexMath.h"
#include "core/Lanes.h"
#include "engine/ranges/ScanRange.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

}  // namespace

void TScanRange::SetTwelveTermLane(TTwelveTermGroup& g, int lane, const TTwelveTermPoint& t) {
  using G = TTwelveTermGroup;
  auto put = [&g, lane](G::TTerm term, const TComplex& z) {
    g.Term[term].Re[lane] = z.Re;
    g.Term[term].Im[lane] = z.Im;
  };
  const int r1 = ReflectionPath(0), r2 = ReflectionPath(1);
  const int forward = TransmissionPath(0), reverse = TransmissionPath(1);
  const TPathTerms* k = t.Terms.data();
  put(G::Directivity1, k[r1].Directivity());
  put(G::Directivity2, k[r2].Directivity());
  put(G::ReflectionInverse1, t.TrackingInverse[r1]);
  put(G::ReflectionInverse2, t.TrackingInverse[r2]);
  put(G::SourceMatch1, k[r1].SourceMatch());
  put(G::SourceMatch2, k[r2].SourceMatch());
  put(G::IsolationForward, k[forward].Isolation());
  put(G::IsolationReverse, k[reverse].Isolation());
  put(G::TransmissionInverseForward, t.TrackingInverse[forward]);
  put(G::TransmissionInverseReverse, t.TrackingInverse[reverse]);
  put(G::LoadMatchForward, k[forward].LoadMatch());
  put(G::LoadMatchReverse, k[reverse].LoadMatch());
  put(G::CrossForward, k[r2].SourceMatch() - k[forward].LoadMatch());
  put(G::CrossReverse, k[r1].SourceMatch() - k[reverse].LoadMatch());
}

namespace {

// --- The step, on one point or on runs of points ----------------------------------------
// One formula for every width: a lane is one point and runs the same operations in the
// same order, so a single point (a double), two lanes (SSE2) and four (AVX2) give the same
// bits. The helpers pass complex values as structures: a bare four-lane vector by value
// would need AVX in the helper's own calling convention. They are always inlined into the
// forms below, whose instruction set they use.

typedef double TLanes4 __attribute__((vector_size(32)));

// A complex value on every lane: the real parts, then the imaginary parts.
template <class V>
struct TSpread {
  V Re;
  V Im;
};

template <class V>
[[gnu::always_inline]] inline TSpread<V> Sub(const TSpread<V>& a, const TSpread<V>& b) {
  return {a.Re - b.Re, a.Im - b.Im};
}
template <class V>
[[gnu::always_inline]] inline TSpread<V> Mul(const TSpread<V>& a, const TSpread<V>& b) {
  return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}
// TComplex(1) + z.
template <class V>
[[gnu::always_inline]] inline TSpread<V> OnePlus(const TSpread<V>& z) {
  return {1.0 + z.Re, 0.0 + z.Im};
}
// FastReciprocal on every lane.
template <class V>
[[gnu::always_inline]] inline TSpread<V> Inverse(const TSpread<V>& z) {
  const V k = 1.0 / (z.Re * z.Re + z.Im * z.Im);
  return {z.Re * k, -z.Im * k};
}
// A term of the lanes from `lane` on.
template <class V>
[[gnu::always_inline]] inline TSpread<V> TermAt(const TTwelveTermGroup& g, TTwelveTermGroup::TTerm term, int lane) {
  TSpread<V> z;
  std::memcpy(&z.Re, &g.Term[term].Re[lane], sizeof z.Re);
  std::memcpy(&z.Im, &g.Term[term].Im[lane], sizeof z.Im);
  return z;
}

// raw and s in the order S11, S21, S12, S22. A zero tracking term or determinant gives
// non-finite values; nothing is tested.
template <class V>
[[gnu::always_inline]] inline void CorrectSpread(const TSpread<V> (&raw)[4], const TTwelveTermGroup& g, int lane,
                                                 TSpread<V> (&s)[4]) {
  using G = TTwelveTermGroup;
  const TSpread<V> a = Mul(Sub(raw[0], TermAt<V>(g, G::Directivity1, lane)), TermAt<V>(g, G::ReflectionInverse1, lane));
  const TSpread<V> b =
      Mul(Sub(raw[1], TermAt<V>(g, G::IsolationForward, lane)), TermAt<V>(g, G::TransmissionInverseForward, lane));
  const TSpread<V> c =
      Mul(Sub(raw[2], TermAt<V>(g, G::IsolationReverse, lane)), TermAt<V>(g, G::TransmissionInverseReverse, lane));
  const TSpread<V> d = Mul(Sub(raw[3], TermAt<V>(g, G::Directivity2, lane)), TermAt<V>(g, G::ReflectionInverse2, lane));
  const TSpread<V> loadForward = TermAt<V>(g, G::LoadMatchForward, lane);
  const TSpread<V> loadReverse = TermAt<V>(g, G::LoadMatchReverse, lane);
  const TSpread<V> bc = Mul(b, c);
  const TSpread<V> one1 = OnePlus(Mul(a, TermAt<V>(g, G::SourceMatch1, lane)));
  const TSpread<V> one2 = OnePlus(Mul(d, TermAt<V>(g, G::SourceMatch2, lane)));
  const TSpread<V> inverse = Inverse(Sub(Mul(one1, one2), Mul(Mul(bc, loadForward), loadReverse)));
  s[0] = Mul(Sub(Mul(a, one2), Mul(loadForward, bc)), inverse);
  s[1] = Mul(Mul(b, OnePlus(Mul(d, TermAt<V>(g, G::CrossForward, lane)))), inverse);
  s[2] = Mul(Mul(c, OnePlus(Mul(a, TermAt<V>(g, G::CrossReverse, lane)))), inverse);
  s[3] = Mul(Sub(Mul(d, one1), Mul(loadReverse, bc)), inverse);
}

// One point on its lane of a group: what the store runs for a single reply. Inline: it runs
// for every one of them.
[[gnu::always_inline]] inline void CorrectOnLane(const TComplex* raw, const TTwelveTermGroup& g, int lane,
                                                 TComplex* result) {
  TSpread<double> in[4], s[4];
  for (int k = 0; k < 4; ++k) in[k] = {raw[k].Re, raw[k].Im};
  CorrectSpread(in, g, lane, s);
  for (int k = 0; k < 4; ++k) result[k] = {s[k].Re, s[k].Im};
}

TScanPoint& ScanPointAt(const std::vector<TFObject*>& points, int i) {
  return *static_cast<TScanPoint*>(points[static_cast<std::size_t>(i)]);
}

// The points first .. end - 1, first at a multiple of four and end too (the table's groups).
void CorrectRunBaseline(const std::vector<TFObject*>& points, const TTwelveTermGroup* groups, int first, int end) {
  for (int i = first; i < end; i += 2) {
    TScanPoint& p0 = ScanPointAt(points, i);
    TScanPoint& p1 = ScanPointAt(points, i + 1);
    const TComplex* in0[4] = {&p0.RawS11, &p0.RawS21, &p0.RawS12, &p0.RawS22};
    const TComplex* in1[4] = {&p1.RawS11, &p1.RawS21, &p1.RawS12, &p1.RawS22};
    TSpread<TLanes> raw[4], s[4];
    for (int k = 0; k < 4; ++k) {
      TLanes z0, z1;
      std::memcpy(&z0, in0[k], sizeof z0);
      std::memcpy(&z1, in1[k], sizeof z1);
      raw[k] = {Lows(z0, z1), Highs(z0, z1)};
    }
    CorrectSpread(raw, groups[i / TTwelveTermGroup::Points], i % TTwelveTermGroup::Points, s);
    TComplex* out0[4] = {&p0.S11, &p0.S21, &p0.S12, &p0.S22};
    TComplex* out1[4] = {&p1.S11, &p1.S21, &p1.S12, &p1.S22};
    for (int k = 0; k < 4; ++k) {
      const TLanes z0 = Lows(s[k].Re, s[k].Im), z1 = Highs(s[k].Re, s[k].Im);
      *out0[k] = {z0[0], z0[1]};
      *out1[k] = {z1[0], z1[1]};
    }
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KVEZO_AVX2_TWELVE_TERM 1

[[gnu::target("avx2")]] void CorrectRunAvx2(const std::vector<TFObject*>& points, const TTwelveTermGroup* groups,
                                           int first, int end) {
  for (int i = first; i < end; i += 4) {
    TScanPoint* p[4];
    for (int k = 0; k < 4; ++k) p[k] = &ScanPointAt(points, i + k);
    TSpread<TLanes4> raw[4], s[4];
    constexpr TComplex TScanPoint::*in[4] = {&TScanPoint::RawS11, &TScanPoint::RawS21, &TScanPoint::RawS12,
                                             &TScanPoint::RawS22};
    for (int k = 0; k < 4; ++k) {
      // Points 0 and 2 in one vector, 1 and 3 in the other; the unpacks then give the real
      // parts and the imaginary parts in point order.
      const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&(p[0]->*in[k]).Re)),
                                                _mm_loadu_pd(&(p[2]->*in[k]).Re), 1);
      const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&(p[1]->*in[k]).Re)),
                                               _mm_loadu_pd(&(p[3]->*in[k]).Re), 1);
      raw[k] = {_mm256_unpacklo_pd(even, odd), _mm256_unpackhi_pd(even, odd)};
    }
    CorrectSpread(raw, groups[i / TTwelveTermGroup::Points], 0, s);
    constexpr TComplex TScanPoint::*out[4] = {&TScanPoint::S11, &TScanPoint::S21, &TScanPoint::S12, &TScanPoint::S22};
    for (int k = 0; k < 4; ++k) {
      const __m256d even = _mm256_unpacklo_pd(s[k].Re, s[k].Im), odd = _mm256_unpackhi_pd(s[k].Re, s[k].Im);
      _mm_storeu_pd(&(p[0]->*out[k]).Re, _mm256_castpd256_pd128(even));
      _mm_storeu_pd(&(p[2]->*out[k]).Re, _mm256_extractf128_pd(even, 1));
      _mm_storeu_pd(&(p[1]->*out[k]).Re, _mm256_castpd256_pd128(odd));
      _mm_storeu_pd(&(p[3]->*out[k]).Re, _mm256_extractf128_pd(odd, 1));
    }
  }
}

#endif

}  // namespace

void TScanRange::CorrectTwelveTerm(const TComplex* raw, const TTwelveTermGroup& group, int lane, TComplex* result) {
  CorrectOnLane(raw, group, lane, result);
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
  TTwelveTermGroup group;
  SetTwelveTermLane(group, 0, MakeTwelveTermPoint(terms));
  CorrectOnLane(raw, group, 0, result);
}

const TTwelveTermGroup* TScanRange::TwelveTermGroups() {
  const int n = Count();
  const std::size_t groups = static_cast<std::size_t>((n + TTwelveTermGroup::Points - 1) / TTwelveTermGroup::Points);
  if (TwelveTermTable.size() != groups || TwelveTermPoints != n) {
    // The copies first: building one empties the table.
    for (int k = 0; k < 4; ++k) InterpCorr(k);
    std::vector<TTwelveTermGroup> table(groups);
    for (int i = 0; i < n; ++i) {
      const TPathTerms terms[4] = {PathTerms(0, i), PathTerms(1, i), PathTerms(2, i), PathTerms(3, i)};
      SetTwelveTermLane(table[static_cast<std::size_t>(i / TTwelveTermGroup::Points)], i % TTwelveTermGroup::Points,
                        MakeTwelveTermPoint(terms));
    }
    TwelveTermTable = std::move(table);
    TwelveTermPoints = n;
  }
  return TwelveTermTable.data();
}

void TScanRange::CorrectFullTwoPort(TScanPoint& p, int point, TComplex rawS12, TComplex rawS22) {
  const TComplex raw[4] = {p.RawS11, p.RawS21, rawS12, rawS22};
  // A path the calibration lacks counts as identity terms.
  TComplex s[4];
  CorrectOnLane(raw, TwelveTermGroups()[point / TTwelveTermGroup::Points], point % TTwelveTermGroup::Points, s);
  p.S11 = s[0];
  p.S21 = s[1];
  p.S12 = s[2];
  p.S22 = s[3];
  if (PortExtensionsEnabled) {
    ApplyPortExtension(0, point);
    ApplyPortExtension(1, point);
  }
}

void TScanRange::CorrectFullTwoPortRun(int first, int count) {
  const int end = first + count;
  const TTwelveTermGroup* groups = TwelveTermGroups();
  const std::vector<TFObject*>& points = Children();
  // The whole groups as blocks; the points before and after them one by one.
  constexpr int group = TTwelveTermGroup::Points;
  const int blockFirst = std::min((first + group - 1) / group * group, end);
  const int blockEnd = std::max(end / group * group, blockFirst);
  auto single = [&](int i) {
    TScanPoint& p = ScanPointAt(points, i);
    const TComplex raw[4] = {p.RawS11, p.RawS21, p.RawS12, p.RawS22};
    TComplex s[4];
    CorrectOnLane(raw, groups[i / group], i % group, s);
    p.S11 = s[0];
    p.S21 = s[1];
    p.S12 = s[2];
    p.S22 = s[3];
  };
  for (int i = first; i < blockFirst; ++i) single(i);
#ifdef KVEZO_AVX2_TWELVE_TERM
  if (ChosenBlockPath() == TBlockPath::Avx2)
    CorrectRunAvx2(points, groups, blockFirst, blockEnd);
  else
#endif
    CorrectRunBaseline(points, groups, blockFirst, blockEnd);
  for (int i = blockEnd; i < end; ++i) single(i);
  if (PortExtensionsEnabled) {
    for (int i = first; i < end; ++i) {
      ApplyPortExtension(0, i);
      ApplyPortExtension(1, i);
    }
  }
}

void TScanRange::ApplyErrorCorrection(int sourcePort, int first, int count) {
  if (!IsFullTwoPortCal()) {
    for (int i = first; i < first + count; ++i) CorrectPoint(*ScanPoint(i), sourcePort, i);
    return;
  }
  // The port-1 replies wait for the port-2 replies of the same points, which complete all four.
  if (sourcePort == 1) CorrectFullTwoPortRun(first, count);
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
  // Kept as one arm per port: this runs for every point, and each arm names its
  // S-parameter and update list directly.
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
