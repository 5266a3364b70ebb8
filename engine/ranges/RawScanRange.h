#pragma once
// The second class of a channel's range chain. It turns the sweep plan into what the
// instrument needs for every point (synthesizer settings, source power settings, the
// factory correction terms), and the instrument's raw readings back into factory-corrected
// raw data averaged over sweeps. It also holds the channel's averaging, trigger and
// measurement settings, the end-of-sweep bookkeeping the sweep scheduler calls, and the
// frequency-offset mode with its automatic offset adjustment.
//
// The sweep scheduler reaches the range as an IScanTarget.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Types.h"
#include "engine/link/SynthRecord.h"
#include "engine/power/FactoryPower.h"
#include "engine/power/SynthPlan.h"
#include "engine/sweep/ScanTarget.h"
#include "engine/sweep/StimulusRange.h"

class TCustomIniFile;
class TRawScanRange;

// The measurements the channel's traces need, as a bit set.
using TMeasureMask = std::int32_t;

namespace Measure {
inline constexpr TMeasureMask S11 = 0x001;
inline constexpr TMeasureMask S21 = 0x002;
inline constexpr TMeasureMask S12 = 0x004;
inline constexpr TMeasureMask S22 = 0x008;
inline constexpr TMeasureMask R1 = 0x010;        // reference receiver, source port 1
inline constexpr TMeasureMask A1 = 0x020;        // port-1 test receiver, source port 1
inline constexpr TMeasureMask A2 = 0x040;        // port-1 test receiver, source port 2
inline constexpr TMeasureMask R2 = 0x080;        // reference receiver, source port 2
inline constexpr TMeasureMask B1 = 0x100;        // port-2 test receiver, source port 1
inline constexpr TMeasureMask B2 = 0x200;        // port-2 test receiver, source port 2
// Any of these makes the stores keep the raw S-parameters.
inline constexpr TMeasureMask SParameters = 0x00F;
// Any of these makes the stores keep the absolute receiver magnitudes.
inline constexpr TMeasureMask Receivers = 0x3F0;
// The measurements that see a converted signal in frequency-offset mode.
inline constexpr TMeasureMask Transmission = 0x146;
}  // namespace Measure

// Port 1 and port 2 (indexes 0 and 1).
using TPortFrequencies = std::array<double, 2>;

class TRawScanPoint : public TStimulusPoint {
 public:
  TRawScanPoint(TRawScanRange* owner, const TPortFrequencies& portFrequency, double frequency);

  // Hz at which each port works here; both the point frequency unless in offset mode.
  TPortFrequencies PortFrequency;
  // Reference magnitudes of the last first-pass replies in offset mode, not averaged.
  double FOMRefMagnitude1 = 0;
  double R2 = 0;   // averaged reference magnitude, source port 2
  double R1 = 1.0;  // averaged reference magnitude, source port 1
  double FOMRefMagnitude2 = 1.0;
  std::array<double, 2> A{};  // port-1 test receiver, by source port
  std::array<double, 2> B{};  // port-2 test receiver, by source port
  double RcvFactorR1 = 0;
  double RcvFactorR2 = 0;
  double RcvFactorA = 0;
  double RcvFactorB = 0;
  // Factory-corrected, averaged, before the user calibration.
  TComplex RawS11;
  TComplex RawS12;
  TComplex RawS21;
  TComplex RawS22;
  // Factory terms by port; the transmission term of a port is taken at the other port's
  // frequency.
  std::array<TComplex, 2> SysTracking{};
  std::array<TComplex, 2> SysDirectivity{};
  std::array<TComplex, 2> SysSourceMatch{};
  std::array<TComplex, 2> SysTransmission{};
  // Both ports at the point frequency.
  TSynthBlock SynthBlock;
  // Offset mode, [source port][receiver port]; equal to SynthBlock outside it.
  std::array<std::array<TSynthBlock, 2>, 2> FOMSynthBlock{};
  std::array<TPowerCode, 2> PowerCode{};

 protected:
  ~TRawScanPoint() override = default;
};

class TRawScanRange : public TStimulusRange, public IScanTarget {
 public:
  // --- Settings. Read freely; change through the setters.
  bool AverageEnabled = false;
  int AverageFactor = 10;  // 1..999
  // Sweeps in the average since its last restart, 0..AverageFactor.
  int AverageCount = 0;
  TMeasureMask MeasureMask = 0;
  TTriggerMode TriggerMode = TTriggerMode::Continuous;
  // OnRestart (IScanTarget) is installed by the scheduler.
  // While set the scheduler discards this range's replies (service procedures).
  bool StoreSuppressed = false;
  // Fired when a sweep, with all its averages, is complete.
  std::function<void(TObject* Sender)> OnSweepComplete;

  // Frequency-offset mode.
  bool FOMState = false;
  std::array<double, 2> FOMOffset{};  // Hz
  std::array<int, 2> FOMMultiplier{1, 1};
  std::array<int, 2> FOMDivider{1, 1};
  // The adjustment value of the adjusted port takes part in its frequency.
  bool FOMAdjust = false;
  int FOMAdjPort = 0;
  std::array<double, 2> FOMAdjValue{};  // Hz
  bool FOMAdjContinuos = false;
  std::uint8_t FOMAdjPeriod = 1;  // period code of the repeated adjustment
  bool Adjusting = false;
  double SavedIFBW = 0;
  int AdjustStep = 0;
  TMeasureMask SavedMeasureMask = 0;
  // ms on the monotonic clock: the last periodic start.
  std::int64_t LastAdjustTime;

  // Apply the factory system correction and receiver factors to the raw data.
  bool SystemCorrection = true;
  // s, smoothed duration of one complete sweep.
  double SweepDuration = 0;
  // The end of the last complete sweep, in counter ticks.
  std::int64_t LastSweepCounter;
  std::int64_t CounterFrequency;  // ticks per second

  // --- Point list and hardware settings.
  // Powers, then the power codes of every point.
  void UpdatePointPowers() override;
  void UpdateAllPowerCodes() override;
  void UpdatePointPowerCodes(int point);
  // The power codes again, reported with flag 16 (the service power keys changed).
  void UpdatePowerCodes();
  // dBm: the point's power with the slope (dB/GHz) and the power correction of the port.
  double GetPortPointPower(int port, int point);
  void UpdateSystemCalTerms() override;

  // Appends a point whose settings produce f within tolBelow below and tolAbove above.
  bool PlacePoint(double f, double tolBelow, double tolAbove);
  // Appends a copy of point index: frequencies and synthesizer settings.
  void DuplicatePoint(int index);

  // --- Storing one reply: A the port-1 test receiver, B the port-2 test receiver, R the
  // source port's reference receiver; source port 0 or 1. An index outside the list or an
  // unknown port stores nothing.
  void StoreRawPoint(int sourcePort, int point, const TComplex& a, const TComplex& b, const TComplex& r);
  // The same into a point already looked up (p is RawPoint(point), sourcePort 0 or 1): the
  // scan range's store runs it inline with the user correction that follows.
  inline void StoreRawPointAt(TRawScanPoint& p, int sourcePort, int point, const TComplex& a, const TComplex& b,
                              const TComplex& r);
  // Offset mode, first pass: the receivers at the source port's frequency.
  void StoreRawPointFOM(int sourcePort, int point, const TComplex& a, const TComplex& b, const TComplex& r);
  // Offset mode, second pass: the receivers at the other port's frequency; magnitudes only.
  void StoreRawTransmissionFOM(int sourcePort, int point, const TComplex& a, const TComplex& b);

  // Correction formulas. A divisor that is exactly zero leaves M unchanged.
  static bool IsExactZero(const TComplex& z) { return z.Re == 0 && z.Im == 0; }
  static TComplex CorrectOnePort(const TComplex& m, const TComplex& tracking, const TComplex& directivity,
                                 const TComplex& sourceMatch);
  static TComplex CorrectTransmission(const TComplex& m, const TComplex& gamma, const TComplex& tr, const TComplex& s);
  // The same with the reciprocal of the transmission term taken beforehand.
  static TComplex CorrectTransmission(const TComplex& m, const TComplex& gamma, const TDivisor& tr, const TComplex& s);
  static TComplex CorrectTransmissionIsol(const TComplex& m, const TComplex& gamma, const TComplex& tr,
                                          const TComplex& s, const TComplex& x);
  static double CorrectMagnitude(const TComplex& gamma, const TComplex& s, double m, double tr);
  static TComplex CorrectResponse(const TComplex& m, const TComplex& tr, const TComplex& x);
  static TComplex CorrectMagnitudeTwoPort(const TComplex& m, const TComplex& g1, const TComplex& l, double tr,
                                          const TComplex& s, const TComplex& g2);

  // --- Averaging and the other settings. Inline: every stored reply passes here.
  TComplex AverageComplex(const TComplex& oldValue, const TComplex& newValue) const {
    if (!AverageEnabled) return newValue;
    return (oldValue * static_cast<double>(AverageCount) + newValue) / static_cast<double>(AverageCount + 1);
  }
  double AverageScalar(double oldValue, double newValue) const {
    if (!AverageEnabled) return newValue;
    return (AverageCount * oldValue + newValue) / (AverageCount + 1);
  }
  void SetAverageEnabled(bool value);
  void SetAverageFactor(int value);
  void RestartAveraging();
  void CountAveragedSweep() override;
  void SetMeasureMask(TMeasureMask value);
  // A mode outside the three is ignored.
  void SetTriggerMode(TTriggerMode value) override;
  void SetSystemCorrection(bool value);

  // --- The scheduler's calls.
  void RequestRestart();
  // After CountAveragedSweep, at the end of every sweep of the range: the offset
  // adjustment, the sweep-complete notification and the sweep duration.
  void SweepFinished() override;
  // 0x3E restart the average; 64 marks the adjustment running before the listeners hear
  // of it, 128 ends it after they did.
  void Changed(TRangeChangeFlags flags) override;

  // --- Frequency-offset mode. Ports are 0 and 1; another port changes nothing and reads
  // the values of an unconverted port. Non-finite values are ignored.
  void SetFOMState(bool value);
  void SetFOMOffset(int port, double hz);
  void SetFOMMultiplier(int port, int value);
  void SetFOMDivider(int port, int value);
  void SetFOMAdjust(bool value);
  // Below 0 gives 1 and above 1 gives 0, so adding 1 toggles.
  void SetFOMAdjPort(int value);
  void SetFOMAdjValue(int port, double hz);
  void SetFOMAdjContinuous(bool value);
  // Keeps the low byte; codes other than 0 to 3 mean 10 s.
  void SetFOMAdjPeriod(int value);
  double GetFOMOffset(int port) const;
  int GetFOMMultiplier(int port) const;
  int GetFOMDivider(int port) const;
  double GetFOMAdjValue(int port) const;
  // The period of a period code in ms.
  static std::int64_t AdjustPeriodMs(std::uint8_t code);

  // Makes the one converted port the adjusted one, unless an adjustment value is set, in
  // use or being found.
  void SelectAdjustPort();
  // Hz of port p for the sweep frequency f.
  double GetPortFrequency(int port, double f) const;
  double GetEffectiveOffset(int port) const;
  double GetPortFrequencyNoAdjust(int port, double f) const;
  bool IsPortStartInRange(int port) const;
  bool IsPortStopInRange(int port) const;
  double GetPortStartFrequency(int port) const;
  double GetPortStopFrequency(int port) const;
  double GetPortStartFrequencyNoAdjust(int port) const;
  double GetPortStopFrequencyNoAdjust(int port) const;
  double GetPortPointFrequency(int port, int point) const;

  // --- The automatic offset adjustment.
  // Refused unless offset mode is on, no adjustment runs and a transmission is measured.
  void StartFOMAdjust();
  // At every sweep end: the next step of a running adjustment, or the periodic start.
  void CheckFOMAdjust();
  void FOMAdjustStep();
  // The first point with the largest magnitude of the converted signal: its frequency.
  double FindPeak(int& index) const;
  // The vertex of a parabola fitted around the peak; the peak's frequency when the fit
  // has no maximum.
  double FindPeakCentre() const;

  // --- Persistence, after the sweep plan's keys.
  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section);

  // The point at a list index, or null outside the list.
  TRawScanPoint* RawPoint(int index) const;

  // --- What the scheduler reads (IScanTarget). Outside the list a point reads as zero.
  std::function<void(TObject* Sender)>& ChangeNotification() override { return OnChange; }
  TTriggerMode GetTriggerMode() const override { return TriggerMode; }
  bool GetFOMState() const override { return FOMState; }
  bool GetStoreSuppressed() const override { return StoreSuppressed; }
  // The single-point settings belong to the full range, which answers these; a range
  // without them is swept whole.
  bool GetSinglePointMode() const override { return false; }
  int GetSinglePointPort() const override { return 0; }
  int GetSinglePointIndex() const override { return 0; }
  int GetScanPointCount() const override { return Count(); }
  double GetScanPointFrequency(int point) const override;
  double GetScanPointDelay(int point) const override;
  double GetScanPointIFBW(int point) const override;
  const TSynthBlock& GetSynthBlock(int point) const override;
  const TSynthBlock& GetFOMSynthBlock(int point, int sourcePort, int receiverPort) const override;
  TPowerCode GetPointPowerCode(int point, int port) const override;
  bool GetAverageEnabled() const override { return AverageEnabled; }
  int GetAverageCount() const override { return AverageCount; }
  int GetAverageFactor() const override { return AverageFactor; }

  // The searches of PlacePoint: the range's limits.
  static constexpr double RelativeTolerance = 5e-6;
  static constexpr double SameFrequency = 0.001;  // Hz
  static constexpr int MaxFurtherSourceSettings = 1002;

 protected:
  explicit TRawScanRange(TObject* owner);
  ~TRawScanRange() override = default;

  // The point list with powers, power codes, IF bandwidths, delays and factory terms; the
  // busy indicator shows meanwhile.
  void BuildPoints() override;
  void BuildPointList();

  // dB: the user's power correction of a port at a point.
  virtual double GetPowerCorrection(int port, int point) = 0;
  virtual void ClearPowerCorrectionStatus() = 0;
  // Appends a new point of the concrete class to the list.
  virtual TRawScanPoint* CreatePoint(const TPortFrequencies& portFrequency, double frequency) = 0;
  // Told how many points the list about to be built will hold.
  virtual void ReservePoints(int) {}
  // Only scan points enter the list, so the readers per reply need no cast.
  void BeforeAdd(TFObject* child) override;

 private:
  ISynthPlan* CurrentSynthPlan();
  const IFactoryPower& CurrentFactoryPower();
  // Fills a block for a source at fSource and receivers tuned for loTarget.
  bool FindBlock(ISynthPlan& plan, TSynthBlock& block, double lo, double fSource);
  // Places the first point at the start; always leaves one point in the list.
  void PlaceFirstPoint(double start, bool bothSides);
  double PeakMagnitude(const TRawScanPoint& point) const;
  bool AdjustValueInUse() const { return FOMAdjust || Adjusting; }
  static bool ValidPort(int port) { return port == 0 || port == 1; }

  // The factory transmission term of a port at a point as a divisor. Its reciprocal is
  // taken once in UpdateSystemCalTerms; a term changed since is taken as it is now.
  TDivisor SysTransmissionDivisor(const TRawScanPoint& p, int point, int port) const {
    const TComplex& term = p.SysTransmission[static_cast<std::size_t>(port)];
    const auto index = static_cast<std::size_t>(point);
    if (index < SysTransmissionDivisors.size()) {
      const TDivisor& kept = SysTransmissionDivisors[index][static_cast<std::size_t>(port)];
      if (kept.Value == term) return kept;
    }
    return TDivisor(term);
  }

  std::vector<std::array<TDivisor, 2>> SysTransmissionDivisors;
  TSynt716Plan ModulePlan;
  TPowerModuleTerms ModuleTerms;
  TNoFactoryTables NoTables;
};

// --- Correction formulas (inline: every stored reply runs them; GCC would keep the larger
// ones out of line and pay a call per reply) ---------------------------------------------

[[gnu::always_inline]] inline TComplex TRawScanRange::CorrectOnePort(const TComplex& m, const TComplex& tracking, const TComplex& directivity,
                                              const TComplex& sourceMatch) {
  const TComplex e = m - directivity;
  const TComplex divisor = e * sourceMatch + tracking;
  if (IsExactZero(divisor)) return m;
  return Divide(e, divisor);
}

[[gnu::always_inline]] inline TComplex TRawScanRange::CorrectTransmission(const TComplex& m, const TComplex& gamma, const TComplex& tr,
                                                   const TComplex& s) {
  if (IsExactZero(tr)) return m;
  return Divide(m, tr) * (TComplex(1.0) - s * gamma);
}

[[gnu::always_inline]] inline TComplex TRawScanRange::CorrectTransmission(const TComplex& m, const TComplex& gamma, const TDivisor& tr,
                                                   const TComplex& s) {
  if (IsExactZero(tr.Value)) return m;
  return Divide(m, tr) * (TComplex(1.0) - s * gamma);
}

inline TComplex TRawScanRange::CorrectTransmissionIsol(const TComplex& m, const TComplex& gamma, const TComplex& tr,
                                                const TComplex& s, const TComplex& x) {
  if (IsExactZero(tr)) return m;
  return Divide(m - x, tr) * (TComplex(1.0) - s * gamma);
}

inline double TRawScanRange::CorrectMagnitude(const TComplex& gamma, const TComplex& s, double m, double tr) {
  if (tr == 0) return m;
  return (TComplex(1.0) - s * gamma).Abs() * m / tr;
}

inline TComplex TRawScanRange::CorrectResponse(const TComplex& m, const TComplex& tr, const TComplex& x) {
  if (IsExactZero(tr)) return m;
  return Divide(m - x, tr);
}

inline TComplex TRawScanRange::CorrectMagnitudeTwoPort(const TComplex& m, const TComplex& g1, const TComplex& l, double tr,
                                                const TComplex& s, const TComplex& g2) {
  if (tr == 0) return m;
  return m / tr * ((TComplex(1.0) - s * g1) * (TComplex(1.0) - g2 * l)).Abs();
}

// --- Storing one reply (inline: the scan range's store runs it for every reply) -----------

[[gnu::always_inline]] inline void TRawScanRange::StoreRawPointAt(TRawScanPoint& pt, int sourcePort, int point,
                                                                 const TComplex& a, const TComplex& b,
                                                                 const TComplex& r) {
  TRawScanPoint* const p = &pt;
  const bool sc = SystemCorrection;
  if (MeasureMask & Measure::SParameters) {
    // Both ratios share the one reference reading.
    const TDivisor reference(r);
    // Kept as two arms written out per source port: this runs for every reply, and each
    // arm names its fields directly rather than choosing them through references.
    if (sourcePort == 0) {
      TComplex m = Divide(a, reference);
      if (sc) m = CorrectOnePort(m, p->SysTracking[0], p->SysDirectivity[0], p->SysSourceMatch[0]);
      p->RawS11 = AverageComplex(p->RawS11, m);
      TComplex t = Divide(b, reference);
      if (sc) t = CorrectTransmission(t, p->RawS11, SysTransmissionDivisor(pt, point, 0), p->SysSourceMatch[0]);
      p->RawS21 = AverageComplex(p->RawS21, t);
    } else {
      TComplex m = Divide(b, reference);
      if (sc) m = CorrectOnePort(m, p->SysTracking[1], p->SysDirectivity[1], p->SysSourceMatch[1]);
      p->RawS22 = AverageComplex(p->RawS22, m);
      TComplex t = Divide(a, reference);
      if (sc) t = CorrectTransmission(t, p->RawS22, SysTransmissionDivisor(pt, point, 1), p->SysSourceMatch[1]);
      p->RawS12 = AverageComplex(p->RawS12, t);
    }
  }
  if (MeasureMask & Measure::Receivers) {
    p->A[sourcePort] = AverageScalar(p->A[sourcePort], a.Abs() * (sc ? p->RcvFactorA : 1.0));
    p->B[sourcePort] = AverageScalar(p->B[sourcePort], b.Abs() * (sc ? p->RcvFactorB : 1.0));
    if (sourcePort == 0)
      p->R1 = AverageScalar(p->R1, r.Abs() * (sc ? p->RcvFactorR1 : 1.0));
    else
      p->R2 = AverageScalar(p->R2, r.Abs() * (sc ? p->RcvFactorR2 : 1.0));
  }
}
