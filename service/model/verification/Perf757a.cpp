/*
 * Runs the seven-step attenuation check of S21 and S12 and judges it inside one report grid. SetUp
 * prepares the channel, MeasureStep applies a step's source and averaging settings and hands over
 * to Measure, and Measure fills one row in each of the three frequency blocks before Evaluate
 * renews errors and verdicts. The grid is the shared state: row 7 * f + s holds frequency f and
 * step s, and the design texts and judged groups rely on that layout. Calibrate leads back into
 * Measure through a timer.
 */
#include "service/model/verification/Perf757a.h"

#include <array>

#include "controls/model/TableGrid.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "service/model/verification/Perf757Common.h"
#include "service/model/verification/PerfEnglish.h"
#include "service/model/verification/PerfReport.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

// PowerText is what the grid shows and PowerDbm what the source is set to, so the two must change
// together.
struct TPerf757aStep {
  const char* PowerText;
  double PowerDbm;
  int Attenuation;  // 0: thru, no attenuator
  const char* Limit;
};

constexpr std::array<TPerf757aStep, 7> Perf757aSteps{{
    {"-5", -5, 0, "±0.1"},
    {"0", 0, 0, "±0.1"},
    {"+10", 10, 0, "±0.2"},
    {"+10", 10, 15, "±0.1"},
    {"-5", -5, 50, "±0.1"},
    {"-5", -5, 70, "±0.2"},
    {"-5", -5, 90, "±1.0"},
}};

// One entry per grid column, in the order of the column enum.
constexpr TPerfColumnTitle Perf757aTitles[] = {
    {"Частота,;;;;;МГц", "Frequency;;;;[MHz]"},
    {"Мощность;сигнала,;;;;дБм", "Source;Power;;;[dBm]"},
    {"Установ.;ослабление;аттенюатора,;;;дБ", "Stepped;Attenuator;Reading;;[dB]"},
    {"Аттестов.;ослабление;аттенюатора,;;;дБ", "Stepped;Attenuator;Certified;Value;;[dB]"},
    {"|S21|\\Измерение,;;;дБ", "|S21|\\Measured;Valie;;[dB]"},
    {"|S21|\\Ошибка;изм.,;;дБ", "|S21|\\Meas.;Error;;[dB]"},
    {"|S12|\\Измерение,;;;дБ", "|S12|\\Measured;Valie;;[dB]"},
    {"|S12|\\Ошибка;изм.,;;дБ", "|S12|\\Meas.;Error;;[dB]"},
    {"Допустимая;ошибка;изм.,;;;дБ", "Error;Limit;;;[dB]"},
};

// The nine frequencies of the sweep (Hz); the three read are the first, sixth and last.
constexpr double Perf757aSweepHz[] = {0.3e6, 400e6, 800e6, 1200e6, 1600e6, 2000e6, 2400e6, 2800e6, 3200e6};

const TPerfJudgedGroup Perf757aGroups[] = {
    {{2, 5, 9, 12, 16, 19}, TPerf757a::cS21Error, TPerf757a::cS12Error, 0.2, 0},
    {{0, 1, 3, 4, 7, 8, 10, 11, 14, 15, 17, 18}, TPerf757a::cS21Error, TPerf757a::cS12Error, 0.1, 1},
    {{6, 13, 20}, TPerf757a::cS21Error, TPerf757a::cS12Error, 1.0, 2},
};

constexpr const char* Perf757aSection = "7.5.7a";

constexpr TPerfTransmissionColumns Perf757aColumns{TPerf757a::cCertified, TPerf757a::cS21, TPerf757a::cS21Error,
                                                   TPerf757a::cS12, TPerf757a::cS12Error};

}  // namespace

void FillPerf757aDesign(TTableGridModel& grid, bool english) {
  PerfSetTitles(grid, Perf757aTitles, english);
  const char* frequencies[3] = {"0.3", "2000", "3200"};
  for (int f = 0; f < 3; ++f) {
    // The frequency stands once per block, in its middle row: 3, 10 and 17.
    grid.SetCell(TPerf757a::cFreq, 7 * f + 3, frequencies[f]);
    for (int s = 0; s < 7; ++s) {
      const TPerf757aStep& step = Perf757aSteps[static_cast<std::size_t>(s)];
      const int r = 7 * f + s;
      grid.SetCell(TPerf757a::cPower, r, step.PowerText);
      grid.SetCell(TPerf757a::cReading, r, step.Attenuation ? std::to_string(step.Attenuation) : "-");
      // The thru steps need no certified value: they read the calibration's own zero.
      if (!step.Attenuation) grid.SetCell(TPerf757a::cCertified, r, "0");
      grid.SetCell(TPerf757a::cLimit, r, step.Limit);
    }
  }
}

TPerfEnglishText TPerf757a::EnglishGrid() {
  return PerfGridTemplate("gr757a", 9, Rows, [](TTableGridModel& grid) { FillPerf757aDesign(grid, true); });
}

TPerf757a::TPerf757a(TPerfReport& report, IServiceHost* host) : Report(report), Host(host) {
  FillPerf757aDesign(Grid(), report.English);
  report.RegisterSection({Perf757aSection, ReportBlocks(), [this] { Clear(); }, [this] { Evaluate(); }, {}});
}

TPerf757a::~TPerf757a() { StopTimer(); }

TTableGridModel& TPerf757a::Grid() const { return *Report.Grid(TPerfGrid::T757a); }

TPerfBlocks TPerf757a::ReportBlocks() const {
  TTableGridModel* g = &Grid();
  // The certified blocks start at the fourth row of each frequency, because the three thru rows
  // above hold the design's fixed 0.
  return {{g, cCertified, 3, cCertified, 6}, {g, cCertified, 10, cCertified, 13}, {g, cCertified, 17, cCertified, 20},
          {g, cS21, 0, cS21, Rows - 1},       {g, cS12, 0, cS12, Rows - 1}};
}

TPerfBlocks TPerf757a::SetupBlocks() const {
  TTableGridModel* g = &Grid();
  return {{g, cCertified, 3, cCertified, 6}, {g, cCertified, 10, cCertified, 13}, {g, cCertified, 17, cCertified, 20}};
}

void TPerf757a::SetUp() {
  if (!Host) return;
  TChannel* channel = PerfPresetChannel(*Host);
  if (!channel || !channel->Range) return;
  // Opened only after the null checks, so no early return leaves the update without its EndUpdate.
  channel->BeginUpdate();
  channel->Range->SetFixedPower(-5);
  PerfOnePointSegments(*channel, Perf757aSweepHz);
  channel->SetTraceCount(2);
  for (int t = 0; t < 2; ++t) {
    PerfSetTrace(*channel, t, t == 0 ? MeasParam::S21 : MeasParam::S12, TFormatType::LogMag);
    channel->Trace(t)->SetRefValue(-50);
  }
  Host->SetTraceLayout(1);
  PerfMarkersAt(*channel->Trace(0), PerfTransmissionHz);
  channel->Range->SetIFBW(1);
  channel->EndUpdate();
  if (SelectCell) SelectCell(cCertified, 3);
}

bool TPerf757a::MeasureStep(int step) {
  if (step < 0 || step > 6 || !Host) return false;
  TChannel* channel = Host->ActiveChannel();
  if (!channel || !channel->Range) return false;
  const TPerf757aStep& s = Perf757aSteps[static_cast<std::size_t>(step)];
  if (s.Attenuation && SetAttenuator) SetAttenuator(s.Attenuation);
  // Set on each step, not just the last, so that going back from step 6 to another step switches
  // averaging off again.
  channel->Range->SetAverageEnabled(step == 6);
  if (step == 6) channel->Range->SetAverageFactor(5);
  channel->Range->SetFixedPower(s.PowerDbm);
  return Measure(step);
}

// Takes the power and averaging as they stand, so the caller must have set them for this step.
// Step 6, for instance, goes to rows 6, 13 and 20.
bool TPerf757a::Measure(int step) {
  if (step < 0 || step > 6 || !Host) return false;
  if (!PerfReadTransmission(*Host, Grid(), Perf757aColumns, step, 7)) return false;
  Evaluate();
  return true;
}

void TPerf757a::Evaluate() {
  TTableGridModel& g = Grid();
  // The errors must be renewed before judging, which reads their columns. A certified 50.00 with a
  // reading of -50.03 gives -0.03, inside the 0.1 dB limit.
  PerfTransmissionErrors(g, Perf757aColumns, Rows);
  PerfJudgeGroups(Report, Item, g, Perf757aGroups, false);
}

// Certified values stay, as they belong to the attenuator and not to one measurement.
void TPerf757a::Clear() { ClearGridCells(&Grid(), cS21, 0, cS12Error, Rows - 1); }

void TPerf757a::CellEdited(int col, int row) {
  TTableGridModel& g = Grid();
  g.SetCell(col, row, PerfTypedNumber(g, col, row));
  Evaluate();
}

void TPerf757a::Calibrate() {
  if (!Host) return;
  if (TChannel* channel = Host->ActiveChannel(); channel && channel->Range) {
    // These are the settings of step 0, which lets the timer call Measure(0) directly instead of
    // MeasureStep.
    channel->Range->SetAverageEnabled(false);
    channel->Range->SetFixedPower(-5);
  }
  Report.ReturnFromCalibration(TCalibrationPage::Full2Port, "ts757a", [this] {
    StopTimer();
    IEventLoop* loop = Loop ? Loop : EventLoop.get();
    if (!loop) return;
    // Remembered so that StopTimer addresses the loop that started the timer, even if Loop is
    // changed meanwhile.
    TimerLoop = loop;
    Timer = loop->startTimer(100, false, [this] {
      // Zeroed before measuring, so TimerOn is already false during the sweep and StopTimer does
      // not stop a timer that has fired.
      Timer = 0;
      Measure(0);
    });
  });
}

// Also called by the destructor, since the pending callback captures this page. Calling it with no
// timer running does nothing.
void TPerf757a::StopTimer() {
  if (Timer != 0 && TimerLoop) TimerLoop->stopTimer(Timer);
  Timer = 0;
}
