#pragma once
// The simulated instrument of the service bench: the source (TSourceModel), the reference
// receiver, the two test receivers seeing the ports through raw port errors and a two-port
// test object, noise, transients, spurs and a temperature curve on the fake clock. It
// decodes every request the fake instrument sees: the point setup's IF code and settling
// delay, and each point's source port, frequency, attenuator step and DAC code.
//
// Levels are in dBm, receiver readings are wave amplitudes with 0 dBm as 1. Everything but
// the level law is off until set; a setter refuses (returns false, keeps the old value)
// anything not finite. One seed gives the same readings every run.

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "core/Types.h"
#include "engine/link/UsbProtocol.h"
#include "platform/DemoSetup.h"
#include "platform/base/Clock.h"
#include "tests/support/FakeInstrument.h"
#include "tests/support/SourceModel.h"

// The raw errors of the ports, the same both ways.
struct TRawPortErrors {
  TComplex Directivity{0, 0};
  TComplex SourceMatch{0, 0};
  TComplex ReflectionTracking{1, 0};
  TComplex TransmissionTracking{1, 0};
  TComplex LoadMatch{0, 0};
  TComplex Isolation{0, 0};
};

// S11, S21, S12, S22.
using TTwoPort = std::array<TComplex, 4>;

struct TTestObject {
  enum TKind { Thru, Open, Short, Load, Attenuator, AirLine, Table };
  TKind Kind = Thru;
  double AttenuationDb = 0;  // Attenuator; set again between points for a stepped one
  double DelaySeconds = 0;   // AirLine: a matched line of that delay, no loss
  // Table: S-parameters by rising frequency; between rows linear, outside the nearest.
  std::vector<double> Frequencies{};
  std::vector<TTwoPort> Values{};
  TTwoPort At(double frequency) const;
};

struct TSpur {
  double Frequency = 0;  // Hz
  double LevelDbm = -80;
};

class TInstrumentModel {
 public:
  explicit TInstrumentModel(std::uint64_t seed = 1) { Seed(seed); }

  TSourceModel Source;

  void Seed(std::uint64_t seed);
  // R = the port's wave times the coupling, less the compression above the knee (dB of
  // compression per dB above it).
  bool SetCoupling(double db);
  bool SetCompression(double kneeDbm, double dbPerDb);
  bool SetErrors(const TRawPortErrors& errors);
  bool SetTestObject(TTestObject object);
  // Complex Gaussian noise: a floor (dBm at 1 kHz IF bandwidth, scaling with 10 log10 of
  // it), a trace noise relative to each reading (dB below it), and below the settling knee
  // (s) every noise that many times larger.
  bool SetNoise(double floorDbmAt1kHz, double traceNoiseDb = -300, double settleKneeSeconds = 0,
                double settleFactor = 1);
  // After a port switch, a frequency jump larger than `jumpHz`, a step or a DAC change the
  // next points carry a relative error of `amplitude` decaying by e every `points`.
  bool SetTransient(double amplitude, double points, double jumpHz);
  bool SetSpurs(std::vector<TSpur> spurs);
  // The temperature at each moment of the clock (seconds since the model was told), and the
  // test object's drift in dB per degree away from `referenceDegrees`.
  void SetTemperatureCurve(const IClock& clock, std::function<double(double seconds)> curve,
                           double driftDbPerDegree = 0, double referenceDegrees = 25);
  double Temperature() const;
  // How far below the driven port's level the other port's output lies.
  bool SetLeakage(double db);

  // Where a point's frequency comes from: the scanner's published sweep by default
  // (SetLookup), or a test's own.
  std::function<double(const TCmdRequest& request)> FrequencyOf;
  void SetLookup(TEmulationPointLookup lookup);

  // The fake's request hook and responder.
  void Observe(const TCmdRequest& request);
  TFakeReadings Respond(const TCmdRequest& request);
  // Hook, responder and temperature installed on the fake.
  void Attach(FakeInstrument& fake);

  // The level present at each port now (dBm): the driven port's last point, the other's
  // leakage below it; the floor before any point.
  double LevelAt(int port) const;
  // What the port gives at `frequency` (dBm) with the source as the last point set it: the
  // level law for the driven port, its leakage for the other.
  double OutputAt(int port, double frequency) const;
  double FrequencyNow() const { return LastFrequency; }
  const TRawPortErrors& GetErrors() const { return Errors; }
  const std::vector<TSpur>& GetSpurs() const { return Spurs; }
  // What the last point decoded to.
  int LastStep() const { return Step; }
  int LastCode() const { return Code; }
  int DrivenPort() const { return Port; }
  double IFBandwidth() const { return IFBW; }
  double SettlingSeconds() const { return Settle; }

 private:
  double Gaussian();
  TComplex Noise(double sigma);
  // TSourceModel::DecodeStep over the cached words.
  int DecodeStepCached(std::uint16_t word);

  std::mt19937_64 Random;
  bool SpareValid = false;
  double Spare = 0;

  double CouplingDb = 0;
  double KneeDbm = 1e300;
  double CompressionDbPerDb = 0;
  TRawPortErrors Errors;
  TTestObject Object;
  bool NoiseOn = false;
  double FloorDbm = -300;
  double TraceNoiseDb = -300;
  double SettleKnee = 0;
  double SettleFactor = 1;
  double TransientAmplitude = 0;
  double TransientPoints = 1;
  double JumpHz = 1e300;
  std::vector<TSpur> Spurs;
  const IClock* CurveClock = nullptr;
  std::function<double(double)> Curve;
  std::int64_t CurveStartNs = 0;
  double DriftDbPerDegree = 0;
  double ReferenceDegrees = 25;
  double LeakageDb = -100;

  // Decoded state.
  double IFBW = 1000;
  double Settle = 0;
  int Port = -1;
  int Step = -1;
  int Code = -1;
  double LastFrequency = 0;
  double LastLevel = -300;
  double TransientAge = 1e300;
  // The attenuator word of every step of the installed row, made again when the row's
  // hardware type or DSP kind changes.
  int CachedType = -1;
  int CachedDspKind = -1;
  std::vector<std::uint16_t> StepWords;
};
