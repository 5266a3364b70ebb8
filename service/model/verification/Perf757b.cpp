/*
 * Checks the phase shift an air line adds to S21 and S12 at five attenuator settings and three
 * frequencies. Each Measure call points both traces at one direction, waits for a sweep and fills
 * one column in three rows, so a direction needs two calls, without and with the line, before its
 * difference and error appear. Evaluate works from the cells alone and runs after a measurement or
 * an edit. Row 5 * f + a holds frequency f and attenuator step a, and the middle row of a block
 * carries the line's shift for all five.
 */
#include "service/model/verification/Perf757b.h"

#include "calibration/CalData.h"
#include "controls/model/TableGrid.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "service/model/verification/Perf757Common.h"
#include "service/model/verification/PerfEnglish.h"
#include "service/model/verification/PerfReport.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

constexpr TPerfColumnTitle Perf757bTitles[] = {
    {"Частота,;;;МГц", "Frequency;;;;[MHz]"},
    {"Расчетн.;сдвиг;фазы,;;°", "Estimated;Phase;Shift;;[°]"},
    {"Уст.;ослаблен.;аттенюатора,;;;дБ", "Stepped;Attenuator;Reading;;[dB]"},
    {"Фаза S21\\Изм. без;линии,;;°", "Phase S21\\Meas.;without;Airline;;[°]"},
    {"Фаза S21\\Изм. с;линией,;;°", "Phase S21\\Meas.;with;Airline;;[°]"},
    {"Фаза S21\\Разность;фаз,;;°", "Phase S21\\Phase;difference;;;[°]"},
    {"Фаза S21\\Ошибка;изм. фазы,;;°", "Phase S21\\Meas.;Error;;;[°]"},
    {"Фаза S12\\Изм. без;линии,;;°", "Phase S12\\Meas.;without;Airline;;[°]"},
    {"Фаза S12\\Изм. с;линией,;;°", "Phase S12\\Meas.;with;Airline;;[°]"},
    {"Фаза S12\\Разность;фаз,;;°", "Phase S12\\Phase;difference;;;[°]"},
    {"Фаза S12\\Ошибка;изм. фазы,;;°", "Phase S12\\Meas.;Error;;;[°]"},
    {"Допустимая;ошибка;изм.,;;;°", "Error;Limit;;;[°]"},
};

constexpr double Perf757bSweepHz[] = {0.3e6, 400e6, 800e6, 1200e6, 1600e6, 2000e6, 2400e6, 2800e6, 3200e6};
// The index is both the step number taken by Measure and the row offset inside a block; the limit
// texts below share it.
constexpr const char* Perf757bAttenuation[5] = {"0", "10", "65", "85", "105"};
constexpr const char* Perf757bLimits[5] = {"±2", "±1", "±1", "±2", "±6"};
// The air line's calculated phase shift at the three frequencies.
constexpr double Perf757bLineDefaults[3] = {-0.04, -240.25, -384.4};

// Steps 0 and 3 share the limit of 2 degrees, hence rows 0, 3, 5, 8, 10 and 13. The numbers here
// must match the limit texts above.
const TPerfJudgedGroup Perf757bGroups[] = {
    {{0, 3, 5, 8, 10, 13}, TPerf757b::cS21Error, TPerf757b::cS12Error, 2, 0},
    {{1, 2, 6, 7, 11, 12}, TPerf757b::cS21Error, TPerf757b::cS12Error, 1, 1},
    {{4, 9, 14}, TPerf757b::cS21Error, TPerf757b::cS12Error, 6, 2},
};

// The row of a block that holds its frequency and its air-line value.
int Perf757bLineRow(int row) { return row / 5 * 5 + 2; }

}  // namespace

void FillPerf757bDesign(TTableGridModel& grid, bool english) {
  PerfSetTitles(grid, Perf757bTitles, english);
  const char* frequencies[3] = {"0.3", "2000", "3200"};
  for (int f = 0; f < 3; ++f) {
    grid.SetCell(TPerf757b::cFreq, 5 * f + 2, frequencies[f]);
    grid.SetCell(TPerf757b::cLine, 5 * f + 2, PerfValueText(Perf757bLineDefaults[f]));
    for (int a = 0; a < 5; ++a) {
      grid.SetCell(TPerf757b::cAtt, 5 * f + a, Perf757bAttenuation[a]);
      grid.SetCell(TPerf757b::cLimit, 5 * f + a, Perf757bLimits[a]);
    }
  }
}

TPerfEnglishText TPerf757b::EnglishGrid() {
  return PerfGridTemplate("gr757b", 12, Rows, [](TTableGridModel& grid) { FillPerf757bDesign(grid, true); });
}

TPerf757b::TPerf757b(TPerfReport& report, IServiceHost* host) : Report(report), Host(host) {
  FillPerf757bDesign(Grid(), report.English);
  report.RegisterSection({"7.5.7b", ReportBlocks(), [this] { Clear(); }, [this] { Evaluate(); }, {}});
}

TTableGridModel& TPerf757b::Grid() const { return *Report.Grid(TPerfGrid::T757b); }

TPerfBlocks TPerf757b::ReportBlocks() const {
  TTableGridModel* g = &Grid();
  return {{g, cS21Without, 0, cS21With, Rows - 1}, {g, cS12Without, 0, cS12With, Rows - 1}, {g, cLine, 0, cLine, Rows - 1}};
}

TPerfBlocks TPerf757b::SetupBlocks() const { return {{&Grid(), cLine, 0, cLine, Rows - 1}}; }

// Changes only the measured parameter, so trace 0 keeps its magnitude format and trace 1 its phase
// format when the direction switches.
void TPerf757b::SelectTransmissionPair(bool reverse) {
  TChannel* channel = Host ? Host->ActiveChannel() : nullptr;
  if (!channel) return;
  for (int t = 0; t < 2; ++t) {
    if (TTrace* trace = channel->Trace(t)) trace->SetParameter(reverse ? MeasParam::S12 : MeasParam::S21);
  }
}

void TPerf757b::SetUp() {
  if (!Host) return;
  TChannel* channel = PerfPresetChannel(*Host);
  if (!channel || !channel->Range) return;
  channel->BeginUpdate();
  channel->Range->SetFixedPower(10);
  PerfOnePointSegments(*channel, Perf757bSweepHz);
  channel->SetTraceCount(2);
  // Needs the trace count set first, as it skips a trace that does not exist.
  SelectTransmissionPair(false);
  channel->Trace(0)->SetFormatType(TFormatType::LogMag);
  channel->Trace(0)->SetRefValue(-50);
  channel->Trace(1)->SetFormatType(TFormatType::ExPhase);
  Host->SetTraceLayout(1);
  PerfMarkersAt(*channel->Trace(0), PerfTransmissionHz);
  channel->Range->SetIFBW(1);
  channel->EndUpdate();
  if (SelectCell) SelectCell(cLine, 2);
}

bool TPerf757b::Measure(int column, int step) {
  const bool known = column == cS21Without || column == cS21With || column == cS12Without || column == cS12With;
  if (!known || step < 0 || step > 4 || !Host) return false;
  // Relies on the enum placing the S12 columns after the S21 ones. It has to precede the wait, so
  // that the sweep measures the chosen direction.
  SelectTransmissionPair(column >= cS12Without);
  // A cancelled sweep leaves readings of an unfinished sweep: nothing of it is kept.
  if (!Host->WaitForMeasurement()) return false;
  const TChannel* channel = Host->ActiveChannel();
  if (!channel) return false;
  for (int f = 0; f < 3; ++f) {
    // Index 1 is the phase trace. Step 4 at the third frequency lands in row 4 + 5 * 2 = 14.
    Grid().SetCell(column, step + 5 * f, PerfCentiText(PerfReading(*channel, 1, PerfTransmissionHz[f])));
  }
  Evaluate();
  return true;
}

void TPerf757b::Evaluate() {
  TTableGridModel& g = Grid();
  struct TPerfPhaseColumns {
    int Without, With, Difference, Error;
  };
  for (int r = 0; r < Rows; ++r) {
    const int h = Perf757bLineRow(r);
    for (const TPerfPhaseColumns& c : {TPerfPhaseColumns{cS21Without, cS21With, cS21Difference, cS21Error},
                                       TPerfPhaseColumns{cS12Without, cS12With, cS12Difference, cS12Error}}) {
      // Until both readings exist the results are blanked, so no difference or error from an
      // earlier pair remains.
      if (!g.GetIsNumber(c.Without, r) || !g.GetIsNumber(c.With, r)) {
        g.SetCell(c.Difference, r, "");
        g.SetCell(c.Error, r, "");
        continue;
      }
      g.SetCell(c.Difference, r, PerfCentiText(g.GetValues(c.With, r) - g.GetValues(c.Without, r)));
      // The difference as it stands in its cell, against the line's shift of the block.
      const double e = WrapAngle(g.GetValues(c.Difference, r) - g.GetValues(cLine, h));
      g.SetCell(c.Error, r, PerfMilliText(e));
    }
  }
  PerfJudgeGroups(Report, Item, g, Perf757bGroups, false);
}

void TPerf757b::ResetAirline() {
  for (int f = 0; f < 3; ++f) Grid().SetCell(cLine, 5 * f + 2, PerfValueText(Perf757bLineDefaults[f]));
}

void TPerf757b::Clear() {
  // The attenuator settings lie between the two cleared ranges and are design text, so the ranges
  // are cleared separately.
  ClearGridCells(&Grid(), cLine, 0, cLine, Rows - 1);
  ClearGridCells(&Grid(), cS21Without, 0, cS12Error, Rows - 1);
  // The line column was emptied just above; without its defaults Evaluate would have no shift to
  // compare with.
  ResetAirline();
}

void TPerf757b::CellEdited(int col, int row) {
  TTableGridModel& g = Grid();
  // Read before the cell is emptied, because the typed cell may itself be the block's line row.
  // Text that is no number counts as 0.
  const double value = g.GetIsNumber(col, row) ? g.GetValues(col, row) : 0.0;
  g.SetCell(col, row, "");
  // A value typed in row 8 moves to 8 / 5 * 5 + 2 = 7, the row Evaluate reads for rows 5 to 9.
  g.SetCell(col, Perf757bLineRow(row), PerfValueText(value));
  Evaluate();
}

void TPerf757b::Calibrate(bool reverse) {
  if (!Host) return;
  SelectTransmissionPair(reverse);
  if (TChannel* channel = Host->ActiveChannel(); channel && channel->CalData) {
    // The calibration direction is set to match the traces before the calibration page takes over.
    CalDataOf(*channel->CalData).SetPortTrans(reverse ? 1 : 0);
  }
  // No follow-up is passed, so unlike the magnitude page this one starts no measurement of its own
  // on return.
  Report.ReturnFromCalibration(TCalibrationPage::OnePath2Port, "ts757b");
}
