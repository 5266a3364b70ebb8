// The waits, the one-sweep and one-point acquisition, the IF bandwidth rule of the step
// attenuator, the sensor floor, the curve check, the segment plans and the display forms
// the service procedures share.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "core/FloatText.h"
#include "core/Types.h"
#include "engine/power/EepromTables.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/ScanRange.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/EventLoop.h"
#include "service/model/Service.h"
#include "service/model/ServiceHost.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

// The shortest text that reads back as the same double, "." whatever the locale; a value
// that is no number reads as everywhere else in the program.
std::string ServiceNumberText(double x) {
  if (!std::isfinite(x)) return std::string(NonFiniteText(x));
  // The shortest form of a double takes at most 24 characters (sign, 17 digits, point and an
  // exponent such as e-308), so the buffer cannot run out and the error code needs no test.
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x);
  return std::string(buffer.data(), result.ptr);
}

// Halves go away from zero: 0.25 gives 2.5, then 3, then 0.3. Only the warning texts are rounded;
// CheckCurve compares the full values, so 3.04 against a limit of 3 still warns.
double CurveRoundToTenth(double x) { return std::round(x * 10) / 10; }

}  // namespace

TScanRange* TService::ActiveRange() const {
  TChannel* channel = FHost ? FHost->ActiveChannel() : nullptr;
  return channel ? channel->Range : nullptr;
}

TTrace* TService::ActiveTrace() const { return FHost ? FHost->ActiveTrace() : nullptr; }

bool TService::SweepOnce() {
  FSweepDone = false;
  TScanRange* range = ActiveRange();
  if (!range || Stopped()) return false;
  // Installed before the restart, so a completion cannot come while no handler is there to set the
  // flag.
  range->OnSweepComplete = [this](TObject*) { FSweepDone = true; };
  range->RequestRestart();
  while (!FSweepDone && Wait(10)) {
  }
  // After the pumps the range is only touched when it is still the active one (the handler
  // reaches nothing but this object, which lives for the whole run).
  if (range == ActiveRange()) range->OnSweepComplete = nullptr;
  // Wait also ends the loop once the modal result is set, so a sweep that completes just as the
  // operator cancels still counts as failed.
  return !Stopped();
}

double TService::WaitTracePoint(int i) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  // A missing trace ends the wait too, as the pump below has no time limit; the checks after it
  // turn that case into NaN.
  const auto reached = [this, i] {
    const TTrace* trace = ActiveTrace();
    return !trace || trace->LastPoint == i;
  };
  if (Stopped()) return none;
  if (IEventLoop* loop = EventLoop.get()) {
    loop->pumpUntil([this, &reached] { return ModalResult() != ProcedureRunning || reached(); }, NoTimeout);
  }
  if (Stopped()) return none;
  const TTrace* trace = ActiveTrace();
  // The pump may have ended for lack of a trace, or not have run without a loop, so the point is
  // checked again before it indexes the data.
  if (!trace || i < 0 || trace->LastPoint != i || static_cast<std::size_t>(i) >= trace->DisplayData.size()) {
    return none;
  }
  return trace->DisplayData[static_cast<std::size_t>(i)].Re;
}

// Each 10 off the setting widens the band tenfold: 66 gives 1 Hz, 60 about 4 Hz, 56 gives 10 Hz.
// From 46 down it stays at 100 Hz, above 66 at 1 Hz.
double TService::IFBWForStep(int s) {
  const double x = std::clamp((66.0 - s) * 0.1, 0.0, 2.0);
  return std::pow(10.0, x);
}

void TService::SetIFBWForStep(int s) {
  if (TScanRange* range = ActiveRange()) range->SetIFBW(IFBWForStep(s));
}

double TService::GetSensorMinLevel() {
  const std::string name = PowerMeter ? PowerMeter->GetSensorInfo() : std::string();
  if (name == "NRP-Z51" || name == "NRP-Z55" || name == "NRV-Z51") return -2;
  if (name == "NRV-Z4") return -20;
  return -10;
}

// Both tests may add a line to the one box. Values 0, 0.4 and 0.8 have a ripple of 0.8 but a
// largest step of 0.4, so with both limits at 0.5 only the ripple warns. A value equal to its
// limit passes.
int TService::CheckCurve(const std::vector<double>& values, const std::string& title, double adjacentLimit,
                         double rippleLimit) {
  if (values.empty()) return BoxOK;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const double ripple = *high - *low;
  std::string text;
  if (ripple > rippleLimit) {
    text += "Warning: Trace Ripple - " + ServiceNumberText(CurveRoundToTenth(ripple)) + " dB greater than " +
            ServiceNumberText(rippleLimit) + " dB.\n";
  }
  double adjacent = 0;
  for (std::size_t i = 1; i < values.size(); ++i) adjacent = std::max(adjacent, std::fabs(values[i] - values[i - 1]));
  if (adjacent > adjacentLimit) {
    text += "Warning: Adjacent Points Difference - " + ServiceNumberText(CurveRoundToTenth(adjacent)) +
            " dB greater than " + ServiceNumberText(adjacentLimit) + " dB.\n";
  }
  if (text.empty()) return BoxOK;
  return AskOperatorBox(title, text, TMessageIcon::None, TBoxButtons::AbortRetryIgnore, BoxAbort);
}

void TService::BuildSegmentPlan(TStimulusRange& range, int type, double limit) {
  const std::span<const TGridSegment> rows = GridSegments(type);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    const bool last = i + 1 == rows.size();
    range.SetSegmentPoints(row, rows[i].Count);
    range.SetSegmentStart(row, rows[i].Start * 1e6);
    range.SetSegmentStop(row, last ? limit : rows[i].Stop * 1e6);
    // Makes the segment that the next pass fills. For n rows only n - 1 are inserted, so the range
    // must come with its first segment in place.
    if (!last) range.InsertSegment(row);
  }
  range.SetSweepType(TSweepType::Segment);
}

void TService::ShowComplex(TScanRange& range, int port, int point, const TComplex& x) {
  range.StoreMeasuredPoint(port, point, x, x, TComplex(1, 0));
  bool redraw = false;
  range.NotifyPointsUpdated(redraw);
}

void TService::ShowLevel(TScanRange& range, int port, int point, double level) {
  // For example, -20 dB gives 0.1 and 0 dB gives 1.
  const double magnitude = std::pow(10.0, level / 20);
  range.StoreMeasuredPoint(port, point, magnitude, magnitude, magnitude);
  bool redraw = false;
  range.NotifyPointsUpdated(redraw);
}
