/*
 * Finds the whole numbers that make a synthesizer chain produce a wanted frequency: a 48-bit DDS
 * word W, a divider N and a multiplier M, with a PLL output of M / N times the DDS frequency.
 * Search first chooses the path to the output (halving, down-mixing, multiplying), then walks N, M
 * and W until TryWord accepts a combination and fills the record. N, M and W stay in the chain
 * between calls, and a continued search starts from them. GetRecordFrequency goes the other way,
 * from a record to its output frequency.
 */
#include "engine/power/Synthez716.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Types.h"
#include "engine/link/Device.h"

namespace {
constexpr double MHz = 1e6;
constexpr double TwoPow48 = 281474976710656.0;

constexpr double MaxDelayMs = 327.6;  // 65520 ticks, the most a 16-bit count holds in whole 0.1 ms

// Saturates before clamping, because converting an out-of-range double straight to an integer is
// undefined.
std::int64_t Clip(double x, std::int64_t lo, std::int64_t hi) {
  return std::clamp(SaturatingCast<std::int64_t>(x), lo, hi);
}

// Steps alternately to both sides of w0 with growing distance: for w0 = 100 repeated calls give
// 100, 99, 101, 98, 102.
std::int64_t Mirror(std::int64_t w, std::int64_t w0) { return 2 * w0 - w - (w >= w0 ? 1 : 0); }

std::int64_t RoundHalfUp(double x) { return SaturatingCast<std::int64_t>(std::floor(x + 0.5)); }
}  // namespace

TSynthModel CurrentSynthModel() {
  if (const TDevice* device = Device.get()) return {device->ModelIndex, device->IFFrequency};
  return {};
}

// How the PLL output reaches the chain's output for the target of one search.
struct TSynthChain::TPath {
  TSynthModel Model;
  // False when the PLL runs at twice the frequency needed and is halved.
  bool Undivided = false;
  bool Mix = false;
  bool Aux = false;
  int Mult = 1;
  double R = 0;  // the decision frequency, scaled like the PLL target
  double L = 0;  // the down-mixer oscillator when mixing
  double C = 0;  // the exact target
};

// Writes out only on success. False means that the ranges are exhausted or the step budget is
// spent.
bool TSynthChain::Search(TSynthRecord& out, bool first, double a, double b, double c) {
  const TSynt716& s = Owner;
  TPath path;
  path.Model = CurrentSynthModel();
  path.C = c;
  Found = 0;
  double x = c;
  double above = TolAbove;
  double below = TolBelow;

  // The path is chosen by the nominal frequency b, so a small offset of the target does not switch
  // it; only a target at least the IF plus 1 Hz away decides for itself.
  path.R = std::fabs(c - b) - 1 >= path.Model.IFFrequency ? c : b;
  // The tolerances shrink with the target because multiplying also multiplies the error. With the
  // defaults, 6000 MHz exceeds 5500, so the factor is 3 and the target becomes 2000 MHz.
  if (path.Model.Row == SecondModelRow && path.R > 2 * s.SyntFrequencyMin) {
    path.Mult = path.R > s.Thdx2x3 ? 3 : 2;
    x /= path.Mult;
    above /= path.Mult;
    below /= path.Mult;
    path.R /= path.Mult;
  }
  // With the defaults, targets below 800 MHz are mixed down: 300 MHz needs 300 + 1839 = 2139 MHz
  // from the PLL with the main oscillator.
  path.Mix = path.R < 0.5 * s.SyntFrequencyMin;
  if (path.Mix) {
    path.Aux = s.HasMixerSpur(a);
    path.L = path.Aux ? s.DownMixerLO2 : s.DownMixerLO1;
    x += path.L;
    path.R += path.L;
  }
  path.Undivided = path.Mix || path.R >= s.SyntFrequencyMin;
  // Between half the cutoff and the cutoff the PLL runs at double frequency: 1000 MHz is searched
  // as 2000 MHz with doubled tolerances.
  if (!path.Undivided) {
    x *= 2;
    above *= 2;
    below *= 2;
  }

  const double p = LookupBand(path.Model.Row, x).ComparisonLimitHz;
  const double margin = BandMargin(path.Model.Row);
  // N keeps the DDS frequency divided by N near the band's limit p. With p = 10 MHz, a margin of 2
  // MHz and a DDS span of 84.5 to 85.5 MHz, N runs from 9 to 10. The lower clip at 1 also keeps N
  // usable as a divisor.
  const auto nLo = static_cast<int>(Clip(std::ceil(s.DDSFrequencyMin / p), 1, MaxN + 1));
  const auto nHi = static_cast<int>(Clip(std::floor(s.DDSFrequencyMax / (p - margin)), 0, MaxN));

  bool nFresh = first;
  if (first) N = nLo;
  std::int64_t steps = 0;
  while (!Found && N <= nHi) {
    const double n = N;
    // Only M values that can reach the target within the DDS span are tried: for 2000 MHz and N =
    // 9, tolerances aside, 211 to 213.
    const auto mLo = static_cast<int>(Clip(std::ceil((x - below) / (s.DDSFrequencyMax / n)), 1, MaxM + 1));
    const auto mHi = static_cast<int>(Clip(std::floor((x + above) / (s.DDSFrequencyMin / n)), 0, MaxM));
    if (nFresh) M = mLo;
    bool mFresh = nFresh;
    while (!Found && M <= mHi) {
      if (++steps > StepBudget) return false;
      const double m = M;
      const double f0 = n * x / m;
      const double lower = std::max((x - below) * n / m, s.DDSFrequencyMin);
      const double upper = std::min((x + above) * n / m, s.DDSFrequencyMax);
      // Rounding inwards keeps the words inside both the tolerance and the DDS span. The clips to
      // MaxW + 1 and -1 leave an empty range when no valid word exists.
      const std::int64_t wLo = Clip(std::ceil(TwoPow48 * lower / s.DDSReference), 0, MaxW + 1);
      const std::int64_t wHi = Clip(std::floor(TwoPow48 * upper / s.DDSReference), -1, MaxW);
      std::int64_t w0 = RoundHalfUp(TwoPow48 * f0 / s.DDSReference);
      // The ideal word may round to just outside a narrow range, so the walk starts at the nearest
      // allowed word.
      if (w0 < wLo) w0 = wLo;
      if (w0 > wHi) w0 = wHi;
      if (mFresh) W = w0;
      while (!Found && wLo <= W && W <= wHi) {
        if (++steps > StepBudget) return false;
        TryWord(path, out);
        W = NextWord(W, w0, wLo, wHi);
      }
      ++M;
      mFresh = true;
    }
    ++N;
    nFresh = true;
  }
  return Found != 0;
}

std::int64_t TSynthChain::NextWord(std::int64_t w, std::int64_t w0, std::int64_t wLo, std::int64_t wHi) {
  w = Mirror(w, w0);
  // When one side is used up, a second reflection continues on the other: with w0 = 100 and a
  // range of 99 to 103, 101 is followed by 102, not 98. Once both sides are used up the result
  // lies outside the range, which ends the caller's loop.
  if (w < wLo || w > wHi) w = Mirror(w, w0);
  return w;
}

// Recomputes the output from the whole numbers and compares it with the unscaled target and
// tolerances, so rounding in the search ranges cannot let a wrong setting through.
void TSynthChain::TryWord(const TPath& path, TSynthRecord& out) {
  const TSynt716& s = Owner;
  const double fDds = static_cast<double>(W) * s.DDSReference / TwoPow48;
  const double fPll = M * fDds / N;
  double f = path.Undivided ? fPll : fPll / 2;
  if (path.Mix) f = std::fabs(f - path.L);
  const double v = f * path.Mult;
  const double c = path.C;
  // The negated form also rejects a NaN.
  if (!((v >= c && v - c <= TolAbove) || (v <= c && c - v <= TolBelow))) return;

  const bool belowTau = c < s.TauThreshold;
  TSynthRecord r;
  r.DdsWord = static_cast<std::uint64_t>(W);
  r.N = static_cast<std::uint16_t>(N);
  r.M = static_cast<std::uint16_t>(M);
  r.DelayTicks = TSynt716::DelayToTicks(belowTau ? s.Delay1 : s.Delay2);
  r.Band = LookupBand(path.Model.Row, fPll).Code;
  std::uint8_t flags = 0;
  if (path.Undivided) flags |= SynthFlags::Undivided;
  // The limit depends on the path, and R includes the oscillator when mixing: by default 300 MHz
  // gives 2139, below 2200, while 400 MHz gives 2239 and sets the flag.
  if ((!path.Undivided && path.R >= s.HalfOktaveLow) || (path.Undivided && path.R >= s.HalfOktaveHigh))
    flags |= SynthFlags::HalfOctaveHigh;
  if (belowTau) flags |= SynthFlags::BelowTau;
  if (path.Aux) flags |= SynthFlags::AuxMixer;
  if (path.Model.Row != SecondModelRow) {
    if (!path.Mix) flags |= SynthFlags::Direct;
  } else {
    // The two flags together encode the path that GetRecordFrequency decodes: neither for mixing,
    // Times3OrDirect alone for direct, Multiplied alone for x2, both for x3.
    if (path.Mult > 1) flags |= SynthFlags::Multiplied;
    if ((path.Mult == 1 && !path.Mix) || path.Mult == 3) flags |= SynthFlags::Times3OrDirect;
    if ((path.Mult == 2 && c >= s.Filterx2) || (path.Mult == 3 && c >= s.Filterx3))
      flags |= SynthFlags::MultFilterHigh;
  }
  r.Flags = flags;
  out = r;
  Found = 1;
}

TSynt716::TSynt716() {
  LoadDefaults();
  // Must follow LoadDefaults, which sets IFAccuracy.
  LoChain.TolAbove = IFAccuracy;
  LoChain.TolBelow = IFAccuracy;
}

// Depends on the model selected at the time of the call and does not notify the form;
// RestoreDefaults does.
void TSynt716::LoadDefaults() {
  const int row = CurrentSynthModel().Row;
  const bool second = row == SecondModelRow;
  IFAccuracy = 0.001;
  DDSReference = 320 * MHz;
  DownMixerLO1 = second ? 1800 * MHz : 1839 * MHz;
  DownMixerLO2 = second ? 1805 * MHz : (1839 + 1.0 / 11) * MHz;
  DDSFrequencyMin = 84.5 * MHz;
  DDSFrequencyMax = 85.5 * MHz;
  SyntFrequencyMin = 1600 * MHz;
  HalfOktaveHigh = 2200 * MHz;
  HalfOktaveLow = 1000 * MHz;
  TauThreshold = 10 * MHz;
  Delay1 = 0.2;
  Delay2 = row <= 2 ? 0.1 : 0.07;
  PortSwitchDelay = 10;
  MirrorIF2 = false;
  Thdx2x3 = 5500 * MHz;
  Filterx2 = 3900 * MHz;
  Filterx3 = 6400 * MHz;
}

void TSynt716::RestoreDefaults() {
  LoadDefaults();
  if (OnShowValues) OnShowValues();
}

void TSynt716::Validate() {
  // Written as "not at least" so that a NaN from a caller also takes the floor.
  if (!(IFAccuracy >= 0.001)) IFAccuracy = 0.001;
  // A floor of 1 Hz keeps the reference and the DDS limits usable as divisors in Search.
  for (double* f : {&DDSReference, &DownMixerLO1, &DownMixerLO2, &DDSFrequencyMin,
                    &DDSFrequencyMax, &SyntFrequencyMin}) {
    if (!(*f >= 1)) *f = 1;
  }
  if (DDSFrequencyMin > DDSFrequencyMax) std::swap(DDSFrequencyMin, DDSFrequencyMax);
  for (double* d : {&Delay1, &Delay2, &PortSwitchDelay}) {
    if (!(*d >= 0)) *d = 0;
    // Keeps the tick count of DelayToTicks within 16 bits.
    if (*d > MaxDelayMs) *d = MaxDelayMs;
  }
}

bool TSynt716::FirstSourceSetting(TSynthRecord& out, double a, double b, double c) {
  return SourceChain.Search(out, true, a, b, c);
}

bool TSynt716::NextSourceSetting(TSynthRecord& out, double a, double b, double c) {
  // A chain that never searched has no state to continue from.
  return SourceChain.Search(out, SourceChain.N < 1, a, b, c);
}

bool TSynt716::FirstLoSetting(TSynthRecord& out, double a, double b, double c) {
  return LoChain.Search(out, true, a, b, c);
}

// Uses the current oscillators, reference and model, so a record reads correctly only under the
// settings it was made with. The steps must keep the order of TryWord: halve, mix, multiply. The
// record's N must not be 0.
double TSynt716::GetRecordFrequency(const TSynthRecord& record) const {
  const double fDds = DDSReference * static_cast<double>(record.DdsWord) / TwoPow48;
  double f = record.M * fDds / record.N;
  if (!(record.Flags & SynthFlags::Undivided)) f /= 2;
  const bool second = CurrentSynthModel().Row == SecondModelRow;
  const bool mixed = second ? !(record.Flags & (SynthFlags::Multiplied | SynthFlags::Times3OrDirect))
                            : !(record.Flags & SynthFlags::Direct);
  if (mixed) f = std::fabs(f - ((record.Flags & SynthFlags::AuxMixer) ? DownMixerLO2 : DownMixerLO1));
  if (second && (record.Flags & SynthFlags::Multiplied))
    f *= (record.Flags & SynthFlags::Times3OrDirect) ? 3 : 2;
  return f;
}

// One tick is 5 microseconds: 0.2 ms gives 40 ticks, 10 ms gives 2000.
std::uint16_t TSynt716::DelayToTicks(double ms) { return SaturatingCast<std::uint16_t>(ms * 200); }

int TSynt716::GetPortSwitchTicks() const { return DelayToTicks(PortSwitchDelay); }

void TSynt716::SetDelayAboveThreshold(double ms) {
  // A NaN or infinite value leaves the old delay in place.
  if (std::isfinite(ms)) Delay2 = ms;
}

// True when one of the first 20 harmonics of x falls close to i times the main oscillator plus or
// minus j times the IF. With an IF of 10 MHz and the oscillator at 1839 MHz, x = 182.9 MHz hits
// 1829 MHz with its tenth harmonic.
bool TSynt716::HasMixerSpur(double x) const {
  // At most half the distance between the two oscillators: 1839 and 1839.0909 MHz give about 45.5
  // kHz, 1800 and 1805 MHz the full 50 kHz.
  const double tol = std::min(std::fabs(DownMixerLO1 - DownMixerLO2) / 2, 50e3);
  const double ifFrequency = CurrentSynthModel().IFFrequency;
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 2; ++j) {
      const double d = i * DownMixerLO1 - j * ifFrequency;
      const double e = i * DownMixerLO1 + j * ifFrequency;
      const std::int64_t k = RoundHalfUp(d / x);
      const std::int64_t l = RoundHalfUp(e / x);
      if ((k >= 1 && k <= 20 && std::fabs(x * k - d) < i * tol) ||
          (l >= 1 && l <= 20 && std::fabs(x * l - e) < i * tol))
        return true;
    }
  }
  return false;
}
