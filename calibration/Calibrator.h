#pragma once
// The calibrator turns a channel into a calibration fixture for one sweep: it keeps the
// channel's settings in a snapshot, reconfigures the channel to measure the raw
// quantities a step needs, starts one sweep, copies what was measured into the channel's
// calibration data and puts the channel back. From the collected standards (or from
// terms a remote client entered) it computes the error terms and installs them as the
// correction ranges of the channel's scan range; it also runs the power, receiver and
// mixer calibrations.
//
// One instance, created by the main window (tests make their own). Everything runs on
// the GUI thread: the scanner calls the done and cycle-start handlers from its reply
// processing there. Every way out of a running measurement goes through EndMeasurement,
// which restores the channel the snapshot was taken of and leaves State at 0.
//
// The operations live in four files: CalibratorMeasure.cpp (snapshot, preparing,
// sweeping, standards), CalibratorTerms.cpp (error terms from standards or entered
// directly), CalibratorPower.cpp (power and receiver calibrations) and
// CalibratorMixer.cpp (scalar and vector mixer).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/FObject.h"
#include "core/Types.h"
#include "engine/ranges/CalType.h"
#include "engine/ranges/ErrorTerms.h"

class TCalData;
class THeldSetUp;
class TCalKit;
class TChannel;
class TCorrRange;
class TFastIni;
class TRawScanRange;
class TScanRange;
class TScanner;

// The standards a two-port solution reads, per port (open, short, load) or per source
// port (thru and isolation). Null or empty isolation vectors mean none was measured.
struct TTwoPortStandards {
  const TComplexes* Short[2] = {};
  const TComplexes* Open[2] = {};
  const TComplexes* Load[2] = {};
  const TComplexes* ThruTrans[2] = {};
  const TComplexes* ThruMatch[2] = {};
  const TComplexes* Isolation[2] = {};
};

// The twelve user terms: ER, ED, ES per port; ET, EL, EX per source port.
struct TTwoPortTerms {
  const TComplexes* ER[2] = {};
  const TComplexes* ED[2] = {};
  const TComplexes* ES[2] = {};
  const TComplexes* ET[2] = {};
  const TComplexes* EL[2] = {};
  const TComplexes* EX[2] = {};
};


// How one measurement of the calibrator (a standard, a receiver calibration) ended. Who
// waits for it keeps its record: the calibrator's later measurements have records of
// their own.
enum class TMeasurementEnd : std::uint8_t {
  Running,
  Measured,    // its sweep was measured and stored
  StartedAnew, // a new sweep cycle began before its sweep was measured
  Ended,       // given up otherwise: another measurement, a cancel, a failure to store it
};
struct TCalMeasurement {
  TMeasurementEnd End = TMeasurementEnd::Running;
};

class TCalibrator : public TObject {
 public:
  TCalibrator();
  ~TCalibrator() override;
  TCalibrator(const TCalibrator&) = delete;
  TCalibrator& operator=(const TCalibrator&) = delete;

  std::uint8_t State = 0;     // 0 idle, 1 measuring
  std::uint8_t Standard = 0;  // 0 open, 1 short, 2 load, 3 thru, 4 isolation
  // 0 port 1, 1 port 2, 2 both ports (thru and isolation); the receiver port of a
  // receiver calibration.
  std::uint8_t Port = 0;
  bool VectorMixer = false;
  bool ScalarMixer = false;
  // Frequency index of a mixer step (0 F1, 1 F2, -1 none); in frequency-offset mode the
  // port whose frequencies are swept; the port of a power calibration.
  int SweepIndex = -1;
  bool FOMActive = false;  // the channel's frequency-offset mode when it was prepared
  int RcvSourcePort = 0;
  TChannel* Channel = nullptr;  // the channel being calibrated; null when idle
  // Installed by the main window; the calibrator never fires it (the keys follow the
  // calibration data's own change event).
  std::function<void(TObject* Sender)> OnChange;
  // The channel's settings (section "CalChan", save type 3) while a measurement runs.
  std::unique_ptr<TFastIni> Snapshot;
  // The channel's own set-up while a measurement holds it (TChannel::HeldSetUp), made from
  // the snapshot; what calls changed in it, the measurement's end puts on the channel.
  std::unique_ptr<THeldSetUp> Held;

  // The record of the standard or receiver measurement running, or of the last one; null
  // before the first.
  std::shared_ptr<TCalMeasurement> Measurement;

  // --- Measuring standards. standard 0 open, 1 short, 2 load, 3 thru, 4 isolation.
  void MeasureStandard(TChannel* channel, std::uint8_t standard, std::uint8_t port, int mixerFreqIndex,
                       bool scalarMixer, bool vectorMixer);
  // Ends a running measurement without a beep.
  void Cancel();
  // The same for a new set-up of the channels (a preset, a recall), which starts the
  // measurement's sweep anew: its waiter is told so.
  void CancelForNewSetUp();

  // --- Power and receiver calibrations.
  // True when the correction was measured and installed; otherwise nothing changed and
  // PowerRunFault says why (but not after the program's end).
  bool RunPowerCal(TChannel* channel);
  void MeasureReceiverCal(TChannel* channel, int receiverPort, int sourcePort);

  // --- Mixer calibrations.
  void MeasureMixerPower(TChannel* channel, int port, int freqIndex);
  void ApplyScalarMixerCal(TChannel* channel);
  // Writes the vector mixer's network to the file (and with the setup option takes it as
  // the port's de-embedding). A file another fixture network of the program reads, holding
  // other bytes, is refused before anything is written (ESaveRefused, naming that user).
  void SaveMixerS2P(TChannel* channel, const std::string& fileName);

  // --- Error terms. Kinds outside 0..5 do nothing. Errors: command error 200, with
  // nothing installed and the collected data kept.
  void ApplyCalibration(TChannel* channel, TCalType kind, std::uint8_t port);
  void ApplyCoefficients(TChannel* channel, TCalType kind, std::uint8_t port);

  // --- Internal steps, public for the tests and the other calibration files.
  void PrepareChannel(TChannel* channel, int sweepIndex, bool scalarMixer, bool vectorMixer, bool measureStandards,
                      bool powerCal);
  void StartSweep(TRawScanRange* range);
  // One measuring sweep of the channel: what the scanner runs is aborted, the range's end
  // goes to `measured`, the averaging restarts and StartSweep asks for the sweep.
  void SweepFor(TChannel& channel, void (TCalibrator::*measured)(TObject*));
  void EndMeasurement();
  // Before any new request: a running measurement ends silently; while a power-meter run
  // waits inside the calibrator, a request raises command error 200 instead.
  void EndRunningMeasurement();
  // After each remote call: a call that changed what the held channel sweeps started the
  // standard's or receiver's sweep anew, as the same change to a channel nothing holds
  // does; that measurement ends so (a power-meter run takes the change at its own end).
  // Frees the copy a measurement ended before, which a call may still have held.
  void SettleHeldSetUp();
  // The channel a request means: the held channel for its own set-up's copy.
  static TChannel* Measured(TChannel* channel);
  void StandardMeasured(TObject* sender);
  void SweepAborted(TObject* sender);
  void ReceiverCalMeasured(TObject* sender);

  // Three-term solution of the port into target (ER, ED, ES per point).
  static void SolveOnePort(int port, const TComplexes& shortData, const TComplexes& openData,
                           const TComplexes& loadData, const TScanRange& range, const TCalKit& kit,
                           TCorrRange& target);
  // Twelve-term solution into the ranges of paths 0 S11, 1 S21, 2 S12, 3 S22.
  static void SolveTwoPort(const TTwoPortStandards& standards, const TScanRange& range, const TCalKit& kit,
                           TCorrRange* const targets[4]);
  static void CopyOnePortTerms(const TComplexes& er, const TComplexes& ed, TCorrRange& target,
                               const TScanRange& range, const TComplexes& es);
  static void CopyTwoPortTerms(const TTwoPortTerms& terms, const TScanRange& range, TCorrRange* const targets[4]);

  // True while a power-meter run waits inside RunPowerCal or MeasureMixerPower.
  bool PowerRunActive = false;
  // Why the last power-meter run measured nothing: the meter's own reason where it gave one.
  std::string PowerRunFault;

 private:
  // The held set-up of the measurement that ended last, kept while a call may hold its copy.
  std::unique_ptr<THeldSetUp> Retired;
};

// The scanner that measures the channel's range (the range's owner).
TScanner& ScannerOf(const TChannel& channel);
