/*
 * Measures reflection magnitude and phase at the frequencies listed in column 0, twice for each
 * port, and judges the mean of each pair against the nominal columns. The grid holds the working
 * data: SetUp builds the sweep from its frequencies, Measure reads the traces back at the same
 * ones, and Evaluate derives means, errors and the verdict from the cells. SetUp must therefore
 * run before Measure and again after a frequency changes. The same code serves a short and a full
 * table, which differ in rows, groups and the handling of nominal magnitudes.
 */
#include "service/model/verification/Perf759.h"

#include <array>
#include <span>

#include "calibration/CalData.h"
#include "controls/model/TableGrid.h"
#include "core/IniFiles.h"
#include "engine/ranges/ScanRange.h"
#include "service/model/ServiceHost.h"
#include "service/model/verification/Perf757Common.h"
#include "service/model/verification/PerfEnglish.h"
#include "service/model/verification/PerfReport.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

namespace {

constexpr TPerfColumnTitle Perf759Titles[] = {
    {"Частота,;;МГц", "Frequency;;[MHz]"},
    {"Модуль коэффициента отражения, дБ\\Номинал.", "Reflection Magnitude [dB]\\Estimated"},
    {"Модуль коэффициента отражения, дБ\\|S11|\\Изм. 1", "Reflection Magnitude [dB]\\|S11|\\Meas 1"},
    {"Модуль коэффициента отражения, дБ\\|S11|\\Изм. 2", "Reflection Magnitude [dB]\\|S11|\\Meas 2"},
    {"Модуль коэффициента отражения, дБ\\|S11|\\Сред.", "Reflection Magnitude [dB]\\|S11|\\Average"},
    {"Модуль коэффициента отражения, дБ\\|S11|\\Отклон.", "Reflection Magnitude [dB]\\|S11|\\Error"},
    {"Модуль коэффициента отражения, дБ\\|S22|\\Изм. 1", "Reflection Magnitude [dB]\\|S22|\\Meas 1"},
    {"Модуль коэффициента отражения, дБ\\|S22|\\Изм. 2", "Reflection Magnitude [dB]\\|S22|\\Meas 2"},
    {"Модуль коэффициента отражения, дБ\\|S22|\\Сред.", "Reflection Magnitude [dB]\\|S22|\\Average"},
    {"Модуль коэффициента отражения, дБ\\|S22|\\Отклон.", "Reflection Magnitude [dB]\\|S22|\\Error"},
    {"Модуль коэффициента отражения, дБ\\Допуск", "Reflection Magnitude [dB]\\Error;Limit"},
    {"Фаза коэффициента отражения, °\\Номинал.", "Reflection Phase [°]\\Estimated"},
    {"Фаза коэффициента отражения, °\\S11\\Изм. 1", "Reflection Phase [°]\\S11\\Meas 1"},
    {"Фаза коэффициента отражения, °\\S11\\Изм. 2", "Reflection Phase [°]\\S11\\Meas 2"},
    {"Фаза коэффициента отражения, °\\S11\\Сред.", "Reflection Phase [°]\\S11\\Average"},
    {"Фаза коэффициента отражения, °\\S11\\Отклон.", "Reflection Phase [°]\\S11\\Error"},
    {"Фаза коэффициента отражения, °\\S22\\Изм. 1", "Reflection Phase [°]\\S22\\Meas 1"},
    {"Фаза коэффициента отражения, °\\S22\\Изм. 2", "Reflection Phase [°]\\S22\\Meas 2"},
    {"Фаза коэффициента отражения, °\\S22\\Сред.", "Reflection Phase [°]\\S22\\Average"},
    {"Фаза коэффициента отражения, °\\S22\\Отклон.", "Reflection Phase [°]\\S22\\Error"},
    {"Фаза коэффициента отражения, °\\Допуск", "Reflection Phase [°]\\Error;Limit"},
};

// One row of a default table: frequency (Hz), nominal magnitude and phase, the limits.
struct TPerf759Row {
  double Hz;
  const char* Magnitude;
  double Phase;
  // The limit texts are for display. Judging takes its numbers from the group tables below, so a
  // new limit has to be entered in both places.
  const char* MagLimit;
  const char* PhaseLimit;
};

// The row order is tied to Perf759Groups, which names rows by index: the two -35 dB rows, 0 and 3,
// share the 4.0 dB group. Moving or inserting a row means renumbering the groups.
constexpr std::array<TPerf759Row, 6> Perf759Rows{{
    {14923900, "-35", -92.37, "±4.0", "±22.0"},
    {153166500, "-15", -111.83, "±0.4", "±4.0"},
    {1933561800, "-25", 38.92, "±1.5", "±7.0"},
    {1995856200, "-35", -153.58, "±4.0", "±22.0"},
    {2134285900, "-15", -170.76, "±0.4", "±4.0"},
    {2971362000, "-4.436", 91.94, "±0.4", "±4.0"},
}};

// The full table's nominal magnitudes are design texts, never reset.
constexpr std::array<TPerf759Row, 13> Perf759sRows{{
    {11570676, "-40", -93.263, "-", "-"},
    {20516140, "-35", -94.633, "±4.0", "±22.0"},
    {64738638, "-25", -103.58, "±1.5", "±7.0"},
    {209486540, "-15", -133.91, "±0.4", "±4.0"},
    {1539304000, "-4.436", -31.2, "±0.4", "±4.0"},
    {2666709000, "-15", 110.72, "±0.4", "±4.0"},
    {2822041000, "-25", 76.96, "±1.5", "±7.0"},
    {2870727000, "-35", 63.96, "±4.0", "±22.0"},
    {2880660000, "-40", 58.9, "-", "-"},
    {2906034000, "-40", -113.2, "-", "-"},
    {2916068000, "-35", -118.28, "±4.0", "±22.0"},
    {2966099000, "-25", -131.64, "±1.5", "±7.0"},
    {3135533000, "-15", -169.15, "±0.4", "±4.0"},
}};

// FillPerf759Design indexes this list and Perf759sRows with the same counter, so the two need
// equal length and order.
constexpr const char* Perf759sDesignFrequencies[13] = {"11.57",  "20.5",   "64.7",   "209.5",  "1510",
                                                       "2667",   "2823.6", "2872.4", "2882.4", "2907.7",
                                                       "2917.8", "2967.9", "3137.0"};

// Magnitude over columns 5 and 9, phase over 15 and 19; summary rows 0-2 and 4-6.
constexpr int Perf759M1 = TPerf759::cS11MagError, Perf759M2 = TPerf759::cS22MagError;
constexpr int Perf759P1 = TPerf759::cS11PhaseError, Perf759P2 = TPerf759::cS22PhaseError;
// Each entry gives the rows, the S11 and S22 error columns, the limit and the summary row.
// Magnitude limits are in dB and phase limits in degrees; summary row 3 lies between the two sets
// and belongs to no group.
const TPerfJudgedGroup Perf759Groups[] = {
    {{0, 3}, Perf759M1, Perf759M2, 4.0, 0}, {{2}, Perf759M1, Perf759M2, 1.5, 1},
    {{1, 4, 5}, Perf759M1, Perf759M2, 0.4, 2}, {{0, 3}, Perf759P1, Perf759P2, 22, 4},
    {{2}, Perf759P1, Perf759P2, 7, 5},        {{1, 4, 5}, Perf759P1, Perf759P2, 4, 6},
};
// Rows 0, 8 and 9, the -40 dB ones, are in no group and carry "-" as their limits.
const TPerfJudgedGroup Perf759sGroups[] = {
    {{1, 7, 10}, Perf759M1, Perf759M2, 4.0, 0},    {{2, 6, 11}, Perf759M1, Perf759M2, 1.5, 1},
    {{3, 4, 5, 12}, Perf759M1, Perf759M2, 0.4, 2}, {{1, 7, 10}, Perf759P1, Perf759P2, 22, 4},
    {{2, 6, 11}, Perf759P1, Perf759P2, 7, 5},      {{3, 4, 5, 12}, Perf759P1, Perf759P2, 4, 6},
};

std::span<const TPerf759Row> Perf759Table(bool full) {
  // The two arrays differ in size and so in type, which is why both branches need the explicit
  // conversion. The span stays valid because the arrays live as long as the program.
  return full ? std::span<const TPerf759Row>(Perf759sRows) : std::span<const TPerf759Row>(Perf759Rows);
}

// The frequency cell of a default row: MHz as the shortest text of Hz / 1e6.
std::string Perf759FrequencyText(double hz) { return PerfValueText(hz / 1e6); }

// The default data of the table: frequencies, nominal phases and, on the six-row table,
// the nominal magnitudes.
void Perf759Defaults(TTableGridModel& grid, bool full) {
  const std::span<const TPerf759Row> rows = Perf759Table(full);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    grid.SetCell(TPerf759::cFreq, r, Perf759FrequencyText(rows[i].Hz));
    if (!full) grid.SetCell(TPerf759::cNominalMag, r, rows[i].Magnitude);
    grid.SetCell(TPerf759::cNominalPhase, r, PerfValueText(rows[i].Phase));
  }
}

// The measured pair, its mean and error against the nominal column.
struct TPerf759Columns {
  int First, Second, Mean, Error, Nominal;
};
// Evaluate walks this list for every row, so both ports and both quantities go through one
// calculation.
constexpr TPerf759Columns Perf759Derived[4] = {
    {TPerf759::cS11Mag1, TPerf759::cS11Mag2, TPerf759::cS11MagMean, TPerf759::cS11MagError, TPerf759::cNominalMag},
    {TPerf759::cS22Mag1, TPerf759::cS22Mag2, TPerf759::cS22MagMean, TPerf759::cS22MagError, TPerf759::cNominalMag},
    {TPerf759::cS11Phase1, TPerf759::cS11Phase2, TPerf759::cS11PhaseMean, TPerf759::cS11PhaseError,
     TPerf759::cNominalPhase},
    {TPerf759::cS22Phase1, TPerf759::cS22Phase2, TPerf759::cS22PhaseMean, TPerf759::cS22PhaseError,
     TPerf759::cNominalPhase},
};

}  // namespace

void FillPerf759Design(TTableGridModel& grid, bool full, bool english) {
  PerfSetTitles(grid, Perf759Titles, english);
  const std::span<const TPerf759Row> rows = Perf759Table(full);
  Perf759Defaults(grid, full);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    if (full) {
      // This must follow Perf759Defaults, which has just written the exact frequency: row 0
      // changes here from 11.570676 to 11.57. Clear and Reset bring the exact one back.
      grid.SetCell(TPerf759::cFreq, r, Perf759sDesignFrequencies[i]);
      grid.SetCell(TPerf759::cNominalMag, r, rows[i].Magnitude);
    }
    grid.SetCell(TPerf759::cMagLimit, r, rows[i].MagLimit);
    grid.SetCell(TPerf759::cPhaseLimit, r, rows[i].PhaseLimit);
  }
}

TPerfEnglishText TPerf759::EnglishGrid() {
  return PerfGridTemplate("gr759", Cols, static_cast<int>(Perf759Rows.size()),
                          [](TTableGridModel& grid) { FillPerf759Design(grid, false, true); });
}

TPerf759::TPerf759(TPerfReport& report, IServiceHost* host, bool full) : Full(full), Report(report), Host(host) {
  // The full-service table has no English texts: it stays as designed.
  FillPerf759Design(Grid(), full, report.English && !full);
  report.RegisterSection({full ? "7.5.9s" : "7.5.9", ReportBlocks(), [this] { Clear(); }, [this] { Evaluate(); },
                          [this](const TCustomIniFile& ini) { Load(ini); }});
}

int TPerf759::Rows() const { return static_cast<int>(Perf759Table(Full).size()); }

TTableGridModel& TPerf759::Grid() const { return *Report.Grid(Full ? TPerfGrid::T759s : TPerfGrid::T759); }

// Means and errors are not kept, since Evaluate derives them from the readings. The frequencies
// and nominal phases are kept with the readings, because a reading can be judged only against the
// values it was taken for.
TPerfBlocks TPerf759::ReportBlocks() const {
  TTableGridModel* g = &Grid();
  const int last = Rows() - 1;
  TPerfBlocks blocks{{g, cS11Mag1, 0, cS11Mag2, last},     {g, cS22Mag1, 0, cS22Mag2, last},
                     {g, cS11Phase1, 0, cS11Phase2, last}, {g, cS22Phase1, 0, cS22Phase2, last},
                     {g, cFreq, 0, cFreq, last}};
  if (!Full) blocks.push_back({g, cNominalMag, 0, cNominalMag, last});
  blocks.push_back({g, cNominalPhase, 0, cNominalPhase, last});
  return blocks;
}

TPerfBlocks TPerf759::SetupBlocks() const {
  TTableGridModel* g = &Grid();
  const int last = Rows() - 1;
  TPerfBlocks blocks{{g, cFreq, 0, cFreq, last}};
  if (!Full) blocks.push_back({g, cNominalMag, 0, cNominalMag, last});
  blocks.push_back({g, cNominalPhase, 0, cNominalPhase, last});
  return blocks;
}

void TPerf759::SetUp() {
  if (!Host) return;
  TChannel* channel = PerfPresetChannel(*Host);
  if (!channel || !channel->Range) return;
  std::vector<double> hz;
  // The cells hold MHz and the channel takes Hz. Reading the grid instead of the default table
  // makes an edited frequency the one that is swept.
  for (int r = 0; r < Rows(); ++r) hz.push_back(Grid().GetValues(cFreq, r) * 1e6);
  channel->BeginUpdate();
  PerfOnePointSegments(*channel, hz);
  channel->SetTraceCount(2);
  // Measure depends on this order: it reads the phase from trace 0 and the magnitude from trace 1.
  PerfSetTrace(*channel, 0, MeasParam::S11, TFormatType::Phase);
  PerfSetTrace(*channel, 1, MeasParam::S11, TFormatType::LogMag);
  PerfMarkersAt(*channel->Trace(0), hz);
  Host->SetTraceLayout(1);
  channel->Range->SetIFBW(1);
  channel->EndUpdate();
}

void TPerf759::SelectPort(int port) {
  TChannel* channel = Host ? Host->ActiveChannel() : nullptr;
  if (!channel) return;
  for (int t = 0; t < 2; ++t) {
    if (TTrace* trace = channel->Trace(t)) trace->SetParameter(port == 0 ? MeasParam::S11 : MeasParam::S22);
  }
}

bool TPerf759::Measure(int port, int measurement) {
  if (port < 0 || port > 1 || measurement < 1 || measurement > 2 || !Host) return false;
  SelectPort(port);
  // A cancelled sweep leaves readings of an unfinished sweep: nothing of it is kept.
  if (!Host->WaitForMeasurement()) return false;
  const TChannel* channel = Host->ActiveChannel();
  if (!channel) return false;
  // The two readings of a pair must be neighbouring columns: port 1 with measurement 2 gives 6 + 2
  // - 1 = 7, which is cS22Mag2.
  const int magnitudeCol = (port == 0 ? cS11Mag1 : cS22Mag1) + measurement - 1;
  const int phaseCol = (port == 0 ? cS11Phase1 : cS22Phase1) + measurement - 1;
  TTableGridModel& g = Grid();
  for (int r = 0; r < Rows(); ++r) {
    // This is the same product as in SetUp, so an unchanged cell gives exactly the frequency its
    // segment was built from.
    const double f = g.GetValues(cFreq, r) * 1e6;
    g.SetCell(magnitudeCol, r, PerfMilliText(PerfReading(*channel, 1, f)));
    g.SetCell(phaseCol, r, PerfMilliText(PerfReading(*channel, 0, f)));
  }
  Evaluate();
  return true;
}

void TPerf759::Evaluate() {
  TTableGridModel& g = Grid();
  for (int r = 0; r < Rows(); ++r) {
    for (const TPerf759Columns& c : Perf759Derived) {
      // One reading alone gives no mean. Both derived cells are emptied, so that the result of an
      // earlier pair cannot stay beside an incomplete one.
      if (!g.GetIsNumber(c.First, r) || !g.GetIsNumber(c.Second, r)) {
        g.SetCell(c.Mean, r, "");
        g.SetCell(c.Error, r, "");
        continue;
      }
      g.SetCell(c.Mean, r, PerfMilliText(AngleMean(g.GetValues(c.Second, r), g.GetValues(c.First, r))));
      // The mean is read back from its cell, so the error belongs to the mean as displayed. The
      // mean therefore has to be written first.
      g.SetCell(c.Error, r, PerfMilliText(WrapAngle(g.GetValues(c.Mean, r) - g.GetValues(c.Nominal, r))));
    }
  }
  // Rows judged by no group ("-" limits) are shown only; an incomplete group empties its
  // summary cells.
  PerfJudgeGroups(Report, Item, g, Full ? std::span<const TPerfJudgedGroup>(Perf759sGroups)
                                        : std::span<const TPerfJudgedGroup>(Perf759Groups),
                  true);
}

void TPerf759::Clear() {
  const int last = Rows() - 1;
  // The two ranges, columns 2 to 9 and 12 to 19, step around the magnitude limit and the nominal
  // phase in columns 10 and 11.
  ClearGridCells(&Grid(), cS11Mag1, 0, cS22MagError, last);
  ClearGridCells(&Grid(), cS11Phase1, 0, cS22PhaseError, last);
  Reset();
}

// Edited frequencies and nominal phases are lost, but in the grid alone: the channel keeps its old
// segments until SetUp runs.
void TPerf759::Reset() { Perf759Defaults(Grid(), Full); }

void TPerf759::Load(const TCustomIniFile& ini) {
  LoadBlocks(&ini, Full ? "7.5.9s" : "7.5.9", ReportBlocks());
  const int last = Rows() - 1;
  for (const auto& [first, second] : {std::pair{cS11Mag1, cS11Mag2}, std::pair{cS22Mag1, cS22Mag2},
                                      std::pair{cS11Phase1, cS11Phase2}, std::pair{cS22Phase1, cS22Phase2}}) {
    double unused = 0;
    // The first incomplete pair of columns ends the load before any mean, error or summary is
    // written. The result code alone matters here, not the extremum.
    if (RangeExtremum(unused, first, 0, second, last, &Grid(), false) <= ExtremumPartial) return;
  }
  Evaluate();
}

void TPerf759::CellEdited(int col, int row) {
  TTableGridModel& g = Grid();
  g.SetCell(col, row, PerfTypedNumber(g, col, row));
  // The edit may have been a frequency, so the sweep is rebuilt from the new cell. This happens
  // for an edit in any column and puts both traces back on S11, which does no harm to Measure, as
  // it selects its port itself.
  SetUp();
  Evaluate();
}

void TPerf759::Calibrate(int port) {
  if (!Host || port < 0 || port > 1) return;
  // The traces and the calibration data get the port before the calibration page takes over;
  // PageName tells the report which of the two pages to come back to.
  SelectPort(port);
  if (TChannel* channel = Host->ActiveChannel(); channel && channel->CalData) {
    CalDataOf(*channel->CalData).SetPortRefl(port);
  }
  Report.ReturnFromCalibration(TCalibrationPage::Full1Port, PageName());
}
