/*
 * Turns measured power into per-point correction tables: source power from an external meter,
 * receiver readings from a normal sweep. RunPowerCal blocks in RunPowerMeter, which the mixer
 * power step also uses, and then solves and installs in the same call. MeasureReceiverCal only
 * starts a sweep and returns; ReceiverCalMeasured finishes the job later from the port, source
 * port and state left in the calibrator. Both paths compute the whole table while the channel is
 * still prepared, end the measurement, and only then install the table and clear the collected
 * data.
 */
#include <cmath>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "calibration/CalibratorGuard.h"
#include "calibration/CalibratorHost.h"
#include "calibration/CalibratorSupport.h"
#include "core/DbAngle.h"
#include "core/Errors.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "traces/WarningBeeper.h"

namespace {
bool HostShutDown() { return CalibratorHost && CalibratorHost->ShutdownDone(); }

// What the meter said of a run that read nothing: its library's reason, else its state
// ("Connection Error"), else that no reading came.
std::string MeterFault() {
  if (!PowerMeter) return "no power meter";
  if (!PowerMeter->GetLibraryError().empty()) return PowerMeter->GetLibraryError();
  if (!PowerMeter->GetStateText().empty()) return PowerMeter->GetStateText();
  return "no reading";
}

// The amplitude the source was set to at a point of the given power (dBm).
double SourceAmplitude(double dbm) {
  // Twenty dB make a factor of ten in amplitude, so 0 dBm gives 1 and -20 dBm gives 0.1. The
  // limits keep the result finite; the 0 returned for extremely low powers makes the caller's
  // quotient infinite or NaN, which IsUsableFactor then rejects.
  const double x = 0.05 * dbm;
  if (x < -308) return 0;
  if (x >= 308) return 1e308;
  return std::pow(10.0, x);
}
}  // namespace

// The caller has already prepared the channel and holds the guard. After Measured the measurement
// is still open and the caller must end it; after Failed it is already ended; after ShutDown the
// caller must return without touching calibrator or channel.
TPowerRunResult RunPowerMeter(TCalibrator& calibrator, TChannel* channel, int port, TMeasurementGuard& guard) {
  // The meter run processes events while it waits: requests that arrive meanwhile are
  // refused rather than reuse or free this run's snapshot.
  calibrator.PowerRunActive = true;
  bool measured = false;
  try {
    measured = CalibratorHost && CalibratorHost->MeasurePowerSensor(channel, port);
  } catch (...) {
    // After a shutdown even clearing the busy flag could write to a destroyed calibrator.
    // Otherwise the guard stays armed for the unwinding.
    if (HostShutDown()) guard.Dismiss();
    else calibrator.PowerRunActive = false;
    throw;
  }
  // The program closed during the run: the calibrator and the channel may be gone.
  if (HostShutDown()) {
    guard.Dismiss();
    return TPowerRunResult::ShutDown;
  }
  calibrator.PowerRunActive = false;
  if (!measured) {
    calibrator.PowerRunFault = MeterFault();
    calibrator.EndMeasurement();
    guard.Dismiss();
    BeepWarning();
    return TPowerRunResult::Failed;
  }
  return TPowerRunResult::Measured;
}

// ---- Source power -----------------------------------------------------------------------------

bool TCalibrator::RunPowerCal(TChannel* channel) {
  channel = Measured(channel);
  if (!channel || !channel->Range) RefuseCalibration(TCalRefusal::NoChannel);
  EndRunningMeasurement();
  const int port = CalDataOf(*channel->CalData).PowerCalPort;
  if (port != 0 && port != 1) RefuseCalibration(TCalRefusal::BadPort);
  PrepareChannel(channel, port, false, false, false, true);
  TMeasurementGuard guard(*this);
  channel->SetTraceCount(1);

  // False covers both a failed run and a shutdown, so no member may be used on this path.
  if (RunPowerMeter(*this, channel, port, guard) != TPowerRunResult::Measured) return false;

  TScanRange& range = *channel->Range;
  const int n = range.Count();
  TDoubles readings(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double watts = range.ScanPoint(i)->PowerSensor[static_cast<std::size_t>(port)];
    // One unusable point rejects the whole run before a table exists, leaving the installed
    // correction in place.
    if (!IsUsableFactor(watts)) {
      PowerRunFault = "no usable reading at point " + std::to_string(i + 1);
      EndMeasurement();
      BeepWarning();
      return false;
    }
    readings[static_cast<std::size_t>(i)] = watts;
  }
  TOwned<TPowerCorrRange> table = range.FOMState ? TPowerCorrRange::CreateForPort(range.SweepView(), port)
                                                 : MakeOwned<TPowerCorrRange>(range.SweepView());
  if (!table || table->Count() != n) RefuseCalibration(TCalRefusal::CountMismatch);
  for (int i = 0; i < n; ++i) {
    const double watts = readings[static_cast<std::size_t>(i)];
    // The correction is set power minus measured power in dB: 0 dBm set and 0.5 mW read (-3.01
    // dBm) stores +3.01. The sign is dropped because IsUsableFactor lets negative readings
    // through, which have no logarithm.
    table->Point(i).Value = range.ScanPoint(i)->Power - DbmOfWatts(std::fabs(watts));
  }
  TCalData& data = CalDataOf(*channel->CalData);
  data.PowerCalReadings[port] = std::move(readings);

  // Ending the measurement restores the channel, so the table is installed afterwards or the
  // restore could undo it.
  EndMeasurement();
  guard.Dismiss();
  BeepComplete();
  channel->Range->SetPowerCorrRange(port, std::move(table));
  data.ClearPowerCal(port);
  return true;
}

// ---- Receiver ----------------------------------------------------------------------------------

void TCalibrator::MeasureReceiverCal(TChannel* channel, int receiverPort, int sourcePort) {
  channel = Measured(channel);
  // Must precede EndRunningMeasurement, which would otherwise end the measurement the waiting
  // meter run still needs.
  if (PowerRunActive) RefuseCalibration(TCalRefusal::PowerRunActive);
  if (!channel || !channel->Range) RefuseCalibration(TCalRefusal::NoChannel);
  if (receiverPort < 0 || receiverPort > 1 || sourcePort < 0 || sourcePort > 1) RefuseCalibration(TCalRefusal::BadPort);
  EndRunningMeasurement();
  // Kept in members because the sweep's completion handler receives neither port.
  Port = static_cast<std::uint8_t>(receiverPort);
  RcvSourcePort = sourcePort;
  State = 1;
  PrepareChannel(channel, receiverPort, false, false, true, false);
  TMeasurementGuard guard(*this);
  Measurement = std::make_shared<TCalMeasurement>();

  channel->SetTraceCount(1);
  TTrace& trace = *channel->Trace(0);
  trace.SetParameter(receiverPort == 0 ? MeasParam::A : MeasParam::B);
  trace.SetSPort(sourcePort);

  SweepFor(*channel, &TCalibrator::ReceiverCalMeasured);
  // From here ReceiverCalMeasured ends the measurement; until the sweep has started, an exception
  // still leaves that to the guard.
  guard.Dismiss();
}

void TCalibrator::ReceiverCalMeasured(TObject*) {
  // A completion arriving when no receiver calibration is in progress is ignored.
  if (State != 1 || !Channel) return;
  // Called from the scanner's reply processing: errors end the measurement like an
  // interrupted sweep instead of escaping into the scanner.
  try {
    TChannel* channel = Channel;
    const int port = Port;
    const auto source = static_cast<std::size_t>(RcvSourcePort);
    TScanRange& range = *channel->Range;
    const int n = range.Count();
    TDoubles readings(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const TScanPoint& point = *range.ScanPoint(i);
      readings[static_cast<std::size_t>(i)] = port == 0 ? point.AValue[source] : point.BValue[source];
    }
    auto table = MakeOwned<TRcvCorrRange>(range.SweepView());
    if (table->Count() != n) RefuseCalibration(TCalRefusal::CountMismatch);
    for (int i = 0; i < n; ++i) {
      // Ratio of receiver reading to set amplitude: a reading of 0.08 at -20 dBm gives 0.08 / 0.1
      // = 0.8.
      const double factor = readings[static_cast<std::size_t>(i)] / SourceAmplitude(range.ScanPoint(i)->Power);
      // A zero or non-finite factor would divide every later reading by it.
      if (!IsUsableFactor(factor)) RefuseCalibration(TCalRefusal::NonFinite);
      table->Point(i).Value = factor;
    }
    TCalData& data = CalDataOf(*channel->CalData);
    data.RcvCalReadings[port] = std::move(readings);
    if (Measurement) Measurement->End = TMeasurementEnd::Measured;
    EndMeasurement();
    BeepComplete();
    channel->Range->SetRcvCorrRange(port, std::move(table));
    data.ClearReceiverCal(port);
  } catch (...) {
    // Ending may itself throw, and that must not reach the scanner either.
    try {
      EndMeasurement();
    } catch (...) {
    }
    BeepWarning();
  }
}
