/*
 * Fills, measures and judges a nine-row table of transmission through fixed attenuators: three
 * frequencies, each with three rated values. The constructor writes the design texts and registers
 * the section with its clear and evaluate callbacks. SetUp puts the channel on the test
 * frequencies, then each Measure step reads both directions for one attenuator value and goes on
 * to Evaluate. Evaluate works from the cells, so it serves measured, typed and recalled data
 * alike.
 */
#include "service/model/verification/Perf758.h"

#include "controls/model/TableGrid.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "service/model/verification/Perf757Common.h"
#include "service/model/verification/PerfEnglish.h"
#include "service/model/verification/PerfReport.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

constexpr TPerfColumnTitle Perf758Titles[] = {
    {"Частота,;;МГц", "Frequency;;;;[MHz]"},
    {"Установ.;ослаб.;аттенюатора,;;;дБ", "Rated;Attenuator;Value;;[dB]"},
    {"Аттестов.;ослаб.;аттенюатора,;;;;дБ", "Certified;Attenuator;Value;;[dB]"},
    {"|S21|\\Измерение,;;дБ", "|S21|\\Measured;Value;;[dB]"},
    {"|S21|\\Отклонение,;;дБ", "|S21|\\Measurement;Error;;[dB]"},
    {"|S12|\\Измерение,;;дБ", "|S12|\\Measured;Value;;[dB]"},
    {"|S12|\\Отклонение,;;дБ", "|S12|\\Measurement;Error;;[dB]"},
    {"Допустим.;погрешн.;изм.,;;;;дБ", "Error;Limit;;;[dB]"},
};

// Each group lists its rows, the two error columns, the limit in dB and a summary row. Rows follow
// 3 * f + a, so 60 dB (a = 2) gives rows 2, 5 and 8. The limits must agree with the texts that
// FillPerf758Design shows.
const TPerfJudgedGroup Perf758Groups[] = {
    {{0, 1, 3, 4, 6, 7}, TPerf758::cS21Error, TPerf758::cS12Error, 0.1, 0},
    {{2, 5, 8}, TPerf758::cS21Error, TPerf758::cS12Error, 0.2, 1},
};

constexpr TPerfTransmissionColumns Perf758Columns{TPerf758::cCertified, TPerf758::cS21, TPerf758::cS21Error,
                                                  TPerf758::cS12, TPerf758::cS12Error};

}  // namespace

void FillPerf758Design(TTableGridModel& grid, bool english) {
  PerfSetTitles(grid, Perf758Titles, english);
  const char* frequencies[3] = {"0.3", "2000", "3200"};
  const char* rated[3] = {"20", "40", "60"};
  const char* limits[3] = {"±0.1", "±0.1", "±0.2"};
  for (int f = 0; f < 3; ++f) {
    // The frequency stands in the middle row of its block: f = 2 writes "3200" in row 7.
    grid.SetCell(TPerf758::cFreq, 3 * f + 1, frequencies[f]);
    for (int a = 0; a < 3; ++a) {
      grid.SetCell(TPerf758::cRated, 3 * f + a, rated[a]);
      grid.SetCell(TPerf758::cLimit, 3 * f + a, limits[a]);
    }
  }
}

TPerfEnglishText TPerf758::EnglishGrid() {
  return PerfGridTemplate("gr758", 8, Rows, [](TTableGridModel& grid) { FillPerf758Design(grid, true); });
}

TPerf758::TPerf758(TPerfReport& report, IServiceHost* host) : Report(report), Host(host) {
  FillPerf758Design(Grid(), report.English);
  report.RegisterSection({"7.5.8", ReportBlocks(), [this] { Clear(); }, [this] { Evaluate(); }, {}});
}

TTableGridModel& TPerf758::Grid() const { return *Report.Grid(TPerfGrid::T758); }

TPerfBlocks TPerf758::ReportBlocks() const {
  TTableGridModel* g = &Grid();
  // The error columns stay out because Evaluate derives them again, which splits the kept cells
  // into two blocks.
  return {{g, cCertified, 0, cS21, Rows - 1}, {g, cS12, 0, cS12, Rows - 1}};
}

TPerfBlocks TPerf758::SetupBlocks() const { return {{&Grid(), cCertified, 0, cCertified, Rows - 1}}; }

void TPerf758::SetUp() {
  if (!Host) return;
  TChannel* channel = PerfPresetChannel(*Host);
  if (!channel || !channel->Range) return;
  channel->BeginUpdate();
  PerfOnePointSegments(*channel, PerfTransmissionHz);
  channel->SetTraceCount(3);
  PerfSetTrace(*channel, 0, MeasParam::S21, TFormatType::LogMag);
  PerfSetTrace(*channel, 1, MeasParam::S12, TFormatType::LogMag);
  Host->SetTraceLayout(1);
  PerfMarkersAt(*channel->Trace(0), PerfTransmissionHz);
  channel->Range->SetIFBW(1);
  channel->EndUpdate();
  if (SelectCell) SelectCell(cCertified, 0);
}

bool TPerf758::Measure(int step) {
  if (step < 0 || step > 2 || !Host) return false;
  // A false return skips Evaluate, so the earlier errors and verdict stay beside the earlier
  // readings.
  if (!PerfReadTransmission(*Host, Grid(), Perf758Columns, step, 3)) return false;
  Evaluate();
  return true;
}

void TPerf758::Evaluate() {
  TTableGridModel& g = Grid();
  PerfTransmissionErrors(g, Perf758Columns, Rows);
  PerfJudgeGroups(Report, Item, g, Perf758Groups, false);
}

// The certified values survive, since they belong to the attenuators and not to a measurement.
void TPerf758::Clear() { ClearGridCells(&Grid(), cS21, 0, cS12Error, Rows - 1); }

void TPerf758::CellEdited(int col, int row) {
  TTableGridModel& g = Grid();
  g.SetCell(col, row, PerfTypedNumber(g, col, row));
  Evaluate();
}

void TPerf758::Calibrate() {
  if (!Host) return;
  Report.ReturnFromCalibration(TCalibrationPage::Full2Port, "ts758");
}
