// The verification protocol's model: summary grids, item conclusions, the report file
// byte for byte, reading it back and the faults of reading.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/Errors.h"
#include "core/FileIO.h"
#include "tests/service/verification/PerfFixture.h"

namespace {

// Checks a verification report from cells set in memory to bytes on disk and back. FillGolden puts
// fixed values into a report, SaveReport must turn them into exactly GoldenReport, and LoadReport
// on a second report must bring back the same grids, including derived cells that the file does
// not hold. Cells are addressed column first, then row, both from zero, in the grids as in the
// file's Cell[column][row] keys. The last tests feed the loader odd, missing and unreadable files
// and check what it keeps, clears or refuses.
std::string Cell(const TPerfReport& report, TPerfGrid grid, int col, int row) {
  return report.Grid(grid)->GetCell(col, row);
}

// The golden fill: cells of three sections, inspection items 0, 2, 4 as pass, fail, pass,
// the periodic kind with its own date and adapters.
void FillGolden(TPerfReport& report) {
  report.SetPrimary(false);
  report.SerialNumber = "AB12CD34";
  // The primary page gets a date and adapters of its own that must not reach the file: with
  // Primary=0 the golden text carries the periodic page's values.
  report.Pages[PrimaryPage].Date = "01.01.2000";
  report.Pages[PrimaryPage].Adapters.fill("111111");
  report.Pages[PeriodicPage].Date = "13.12.2026";
  // The empty third adapter is deliberate: it must be written as a bare "Adapter3=" and not
  // skipped.
  report.Pages[PeriodicPage].Adapters = {"B12C34", "B12C35", "", "A", "B", "C"};
  TTableGridModel* g751 = report.Grid(TPerfGrid::T751);
  g751->SetCell(1, 0, "10");
  g751->SetCell(2, 0, "10.5");
  // Set after column 2 but saved before it, because cells are written column by column. The
  // Cyrillic text also shows the encoding: it is saved in code page 1251, one byte a letter.
  g751->SetCell(1, 1, "нет");
  TTableGridModel* g757b = report.Grid(TPerfGrid::T757b);
  g757b->SetCell(1, 2, "-12.5");
  // The decimal comma has to survive as typed; cells are kept as text.
  g757b->SetCell(1, 7, "3,25");
  g757b->SetCell(1, 12, "7");
  TTableGridModel* g7511 = report.Grid(TPerfGrid::T7511);
  for (int c = 0; c < 4; ++c) g7511->SetCell(c, 0, std::vector<std::string>{"0.0004", "0.0006", "0.0002", "0.0009"}[c]);
  // The derived cells are worked out from the inputs, so both calls come after the cells are set.
  EvaluateFixture751(report);
  EvaluateFixture7511(report);
  report.CycleInspection(0);  // pass
  report.CycleInspection(2);
  report.CycleInspection(2);  // fail
  // Item 4 belongs to the primary kind only, yet its conclusion is saved in this periodic report
  // too.
  report.SetConclusion(4, true);
}

// The Cell keys under [Report] hold conclusions as 1 or 0 by primary grid row, so item 4 appears
// as row 6. Rows sort by number, 7 before 12. Derived cells are absent: 7.5.1 has no Cell[3][0]
// and 7.5.11 no Cell[4][0].
const std::string GoldenReport =
    "[Report]\r\nPrimary=0\r\nS/N=AB12CD34\r\nDate=13.12.2026\r\n"
    "Adapter1=B12C34\r\nAdapter2=B12C35\r\nAdapter3=\r\nAdapter4=A\r\nAdapter5=B\r\nAdapter6=C\r\n"
    "Cell[4][0]=1\r\nCell[4][2]=0\r\nCell[4][6]=1\r\n\r\n"
    "[7.5.1]\r\nCell[1][0]=10\r\nCell[1][1]=\xED\xE5\xF2\r\nCell[2][0]=10.5\r\n\r\n"
    "[7.5.7b]\r\nCell[1][2]=-12.5\r\nCell[1][7]=3,25\r\nCell[1][12]=7\r\n\r\n"
    "[7.5.11]\r\nCell[0][0]=0.0004\r\nCell[1][0]=0.0006\r\nCell[2][0]=0.0002\r\nCell[3][0]=0.0009\r\n\r\n";

TEST(PerfReport, SummaryGridsHoldTheirRowsClausesAndLimits) {
  for (bool english : {false, true}) {
    TPerfReport report(english);
    const TTableGridModel* p = report.PrimaryGrid();
    const TTableGridModel* q = report.PeriodGrid();
    ASSERT_EQ(p->RowCount(), 46);
    ASSERT_EQ(q->RowCount(), 32);
    ASSERT_EQ(p->ColCount(), 5);
    EXPECT_TRUE(p->ReadOnly());
    EXPECT_EQ(p->GetCell(scClause, 44), "7.6.11");
    EXPECT_EQ(q->GetCell(scClause, 17), "7.6.8");
    // The exponent's minus is an en dash, not a hyphen, and is the same in both languages; the
    // text must match byte for byte.
    EXPECT_EQ(p->GetCell(scLimit, 9), "±5.0E–6");
    EXPECT_EQ(p->GetCell(scName, 45), "");
    if (english) {
      // The trailing space is part of the expected text, as in two of the Russian ones below.
      EXPECT_EQ(p->GetCell(scName, 19), "Harmonic Distortion ");
      EXPECT_EQ(p->GetCell(scName, 14), "Uncorrected System Perfomance:");
      EXPECT_EQ(p->GetCell(scLimit, 14), "Maximum");
      EXPECT_EQ(q->GetCell(scLimit, 29), "-120 dBm");
      EXPECT_EQ(p->Columns[1].Title(), "Guide;Section");
      EXPECT_EQ(report.PassText, "Pass");
      EXPECT_EQ(report.FailText, "Fail");
    } else {
      EXPECT_EQ(p->GetCell(scName, 41), "-15, -4.436 дБ ");
      EXPECT_EQ(q->GetCell(scName, 30), "Определение среднеквадратич. отклонения трассы");
      EXPECT_EQ(p->GetCell(scLimit, 14), "Не более ");
      EXPECT_EQ(p->Columns[2].Title(), "Данные;методики");
      EXPECT_EQ(report.PassText, "Соответствует");
      EXPECT_EQ(report.FailText, "Не соотв.");
    }
  }
}

TEST(PerfReport, ItemCellsLandInTheRowsOfEachKindThatHasThem) {
  TPerfReport report(true);
  // One call by item number fills both grids: item 15 is row 42 of the primary grid and row 28 of
  // the periodic one.
  report.SetConclusion(15, true);
  report.SetTestData(15, "-125");
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scConclusion, 42), "Pass");
  EXPECT_EQ(Cell(report, TPerfGrid::Period, scConclusion, 28), "Pass");
  EXPECT_EQ(Cell(report, TPerfGrid::Period, scTestData, 28), "-125");
  // Item 13 is periodic only, item 8 primary only: nothing spills into the other grid.
  report.SetConclusion(13, false);
  report.SetTestData(8, "-30");
  // Row 17 is item 13 in the periodic grid and item 8 in the primary one, so a write that reached
  // the wrong grid would show up in these three checks.
  EXPECT_EQ(Cell(report, TPerfGrid::Period, scConclusion, 17), "Fail");
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scTestData, 17), "-30");
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scConclusion, 17), "");
  int periodCells = 0;
  // Adds one for each filled cell. Only the "-125" of item 15 may count; a stray "-30" from item 8
  // would make it two.
  for (int r = 0; r < PeriodicRowCount; ++r) periodCells += !Cell(report, TPerfGrid::Period, scTestData, r).empty();
  EXPECT_EQ(periodCells, 1);
  report.ClearConclusion(15);
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scConclusion, 42), "");
  EXPECT_EQ(Cell(report, TPerfGrid::Period, scConclusion, 28), "");
  // Item 16 is still accepted, as the registry test shows, so 17 is the first number past the end.
  EXPECT_THROW(report.SetConclusion(17, true), std::out_of_range);
}

TEST(PerfReport, InspectionClicksCycleEmptyPassFailEmptyOnBothGrids) {
  for (bool english : {false, true}) {
    TPerfReport report(english);
    std::vector<std::string> primary, period;
    // Three clicks make the full round, so the third must bring the cell back to empty.
    for (int click = 0; click < 3; ++click) {
      report.CycleInspection(3);
      primary.push_back(Cell(report, TPerfGrid::Primary, scConclusion, 4));
      period.push_back(Cell(report, TPerfGrid::Period, scConclusion, 4));
    }
    EXPECT_EQ(primary, (std::vector<std::string>{report.PassText, report.FailText, ""}));
    EXPECT_EQ(period, primary);
  }
  // Item 4 is primary only: its clicks leave the periodic grid alone.
  TPerfReport report(true);
  report.CycleInspection(4);
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scConclusion, 6), "Pass");
  for (int r = 0; r < PeriodicRowCount; ++r) EXPECT_EQ(Cell(report, TPerfGrid::Period, scConclusion, r), "") << r;
}

TEST(PerfReport, SetPrimaryFiresOnlyOnAChange) {
  TPerfReport report(true);
  int fired = 0;
  report.PrimaryChanged = [&fired] { ++fired; };
  // A new report is already primary, so this sets the value it has and must not fire.
  report.SetPrimary(true);
  EXPECT_EQ(fired, 0);
  report.SetPrimary(false);
  report.SetPrimary(false);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(report.Primary());
}

TEST(PerfReport, TheRegistryKeepsTheReportOrderAndRefusesOtherNames) {
  TPerfReport report(true);
  std::vector<std::string> cleared;
  // Registering in reverse makes the two orders differ, so the clearing order checked below can
  // only come from PerfReportSections.
  for (auto it = PerfReportSections.rbegin(); it != PerfReportSections.rend(); ++it) {
    const std::string name(*it);
    // The name is captured by value because the local ends with each pass, while the callback runs
    // later, in ClearResults.
    report.RegisterSection({name, {}, [&cleared, name] { cleared.push_back(name); }, {}, {}});
  }
  report.SetTestData(16, "1");
  report.SetConclusion(0, true);
  report.ClearResults();
  EXPECT_EQ(cleared, std::vector<std::string>(PerfReportSections.begin(), PerfReportSections.end()));
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scTestData, 45), "");
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scConclusion, 0), "");
  // Clearing removes test data and conclusions but leaves the fixed texts of the row.
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scLimit, 45), "0.001 dB");
  EXPECT_THROW(report.RegisterSection({"7.5.7(1)d", {}, {}, {}, {}}), std::invalid_argument);
  EXPECT_NE(report.Section("7.5.9s"), nullptr);
  // "Report" heads the file's own first section and is not a registered one, so the lookup gives
  // null.
  EXPECT_EQ(report.Section("Report"), nullptr);
}

TEST(PerfReport, SavesTheGoldenReportInEitherLanguage) {
  for (bool english : {true, false}) {
    TPerfFixture fixture(english);
    FillGolden(*fixture.Report);
    // A bare name is enough here: the file lands in the fixture's report folder with .prf added.
    // Other tests give the full path.
    fixture.Report->ReportPath = "AB12CD34-3";
    fixture.Report->SaveReport();
    // The bytes are the same in both languages because conclusions are saved as 1 and 0, not as
    // the Pass and Fail texts.
    EXPECT_EQ(ReadBytes(fixture.ReportFile("AB12CD34-3.prf")), GoldenReport) << english;
  }
}

TEST(PerfReport, AReadReportBringsBackEveryCellAndRecomputesTheDerivedOnes) {
  TPerfFixture saved;
  FillGolden(*saved.Report);
  saved.Report->ReportPath = "AB12CD34-3";
  saved.Report->SaveReport();

  TPerfReport fresh(true);
  // The sections have to be registered before the load, since the tables' derived cells are
  // checked after it.
  RegisterFixtureSections(fresh);
  fresh.Pages[PrimaryPage].Date = "stays?";
  int pagesChanged = 0;
  fresh.PagesChanged = [&pagesChanged] { ++pagesChanged; };
  fresh.ReportPath = saved.ReportFile("AB12CD34-3.prf");
  fresh.LoadReport();
  EXPECT_FALSE(fresh.Primary());
  EXPECT_EQ(fresh.SerialNumber, "AB12CD34");
  // One notice covers the whole load, although both pages change in several fields.
  EXPECT_EQ(pagesChanged, 1);
  // The file holds a single date and adapter set, and the load gives it to both pages. This
  // replaces "stays?" on the primary page.
  for (const TPerfMainPage& page : fresh.Pages) {
    EXPECT_EQ(page.Serial, "AB12CD34");
    EXPECT_EQ(page.Date, "13.12.2026");
    EXPECT_EQ(page.Adapters, saved.Report->Pages[PeriodicPage].Adapters);
  }
  for (int g = 0; g < PerfGridCount; ++g) {
    const auto id = static_cast<TPerfGrid>(g);
    for (int c = 0; c < PerfGridCols(id); ++c) {
      for (int r = 0; r < PerfGridRows(id); ++r) {
        EXPECT_EQ(Cell(fresh, id, c, r), Cell(*saved.Report, id, c, r)) << PerfGridName(id) << " " << c << "," << r;
      }
    }
  }
  // Worked out from the loaded inputs as 10.5 - 10 = 0.5; the file has no such cell.
  EXPECT_EQ(Cell(fresh, TPerfGrid::T751, 3, 0), "0.5");
  // Also derived: the largest of 0.0004, 0.0006, 0.0002 and 0.0009.
  EXPECT_EQ(Cell(fresh, TPerfGrid::T7511, 4, 0), "0.0009");
  EXPECT_EQ(Cell(fresh, TPerfGrid::Period, scConclusion, 31), "Pass");
  EXPECT_EQ(Cell(fresh, TPerfGrid::Primary, scConclusion, 6), "Pass");
  EXPECT_EQ(Cell(fresh, TPerfGrid::Period, scConclusion, 2), "Fail");

  // Saved again unchanged, it is the same file.
  fresh.SaveReport();
  // Matching bytes also prove that the recomputed cells did not slip into the file.
  EXPECT_EQ(ReadBytes(saved.ReportFile("AB12CD34-3.prf")), GoldenReport);
}

TEST(PerfReport, AReportWithoutResultsIsNoFileAndRemovesTheOldOne) {
  TPerfFixture fixture;
  const std::string path = fixture.ReportFile("K2900023-1.prf");
  WriteBytes(path, "[Report]\r\nPrimary=1\r\n\r\n");
  // A serial number and a date alone are no results: with no cell filled, the save must delete the
  // file written above.
  fixture.Report->SerialNumber = "K2900023";
  fixture.Report->Pages[PrimaryPage].Date = "13.12.2026";
  fixture.Report->ReportPath = path;
  fixture.Report->SaveReport();
  EXPECT_FALSE(std::filesystem::exists(path));
  // The second save finds nothing to delete and must pass quietly.
  fixture.Report->SaveReport();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PerfReport, AnyBytesLoadAndMissingKeysKeepWhatWasThere) {
  TPerfFixture fixture;
  TPerfReport& report = *fixture.Report;
  report.SetPrimary(false);
  report.SerialNumber = "KEEP0001";
  report.Pages[PrimaryPage].Adapters[2] = "kept";
  report.ReportPath = fixture.ReportFile("odd.prf");
  // Stray bytes (no UTF-8, so read as code page 1251), a kind that is no integer, a
  // conclusion that is no bool, cells that are no numbers.
  WriteBytes(report.ReportPath,
             std::string("\xFF\xFE") + std::string(1, '\0') + "garbage\r\n[Report]\nPrimary=yes\nDate=\xF1\xE5\xE3\n"
             "Cell[4][1]=maybe\n[7.5.11]\nCell[0][0]=nan\nCell[1][0]=1e999\nCell[2][0]=\x01\x02\n");
  ASSERT_NO_THROW(report.LoadReport());
  // "yes" is no integer, so the kind set before the load stays periodic.
  EXPECT_FALSE(report.Primary());
  EXPECT_EQ(report.SerialNumber, "KEEP0001");
  EXPECT_EQ(report.Pages[PeriodicPage].Date, "сег");
  EXPECT_EQ(report.Pages[PrimaryPage].Adapters[2], "kept");
  // A conclusion key that is present but unreadable counts as a fail, not as an empty cell.
  EXPECT_EQ(Cell(report, TPerfGrid::Primary, scConclusion, 1), "Fail");
  EXPECT_EQ(Cell(report, TPerfGrid::T7511, 0, 0), "nan");
  // Texts that are no numbers leave the item open.
  EXPECT_EQ(Cell(report, TPerfGrid::T7511, 4, 0), "");
  EXPECT_EQ(Cell(report, TPerfGrid::Period, scConclusion, 31), "");

  // UTF-8 reads as UTF-8.
  WriteBytes(report.ReportPath, "[Report]\r\nDate=\xD1\x81\xD0\xB5\xD0\xB3\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8F\r\n");
  report.LoadReport();
  EXPECT_EQ(report.Pages[PrimaryPage].Date, "сегодня");

  // A report that is not there reads as empty.
  report.ReportPath = fixture.ReportFile("missing");
  ASSERT_NO_THROW(report.LoadReport());
  // The load that put "nan" here was followed by two without a [7.5.11] section. Table cells are
  // replaced by each load, whereas missing header keys keep their old values.
  EXPECT_EQ(Cell(report, TPerfGrid::T7511, 0, 0), "");
}

TEST(PerfReport, AReportThatCannotBeReadThrowsNamingItAndChangesNothing) {
  TPerfFixture fixture;
  TPerfReport& report = *fixture.Report;
  report.Grid(TPerfGrid::T7511)->SetCell(0, 0, "0.5");
  const std::string folder = fixture.ReportFile("folder.prf");
  // A folder under the report's name exists but cannot be read, which must throw, unlike a missing
  // file, which loads as empty.
  std::filesystem::create_directories(folder);
  report.ReportPath = folder;
  try {
    report.LoadReport();
    ADD_FAILURE() << "a folder loaded as a report";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Path, folder);
    EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
  }

  const std::string path = fixture.ReportFile("AB12CD34-1.prf");
  WriteBytes(path, GoldenReport);
  auto faults = std::make_unique<TFileFaults>();
  // Only the read step fails, with EIO; zero lets the other steps go on.
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Read ? EIO : 0; };
  TAppContext::Instance().Install(std::move(faults));
  report.ReportPath = path;
  EXPECT_THROW(report.LoadReport(), EFileError);
  // The golden file would set Primary to false and this cell to "0.0004", so a load applied in
  // part before the failure would show.
  EXPECT_TRUE(report.Primary());
  EXPECT_EQ(Cell(report, TPerfGrid::T7511, 0, 0), "0.5");
  EXPECT_EQ(ReadBytes(path), GoldenReport);
}

}  // namespace
