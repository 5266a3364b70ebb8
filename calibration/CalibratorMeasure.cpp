#include "calibration/Calibrator.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/CalibratorGuard.h"
#include "calibration/CalibratorHost.h"
#include "calibration/CalibratorSupport.h"
#include "calibration/HeldSetUp.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/Lang.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "engine/sweep/ServiceSettings.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "traces/WarningBeeper.h"

namespace {
constexpr const char* SnapshotSection = "CalChan";
constexpr int SnapshotSaveType = 3;

constexpr std::uint8_t Open = 0;
constexpr std::uint8_t Short = 1;
constexpr std::uint8_t Load = 2;
constexpr std::uint8_t Thru = 3;
constexpr std::uint8_t Isolation = 4;

TScanner* FindScanner(const TChannel& channel) {
  return channel.Range ? dynamic_cast<TScanner*>(channel.Range->Owner) : nullptr;
}

// The parameters of the traces a standard is measured with, in trace order.
std::vector<TMeasParam> StandardTraces(std::uint8_t standard, std::uint8_t port) {
  using namespace MeasParam;
  if (standard == Thru) {
    if (port == 0) return {S11, S21};
    if (port == 1) return {S22, S12};
    return {S11, S21, S22, S12};
  }
  if (standard == Isolation) {
    if (port == 0) return {S21};
    if (port == 1) return {S12};
    return {S21, S12};
  }
  return {port == 0 ? S11 : S22};
}

// Resized to the sweep, one value per point.
template <class Value>
void CopySweep(TComplexes& target, const TScanRange& range, Value value) {
  const int n = range.Count();
  target.assign(static_cast<std::size_t>(n), TComplex());
  for (int i = 0; i < n; ++i) target[static_cast<std::size_t>(i)] = value(*range.ScanPoint(i));
}

const TComplex& S11Of(const TScanPoint& p) { return p.S11; }
const TComplex& S21Of(const TScanPoint& p) { return p.S21; }
const TComplex& S12Of(const TScanPoint& p) { return p.S12; }
const TComplex& S22Of(const TScanPoint& p) { return p.S22; }
const TComplex& RawS11Of(const TScanPoint& p) { return p.RawS11; }
const TComplex& RawS21Of(const TScanPoint& p) { return p.RawS21; }
const TComplex& RawS12Of(const TScanPoint& p) { return p.RawS12; }
const TComplex& RawS22Of(const TScanPoint& p) { return p.RawS22; }

const char* ScalarMixerQuestion() {
  return LangText(
      "Scalar Mixer Calibration not available when System Correction is ON.\n"
      "Do you want to turn System Correction OFF?",
      "Скалярная калибровка смесителей доступна только с \n"
      "отключенной заводской калибровкой.Отключить ее?");
}
}  // namespace

TCalibrator::TCalibrator() = default;

TCalibrator::~TCalibrator() = default;

TScanner& ScannerOf(const TChannel& channel) {
  TScanner* scanner = FindScanner(channel);
  if (!scanner) throw std::logic_error("the channel's range is not measured by a scanner");
  return *scanner;
}

// ---- Guard ----------------------------------------------------------------------------------

TMeasurementGuard::~TMeasurementGuard() {
  if (!Armed || (!Calibrator.Channel && !Calibrator.Snapshot && Calibrator.State == 0)) return;
  try {
    Calibrator.EndMeasurement();
  } catch (...) {
    // Unwinding already carries the error that matters; the calibrator is idle either way.
  }
}

// ---- Snapshot and preparation ---------------------------------------------------------------

TChannel* TCalibrator::Measured(TChannel* channel) {
  return channel && channel->SetUpOf ? channel->SetUpOf : channel;
}

void TCalibrator::PrepareChannel(TChannel* channel, int sweepIndex, bool scalarMixer, bool vectorMixer,
                                 bool measureStandards, bool powerCal) {
  channel = Measured(channel);
  if (!channel || !channel->Range) {
    EndMeasurement();
    RefuseCalibration(TCalRefusal::NoChannel);
  }
  // A snapshot is the settings of the channel it was taken of: one left from another
  // channel goes back there instead of being loaded into this one.
  if (Snapshot && Channel != channel) {
    const std::uint8_t state = State;
    EndMeasurement();
    State = state;
  }
  TMeasurementGuard guard(*this);
  Channel = channel;
  SweepIndex = sweepIndex;
  ScalarMixer = scalarMixer;
  VectorMixer = vectorMixer;
  TScanRange& range = *channel->Range;
  FOMActive = range.FOMState;
  if (!Snapshot) {
    auto snapshot = std::make_unique<TFastIni>("");
    channel->SaveToIni(snapshot.get(), SnapshotSection, SnapshotSaveType);
    Snapshot = std::move(snapshot);
    Held.reset();
  }
  // From here on the channel shows what the measurement sets up; its own set-up is the
  // snapshot's, and what calls change in it meanwhile.
  if (!Held) Held = std::make_unique<THeldSetUp>(*channel, *Snapshot, SnapshotSection, SnapshotSaveType);
  if (measureStandards && range.FOMState && sweepIndex != 0 && sweepIndex != 1)
    RefuseCalibration(TCalRefusal::FrequencyOffset);

  TCalData& data = CalDataOf(*channel->CalData);
  {
    // The bracket closes on every way out, so a failed step cannot hold the range's later
    // changes (the restore among them) back for good.
    struct TBracket {
      TScanRange& Range;
      TCalData& Data;
      bool Open = true;
      void Close() {
        Open = false;
        Range.EndUpdate();
        Data.Locked = false;
      }
      ~TBracket() {
        if (!Open) return;
        try {
          Close();
        } catch (...) {
        }
      }
    } bracket{range, data};
    range.BeginUpdate();
    data.Locked = true;

    const bool adapterMode = Service && Service->AdapterMeasureMode;
    if (!adapterMode && !vectorMixer) range.SetCorrectionEnabled(false);
    if (powerCal) {
      range.SetPowerCorrEnabled(0, false);
      range.SetPowerCorrEnabled(1, false);
      range.SetPowerSlopeEnable(false);
    }
    range.SetRcvCorrEnabled(0, false);
    range.SetRcvCorrEnabled(1, false);
    range.SetZConvEnabled(false);
    range.SetDeembEnabled(0, false);
    range.SetDeembEnabled(1, false);
    range.SetEmbEnabled(0, false);
    range.SetEmbEnabled(1, false);
    if (measureStandards && range.FOMState) {
      if (range.SweepType == TSweepType::Power) {
        range.SetFixedFrequency(range.GetPortStartFrequency(sweepIndex));
      } else {
        double start = range.GetPortStartFrequency(sweepIndex);
        double stop = range.GetPortStopFrequency(sweepIndex);
        if (start > stop) std::swap(start, stop);
        range.SetSweepType(TSweepType::Linear);
        range.SetStartFrequency(start);
        range.SetStopFrequency(stop);
      }
      range.SetFOMState(false);
    }
    bracket.Close();
  }
  if (CalibratorHost) CalibratorHost->ShowCalProgress(true);
  guard.Dismiss();
}

void TCalibrator::StartSweep(TRawScanRange* range) {
  range->RequestRestart();
  if (auto* scanner = dynamic_cast<TScanner*>(range->Owner))
    scanner->OnCycleStart = [this](TObject* sender) { SweepAborted(sender); };
}

void TCalibrator::SweepFor(TChannel& channel, void (TCalibrator::*measured)(TObject*)) {
  TScanner& scanner = ScannerOf(channel);
  scanner.Abort();
  scanner.OnRangeDone = [this, measured](TObject* sender) { (this->*measured)(sender); };
  channel.Range->RestartAveraging();
  StartSweep(channel.Range);
}

void TCalibrator::EndMeasurement() {
  // Idle first: whatever the restore below sets off finds no measurement to act on.
  TChannel* channel = std::exchange(Channel, nullptr);
  std::unique_ptr<TFastIni> snapshot = std::move(Snapshot);
  std::unique_ptr<THeldSetUp> held = std::move(Held);
  if (held) held->Unhook();
  if (Measurement && Measurement->End == TMeasurementEnd::Running) Measurement->End = TMeasurementEnd::Ended;
  State = 0;
  struct THide {
    ~THide() {
      if (CalibratorHost) CalibratorHost->ShowCalProgress(false);
    }
  } hide;
  // A call may still hold the copy: it lives until the next call is over. One never made
  // reads a snapshot that goes with this call.
  struct TRetire {
    std::unique_ptr<THeldSetUp>& Held;
    std::unique_ptr<THeldSetUp>& Into;
    ~TRetire() {
      if (Held && Held->CopyMade()) Into = std::move(Held);
    }
  } retire{held, Retired};
  if (!channel) return;
  if (TScanner* scanner = FindScanner(*channel)) {
    scanner->OnRangeDone = nullptr;
    scanner->OnCycleStart = nullptr;
  }
  TCalData& data = CalDataOf(*channel->CalData);
  {
    struct TUnlock {
      TCalData& Data;
      ~TUnlock() { Data.Locked = false; }
    } unlock{data};
    data.Locked = true;
    if (held && held->CopyMade()) {
      // The set-up with what calls changed in it; the calibration data stay as the
      // measurement and the calls left them.
      TFastIni own("");
      held->Copy().SaveToIni(&own, SnapshotSection, SnapshotSaveType);
      channel->LoadFromIni(&own, SnapshotSection, SnapshotSaveType);
    } else if (snapshot) {
      channel->LoadFromIni(snapshot.get(), SnapshotSection, SnapshotSaveType);
    }
  }
  if (!held) return;
  // A stimulus a call changed meanwhile leaves the standards collected before it as any
  // such change does; the restore itself clears nothing.
  constexpr TRangeChangeFlags clears =
      RangeChange::Averaging | RangeChange::Points | RangeChange::Powers | RangeChange::IFBWDelays;
  if (held->SweepChanges() & clears) data.ClearAll();
  if (TViewBase* view = channel->View()) view->SetMaximizeTrace(held->MaximizeTrace());
}

void TCalibrator::SettleHeldSetUp() {
  Retired.reset();
  if (!Held || !Held->SweepMoved() || State != 1) return;
  SweepAborted(nullptr);
}

void TCalibrator::Cancel() {
  if (State == 1) EndMeasurement();
}

void TCalibrator::CancelForNewSetUp() {
  if (State != 1) return;
  if (Measurement && Measurement->End == TMeasurementEnd::Running) Measurement->End = TMeasurementEnd::StartedAnew;
  EndMeasurement();
}

void TCalibrator::EndRunningMeasurement() {
  if (PowerRunActive) RefuseCalibration(TCalRefusal::PowerRunActive);
  if (State == 1) EndMeasurement();
}

// ---- Standards --------------------------------------------------------------------------------

void TCalibrator::MeasureStandard(TChannel* channel, std::uint8_t standard, std::uint8_t port, int mixerFreqIndex,
                                  bool scalarMixer, bool vectorMixer) {
  // Refused before anything changes: a power run waiting for its meter keeps its channel,
  // and the collected data hold two ports, the thru and isolation a third "both" column.
  channel = Measured(channel);
  if (PowerRunActive) RefuseCalibration(TCalRefusal::PowerRunActive);
  if (!channel || !channel->Range) RefuseCalibration(TCalRefusal::NoChannel);
  if (port > 2) RefuseCalibration(TCalRefusal::BadPort);
  if (standard > Isolation || (port == 2 && standard < Thru)) RefuseCalibration(TCalRefusal::BadRequest);

  if (scalarMixer) {
    const bool receiverCal = PowerModule && PowerModule->ReceiverCalPresent[0] && PowerModule->ReceiverCalPresent[1];
    if (!receiverCal && channel->Range->SystemCorrection) {
      if (!CalibratorHost || !CalibratorHost->AskYesNo("Warning", ScalarMixerQuestion())) return;
      // A measurement still running would take the answer back with its restore.
      EndRunningMeasurement();
      channel->Range->SetSystemCorrection(false);
    }
  }
  EndRunningMeasurement();
  Standard = standard;
  Port = port;
  State = 1;
  PrepareChannel(channel, mixerFreqIndex, scalarMixer, vectorMixer, true, false);
  TMeasurementGuard guard(*this);
  Measurement = std::make_shared<TCalMeasurement>();

  const std::vector<TMeasParam> parameters = StandardTraces(standard, port);
  channel->SetTraceCount(static_cast<int>(parameters.size()));
  for (std::size_t i = 0; i < parameters.size(); ++i) channel->Trace(static_cast<int>(i))->SetParameter(parameters[i]);

  SweepFor(*channel, &TCalibrator::StandardMeasured);
  guard.Dismiss();
}

void TCalibrator::StandardMeasured(TObject*) {
  if (State != 1 || !Channel) return;
  // Called from the scanner's reply processing: an error here must not skip the scanner's
  // own steps after the handler, so it ends the measurement like an interrupted sweep.
  try {
    TChannel& channel = *Channel;
    const TScanRange& range = *channel.Range;
    TCalData& data = CalDataOf(*channel.CalData);
    const bool port0 = Port == 0 || Port == 2;
    const bool port1 = Port == 1 || Port == 2;
    if (ScalarMixer) {
      for (int f = 0; f < 2; ++f) {
        if (FOMActive && f != SweepIndex) continue;
        switch (Standard) {
          case Open:
          case Short:
          case Load: {
            auto get = Standard == Open    ? &TCalData::GetSMCOpenData
                       : Standard == Short ? &TCalData::GetSMCShortData
                                           : &TCalData::GetSMCLoadData;
            if (Port == 0) CopySweep((data.*get)(0, f), range, RawS11Of);
            if (Port == 1) CopySweep((data.*get)(1, f), range, RawS22Of);
            break;
          }
          case Thru:
            if (port0) {
              CopySweep(data.GetSMCThruMatchData(0, f), range, RawS11Of);
              CopySweep(data.GetSMCThruTransData(0, f), range, RawS21Of);
            }
            if (port1) {
              CopySweep(data.GetSMCThruMatchData(1, f), range, RawS22Of);
              CopySweep(data.GetSMCThruTransData(1, f), range, RawS12Of);
            }
            break;
          default:
            break;
        }
      }
    } else if (VectorMixer) {
      if (Standard <= Load && Port <= 1) {
        TComplexes* vectors = Standard == Open ? data.VMCOpen : Standard == Short ? data.VMCShort : data.VMCLoad;
        const int column = data.VMCPort == 1 ? 1 : 0;
        CopySweep(vectors[column], range, Port == 0 ? S11Of : S22Of);
      }
    } else {
      switch (Standard) {
        case Open:
          CopySweep(data.GetOpenData(Port), range, Port == 0 ? S11Of : S22Of);
          break;
        case Short:
          CopySweep(data.GetShortData(Port), range, Port == 0 ? S11Of : S22Of);
          break;
        case Load:
          CopySweep(data.GetLoadData(Port), range, Port == 0 ? S11Of : S22Of);
          break;
        case Thru:
          if (port0) {
            CopySweep(data.GetThruMatchData(0), range, S11Of);
            CopySweep(data.GetThruTransData(0), range, S21Of);
          }
          if (port1) {
            CopySweep(data.GetThruMatchData(1), range, S22Of);
            CopySweep(data.GetThruTransData(1), range, S12Of);
          }
          break;
        default:
          if (port0) CopySweep(data.GetIsolationData(0), range, S21Of);
          if (port1) CopySweep(data.GetIsolationData(1), range, S12Of);
          break;
      }
    }
    if (data.OnChange) data.OnChange(this);
    if (Measurement) Measurement->End = TMeasurementEnd::Measured;
    EndMeasurement();
    BeepComplete();
  } catch (...) {
    try {
      EndMeasurement();
    } catch (...) {
    }
    BeepWarning();
  }
}

void TCalibrator::SweepAborted(TObject*) {
  if (Measurement && Measurement->End == TMeasurementEnd::Running) Measurement->End = TMeasurementEnd::StartedAnew;
  // Called from the scanner's cycle start: nothing may escape into it.
  try {
    EndMeasurement();
  } catch (...) {
  }
  BeepWarning();
}
