/*
 * Stands in for the levelling window, so that a procedure's steps can run on the bench without a
 * form. ShowWindow clears the modal result and runs the step in place; the step then calls back
 * into the frame for its waits, sweeps and curve checks. Result ties these together: zero means
 * the window is still open, any other value cuts the waits short. What the procedure shows or asks
 * for collects in public lists that a test can read afterwards. The procedure gets the wrapped
 * host, while the frame's own sweeps and trace reads go to the bench's host directly.
 */
#pragma once
// A service window for the levelling procedures on the bench: the modal result, the
// message line and the caption recorded; the waits pump the bench's loop in fake time; a
// window left open after its step closes with the operator's "Cancel". The plausibility
// check answers from a script (Ignore when it runs out) and records every warning.

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "engine/Device.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "platform/OperatorNotifier.h"
#include "service/model/LevellingFrame.h"
#include "service/model/ServiceHost.h"
#include "tests/support/ServiceBench/ServiceBench.h"

// The bench's host, whose preset also shows the first channel window, as the main
// window's layout does after its preset (the bench's preset leaves the windows hidden).
class TLevellingBenchHost : public IServiceHost {
 public:
  explicit TLevellingBenchHost(TFakeServiceHost& inner) : Inner(inner) {}
  void Preset() override {
    Inner.Preset();
    // Looked up after the inner preset, so the window enabled is the one active once the preset is
    // done; with no active view nothing happens.
    if (TView* view = Inner.ActiveView()) view->SetEnabled(true);
  }
  TChannel* ActiveChannel() override { return Inner.ActiveChannel(); }
  TView* ActiveView() override { return Inner.ActiveView(); }
  TTrace* ActiveTrace() override { return Inner.ActiveTrace(); }
  void SetTraceLayout(int layout) override { Inner.SetTraceLayout(layout); }
  void SetShowSegmBaseOrder(bool on) override { Inner.SetShowSegmBaseOrder(on); }
  bool WaitForMeasurement() override { return Inner.WaitForMeasurement(); }
  bool WaitForCalibration() override { return Inner.WaitForCalibration(); }
  TCalibrator* Calibrator() override { return Inner.Calibrator(); }
  void ZeroPowerSensor() override { Inner.ZeroPowerSensor(); }
  void BeforeFileDialog() override { Inner.BeforeFileDialog(); }
  void AfterFileDialog(PageId page) override { Inner.AfterFileDialog(page); }
  void ShowCalibrationPage() override { Inner.ShowCalibrationPage(); }
  void SetCalibrationReturn(TCalibrationPage page, std::function<void()> onHide) override {
    Inner.SetCalibrationReturn(page, std::move(onHide));
  }

 private:
  TFakeServiceHost& Inner;
};

class TLevellingFakeFrame : public ILevellingFrame {
 public:
  // Limit is read from the global Device once, here, so the device must be set up with its model
  // before the frame is built.
  explicit TLevellingFakeFrame(TServiceBench& bench)
      : Bench(bench), BenchHost(bench.Host), Limit(Device->GetMaxFrequency()) {}

  IServiceHost& Host() override { return BenchHost; }
  TServiceSettings& Settings() override { return *Service; }
  TPowerMeter& Meter() override { return *PowerMeter; }
  double FreqLimit() const override { return Limit; }
  int ModalResult() const override { return Result; }
  void SetModalResult(int result) override { Result = result; }
  void SetMessage(const std::string& text) override { Messages.push_back(text); }
  int ShowWindow(const std::string& caption, std::function<void()> step) override {
    Captions.push_back(caption);
    // Cleared before the step, or the previous window's result would end this one's waits at once.
    Result = 0;
    step();
    if (Result == 0) {
      WaitedForCancel = true;
      Result = 2;
    }
    return Result;
  }
  // Ends after `ms` of fake time, or earlier if something the loop runs sets a modal result.
  void Wait(unsigned ms) override {
    Bench.Loop.pumpUntil([this] { return Result != 0; }, static_cast<std::int64_t>(ms));
  }
  // The result is tested on both sides: a closed window starts no sweep, and one closed during the
  // sweep makes it count as failed.
  bool SweepOnce() override { return Result == 0 && Bench.Host.WaitForMeasurement() && Result == 0; }
  // Waits for the trace's last point to be exactly `i`, for at most ten minutes of fake time, then
  // returns the value stored there. No active trace, or an index outside the data, gives 0.
  double WaitTracePoint(int i) override {
    TTrace* trace = Bench.Host.ActiveTrace();
    if (!trace) return 0;
    Bench.Loop.pumpUntil([&] { return Result != 0 || trace->LastPoint == i; }, 600'000);
    if (i < 0 || static_cast<std::size_t>(i) >= trace->DisplayData.size()) return 0;
    return trace->DisplayData[static_cast<std::size_t>(i)].Re;
  }
  // The exponent is clamped to 0..2, so the bandwidth stays between 1 and 100: step 46 and below
  // give 100, step 56 gives 10, step 66 and above give 1.
  void SetIFBWForStep(int step) override {
    if (TChannel* channel = Bench.Host.ActiveChannel())
      channel->Range->SetIFBW(std::pow(10.0, std::clamp((66 - step) * 0.1, 0.0, 2.0)));
  }
  double GetSensorMinLevel() override { return SensorFloor; }
  // Returns 1 for an empty or plausible list. For 0, 0.3, 0.5 the largest neighbour step is 0.3
  // and the spread 0.5, so limits of 0.4 and 0.6 pass, while a ripple limit of 0.4 warns.
  int CheckCurve(const std::vector<double>& values, const std::string& title, double adjacentLimit,
                 double rippleLimit) override {
    if (values.empty()) return 1;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    double adjacent = 0;
    // std::max keeps its first argument when the second is NaN, so a NaN difference leaves no mark
    // here; the finite test below catches it.
    for (std::size_t i = 1; i < values.size(); ++i) adjacent = std::max(adjacent, std::fabs(values[i] - values[i - 1]));
    // NaN spreads fail the comparisons below, as they do in the window's check; a list
    // with a non-finite value always warns.
    const bool finite = std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
    if (finite && !(*hi - *lo > rippleLimit) && !(adjacent > adjacentLimit)) return 1;
    Warnings.push_back(title);
    if (CurveAnswers.empty()) return BoxIgnore;
    const int answer = CurveAnswers.front();
    CurveAnswers.pop_front();
    return answer;
  }
  // Only type 8 has a table; any other type is recorded and just switches the range to a segment
  // sweep.
  void BuildSegmentPlan(TScanRange& range, int type, double limit) override {
    struct TRow {
      int Points;
      double Start, Stop;  // MHz
    };
    // Eleven rows, 247 points in all. The last stop of 0 is a placeholder that `limit` replaces.
    static const TRow type8[] = {{7, 0.3, 0.9},     {7, 1.0, 2.8},     {7, 3.1, 9.1},       {7, 10.1, 28.1},
                                 {14, 31.1, 122.1}, {18, 129.1, 361},  {31, 361, 800},      {14, 800, 1000},
                                 {39, 1000, 1600},  {39, 1600, 2200},  {64, 2200, 0}};
    Plans.push_back(type);
    if (type == 8) {
      const int rows = static_cast<int>(std::size(type8));
      for (int i = 0; i < rows; ++i) {
        const TRow& row = type8[i];
        range.SetSegmentPoints(i, row.Points);
        range.SetSegmentStart(i, row.Start * 1e6);
        range.SetSegmentStop(i, i == rows - 1 ? limit : row.Stop * 1e6);
        // Row 0 uses a segment that is already there and each later row needs one inserted first;
        // an insert after the last row would leave a segment without a row.
        if (i < rows - 1) range.InsertSegment(i);
      }
    }
    range.SetSweepType(TSweepType::Segment);
  }

  TServiceBench& Bench;
  TLevellingBenchHost BenchHost;
  double Limit;
  int Result = 0;
  double SensorFloor = -10;
  bool WaitedForCancel = false;
  std::vector<std::string> Messages;
  std::vector<std::string> Captions;
  std::vector<int> Plans;
  // Taken from the front, one for each warning; a curve that passes uses none up.
  std::deque<int> CurveAnswers;
  std::vector<std::string> Warnings;
};
