// The factory power calibration of one port: the level at every attenuator setting through
// the reference receiver tied to the meter at one setting, the DAC's +2 dB codes and their
// effect at the table steps, written as the port's part of the EEPROM power block.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "controls/model/Inplaced.h"
#include "core/ComplexMath.h"
#include "engine/link/Device.h"
#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "engine/sweep/ServiceSettings.h"
#include "platform/OperatorNotifier.h"
#include "service/model/Service.h"
#include "service/model/ServiceHost.h"
#include "service/model/eeprom/EepromWriter.h"
#include "service/model/factory/FactoryCal.h"
#include "service/model/factory/FactoryCalBlock.h"
#include "service/model/levelling/LevellingMath.h"
#include "service/model/levelling/LevellingService.h"
#include "service/model/levelling/LevellingSteps.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

// The reference receiver's trace, the second of the channel.
TTrace* PowerCalReceiverTrace(IServiceHost& host) {
  TChannel* channel = host.ActiveChannel();
  return channel ? channel->Trace(1) : nullptr;
}

// The mean of the trace over the whole sweep axis; NaN without a complete sweep.
double PowerCalTraceMean(const TTrace* trace) {
  double mean = 0, deviation = 0, peakToPeak = 0;
  if (!trace || !trace->Range ||
      !trace->GetStatistics(trace->Range->GetAxisStart(), trace->Range->GetAxisStop(), mean, deviation, peakToPeak))
    return NAN;
  return mean;
}

std::string PowerCalFixed(double x, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  return text;
}

// The measurement switches are set even when no channel is active; the rest needs a channel with a
// range. ExtendedRange is raised here and lowered again by FactoryPowerCal after the run, not by
// the step itself.
void PowerCalPrepareChannel(IServiceHost& host, TServiceSettings& settings) {
  SetPowerMeasureSwitches(settings);
  TChannel* channel = host.ActiveChannel();
  if (!channel || !channel->Range) return;
  ShowSensorAndReceiver(*channel, settings.PwrTunPort);
  if (Device) Device->ExtendedRange = 1;
  TService::BuildSegmentPlan(*channel->Range, PowerGridType, settings.FreqLimit);
}

}  // namespace

// d is the level at step s - 1 minus the level at step s. With s = 3 and d = -0.05 the text begins
// "Power Level Step2 - Step3 < 0 (-0.050 dB)!".
std::string PowerLevelStepText(int s, double d, double frequency) {
  return "Power Level Step" + std::to_string(s - 1) + " - Step" + std::to_string(s) + " < 0 (" +
         PowerCalFixed(d, 3) + " dB)!" + " Frequency: " + Str_Mult(frequency) + "Hz";
}

std::string PowerCalSummaryText(double minStep, double maxStep, double highest, int dac0, int dac15) {
  return "Minimum Attenuator Step:        " + PowerCalFixed(minStep, 2) + " dB\n" +
         "Maximum Attenuator Step:        " + PowerCalFixed(maxStep, 2) + " dB\n" +
         "Minimum Power Level:            " + PowerCalFixed(highest, 1) + " dBm\n" +
         "DAC Code +2 dB for Step 0:      " + std::to_string(dac0) + "\n" +
         "DAC Code +2 dB for Step 15:     " + std::to_string(dac15) + "\n" + "Write EEPROM ?\n";
}

// Stores the step under the same index that FactoryPowerCal hands to Run.
void InstallFactoryCalSteps(TService& service) {
  service.Steps[static_cast<std::size_t>(TServiceProcedure::PowerCal)] = [](TService& s) { s.FactoryPowerCalStep(); };
}

// Does nothing while another procedure is running. System correction is off for the whole run and
// is switched on afterwards whatever its state was before.
void TService::FactoryPowerCal() {
  TServiceSettings* settings = Settings();
  if (!FHost || !settings || FRunning) return;
  FHost->Preset();
  if (TScanRange* range = ActiveRange()) range->SetSystemCorrection(false);
  Run(TServiceProcedure::PowerCal, " Power Cal", true);
  // Also when the meter could not be connected: no switch of the preparation stays behind.
  if (Device) Device->ExtendedRange = 0;
  // Settings and range are fetched anew after Run, so the clean-up does not depend on pointers
  // taken before it.
  if ((settings = Settings())) settings->SetAttControl(false);
  if (TScanRange* range = ActiveRange()) range->SetSystemCorrection(true);
}

// Ties the receiver to the meter at one setting s0, then takes the levels of all steps from the
// receiver, searches the two +2 dB codes, measures their effect at the table steps and offers the
// result for writing. A failed measurement or search returns at once, so the EEPROM is written
// only from a complete set of lists.
void TService::FactoryPowerCalStep() {
  TServiceSettings* settings = Settings();
  if (!FHost || !settings || !PowerMeter) return;
  PowerCalPrepareChannel(*FHost, *settings);
  TServiceLevellingFrame frame(*this);

  // The reference and the step loop start from relative code 0. FindDACPlus2dB and the table loop
  // set it again themselves, because each leaves another code behind.
  settings->SetDACCodeRel(0);
  const double floor = GetSensorMinLevel();
  // First guess for the reference setting, counting 1 dB per step down from 10 dBm at step 0: a
  // floor of -30 gives step 40.
  int s0 = SaturatingCast<int>(10 - floor);
  std::vector<double> p0;
  if (!MeasurePowerAtStep(frame, s0, p0)) return;
  double mean = VectorMean(p0);
  // Until the reference setting brings the port within 1 dB of the sensor's floor; a
  // "Cancel" ends it.
  while (!(std::fabs(mean - floor) < 1)) {
    // One more step for each dB above the floor, one less for each dB below. With s0 = 40, floor
    // -30 and mean -27.4, round(2.6) = 3 leads to step 43. A finite difference is at least 1 here,
    // so the correction is never 0.
    s0 = SaturatingCast<int>(static_cast<double>(s0) + std::round(mean - floor));
    if (!MeasurePowerAtStep(frame, s0, p0)) return;
    mean = VectorMean(p0);
  }
  // The receiver is read at the same s0 as the last meter reading, so both describe the same
  // level. The offsets k then go into every PowerFromR call below.
  std::vector<double> r;
  if (!MeasureRAtStep(frame, s0, r)) return;
  const std::vector<double> k = MeterReceiverOffsets(p0, r);

  TPowerCalLists lists;
  lists.K = k;
  // The start values lie far outside a normal step, so the first difference replaces both.
  double minStep = 100, maxStep = -100, lowest = 0, highest = 0;
  const int stepCount = settings->StepCount;
  for (int s = 0; ModalResult() == ProcedureRunning && s < stepCount; ++s) {
    std::vector<double> p;
    if (!PowerFromR(frame, s, p, k)) return;
    if (s >= 1) {
      const std::vector<double>& before = lists.P.back();
      const TScanRange* range = ActiveRange();
      for (std::size_t i = 0; i < p.size() && i < before.size(); ++i) {
        // Positive when the higher setting lowers the level: 3.2 before and 2.1 now make a step of
        // 1.1 dB.
        const double d = before[i] - p[i];
        minStep = std::fmin(minStep, d);
        maxStep = std::fmax(maxStep, d);
        // The extremes above already include this difference, so ignored steps still count in the
        // summary. A NaN difference asks nothing, as it is not below 0.
        if (!(d < 0) || PowerStepBoxIgnored) continue;
        const double frequency = range ? LevellingPortFrequency(*range, settings->PwrTunPort, static_cast<int>(i)) : 0;
        const int answer = AskOperatorBox("Calibration Error.", PowerLevelStepText(s, d, frequency),
                                          TMessageIcon::Warning, TBoxButtons::AbortRetryIgnore, BoxAbort);
        if (answer == BoxAbort) {
          SetModalResult(ProcedureCancelled);
          return;
        }
        if (answer == BoxIgnore) PowerStepBoxIgnored = true;
      }
    }
    // Must come before the push, which moves p away.
    VectorMinMax(p, lowest, highest);
    lists.P.push_back(std::move(p));
  }
  // A cancel ends the loop early with too few levels; only a full list, one entry per step, goes
  // on.
  if (ModalResult() != ProcedureRunning || static_cast<int>(lists.P.size()) != stepCount) return;

  if (!FindDACPlus2dB(0)) return;
  // The search leaves its result in the relative code. It has to be read before the next search,
  // which starts by setting the code to 0.
  lists.Dac0 = settings->GetDACCodeRel();
  if (!FindDACPlus2dB(15)) return;
  lists.Dac15 = settings->GetDACCodeRel();

  std::vector<double> q;
  // At each table step q is the level at code 0, h at half the code and f at the full code. Step 0
  // uses its own code, the other steps that of step 15. The code returns to 0 on each pass because
  // the previous one ended at the full code.
  for (std::uint16_t t : PowerTableSteps) {
    const int code = t == 0 ? lists.Dac0 : lists.Dac15;
    settings->SetDACCodeRel(0);
    if (!PowerFromR(frame, t, q, k)) return;
    std::vector<double> h, f;
    settings->SetDACCodeRel(code / 2);
    if (!PowerFromR(frame, t, h, k)) return;
    settings->SetDACCodeRel(code);
    if (!PowerFromR(frame, t, f, k)) return;
    // H and F keep changes against q, not levels: q = -5.0 and f = -3.0 store 2.0.
    VectorSubtract(h, q);
    VectorSubtract(f, q);
    lists.H.push_back(std::move(h));
    lists.F.push_back(std::move(f));
  }
  // Other hardware types leave lists.X untouched.
  if (TPowerModule::GetHardwareType() == 4) {
    // Q is table step 21's, the last.
    settings->SetDACCode(0);
    if (!PowerFromR(frame, PowerTableSteps.back(), lists.X, k)) return;
    VectorSubtract(lists.X, q);
  }

  const int answer = AskOperatorBox("Calibration Complete.",
                                    PowerCalSummaryText(minStep, maxStep, highest, lists.Dac0, lists.Dac15),
                                    TMessageIcon::None, TBoxButtons::OKCancel, BoxOK);
  SetMessage("Save Calibration Data in EEPROM...");
  if (answer == BoxOK) WritePowerBlock(lists);
  // Set after every answer, so this value does not tell a saved calibration from a declined one.
  SetModalResult(ProcedureCancelled);
}

// Searches the relative DAC code that raises the receiver's mean by 2 dB at step s, within 0.01 dB
// and at most ten sweeps. On success the attenuator stays at s and the found code stays set for
// the caller to read.
bool TService::FindDACPlus2dB(int s) {
  TServiceSettings* settings = Settings();
  if (!settings || !FHost) return false;
  SetIFBWForStep(s);
  settings->SetStepAtt(s);
  settings->SetDACCodeRel(0);
  if (!Wait(1000) || !SweepOnce()) return false;
  TTrace* trace = PowerCalReceiverTrace(*FHost);
  if (!trace) return false;
  // The memory must hold the sweep at code 0 before the division starts; from then on the trace
  // mean is the change against code 0.
  trace->StoreDataToMemory();
  trace->SetDataMath(TDataMath::Div);
  settings->SetDACCodeRel(500);
  double slope = 0;
  for (int k = 0; k < 10; ++k) {
    if (!SweepOnce()) return false;
    const double m = PowerCalTraceMean(PowerCalReceiverTrace(*FHost));
    if (std::fabs(m - 2) < 0.01) break;
    const int code = settings->GetDACCodeRel();
    // Codes per dB, taken once from the first probe and kept for all passes. Code 500 with m = 1.6
    // gives 312.5, and the next code is 500 + 0.4 * 312.5 = 625.
    if (k == 0) slope = code / m;
    // A slope or a step without a finite value leaves the code where it is.
    const double next = std::trunc(code + (2 - m) * slope);
    if (std::isfinite(next)) settings->SetDACCodeRel(SaturatingCast<int>(next));
    // The tolerance is tested earlier in the pass, so the tenth sweep can still succeed. Here no
    // sweep is left to check the new code.
    if (k == 9) {
      ShowOperatorMessageBox("", "Error Setting DAC Level +" + std::to_string(2) + " dBm", TMessageIcon::None);
      return false;
    }
  }
  // Ends the division by memory; later receiver readings would otherwise be ratios instead of
  // levels.
  if ((trace = PowerCalReceiverTrace(*FHost))) trace->SetDataMath(TDataMath::Norm);
  return true;
}

bool TService::WritePowerBlock(const TPowerCalLists& lists) {
  TServiceSettings* settings = Settings();
  TScannerModule* module = ScannerModule.get();
  TScanner* scanner = module ? module->Scanner.get() : nullptr;
  if (!settings || !scanner) {
    ShowOperatorMessageBox("", EepromWriteErrorText, TMessageIcon::None);
    return false;
  }
  TPowerBlockSetup setup;
  setup.Port = settings->PwrTunPort;
  setup.HardwareType = TPowerModule::GetHardwareType();
  setup.FreqLimit = settings->FreqLimit;
  setup.MaxCalLevel = MaxCalLevel;
  setup.DacOffset = TPowerModule::GetDacOffset();
  // Checked before the writer exists, so lists out of range never reach the EEPROM.
  if (!PowerListsWritable(lists, setup.HardwareType)) {
    SetMessage(CalDataOutOfRangeText);
    return false;
  }
  TEepromWriter writer(*scanner, TEepromCaller::Calibration);
  // The outdated backup is deleted only once the block is written. A refused write returns without
  // a box here, while a failed one goes on to the error box below.
  switch (WritePowerBlockTo(writer, setup, lists, CalibrationStamp(scanner->Temperature))) {
    case TBlockWrite::Written:
      DeleteOutdatedBackup(*scanner);
      return true;
    case TBlockWrite::Refused:
      return false;
    case TBlockWrite::Failed:
      break;
  }
  ShowOperatorMessageBox("", EepromWriteErrorText, TMessageIcon::None);
  return false;
}
