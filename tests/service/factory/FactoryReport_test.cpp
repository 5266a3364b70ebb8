// The factory protocol's model: the protocol table, the report file byte for byte, its
// reading back with every derived cell recomputed, and reports from elsewhere.

#include <gtest/gtest.h>

#include "core/FileIO.h"
#include "tests/service/factory/FactoryFixture.h"

namespace {

TEST(FactoryProtocol, TheTableHoldsEveryTestsRowsNumbersAndLimits) {
  TFactoryReport report(false);
  const TTableGridModel* g = report.Protocol();
  ASSERT_EQ(g->ColCount(), 5);
  ASSERT_EQ(g->RowCount(), 49);
  EXPECT_TRUE(g->ReadOnly());
  EXPECT_EQ(g->Columns[1].Title(), "Номер;пункта;методики");
  // Test numbers stand in the first row of each test and nowhere else.
  int numbered = 0;
  for (int r = 0; r < 49; ++r) numbered += g->GetCell(1, r).empty() ? 0 : 1;
  EXPECT_EQ(numbered, 16);
  for (int t = 0; t < 16; ++t) EXPECT_EQ(g->GetCell(1, FactoryProtocolRow[static_cast<std::size_t>(t)]), std::to_string(t + 1));
  const struct {
    int Col, Row;
    const char* Text;
  } cells[] = {
      {0, 0, "Внешний осмотр"},  {2, 1, "±0.04 мм"},   {2, 3, "Не более"},    {2, 12, "0.150 дБ"},
      {0, 17, ""},               {2, 21, "3 за 8 час."}, {2, 26, "Не менее"}, {2, 32, "3 дБ "},
      {2, 33, "2 дБ "},          {2, 34, "Не более "}, {0, 47, "Линейное изменение аттенюатора 62 - 0 дБ"},
      {2, 48, "0.05 дБ"},        {2, 9, ""},
  };
  for (const auto& c : cells) EXPECT_EQ(g->GetCell(c.Col, c.Row), c.Text) << c.Col << "," << c.Row;
}

TEST(FactoryProtocol, TestOneTogglesBetweenPassAndFailInTheLanguageOfTheForm) {
  TFactoryReport russian(false);
  EXPECT_EQ(russian.PassText, "Соответствует");
  EXPECT_EQ(russian.FailText, "Не соотв.");
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    russian.ToggleTest1();
    seen.push_back(russian.Protocol()->GetCell(4, 0));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Соответствует", "Не соотв.", "Соответствует"}));
  // Any other text (a report of the other language, a hand-edited one) becomes the pass.
  russian.Protocol()->SetCell(4, 0, "Pass");
  russian.ToggleTest1();
  EXPECT_EQ(russian.Protocol()->GetCell(4, 0), "Соответствует");
}

TEST(FactoryProtocol, SectionsOutsideTheReportAreRefused) {
  TFactoryReport report(true);
  EXPECT_THROW(report.RegisterSection({"16", {}, {}, {}}), std::invalid_argument);
  EXPECT_EQ(report.Section("16"), nullptr);
  EXPECT_EQ(report.Section("15a")->Name, "15a");
}

class FactoryReportFile : public ::testing::Test {
 protected:
  // What the golden report holds, typed into the fixture's grids.
  void FillGolden(TFactoryReport& r) {
    r.SerialNumber = "AB12CD34";
    r.Date = "13.12.2026";
    r.ReportPath = "AB12CD34";
    r.Grid("gr2")->SetCell(1, 0, "5.25");
    r.Grid("gr2")->SetCell(1, 1, "5.19");
    r.Grid("gr5")->SetCell(2, 0, "0.013");
    r.Grid("gr5")->SetCell(1, 12, "0.012");
    r.Grid("gr5")->SetCell(1, 0, "0.011");
    r.Grid("gr13")->SetCell(16, 8, "1.5");
    r.Grid("gr15")->SetCell(1, 1, "-57");
    r.Grid("gr13a")->SetCell(1, 0, "3000");
    r.Grid("gr13a")->SetCell(0, 0, "2048");
    r.Grid("gr16")->SetCell(2, 3, "0.02");
    r.ToggleTest1();
  }

  TFactoryFixture Fixture;
};

const char* const FactoryGoldenFile =
    "[Report]\r\nS/N=AB12CD34\r\nDate=13.12.2026\r\nCell[4][0]=Pass\r\n\r\n"
    "[2]\r\nCell[1][0]=5.25\r\nCell[1][1]=5.19\r\n\r\n"
    "[5]\r\nCell[1][0]=0.011\r\nCell[1][12]=0.012\r\nCell[2][0]=0.013\r\n\r\n"
    "[13]\r\nCell[16][8]=1.5\r\n\r\n"
    "[15a]\r\nCell[1][1]=-57\r\n\r\n"
    "[13a]\r\nCell[0][0]=2048\r\nCell[1][0]=3000\r\n\r\n"
    "[15]\r\nCell[2][3]=0.02\r\n\r\n";

TEST_F(FactoryReportFile, SavesTheGoldenFileAndReadsItBackWithEveryResultRecomputed) {
  TFactoryReport& english = *Fixture.Report;
  FillGolden(english);
  english.SaveReport();
  EXPECT_EQ(ReadBytes(Fixture.ReportFile("AB12CD34.fct")), FactoryGoldenFile);

  auto russian = TFactoryFixture::Make(false);
  int headers = 0;
  russian->HeaderChanged = [&headers] { ++headers; };
  russian->ReportPath = Fixture.ReportFile("AB12CD34.fct");
  russian->LoadReport();
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(russian->SerialNumber, "AB12CD34");
  EXPECT_EQ(russian->Date, "13.12.2026");
  // Every stored cell returns.
  for (const char* name : {"2", "5", "13", "15a", "13a", "15"}) {
    for (const TPerfBlock& block : english.Section(name)->Blocks) {
      const TTableGridModel* to = russian->Section(name)->Blocks.front().Grid;
      for (int c = block.FirstCol; c <= block.LastCol; ++c) {
        for (int r = block.FirstRow; r <= block.LastRow; ++r) {
          EXPECT_EQ(to->GetCell(c, r), block.Grid->GetCell(c, r)) << name << " " << c << " " << r;
        }
      }
    }
  }
  const TTableGridModel* p = russian->Protocol();
  EXPECT_EQ(russian->Grid("gr2")->GetCell(3, 0), "0.03");
  EXPECT_EQ(russian->Grid("gr2")->GetCell(3, 1), "-0.03");
  EXPECT_EQ(p->GetCell(3, 1), "0.03");
  EXPECT_EQ(p->GetCell(4, 1), "Соответствует");
  EXPECT_EQ(russian->Grid("gr5")->GetCell(4, 0), "0.013");
  EXPECT_EQ(p->GetCell(3, 16), "0.013");
  EXPECT_EQ(p->GetCell(4, 16), "Соответствует");
  // The tests without results have none in the protocol either.
  for (int row : {3, 6, 24}) EXPECT_EQ(p->GetCell(4, row), "") << row;
  // Test 1's conclusion is stored as its text: "Pass" is no Russian pass text.
  EXPECT_EQ(p->GetCell(4, 0), "Pass");
  russian->ToggleTest1();
  EXPECT_EQ(p->GetCell(4, 0), "Соответствует");
}

TEST_F(FactoryReportFile, AReportWithoutResultsLeavesNoFile) {
  TFactoryReport& r = *Fixture.Report;
  const std::string path = Fixture.ReportFile("AB12CD34.fct");
  WriteBytes(path, FactoryGoldenFile);
  r.SerialNumber = "AB12CD34";
  r.ReportPath = path;
  r.Date = "13.12.2026";
  r.SaveReport();
  EXPECT_FALSE(std::filesystem::exists(path));
  // The test 1 conclusion alone is a result.
  r.ToggleTest1();
  r.SaveReport();
  EXPECT_EQ(ReadBytes(path), "[Report]\r\nS/N=AB12CD34\r\nDate=13.12.2026\r\nCell[4][0]=Pass\r\n\r\n");
}

TEST_F(FactoryReportFile, ClearResultsEmptiesEveryResultAndEveryConclusion) {
  TFactoryReport& r = *Fixture.Report;
  FillGolden(r);
  r.Grid("gr9")->SetCell(1, 0, "0.004");
  r.Grid("gr9")->SetCell(1, 1, "0.003");
  EvaluateFactoryTest9(r);
  EvaluateFactoryTest2(r);
  ASSERT_EQ(r.Protocol()->GetCell(4, 24), r.PassText);
  r.ClearResults();
  for (int row = 0; row < 49; ++row) {
    EXPECT_EQ(r.Protocol()->GetCell(3, row), "") << row;
    EXPECT_EQ(r.Protocol()->GetCell(4, row), "") << row;
  }
  for (const char* grid : {"gr2", "gr9"}) EXPECT_EQ(r.Grid(grid)->GetCell(1, 0), "") << grid;
  EXPECT_EQ(r.Grid("gr2")->GetCell(3, 0), "");
  EXPECT_EQ(r.Grid("gr9")->GetCell(2, 0), "");
  // The fixed cells stay.
  EXPECT_EQ(r.Grid("gr2")->GetCell(2, 1), "5.22");
  EXPECT_EQ(r.Grid("gr4")->GetCell(0, 19), "S22");
  EXPECT_EQ(r.Protocol()->GetCell(2, 1), "±0.04 мм");
}

TEST_F(FactoryReportFile, ReportsFromElsewhereLoadAsTheyStand) {
  // 1251 and UTF-8, a date of any form, "," in numbers, keys outside the blocks, a
  // conclusion that is neither word, bytes that are no text.
  const std::string path = Fixture.ReportFile("QX000001.fct");
  WriteBytes(path,
             "[Report]\nS/N=QX000001\nDate=7 \xEC\xE0\xF0\xF2\xE0 2026\nCell[4][0]=ok\n"
             "[2]\nCell[1][0]=5,25\nCell[3][0]=9\nCell[1][5]=1\nCell[0][0]=x\n"
             "[9]\nCell[1][0]=0,004\nCell[1][1]=\x01\xFF\n[99]\nCell[1][0]=1\n");
  TFactoryReport& r = *Fixture.Report;
  r.ReportPath = path;
  r.LoadReport();
  EXPECT_EQ(r.SerialNumber, "QX000001");
  EXPECT_EQ(r.Date, "7 марта 2026");
  EXPECT_EQ(r.Grid("gr2")->GetCell(1, 0), "5,25");
  EXPECT_EQ(r.Grid("gr2")->GetCell(3, 0), "0.03");  // derived, not the file's
  EXPECT_EQ(r.Grid("gr2")->GetCell(0, 0), "1");     // fixed, not the file's
  EXPECT_EQ(r.Protocol()->GetCell(4, 1), "");       // port 2 missing
  EXPECT_EQ(r.Grid("gr9")->GetCell(2, 0), "0.004");
  EXPECT_EQ(r.Protocol()->GetCell(4, 24), "");
  r.ToggleTest1();
  EXPECT_EQ(r.Protocol()->GetCell(4, 0), "Pass");

  // A missing file reads as empty: every value stays as it was.
  r.ReportPath = Fixture.ReportFile("none.fct");
  r.LoadReport();
  EXPECT_EQ(r.SerialNumber, "QX000001");
  EXPECT_EQ(r.Grid("gr2")->GetCell(1, 0), "");
}

}  // namespace
