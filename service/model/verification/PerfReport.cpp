/*
 * Shapes the protocol's grids, fills the summaries' fixed texts and moves results between the
 * model and the report file. Item results pass through one writer that puts them in both
 * summaries, so switching the kind needs no copying. Only the inspection conclusions are stored
 * under the report's own section. The others come back when a section's Load or Evaluate runs on
 * the loaded data. Loading sets only the conclusions the file has, so old results must be cleared
 * before it.
 */
#include "service/model/verification/PerfReport.h"

#include <stdexcept>

#include "controls/model/TableGrid.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"

namespace {

struct TPerfGridShapeRow {
  std::string_view Name;
  int Rows;
  int Cols;
};

// Indexed by the enumerator's value, so the rows must keep the order of TPerfGrid: T757a is 8 and
// finds "gr757a" with 21 rows and 9 columns. A forgotten last row would still compile, leaving an
// empty name and a size of 0 by 0.
constexpr std::array<TPerfGridShapeRow, PerfGridCount> PerfGridShapes{{
    {"grPrimary", PrimaryRowCount, SummaryColumnCount},
    {"grPeriod", PeriodicRowCount, SummaryColumnCount},
    {"gr751", 2, 4},
    {"gr752", 10, 12},
    {"gr753", 3, 3},
    {"gr754", 3, 2},
    {"gr755", 2, 11},
    {"gr756", 1, 1},
    {"gr757a", 21, 9},
    {"gr757b", 15, 12},
    {"gr758", 9, 8},
    {"gr759", 6, 21},
    {"gr759s", 13, 21},
    {"gr7510", 1, 4},
    {"gr7511", 1, 5},
}};

const TPerfGridShapeRow& PerfShapeOf(TPerfGrid grid) { return PerfGridShapes.at(static_cast<std::size_t>(grid)); }

// The section of the report's own keys and the inspection conclusions.
const std::string PerfReportHead = "Report";

// The grid must have its full size already, as no row or column is added here. Names fill the rows
// from 0 on without gaps, while clauses and limits name their own row.
void FillPerfSummary(TTableGridModel& grid, const TSummaryTexts& texts) {
  grid.BeginUpdate();
  for (int c = 0; c < SummaryColumnCount; ++c) grid.Columns[c].SetTitle(std::string(texts.Titles[c]));
  for (std::size_t r = 0; r < texts.Names.size(); ++r) grid.SetCell(scName, static_cast<int>(r), std::string(texts.Names[r]));
  for (const auto& [row, text] : texts.Clauses) grid.SetCell(scClause, row, std::string(text));
  for (const auto& [row, text] : texts.Limits) grid.SetCell(scLimit, row, std::string(text));
  grid.SetReadOnly(true);
  grid.EndUpdate();
}

std::string PerfAdapterKey(int i) { return "Adapter" + std::to_string(i + 1); }

}  // namespace

std::string_view PerfGridName(TPerfGrid grid) { return PerfShapeOf(grid).Name; }
int PerfGridRows(TPerfGrid grid) { return PerfShapeOf(grid).Rows; }
int PerfGridCols(TPerfGrid grid) { return PerfShapeOf(grid).Cols; }

// The match is exact: "7.5.7" gives -1, because only "7.5.7a" and "7.5.7b" are sections.
int PerfSectionIndex(std::string_view name) {
  for (int i = 0; i < PerfSectionCount; ++i) {
    if (PerfReportSections[static_cast<std::size_t>(i)] == name) return i;
  }
  return -1;
}

TPerfReport::TPerfReport(bool english, const TGridSource& source)
    : English(english), PassText(PassWord(english)), FailText(FailWord(english)) {
  for (int i = 0; i < PerfGridCount; ++i) {
    const auto id = static_cast<TPerfGrid>(i);
    TTableGridModel* grid = source ? source(id) : nullptr;
    // Decided grid by grid: a source that returns null for one grid gets an owned one in its
    // place, so Grid() never returns null for an enumerator.
    if (!grid) {
      OwnedGrids[static_cast<std::size_t>(i)] = std::make_unique<TTableGridModel>();
      grid = OwnedGrids[static_cast<std::size_t>(i)].get();
    }
    Grids[static_cast<std::size_t>(i)] = grid;
    grid->SetColCount(PerfShapeOf(id).Cols);
    grid->SetRowCount(PerfShapeOf(id).Rows);
  }
  FillPerfSummary(*PrimaryGrid(), PrimarySummaryTexts(english));
  FillPerfSummary(*PeriodGrid(), PeriodicSummaryTexts(english));
  // Named up front because saving and loading walk all the sections, including those no page has
  // registered. Such a section has no blocks and no callbacks.
  for (int i = 0; i < PerfSectionCount; ++i) Sections[static_cast<std::size_t>(i)].Name = PerfReportSections[static_cast<std::size_t>(i)];
}

TPerfReport::~TPerfReport() {
  // The timer's callback holds this object, so it must not outlive it. It is stopped on the loop
  // that started it, since Loop may have been set to another one since.
  if (ReturnTimer != 0 && ReturnLoop) ReturnLoop->stopTimer(ReturnTimer);
  // The main window must not call back into a form that is gone.
  if (Away && Host) Host->SetCalibrationReturn(AwayPage, {});
}

void TPerfReport::SetPrimary(bool primary) {
  if (FPrimary == primary) return;
  // Stored before the hook runs, so that a handler asking Primary() or CurrentPage() gets the new
  // kind.
  FPrimary = primary;
  if (PrimaryChanged) PrimaryChanged();
}

void TPerfReport::RegisterSection(TPerfSection section) {
  const int index = PerfSectionIndex(section.Name);
  if (index < 0) throw std::invalid_argument("no report section \"" + section.Name + "\"");
  // Replaces the whole entry, callbacks included. A pointer obtained from Section() stays valid,
  // but shows the new contents.
  Sections[static_cast<std::size_t>(index)] = std::move(section);
}

const TPerfSection* TPerfReport::Section(std::string_view name) const {
  const int index = PerfSectionIndex(name);
  return index < 0 ? nullptr : &Sections[static_cast<std::size_t>(index)];
}

// An item outside 0 to 16 throws std::out_of_range. A row of -1 skips that summary, so an item of
// one kind only is written once.
void TPerfReport::WriteItemCell(int item, int col, const std::string& text) {
  const TVerificationItem& it = VerificationItems.at(static_cast<std::size_t>(item));
  if (it.PrimaryRow >= 0) PrimaryGrid()->SetCell(col, it.PrimaryRow, text);
  if (it.PeriodicRow >= 0) PeriodGrid()->SetCell(col, it.PeriodicRow, text);
}

void TPerfReport::SetConclusion(int item, bool pass) { WriteItemCell(item, scConclusion, pass ? PassText : FailText); }
void TPerfReport::ClearConclusion(int item) { WriteItemCell(item, scConclusion, ""); }
void TPerfReport::SetTestData(int item, const std::string& text) { WriteItemCell(item, scTestData, text); }

// The item must have a primary row, since the present state is read there alone. Text that is
// neither conclusion word counts as empty and becomes a pass.
void TPerfReport::CycleInspection(int item) {
  const TVerificationItem& it = VerificationItems.at(static_cast<std::size_t>(item));
  const std::string now = PrimaryGrid()->GetCell(scConclusion, it.PrimaryRow);
  if (now == PassText) {
    SetConclusion(item, false);
  } else if (now == FailText) {
    ClearConclusion(item);
  } else {
    SetConclusion(item, true);
  }
}

void TPerfReport::ClearResults() {
  for (TTableGridModel* grid : {PrimaryGrid(), PeriodGrid()}) {
    ClearGridCells(grid, scTestData, 0, scConclusion, grid->RowCount() - 1);
  }
  for (const TPerfSection& section : Sections) {
    if (section.Clear) {
      section.Clear();
    } else {
      ClearBlocks(section.Blocks);
    }
  }
}

// An item not yet judged writes no key, which keeps it apart from a fail, stored as false. The
// flag is only ever raised here, never reset.
void TPerfReport::SaveConclusions(TCustomIniFile& ini, bool& written) const {
  for (int item = 0; item < InspectionItemCount; ++item) {
    const int row = VerificationItems[static_cast<std::size_t>(item)].PrimaryRow;
    const std::string cell = PrimaryGrid()->GetCell(scConclusion, row);
    if (cell.empty()) continue;
    ini.WriteBool(PerfReportHead, PerfCellKey(scConclusion, row), cell == PassText);
    written = true;
  }
}

// The file holds booleans, not words, so a report saved in one language shows the other's words
// when loaded there. SetConclusion also fills the periodic summary, although the key names the
// primary row.
void TPerfReport::LoadConclusions(const TCustomIniFile& ini) {
  for (int item = 0; item < InspectionItemCount; ++item) {
    const std::string key = PerfCellKey(scConclusion, VerificationItems[static_cast<std::size_t>(item)].PrimaryRow);
    if (ini.ValueExists(PerfReportHead, key)) SetConclusion(item, ini.ReadBool(PerfReportHead, key, false));
  }
}

void TPerfReport::SaveReport() {
  const std::string path = MakePerfReportPath(ReportPath, true);
  TFastIni ini(path, TIniOpen::Replace);
  ini.WriteBool(PerfReportHead, "Primary", FPrimary);
  ini.WriteString(PerfReportHead, "S/N", SerialNumber);
  // Only the current kind's date and adapters are saved; loading puts them on both pages.
  const TPerfMainPage& page = CurrentPage();
  ini.WriteString(PerfReportHead, "Date", page.Date);
  for (int i = 0; i < 6; ++i) ini.WriteString(PerfReportHead, PerfAdapterKey(i), page.Adapters[static_cast<std::size_t>(i)]);
  bool written = false;
  SaveConclusions(ini, written);
  for (const TPerfSection& section : Sections) {
    // The call must run for every section: written as "written || SaveBlocks(...)", it would skip
    // all sections after the first one with data.
    if (SaveBlocks(&ini, section.Name, section.Blocks)) written = true;
  }
  FinishReportFile(ini, path, written);
}

void TPerfReport::LoadReport() {
  // Opened before any field is touched, so a throw leaves the model as it was. Below, each present
  // value serves as the default, so a key the file lacks changes nothing.
  const std::unique_ptr<TFastIni> file = OpenReportFile(MakePerfReportPath(ReportPath, false), PerfReportHead);
  const TFastIni& ini = *file;
  SetPrimary(ini.ReadBool(PerfReportHead, "Primary", FPrimary));
  SerialNumber = ini.ReadString(PerfReportHead, "S/N", SerialNumber);
  Pages[PrimaryPage].Serial = SerialNumber;
  Pages[PeriodicPage].Serial = SerialNumber;
  for (TPerfMainPage& page : Pages) {
    page.Date = ini.ReadString(PerfReportHead, "Date", page.Date);
    for (int i = 0; i < 6; ++i) {
      std::string& adapter = page.Adapters[static_cast<std::size_t>(i)];
      adapter = ini.ReadString(PerfReportHead, PerfAdapterKey(i), adapter);
    }
  }
  if (PagesChanged) PagesChanged();
  LoadConclusions(ini);
  for (const TPerfSection& section : Sections) {
    if (section.Load) {
      section.Load(ini);
      continue;
    }
    LoadBlocks(&ini, section.Name, section.Blocks);
    if (section.Evaluate) section.Evaluate();
  }
}
