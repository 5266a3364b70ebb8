/*
 * Connects the levelling procedures to the service form. The frame class forwards each request of
 * a procedure to the form's tools, the static service functions or the global power meter.
 * InstallLevellingSteps puts one wrapped procedure into the form's step table for each of five
 * kinds of run; when a step is called, the wrapper checks what it needs, builds a frame for that
 * call and passes control on.
 */
#include "service/model/levelling/LevellingService.h"

#include "engine/power/PowerMeter.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "service/model/Service.h"
#include "service/model/levelling/LevellingProcedures.h"

// Host, Settings and Meter dereference without a check and rely on the test in LevellingStep.
IServiceHost& TServiceLevellingFrame::Host() { return *Tools.Host(); }

TServiceSettings& TServiceLevellingFrame::Settings() { return *TService::Settings(); }

TPowerMeter& TServiceLevellingFrame::Meter() { return *PowerMeter; }

double TServiceLevellingFrame::FreqLimit() const { return TService::Settings()->FreqLimit; }

int TServiceLevellingFrame::ModalResult() const { return Tools.ModalResult(); }

void TServiceLevellingFrame::SetModalResult(int result) { Tools.SetModalResult(result); }

void TServiceLevellingFrame::SetMessage(const std::string& text) { Tools.SetMessage(text); }

void TServiceLevellingFrame::Wait(unsigned ms) { Tools.Wait(ms); }

bool TServiceLevellingFrame::SweepOnce() { return Tools.SweepOnce(); }

double TServiceLevellingFrame::WaitTracePoint(int i) { return Tools.WaitTracePoint(i); }

void TServiceLevellingFrame::SetIFBWForStep(int step) { Tools.SetIFBWForStep(step); }

double TServiceLevellingFrame::GetSensorMinLevel() { return TService::GetSensorMinLevel(); }

int TServiceLevellingFrame::CheckCurve(const std::vector<double>& values, const std::string& title,
                                       double adjacentLimit, double rippleLimit) {
  return TService::CheckCurve(values, title, adjacentLimit, rippleLimit);
}

void TServiceLevellingFrame::BuildSegmentPlan(TScanRange& range, int type, double limit) {
  TService::BuildSegmentPlan(range, type, limit);
}

TLevellingTables LevellingTablesOf(TService& service) {
  // The fields are matched by position, so this order must follow the declaration of
  // TLevellingTables.
  return {service.TLDacCodes, service.TLStepSettings, service.TLPowers, service.RCompMeterLevels,
          service.RCompRefLevels};
}

namespace {

// Runs `step` over the form when everything it reaches is there.
template <class F>
TService::TStep LevellingStep(F step) {
  // `step` is captured by value because the returned function is called long after LevellingStep
  // has ended.
  return [step](TService& service) {
    // With one of them missing the step does nothing: no message is set and the modal result stays
    // as it was.
    if (!service.Host() || !TService::Settings() || !PowerMeter) return;
    // The frame lives only for this call, so a procedure must not keep a reference to it.
    TServiceLevellingFrame frame(service);
    step(frame, service);
  };
}

}  // namespace

void InstallLevellingSteps(TService& service) {
  auto& steps = service.Steps;
  // The enumerator is the index, so `steps` must have a slot for each procedure installed here.
  steps[static_cast<std::size_t>(TServiceProcedure::TestLevel)] =
      LevellingStep([](ILevellingFrame& frame, TService& s) {
        TLevellingTables tables = LevellingTablesOf(s);
        CalibrateTestLevelStep(frame, tables);
      });
  steps[static_cast<std::size_t>(TServiceProcedure::RCompression)] =
      LevellingStep([](ILevellingFrame& frame, TService& s) {
        TLevellingTables tables = LevellingTablesOf(s);
        MeasureRCompressionStep(frame, tables);
      });
  steps[static_cast<std::size_t>(TServiceProcedure::TCompression)] =
      LevellingStep([](ILevellingFrame& frame, TService& s) { MeasureTCompressionStep(frame, LevellingTablesOf(s)); });
  steps[static_cast<std::size_t>(TServiceProcedure::PowerMinimum)] =
      LevellingStep([](ILevellingFrame& frame, TService&) { MeasurePowerMinimumStep(frame); });
  steps[static_cast<std::size_t>(TServiceProcedure::PortPower)] =
      LevellingStep([](ILevellingFrame& frame, TService&) { MeasurePortPowerStep(frame); });
}
