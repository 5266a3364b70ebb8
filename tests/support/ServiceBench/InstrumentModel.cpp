/*
 * Answers the fake instrument's requests with computed receiver readings. Attach routes requests
 * to Observe, which keeps the IF bandwidth and settling delay of the latest point setup, and to
 * Respond, which turns a point into a source level and then into R, A and B. Respond also stores
 * the port, step, code, frequency and level it decoded; the next point's transient check, LevelAt
 * and OutputAt read them. The setters validate their whole input before storing it, so Respond can
 * calculate without checking again.
 */
#include "tests/support/ServiceBench/InstrumentModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/sweep/ServiceSettings.h"

namespace {

bool AllFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool FiniteComplex(const TComplex& z) { return std::isfinite(z.Re) && std::isfinite(z.Im); }

// The divisor is 20 because the result is a wave amplitude, not a power: 0 dBm gives 1 and -20 dBm
// gives 0.1.
double Amplitude(double dbm) { return std::pow(10.0, dbm / 20); }

// Squared magnitude, which the noise sums need directly, so no square root is taken.
double Power(const TComplex& z) { return z.Re * z.Re + z.Im * z.Im; }

}  // namespace

// Kinds other than Table are the same in both directions. A table without rows, or with lists of
// unequal length, falls back to a matched object that transmits nothing.
TTwoPort TTestObject::At(double frequency) const {
  const TComplex zero{0, 0}, one{1, 0};
  switch (Kind) {
    case Thru:
      return {zero, one, one, zero};
    case Open:
      return {one, zero, zero, one};
    case Short:
      return {-one, zero, zero, -one};
    case Load:
      return {zero, zero, zero, zero};
    case Attenuator: {
      const TComplex t{Amplitude(-AttenuationDb), 0};
      return {zero, t, t, zero};
    }
    case AirLine: {
      // The phase falls in proportion to frequency: 1 ns at 250 MHz is a quarter turn, -pi/2.
      const TComplex t = TComplex::Polar(1, -2 * std::numbers::pi * frequency * DelaySeconds);
      return {zero, t, t, zero};
    }
    case Table:
      break;
  }
  if (Values.empty() || Frequencies.size() != Values.size()) return {zero, zero, zero, zero};
  // upper_bound finds the first row strictly above the frequency, so row i - 1 is at or below it.
  // With repeated frequencies the last of the equal rows becomes the lower one, which keeps the
  // span above zero.
  const auto upper = std::upper_bound(Frequencies.begin(), Frequencies.end(), frequency);
  if (upper == Frequencies.begin()) return Values.front();
  if (upper == Frequencies.end()) return Values.back();
  const auto i = static_cast<std::size_t>(upper - Frequencies.begin());
  const double span = Frequencies[i] - Frequencies[i - 1];
  const double t = span > 0 ? (frequency - Frequencies[i - 1]) / span : 0;
  TTwoPort s;
  // Real and imaginary parts are interpolated, not magnitude and phase. With rows at 100 and 200
  // Hz, 125 Hz gives t = 0.25: three quarters of the lower row and one quarter of the upper.
  for (std::size_t k = 0; k < 4; ++k) s[k] = Values[i - 1][k] * (1 - t) + Values[i][k] * t;
  return s;
}

void TInstrumentModel::Seed(std::uint64_t seed) {
  Random.seed(seed);
  // A spare value left from the old seed would otherwise come out first and shift the new
  // sequence.
  SpareValid = false;
}

bool TInstrumentModel::SetCoupling(double db) {
  if (!AllFinite({db})) return false;
  CouplingDb = db;
  return true;
}

bool TInstrumentModel::SetCompression(double kneeDbm, double dbPerDb) {
  if (!AllFinite({kneeDbm, dbPerDb})) return false;
  KneeDbm = kneeDbm;
  CompressionDbPerDb = dbPerDb;
  return true;
}

bool TInstrumentModel::SetErrors(const TRawPortErrors& errors) {
  for (const TComplex& z : {errors.Directivity, errors.SourceMatch, errors.ReflectionTracking,
                            errors.TransmissionTracking, errors.LoadMatch, errors.Isolation}) {
    if (!FiniteComplex(z)) return false;
  }
  Errors = errors;
  return true;
}

// At relies on these checks: it indexes both lists with one index and searches the frequencies by
// bisection. Repeated frequencies pass, since the order need not be strict.
bool TInstrumentModel::SetTestObject(TTestObject object) {
  if (!AllFinite({object.AttenuationDb, object.DelaySeconds})) return false;
  if (object.Frequencies.size() != object.Values.size()) return false;
  for (double f : object.Frequencies) {
    if (!std::isfinite(f)) return false;
  }
  if (!std::is_sorted(object.Frequencies.begin(), object.Frequencies.end())) return false;
  for (const TTwoPort& s : object.Values) {
    if (!std::all_of(s.begin(), s.end(), FiniteComplex)) return false;
  }
  Object = std::move(object);
  return true;
}

bool TInstrumentModel::SetNoise(double floorDbmAt1kHz, double traceNoiseDb, double settleKneeSeconds,
                                double settleFactor) {
  if (!AllFinite({floorDbmAt1kHz, traceNoiseDb, settleKneeSeconds, settleFactor})) return false;
  NoiseOn = true;
  FloorDbm = floorDbmAt1kHz;
  TraceNoiseDb = traceNoiseDb;
  SettleKnee = settleKneeSeconds;
  SettleFactor = settleFactor;
  return true;
}

bool TInstrumentModel::SetTransient(double amplitude, double points, double jumpHz) {
  // The decay divides by the point count, so zero and negative counts are refused as well.
  if (!AllFinite({amplitude, points, jumpHz}) || points <= 0) return false;
  TransientAmplitude = amplitude;
  TransientPoints = points;
  JumpHz = jumpHz;
  return true;
}

bool TInstrumentModel::SetSpurs(std::vector<TSpur> spurs) {
  for (const TSpur& spur : spurs) {
    if (!AllFinite({spur.Frequency, spur.LevelDbm})) return false;
  }
  Spurs = std::move(spurs);
  return true;
}

// Keeps a pointer to the clock, which must outlive its use here. The curve's time zero is the
// moment of this call. Values that are not finite are replaced by no drift and 25 degrees instead
// of being refused.
void TInstrumentModel::SetTemperatureCurve(const IClock& clock, std::function<double(double seconds)> curve,
                                           double driftDbPerDegree, double referenceDegrees) {
  CurveClock = &clock;
  Curve = std::move(curve);
  CurveStartNs = clock.NowNs();
  DriftDbPerDegree = std::isfinite(driftDbPerDegree) ? driftDbPerDegree : 0;
  ReferenceDegrees = std::isfinite(referenceDegrees) ? referenceDegrees : 25;
}

double TInstrumentModel::Temperature() const {
  if (!Curve || !CurveClock) return ReferenceDegrees;
  const double t = Curve(static_cast<double>(CurveClock->NowNs() - CurveStartNs) / 1e9);
  return std::isfinite(t) ? t : ReferenceDegrees;
}

bool TInstrumentModel::SetLeakage(double db) {
  if (!AllFinite({db})) return false;
  LeakageDb = db;
  return true;
}

// A missing lookup, or one that does not know the point's code, yields 0 Hz.
void TInstrumentModel::SetLookup(TEmulationPointLookup lookup) {
  FrequencyOf = [lookup = std::move(lookup)](const TCmdRequest& request) {
    TEmulationPoint point;
    return lookup && lookup(request.Code(), point) ? point.Frequency : 0.0;
  };
}

// The installed callbacks hold this object's address, so the model must stay in place for as long
// as the fake may call them.
void TInstrumentModel::Attach(FakeInstrument& fake) {
  fake.SetRequestHook([this](const TCmdRequest& request) { Observe(request); });
  fake.SetResponder([this](const TCmdRequest& request) { return Respond(request); });
  fake.SetTemperatureSource([this] { return Temperature(); });
}

void TInstrumentModel::Observe(const TCmdRequest& request) {
  if (request.Code() != scPointSetup) return;
  const TPointSetupRequest setup = TPointSetupRequest::Decode(request);
  // The high byte is a signed power of ten and the low byte the mantissa: 0x0103 is 3 * 10^1 = 30
  // Hz, and 0xFF05 is 5 * 10^-1 = 0.5 Hz.
  const int exponent = static_cast<std::int8_t>(setup.IFCode >> 8);
  const double bandwidth = (setup.IFCode & 0xFF) * std::pow(10.0, exponent);
  // A zero mantissa falls back to 1 Hz; the noise floor takes the logarithm of this value, so it
  // must stay positive.
  IFBW = std::isfinite(bandwidth) && bandwidth > 0 ? bandwidth : 1.0;
  Settle = setup.DelayTicks * 5e-6;
}

// Finds the step whose attenuator word lies nearest to the given one; on a tie the lower step
// wins. The words are rebuilt only when the hardware type or DSP kind differs from the cached
// pair, as this runs for each point.
int TInstrumentModel::DecodeStepCached(std::uint16_t word) {
  const int type = TPowerModule::GetHardwareType();
  const int dspKind = Device ? Device->DspKind : 0;
  if (type != CachedType || dspKind != CachedDspKind) {
    CachedType = type;
    CachedDspKind = dspKind;
    const int steps = std::clamp(TServiceSettings::StepCountFor(dspKind) - 1, 0, TSourceModel::StepLimit);
    StepWords.clear();
    for (int step = 0; step <= steps; ++step) StepWords.push_back(TPowerModule::MakeAttenuatorWord(type, step));
  }
  int best = 0;
  // Larger than the difference between two 16-bit words can be, so the first step is accepted
  // whatever its word.
  int bestDistance = 1 << 17;
  for (std::size_t step = 0; step < StepWords.size(); ++step) {
    const int distance = std::abs(static_cast<int>(StepWords[step]) - word);
    if (distance < bestDistance) {
      best = static_cast<int>(step);
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

// One Box-Muller pass makes two independent values; the second is kept in Spare for the next call.
double TInstrumentModel::Gaussian() {
  if (SpareValid) {
    SpareValid = false;
    return Spare;
  }
  // Box-Muller on 53-bit uniforms, so the stream is the same with every standard library.
  const double u1 = (static_cast<double>(Random() >> 11) + 1) * 0x1.0p-53;
  const double u2 = static_cast<double>(Random() >> 11) * 0x1.0p-53;
  const double radius = std::sqrt(-2 * std::log(u1));
  Spare = radius * std::sin(2 * std::numbers::pi * u2);
  SpareValid = true;
  return radius * std::cos(2 * std::numbers::pi * u2);
}

// Each part gets sigma / sqrt(2), so the RMS magnitude of the complex value is sigma.
TComplex TInstrumentModel::Noise(double sigma) {
  const double part = sigma / std::numbers::sqrt2;
  const double re = Gaussian() * part;
  return {re, Gaussian() * part};
}

TFakeReadings TInstrumentModel::Respond(const TCmdRequest& request) {
  const TPointRequest point = TPointRequest::Decode(request);
  const int port = DecodePointCode(point.Code).SourcePort;
  double f = FrequencyOf ? FrequencyOf(request) : 0.0;
  if (!std::isfinite(f) || f < 0) f = 0;
  const int step = DecodeStepCached(point.AttenuatorWord);
  const int code = TSourceModel::DecodeDac(point.LevelDacWord);

  // The comparison needs the previous point's values, so they are overwritten only afterwards.
  // Port and Step start at -1, which makes the first point count as a change.
  const bool changed = port != Port || step != Step || code != Code || std::abs(f - LastFrequency) > JumpHz;
  TransientAge = changed ? 0 : TransientAge + 1;
  Port = port;
  Step = step;
  Code = code;
  LastFrequency = f;

  const double level = Source.Level(f, step, code);
  LastLevel = level;
  double a = Amplitude(level);
  // The factor scales the wave that feeds all three readings, so it cancels in A/R and B/R before
  // spurs and noise. LastLevel is stored without it.
  if (TransientAmplitude != 0) a *= 1 + TransientAmplitude * std::exp(-TransientAge / TransientPoints);

  double referenceDb = CouplingDb;
  // Only the reference reading is compressed. With a knee at 0 dBm and 0.5 dB per dB, a level of 4
  // dBm lowers R by 2 dB.
  if (level > KneeDbm) referenceDb -= CompressionDbPerDb * (level - KneeDbm);
  TFakeReadings readings;
  readings.R = TComplex(a * Amplitude(referenceDb), 0);

  TTwoPort s = Object.At(f);
  if (DriftDbPerDegree != 0) {
    // Scales reflections and transmissions alike: 0.01 dB per degree at 10 degrees above the
    // reference adds 0.1 dB to all four.
    const double drift = Amplitude(DriftDbPerDegree * (Temperature() - ReferenceDegrees));
    for (TComplex& value : s) value *= drift;
  }
  // Seen from the driven port: its reflection and the transmission to the other.
  const TComplex& sFwd = port == 0 ? s[0] : s[3];
  const TComplex& sRev = port == 0 ? s[3] : s[0];
  const TComplex& tFwd = port == 0 ? s[1] : s[2];
  const TComplex& tRev = port == 0 ? s[2] : s[1];
  const TRawPortErrors& e = Errors;
  const TComplex one{1, 0};
  // The reflection at the driven port with the far port ended in the load match. A thru with a
  // load match of 0.1 gives 0 + 1 * 1 * 0.1 / 1 = 0.1.
  const TComplex gamma = sFwd + tFwd * tRev * e.LoadMatch / (one - e.LoadMatch * sRev);
  const TComplex reflection = e.Directivity + e.ReflectionTracking * gamma / (one - e.SourceMatch * gamma);
  // Accounts for the re-reflections at both ports and for the loop through the object; with both
  // matches zero it is 1.
  const TComplex denominator =
      (one - e.SourceMatch * sFwd) * (one - e.LoadMatch * sRev) - e.SourceMatch * e.LoadMatch * tFwd * tRev;
  const TComplex transmission = e.Isolation + e.TransmissionTracking * tFwd / denominator;
  TComplex test = reflection * a;
  TComplex other = transmission * a;

  for (const TSpur& spur : Spurs) {
    // A spur reaches points closer than one IF bandwidth on either side. It enters both test
    // receivers but not R, and comes before the noise, so trace noise grows with it.
    if (std::abs(f - spur.Frequency) < IFBW) {
      const double spurAmplitude = Amplitude(spur.LevelDbm);
      test += TComplex(spurAmplitude, 0);
      other += TComplex(spurAmplitude, 0);
    }
  }
  if (NoiseOn) {
    // The floor follows the bandwidth: 10 Hz lies 20 dB below the 1 kHz figure.
    const double floor = Amplitude(FloorDbm + 10 * std::log10(IFBW / 1000));
    const double trace = Amplitude(TraceNoiseDb);
    const double factor = Settle < SettleKnee ? SettleFactor : 1;
    // Floor and trace noise are independent, so their powers add. The order of the three draws is
    // part of what a seed reproduces.
    test += Noise(factor * std::sqrt(floor * floor + trace * trace * Power(test)));
    other += Noise(factor * std::sqrt(floor * floor + trace * trace * Power(other)));
    readings.R += Noise(factor * std::sqrt(floor * floor + trace * trace * Power(readings.R)));
  }
  // A belongs to port 0 and B to port 1, whichever is driven, so the two swap when port 1 drives.
  readings.A = port == 0 ? test : other;
  readings.B = port == 0 ? other : test;
  return readings;
}

// A negative Port means that no point has been answered yet; both ports then show the leakage
// below the source at step 0 and code 0. Later, a last level of -10 dBm with a leakage of -100 dB
// puts the other port at -110 dBm.
double TInstrumentModel::LevelAt(int port) const {
  if (Port < 0) return Source.Level(0, 0, 0) + LeakageDb;
  return port == Port ? LastLevel : LastLevel + LeakageDb;
}

double TInstrumentModel::OutputAt(int port, double frequency) const {
  if (Port < 0) return Source.Level(frequency, 0, 0) + LeakageDb;
  const double level = Source.Level(frequency, Step, Code);
  return port == Port ? level : level + LeakageDb;
}
