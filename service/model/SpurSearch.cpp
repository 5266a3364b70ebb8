/*
 * Looks for spurs by sweeping randomly drawn spans and listing the points that stand out from the
 * mean of their own sweep. A start click or the start timer prepares the channel and seeds the
 * generator, then RunSearch repeats drawing, sweeping and evaluating until StopRequested is set.
 * Its waits pump the event loop, so clicks and timers run nested inside a search: BusyDepth keeps
 * a second one from starting and the modal showing from closing under the first. For the same
 * reason the channel and trace are looked up again after a wait. Selecting a listed finding when
 * idle sets its sweep again.
 */
#include "service/model/SpurSearch.h"

#include <charconv>
#include <random>

#include "calibration/CalibrationRefusal.h"
#include "calibration/Calibrator.h"
#include "controls/model/EmiGrid.h"
#include "controls/model/Inplaced.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/Types.h"
#include "engine/link/Device.h"
#include "engine/ranges/CalType.h"
#include "engine/ranges/MeasParam.h"
#include "engine/ranges/ScanRange.h"
#include "platform/LocalClock.h"
#include "platform/OperatorNotifier.h"
#include "service/model/LocalDateTime.h"
#include "service/model/ServiceHost.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

// One generator serves the whole program. Until SeedSpurRandom is called it runs from the fixed
// seed 1, so its draws repeat from one program run to the next.
std::mt19937& SpurGenerator() {
  static std::mt19937 generator(1);
  return generator;
}

// A sweep's frequency in MHz as the findings list shows it: general format, 11 digits.
std::string SpurMHzText(double hz) {
  // 1234567890.12 Hz becomes "1234.5678901". Selecting a finding reads this text back, so in the
  // GHz range below 10 GHz a recalled sweep is good to 0.1 Hz.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, hz * 1e-6, std::chars_format::general, 11);
  return std::string(buffer, result.ptr);
}

// One search runs at a time: the loop pumps, so a second start click would nest a loop.
struct TSpurBusy {
  // The destructor gives the count back on every way out of the handler, early returns included. A
  // copy would give it back twice, hence no copying.
  explicit TSpurBusy(int& depth) : Depth(depth) { ++Depth; }
  ~TSpurBusy() { --Depth; }
  TSpurBusy(const TSpurBusy&) = delete;
  TSpurBusy& operator=(const TSpurBusy&) = delete;
  int& Depth;
};

// A cell or edit text as a number; a text that is none is told in a box.
bool SpurNumber(const std::string& text, double& value) {
  try {
    value = StrToFloatAnySeparator(text);
    return true;
  } catch (const EConvertError& e) {
    ShowOperatorMessageBox("Error", e.what(), TMessageIcon::Error);
    return false;
  }
}

}  // namespace

// The mean includes the spur itself. For 0, 0, 0, 4 and a threshold of 2 the mean is 1, and both
// modes report index 3 with 3. For 0, 0, 0, -4 only the high-level mode reports it, since the
// low-level deviation there is -3.
std::vector<TSpurFinding> FindSpurs(const std::vector<double>& values, double threshold, bool highLevel) {
  std::vector<TSpurFinding> found;
  if (values.empty()) return found;
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double deviation = highLevel ? std::fabs(mean - values[i]) : values[i] - mean;
    if (deviation > threshold) found.push_back({static_cast<int>(i), deviation});
  }
  return found;
}

void SeedSpurRandom(std::uint32_t seed) { SpurGenerator().seed(seed); }

double RandomBetween(double low, double high) {
  constexpr double top = 2147483647.0;  // 2^31 - 1
  // The shift leaves 31 of the generator's 32 bits, 0 to 2^31 - 1, so the quotient reaches both 0
  // and 1 and either limit can be drawn.
  const double r = static_cast<double>(SpurGenerator()() >> 1) / top;
  return low + (high - low) * r;
}

TNeedleTestModel::TNeedleTestModel(IServiceHost* host, TEmiGridModel* grid)
    : OwnGrid(grid ? nullptr : std::make_unique<TEmiGridModel>()), Host(host), sgNeddles(grid ? *grid : *OwnGrid) {
  sgNeddles.SetColCount(6);
  // The title row and one blank row. The list keeps a blank row at its end, and FindingCount and
  // AddFinding count on both.
  sgNeddles.SetRowCount(2);
  sgNeddles.SetFixedCols(0);
  sgNeddles.SetFixedRows(1);
  sgNeddles.SetColTitles({"", "Level", "Frequency", "Start, MHz", "Stop, MHz", "Points"});
  sgNeddles.FillTitles();
}

// The timer callbacks hold this object's address, so none may outlive it.
TNeedleTestModel::~TNeedleTestModel() { StopTimers(); }

// Needs an installed loop. StopTimers looks the loop up for itself, because the destructor may run
// without one.
IEventLoop& TNeedleTestModel::Loop() const { return *EventLoop.get(); }

void TNeedleTestModel::StopTimers() {
  IEventLoop* loop = EventLoop.get();
  if (loop && StartTimer) loop->stopTimer(StartTimer);
  if (loop && StopTimer) loop->stopTimer(StopTimer);
  StartTimer = 0;
  StopTimer = 0;
}

void TNeedleTestModel::ClearFindings() {
  sgNeddles.SetRowCount(2);
  // Shrinking the grid leaves row 1 in place with the first finding's texts, so it is blanked by
  // hand.
  for (int c = 0; c < 6; ++c) sgNeddles.SetCells(c, 1, "");
}

int TNeedleTestModel::FindingCount() const { return sgNeddles.RowCount() - 2; }

void TNeedleTestModel::AddFinding(double deviation, double frequency) {
  sgNeddles.SetRowCount(sgNeddles.RowCount() + 1);
  // The finding takes the former blank row and the added row becomes the new blank one. On an
  // empty list the count goes from 2 to 3, the finding lands in row 1 as number 1, and row 2 is
  // cleared below.
  const int row = sgNeddles.RowCount() - 2;
  sgNeddles.SetCells(0, row, std::to_string(row));
  sgNeddles.SetCells(1, row, Str_Mult(RoundToDigits(4, deviation)) + "dB");
  sgNeddles.SetCells(2, row, Str_Mult(frequency) + "Hz");
  sgNeddles.SetCells(3, row, SpurMHzText(SweepStart));
  sgNeddles.SetCells(4, row, SpurMHzText(SweepStop));
  sgNeddles.SetCells(5, row, std::to_string(SweepPoints));
  for (int c = 0; c < 6; ++c) sgNeddles.SetCells(c, row + 1, "");
}

void TNeedleTestModel::SetSweep(int points, double start, double stop) {
  TChannel* channel = Host ? Host->ActiveChannel() : nullptr;
  if (!channel || !channel->Range) return;
  TScanRange& range = *channel->Range;
  // One rebuild of the points for the three settings: the random sweeps of a long search
  // spent most of their time building lists of up to 10001 points three times over.
  range.BeginUpdate();
  range.SetStartFrequency(start);
  range.SetStopFrequency(stop);
  range.SetPoints(points);
  range.EndUpdate();
  // Read back after EndUpdate, so that the list shows the sweep the range really holds and not the
  // one asked for.
  SweepStart = range.GetStartFrequency();
  SweepStop = range.GetStopFrequency();
  SweepPoints = range.Points;
}

// Draws points, centre and span in that order, so a given seed repeats the same sweeps only while
// the order stays. Without a device the highest frequency equals the lowest and the span is 0.
void TNeedleTestModel::RandomizeSweep() {
  const double fmin = MinSweepFrequency;
  const double fmax = Device ? Device->GetMaxFrequency() : fmin;
  const int points = SaturatingCast<int>(RandomBetween(21, 10001));
  const double centre = RandomBetween(fmin, fmax);
  const double span = RandomBetween(0, fmax - fmin);
  double start = centre - span / 2;
  // A centre of 100 MHz with a span of 400 MHz would start at -100 MHz; it starts at 22 MHz
  // instead and still stops at 300 MHz.
  if (fmin >= start) start = fmin;
  SetSweep(points, start, centre + span / 2);
  if (TTrace* trace = Host ? Host->ActiveTrace() : nullptr) {
    // One bit of the point count picks the direction without a further draw: 21 has it set and
    // gives S21, 32 has not and gives S12. This replaces the parameter chosen in the preparation.
    trace->SetParameter((points & 16) != 0 ? MeasParam::S21 : MeasParam::S12);
  }
}

void TNeedleTestModel::SeedFromClock() {
  if (Seed) {
    SeedSpurRandom(*Seed);
  } else {
    SeedSpurRandom(static_cast<std::uint32_t>(LocalSeconds(WallClock().Now())));
  }
}

// Takes the path's own response out with a thru calibration of each port over the full range,
// because the high-level search counts small deviations on both sides of the mean. False without a
// host, after a cancelled wait or when a calibration is refused; callers then start no search.
bool TNeedleTestModel::PrepareHighLevel() {
  if (!Host) return false;
  if (TTrace* trace = Host->ActiveTrace()) trace->SetParameter(MeasParam::S21);
  if (TChannel* channel = Host->ActiveChannel(); channel && channel->Range) channel->Range->SetIFBW(100);
  SetSweep(1001, MinSweepFrequency, Device ? Device->GetMaxFrequency() : MinSweepFrequency);
  for (std::uint8_t port = 0; port < 2; ++port) {
    // Looked up again after each wait: the wait pumps.
    TCalibrator* calibrator = Host->Calibrator();
    TChannel* channel = Host->ActiveChannel();
    if (calibrator && channel) calibrator->MeasureStandard(channel, 3, port, -1, false, false);
    if (!Host->WaitForCalibration()) return false;
    calibrator = Host->Calibrator();
    channel = Host->ActiveChannel();
    if (!calibrator || !channel) continue;
    // A refused thru (not measured) shows why: no search on an uncalibrated trace.
    const bool applied = RunShowingRefusal([&] {
      calibrator->ApplyCalibration(channel, TCalType::ResponseThru, port);
      return true;
    });
    if (!applied) return false;
  }
  return true;
}

void TNeedleTestModel::SetHighLevelSweep() {
  if (TChannel* channel = Host ? Host->ActiveChannel() : nullptr; channel && channel->Range) {
    // Widened from the 100 Hz of the calibration so that the many random sweeps run faster.
    channel->Range->SetIFBW(10000);
  }
  if (TTrace* trace = Host ? Host->ActiveTrace() : nullptr) trace->SetScaleDiv(0.01);
  SeedFromClock();
}

void TNeedleTestModel::PrepareLowLevel() {
  if (!Host) return;
  // The preset comes first, as it would undo the settings that follow. The 100 Hz bandwidth stays
  // for the search itself and keeps the noise low.
  Host->Preset();
  if (TTrace* trace = Host->ActiveTrace()) trace->SetParameter(MeasParam::S21);
  if (TChannel* channel = Host->ActiveChannel(); channel && channel->Range) channel->Range->SetIFBW(100);
  if (TTrace* trace = Host->ActiveTrace()) trace->SetRefValue(-100);
  SeedFromClock();
}

void TNeedleTestModel::RunHighLevelSearch() { RunSearch(true, edHLevel); }

void TNeedleTestModel::btHLStartClick() {
  if (Busy() || !Host) return;
  TSpurBusy busy(BusyDepth);
  Host->Preset();
  if (TChannel* channel = Host->ActiveChannel(); channel && channel->Range) channel->Range->SetFixedPower(0);
  // The preparation pumps the loop, so the program may have begun to shut down meanwhile.
  if (!PrepareHighLevel() || Loop().shuttingDown()) return;
  SetHighLevelSweep();
  RunHighLevelSearch();
}

void TNeedleTestModel::btLLStartClick() {
  if (Busy() || !Host) return;
  TSpurBusy busy(BusyDepth);
  PrepareLowLevel();
  RunSearch(false, edLLevel);
}

void TNeedleTestModel::RunSearch(bool highLevel, const std::string& thresholdText) {
  double threshold = 0;
  // Read once, so editing the threshold during a search has no effect on it. A text that is no
  // number ends the call before any state changes.
  if (!SpurNumber(thresholdText, threshold)) return;
  IEventLoop& loop = Loop();
  StopRequested = false;
  LoopRunning = true;
  Searched = true;
  while (!StopRequested) {
    RandomizeSweep();
    TChannel* channel = Host ? Host->ActiveChannel() : nullptr;
    if (!channel || !channel->Range) break;
    channel->Range->SetTriggerMode(TTriggerMode::Single);
    // The range falls back to hold when its single sweep is complete.
    const auto swept = [this] {
      TChannel* now = Host->ActiveChannel();
      return !now || !now->Range || now->Range->TriggerMode == TTriggerMode::Hold;
    };
    bool shutdown = false;
    while (!StopRequested && !swept()) {
      if (loop.pumpUntil([this] { return StopRequested; }, 10) == TPumpResult::ShuttingDown) {
        shutdown = true;
        break;
      }
    }
    if (shutdown || loop.shuttingDown()) {
      // The program ends: nothing more is read or set.
      StopRequested = true;
      LoopRunning = false;
      return;
    }
    // A sweep during which the stop came is not evaluated.
    if (StopRequested) break;
    Evaluate(highLevel, threshold);
  }
  if (TChannel* channel = Host ? Host->ActiveChannel() : nullptr; channel && channel->Range) {
    channel->Range->SetTriggerMode(TTriggerMode::Continuous);
  }
  // The loop may also have ended for lack of a channel; the flag must then still say that no
  // search runs, since recalling a finding depends on it.
  StopRequested = true;
  LoopRunning = false;
}

void TNeedleTestModel::Evaluate(bool highLevel, double threshold) {
  TChannel* channel = Host->ActiveChannel();
  TTrace* trace = Host->ActiveTrace();
  if (!channel || !channel->Range || !trace) return;
  // The smaller count keeps every index valid for both the trace data and the range's frequencies;
  // a negative point count becomes 0 before the unsigned cast.
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(channel->Range->GetPointCount(), 0)),
                                 trace->DisplayData.size());
  std::vector<double> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = trace->DisplayData[i].Re;
  for (const TSpurFinding& finding : FindSpurs(values, threshold, highLevel)) {
    AddFinding(finding.Deviation, channel->Range->GetPointFrequency(finding.Index));
  }
}

void TNeedleTestModel::sgNeddlesSelectCell(int, int row, bool& canSelect) {
  canSelect = true;
  // The cell may be selected at any time, but its sweep is recalled only when idle, as a running
  // search sets the same range.
  if (!StopRequested || Busy()) return;
  if (sgNeddles.Cells(0, row).empty()) return;
  double points = 0;
  double start = 0;
  double stop = 0;
  if (!SpurNumber(sgNeddles.Cells(5, row), points) || !SpurNumber(sgNeddles.Cells(3, row), start) ||
      !SpurNumber(sgNeddles.Cells(4, row), stop)) {
    return;
  }
  SetSweep(SaturatingCast<int>(points), start * 1e6, stop * 1e6);
}

void TNeedleTestModel::StartTimerTimer() {
  IEventLoop& loop = Loop();
  // Stopped first, so this event cannot come again while the search below pumps the loop. Unlike
  // the start click, a timed run does no preset and leaves the power as it is.
  if (StartTimer) loop.stopTimer(StartTimer);
  StartTimer = 0;
  StopTimer = loop.startTimer(StopInterval, false, [this] { StopTimerTimer(); });
  if (Busy()) return;
  TSpurBusy busy(BusyDepth);
  if (!PrepareHighLevel() || loop.shuttingDown()) return;
  SetHighLevelSweep();
  RunHighLevelSearch();
}

void TNeedleTestModel::StopTimerTimer() {
  if (StopTimer) Loop().stopTimer(StopTimer);
  StopTimer = 0;
  // Both are needed: the flag ends the search loop, and the result lets ShowModal return once the
  // handler that searched has left.
  StopRequested = true;
  ModalResult = TModalResult::OK;
}

TModalResult TNeedleTestModel::ShowModal() {
  ModalResult = TModalResult::None;
  if (ShowWindow) ShowWindow();
  // "Exit" takes effect once no search runs: the handlers that search return first.
  const TPumpResult result =
      Loop().pumpUntil([this] { return ModalResult != TModalResult::None && !Busy(); }, NoTimeout);
  if (result == TPumpResult::ShuttingDown) ModalResult = TModalResult::Cancel;
  // After an early "Exit" the stop timer may still be pending; left alone, it would end a later
  // showing.
  StopTimers();
  if (HideWindow && !Loop().shuttingDown()) HideWindow();
  return ModalResult;
}

TModalResult TNeedleTestModel::RunTimed(int milliseconds) {
  Searched = false;
  StopInterval = std::max(milliseconds, 0);
  // Started before ShowModal, which blocks: the event is then handled by the modal pump, with the
  // window already shown. A negative time counts as 0.
  StartTimer = Loop().startTimer(20, false, [this] { StartTimerTimer(); });
  return ShowModal();
}
