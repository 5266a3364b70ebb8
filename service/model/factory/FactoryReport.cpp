/*
 * Holds the acceptance protocol as grids of text cells together with a fixed array of test
 * sections, and moves both to and from the report file. The constructor builds the protocol table
 * and names the sections; tests then add grids and register their blocks and callbacks. Clearing
 * and loading both change the raw cells first and then call each section's Evaluate, which refills
 * what is derived from them. For that reason the file carries only the header, test 1's conclusion
 * and the sections' blocks.
 */
#include "service/model/factory/FactoryReport.h"

#include <cmath>
#include <stdexcept>

#include "controls/model/TableGrid.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "service/model/verification/PerfItems.h"

namespace {

// The section of the report's own keys and test 1's conclusion.
const std::string FactoryReportHead = "Report";

void FillFactoryProtocol(TTableGridModel& grid) {
  grid.BeginUpdate();
  for (int c = 0; c < FactoryProtocolCols; ++c) {
    grid.Columns[c].SetTitle(std::string(FactoryProtocolTitles[static_cast<std::size_t>(c)]));
  }
  for (int r = 0; r < FactoryProtocolRows; ++r) {
    const TFactoryProtocolText& row = FactoryProtocolTexts[static_cast<std::size_t>(r)];
    grid.SetCell(fcName, r, std::string(row.Name));
    grid.SetCell(fcLimit, r, std::string(row.Limit));
  }
  // Only the first row of a test gets its number: index 2 writes "3" into row 3, and rows 4 and 5
  // stay without one.
  for (int t = 0; t < FactoryTestCount; ++t) {
    grid.SetCell(fcNumber, FactoryProtocolRow[static_cast<std::size_t>(t)], std::to_string(t + 1));
  }
  grid.SetReadOnly(true);
  grid.EndUpdate();
}

}  // namespace

// Titles beyond the last column are dropped; columns without a title in the list keep theirs.
void SetFactoryTitles(TTableGridModel* grid, std::initializer_list<std::string_view> titles) {
  int c = 0;
  for (const std::string_view title : titles) {
    if (c >= grid->ColCount()) return;
    grid->Columns[c++].SetTitle(std::string(title));
  }
}

// Halves round upwards for negative values too: with step 1, 2.5 becomes 3 and -2.5 becomes -2.
std::string FactoryRoundedText(double x, double step) { return PerfValueText(std::floor(x / step + 0.5) * step); }

TFactoryReport::TFactoryReport(bool english, TGridSource source)
    : English(english), PassText(PassWord(english)), FailText(FailWord(english)), Source(std::move(source)) {
  FProtocol = AddGrid("grProtocol", FactoryProtocolCols, FactoryProtocolRows);
  FillFactoryProtocol(*FProtocol);
  for (int i = 0; i < FactorySectionCount; ++i) {
    // A section that no test registers keeps this name with no blocks and no callbacks, so the
    // loops over Sections need no special case.
    Sections[static_cast<std::size_t>(i)].Name = FactoryReportSections[static_cast<std::size_t>(i)];
  }
}

// Defined here because destroying OwnedGrids needs the complete TTableGridModel, which the header
// only declares.
TFactoryReport::~TFactoryReport() = default;

// Grids lists every grid by plain pointer; OwnedGrids only keeps alive those the source did not
// supply. Adding a known name reshapes the same object, so pointers handed out earlier stay valid.
TTableGridModel* TFactoryReport::AddGrid(const std::string& name, int cols, int rows) {
  TTableGridModel* grid = Grid(name);
  if (!grid) {
    grid = Source ? Source(name) : nullptr;
    if (!grid) {
      auto owned = std::make_unique<TTableGridModel>();
      grid = owned.get();
      OwnedGrids[name] = std::move(owned);
    }
    Grids[name] = grid;
  }
  grid->SetColCount(cols);
  grid->SetRowCount(rows);
  return grid;
}

TTableGridModel* TFactoryReport::Grid(std::string_view name) const {
  const auto it = Grids.find(name);
  return it == Grids.end() ? nullptr : it->second;
}

void TFactoryReport::RegisterSection(TFactorySection section) {
  // The index is taken before the section is moved, and an unknown name throws before anything is
  // replaced.
  const int index = FactorySectionIndex(section.Name);
  if (index < 0) throw std::invalid_argument("no factory report section \"" + section.Name + "\"");
  Sections[static_cast<std::size_t>(index)] = std::move(section);
}

const TFactorySection* TFactoryReport::Section(std::string_view name) const {
  const int index = FactorySectionIndex(name);
  return index < 0 ? nullptr : &Sections[static_cast<std::size_t>(index)];
}

// Turns a test index into its first protocol row, so index 3 writes to row 6. An index outside 0
// to 15 throws std::out_of_range.
void TFactoryReport::WriteTestCell(int test, int col, const std::string& text) {
  FProtocol->SetCell(col, FactoryProtocolRow.at(static_cast<std::size_t>(test)), text);
}

void TFactoryReport::SetConclusion(int test, bool pass) { WriteTestCell(test, fcConclusion, pass ? PassText : FailText); }
void TFactoryReport::ClearConclusion(int test) { WriteTestCell(test, fcConclusion, ""); }
void TFactoryReport::SetTestData(int test, const std::string& text) { WriteTestCell(test, fcTestData, text); }
void TFactoryReport::SetProtocolData(int row, const std::string& text) { FProtocol->SetCell(fcTestData, row, text); }

void TFactoryReport::JudgeValue(int test, int row, bool complete, double value, bool pass) {
  SetProtocolData(row, complete ? PerfValueText(value) : "");
  if (complete) {
    SetConclusion(test, pass);
  } else {
    ClearConclusion(test);
  }
  NotifyEvaluated(test);
}

void TFactoryReport::ToggleTest1() { SetConclusion(0, FProtocol->GetCell(fcConclusion, 0) != PassText); }

void TFactoryReport::ClearResults() {
  // This also empties test 1's conclusion, which belongs to no section.
  ClearGridCells(FProtocol, fcTestData, 0, fcConclusion, FactoryProtocolRows - 1);
  for (const TFactorySection& section : Sections) {
    if (section.Clear) {
      section.Clear();
    } else {
      ClearBlocks(section.Blocks);
    }
    if (section.Evaluate) section.Evaluate();
  }
}

void TFactoryReport::SaveReport() {
  const std::string path = MakeFactoryReportPath(ReportPath, true);
  TFastIni ini(path, TIniOpen::Replace);
  ini.WriteString(FactoryReportHead, "S/N", SerialNumber);
  ini.WriteString(FactoryReportHead, "Date", Date);
  bool written = SaveGridCells(&ini, FactoryReportHead, FProtocol, fcConclusion, 0, fcConclusion, 0);
  for (const TFactorySection& section : Sections) {
    // SaveBlocks is called for every section and its result only raises the flag. Joining the
    // calls with || would stop writing sections after the first one with results.
    if (SaveBlocks(&ini, section.Name, section.Blocks)) written = true;
  }
  FinishReportFile(ini, path, written);
}

void TFactoryReport::LoadReport() {
  // Opened before any member changes, so an exception leaves the model as it was.
  const std::unique_ptr<TFastIni> file = OpenReportFile(MakeFactoryReportPath(ReportPath, false), FactoryReportHead);
  const TFastIni& ini = *file;
  // The current value is the default, so a missing key keeps it.
  SerialNumber = ini.ReadString(FactoryReportHead, "S/N", SerialNumber);
  Date = ini.ReadString(FactoryReportHead, "Date", Date);
  if (HeaderChanged) HeaderChanged();
  LoadGridCells(&ini, FactoryReportHead, FProtocol, fcConclusion, 0, fcConclusion, 0);
  for (const TFactorySection& section : Sections) {
    LoadBlocks(&ini, section.Name, section.Blocks);
    // Runs right after the section's own blocks are loaded and before later sections are read, so
    // an Evaluate must not depend on a later section's cells.
    if (section.Evaluate) section.Evaluate();
  }
}
