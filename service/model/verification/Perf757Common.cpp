/*
 * Prepares sweeps, reads traces and judges results for the transmission and reflection pages. A
 * page presets the channel, lays one-point segments and markers at its test frequencies and sets
 * its traces; after a sweep the readings go rounded into the grid, and the errors and judgements
 * are worked out from those cells. The functions keep no state of their own: everything lives in
 * the channel, grid and report passed in.
 */
#include "service/model/verification/Perf757Common.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/model/TableGrid.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "service/model/verification/PerfCells.h"
#include "service/model/verification/PerfEnglish.h"
#include "service/model/verification/PerfItems.h"
#include "service/model/verification/PerfReport.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

// Through the integer count of steps, so 0.001 steps give the texts of three decimals.
std::string PerfMilliText(double value) { return PerfValueText(std::floor(value * 1000 + 0.5) / 1000); }
// Halves go upward on both sides of zero: 0.125 gives 0.13, -0.125 gives -0.12.
std::string PerfCentiText(double value) { return PerfValueText(std::floor(value * 100 + 0.5) / 100); }

double WrapAngle(double degrees) {
  if (!std::isfinite(degrees)) return degrees;
  // Whole turns first, so a typed value of several turns still lands in range.
  double x = std::fmod(degrees, 360.0);
  // fmod keeps the sign, so -190 becomes 170 below. Both ends stay as they are: 540 gives 180 and
  // -540 gives -180.
  if (x > 180) x -= 360;
  if (x < -180) x += 360;
  return x;
}

double AngleMean(double a, double b) {
  // Half the signed difference along the shorter arc: 10 and -10 meet at 0, not at 180.
  double m = a + WrapAngle(b - a) / 2;
  if (!std::isfinite(m)) return m;
  m = std::fmod(m, 360.0);
  if (m > 180) m -= 360;
  // Unlike WrapAngle this turns -180 into 180, so 170 and -170 give 180 whichever comes first.
  if (m <= -180) m += 360;
  return m;
}

TChannel* PerfPresetChannel(IServiceHost& host) {
  host.Preset();
  return host.ActiveChannel();
}

void PerfOnePointSegments(TChannel& channel, std::span<const double> hz) {
  TScanRange& range = *channel.Range;
  range.BeginUpdate();
  const int n = static_cast<int>(hz.size());
  for (int i = 0; i < n; ++i) {
    const double f = hz[static_cast<std::size_t>(i)];
    // Stop before start: the segment only moves up the band, and its start may not pass
    // its stop.
    range.SetSegmentStop(i, f);
    range.SetSegmentStart(i, f);
    // The start is read back because its setter may have clamped it; the segment then still has no
    // width.
    range.SetSegmentStop(i, range.GetSegmentStart(i));
    // The lone first segment needs two points until it has a neighbour.
    if (i + 1 < n) range.InsertSegment(i);
    range.SetSegmentPoints(i, 1);
  }
  // Asked for again with all segments in place, so the counts do not depend on what the insertions
  // did.
  for (int i = 0; i < n; ++i) range.SetSegmentPoints(i, 1);
  range.SetSweepType(TSweepType::Segment);
  range.EndUpdate();
}

void PerfMarkersAt(TTrace& trace, std::span<const double> hz) {
  // The bound leaves the last marker alone; frequencies beyond it get no marker.
  for (std::size_t i = 0; i < hz.size() && i + 1 < TMarkers::MarkerCount; ++i) {
    TMarker* marker = trace.Markers->Marker(static_cast<int>(i));
    marker->SetEnabled(true);
    marker->SetX(hz[i]);
  }
}

void PerfSetTrace(TChannel& channel, int i, int parameter, TFormatType format) {
  TTrace* trace = channel.Trace(i);
  if (!trace) return;
  trace->SetParameter(static_cast<TMeasParam>(parameter));
  trace->SetFormatType(format);
}

double PerfReading(const TChannel& channel, int trace, double x) {
  const TTrace* t = channel.Trace(trace);
  // A trace that is not there reads as 0, so the traces have to be set up before reading.
  return t ? t->GetDataAt(x).Re : 0.0;
}

void PerfSetGroupData(TPerfReport& report, int item, int offset, const std::string& text) {
  // at() throws for an item outside the table, a negative one included.
  const TVerificationItem& it = VerificationItems.at(static_cast<std::size_t>(item));
  if (it.PrimaryRow >= 0) report.PrimaryGrid()->SetCell(scTestData, it.PrimaryRow + offset, text);
  if (it.PeriodicRow >= 0) report.PeriodGrid()->SetCell(scTestData, it.PeriodicRow + offset, text);
}

void PerfJudgeGroups(TPerfReport& report, int item, const TTableGridModel& grid,
                     std::span<const TPerfJudgedGroup> groups, bool emptyIncomplete) {
  bool complete = true;
  bool pass = true;
  for (const TPerfJudgedGroup& group : groups) {
    std::vector<int> cols;
    std::vector<int> rows;
    for (int r : group.Rows) {
      // Rows {0, 3} with columns 2 and 4 give the cells (2, 0), (4, 0), (2, 3), (4, 3).
      cols.insert(cols.end(), {group.ColA, group.ColB});
      rows.insert(rows.end(), {r, r});
    }
    double worst = 0;
    const int code = ListExtremum(worst, cols.data(), rows.data(), true, &grid, static_cast<int>(cols.size()));
    if (code < ExtremumEmpty) {
      complete = false;
      if (emptyIncomplete) PerfSetGroupData(report, item, group.Offset, "");
      // The remaining groups are still evaluated and shown, though the item can no longer get a
      // conclusion.
      continue;
    }
    PerfSetGroupData(report, item, group.Offset, PerfValueText(worst));
    // The limit holds in both directions: with a limit of 0.2 a worst value of -0.25 fails as 0.25
    // does, and 0.2 itself passes.
    if (std::fabs(worst) > group.Limit) pass = false;
  }
  if (complete) {
    report.SetConclusion(item, pass);
  } else {
    report.ClearConclusion(item);
  }
}

bool PerfReadTransmission(IServiceHost& host, TTableGridModel& grid, const TPerfTransmissionColumns& columns,
                          int row, int stride) {
  // A cancelled sweep leaves readings of an unfinished sweep: nothing of it is kept.
  if (!host.WaitForMeasurement()) return false;
  const TChannel* channel = host.ActiveChannel();
  if (!channel) return false;
  for (int f = 0; f < 3; ++f) {
    // The frequency index picks the row: row 1 with stride 4 fills rows 1, 5 and 9.
    grid.SetCell(columns.S21, row + stride * f, PerfMilliText(PerfReading(*channel, 0, PerfTransmissionHz[f])));
    grid.SetCell(columns.S12, row + stride * f, PerfMilliText(PerfReading(*channel, 1, PerfTransmissionHz[f])));
  }
  return true;
}

void PerfTransmissionErrors(TTableGridModel& grid, const TPerfTransmissionColumns& columns, int rows) {
  for (int r = 0; r < rows; ++r) {
    for (const auto& [measured, error] :
         {std::pair{columns.S21, columns.S21Error}, std::pair{columns.S12, columns.S12Error}}) {
      const bool both = grid.GetIsNumber(columns.Certified, r) && grid.GetIsNumber(measured, r);
      // The reading of an attenuator is negative, so the sum is the error: 15.02 certified and
      // -15.05 read give -0.03.
      grid.SetCell(error, r,
                   both ? PerfMilliText(grid.GetValues(columns.Certified, r) + grid.GetValues(measured, r)) : "");
    }
  }
}

std::string PerfTypedNumber(const TTableGridModel& grid, int col, int row) {
  return grid.GetIsNumber(col, row) ? PerfValueText(grid.GetValues(col, row)) : "0";
}

void PerfSetTitles(TTableGridModel& grid, std::span<const TPerfColumnTitle> titles, bool english) {
  const int n = std::min(grid.ColCount(), static_cast<int>(titles.size()));
  for (int c = 0; c < n; ++c) {
    const TPerfColumnTitle& t = titles[static_cast<std::size_t>(c)];
    grid.Columns[c].SetTitle(english ? t.English : t.Russian);
  }
}

TPerfEnglishText PerfGridTemplate(const std::string& name, int cols, int rows,
                                  const std::function<void(TTableGridModel&)>& fill) {
  // A scratch grid takes the English texts, so no page's own grid is touched.
  TTableGridModel grid;
  grid.SetColCount(cols);
  grid.SetRowCount(rows);
  fill(grid);
  TPerfEnglishText entry{name, TPerfTextKind::Grid, {}, {}};
  for (int c = 0; c < grid.ColCount(); ++c) {
    TPerfGridColumnText column{grid.Columns[c].Title(), {}};
    for (int r = 0; r < grid.RowCount(); ++r) column.Strings.push_back(grid.GetCell(c, r));
    entry.Columns.push_back(std::move(column));
  }
  return entry;
}
