// The source, port and noise pages on the verification form, offscreen, over the service
// bench: a page's set-up when it shows and its hide, the buttons driving the models, the
// labels following the evaluation, and the texts in both languages.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "controls/TableGrid.h"
#include "engine/ranges/MeasParam.h"
#include "core/DataFolders.h"
#include "service/PerformanceTest.h"
#include "tests/service/perfgui/GridTitlesFit.h"
#include "tests/support/ServiceBench/ServiceBench.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/GuiTest.h"

namespace {

class Perf75PagesForm : public ::testing::Test {
 protected:
  void SetUp() override { Bench.Sweep(21, 1e6, 3e9, 1000, 2); }
  void TearDown() override { Form.reset(); }
  TPerformanceTest& Make(bool english) {
    Lang->UsesEnglish = english ? 1 : 0;
    Form = std::make_unique<TPerformanceTest>(&Bench.Host, [](QDialog&) { return 0; });
    return *Form;
  }
  template <class T>
  T* Child(const char* name) const {
    T* child = Form->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  void Click(const char* name) { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
  std::string LabelText(const char* name) const { return Child<QLabel>(name)->text().toStdString(); }
  std::string Conclusion(int item) const {
    return Form->Report->PrimaryGrid()->GetCell(scConclusion, VerificationItems[static_cast<std::size_t>(item)].PrimaryRow);
  }
  TScanRange& Range() { return *Bench.Host.ActiveChannel()->Range; }
  int Presets() const { return static_cast<int>(std::count(Bench.Host.Calls.begin(), Bench.Host.Calls.end(), "Preset")); }
  void Type(TPerfGrid grid, int col, int row, const std::string& text) {
    TTableGrid* g = Form->Grid(grid);
    g->SetCol(col);
    g->SetRow(row);
    g->PasteText(text);
  }

  TServiceBench Bench;
  std::unique_ptr<TPerformanceTest> Form;
};

TEST_F(Perf75PagesForm, PagesSetUpWhenShownAndTheirButtonsDriveTheSource) {
  TPerformanceTest& form = Make(true);
  form.show();
  ASSERT_EQ(Presets(), 0);
  form.ShowPage("ts751");
  EXPECT_EQ(Presets(), 1);
  EXPECT_EQ(Range().GetFrequencySpan(), 0);
  EXPECT_EQ(Range().GetCenterFrequency(), 0.3e6);
  Click("bt751_2");
  EXPECT_EQ(Range().GetCenterFrequency(), 3.2e9);
  EXPECT_EQ(form.Grid(TPerfGrid::T751)->Row(), 1);
  Type(TPerfGrid::T751, 1, 0, "300002");
  Type(TPerfGrid::T751, 1, 1, "3199990000");
  EXPECT_EQ(form.Grid(TPerfGrid::T751)->GetCell(3, 0), "7E-06");
  EXPECT_EQ(Conclusion(5), "Fail");

  form.ShowPage("ts752");
  EXPECT_EQ(Presets(), 2);
  EXPECT_EQ(Bench.Host.ActiveChannel()->Trace(0)->Parameter, MeasParam::R1);
  Click("bt752_P2");
  EXPECT_EQ(form.Grid(TPerfGrid::T752)->Row(), 5);
  EXPECT_EQ(Bench.Host.ActiveChannel()->Trace(0)->Parameter, MeasParam::R2);
  EXPECT_EQ(Child<QPushButton>("bt752_P2")->font().pointSize(), 20);
  EXPECT_EQ(Child<QPushButton>("bt752_P1")->font().pointSize(), 8);
  Click("bt752_F7");
  EXPECT_EQ(Range().GetCenterFrequency(), 1000e6);
  EXPECT_EQ(form.Grid(TPerfGrid::T752)->Col(), 8);
  Type(TPerfGrid::T752, 8, 5, "0,37");
  EXPECT_EQ(LabelText("lb752Res"), "0.37");

  form.ShowPage("ts755");
  Click("bt755_2");
  Click("bt755_F4");
  EXPECT_EQ(Range().GetCenterFrequency(), 20e6);
  EXPECT_EQ(Bench.Host.ActiveChannel()->Trace(0)->Parameter, MeasParam::S22);
  Type(TPerfGrid::T755, 4, 1, "-33");
  EXPECT_EQ(LabelText("lb755_Res"), "-33");

  // The directivity page keeps the factory correction off while it is up, also across a
  // close of the form.
  form.ShowPage("ts754");
  EXPECT_FALSE(Range().SystemCorrection);
  EXPECT_EQ(Range().IFBW, 100);
  form.hide();
  EXPECT_TRUE(Range().SystemCorrection);
  form.show();
  EXPECT_FALSE(Range().SystemCorrection);
  form.ShowPage("ts7510");
  EXPECT_TRUE(Range().SystemCorrection);
  EXPECT_EQ(Range().GetPointCount(), 1000);
  EXPECT_EQ(Bench.Host.ActiveChannel()->Trace(0)->Parameter, MeasParam::S21);

  // A new report empties the labels with the cells.
  form.Report->ClearResults();
  EXPECT_EQ(LabelText("lb752Res"), "");
  EXPECT_EQ(LabelText("lb755_Res"), "");
  EXPECT_EQ(form.Grid(TPerfGrid::T751)->GetCell(1, 0), "");
}

TEST_F(Perf75PagesForm, TextsInBothLanguages) {
  {
    TPerformanceTest& form = Make(false);
    EXPECT_EQ(LabelText("lb752Res"), "0,0");
    EXPECT_EQ(Child<QPushButton>("bt752_PM")->text().toStdString(), "Автомат");
    EXPECT_EQ(Child<QPushButton>("bt755_2")->text().toStdString(), "2");
    EXPECT_EQ(LabelText("lb753_2"), "источника сигнала и приемника сигнала");
    EXPECT_EQ(form.Grid(TPerfGrid::T752)->Columns[2].Title(),
              "Измеренное значение мощности выходного сигнала, дБ/мВт\\Рабочая частота, МГц\\.3");
    EXPECT_EQ(form.Grid(TPerfGrid::T754)->GetCell(0, 2), "Максимальное значение:");
    EXPECT_EQ(form.Grid(TPerfGrid::T752)->GetCell(1, 8), "-30");
    EXPECT_TRUE(Child<QPlainTextEdit>("me751")->isReadOnly());
  }
  TPerformanceTest& form = Make(true);
  EXPECT_EQ(LabelText("lb752Res"), "0.0");
  EXPECT_EQ(Child<QPushButton>("bt752_NA")->text().toStdString(), "Int. Receiver");
  EXPECT_EQ(LabelText("lb753_2"), "");
  // Without an English text the Russian stays.
  EXPECT_EQ(Child<QPushButton>("bt754_M2")->text().toStdString(), "Порт 2");
  EXPECT_EQ(form.Grid(TPerfGrid::T751)->Columns[1].Title(), "Measured;Frequency; [Hz]");
  EXPECT_EQ(form.Grid(TPerfGrid::T751)->GetCell(0, 1), "3200");
  EXPECT_EQ(form.Grid(TPerfGrid::T753)->GetCell(0, 2), "Max Value:");
  EXPECT_EQ(form.Grid(TPerfGrid::T752)->GetCell(0, 6), "2");
  EXPECT_EQ(form.Grid(TPerfGrid::T7511)->Columns[4].Title(), "Trace Noise Magnitude [dB]\\Max Value");
  EXPECT_EQ(Child<QPlainTextEdit>("me753")->toPlainText().section('\n', 7, 7).toStdString(),
            "4. Repeat steps 1-3 for all the Ports and Modes.");
}

// Dark pixels inside header row `row` of the grid as painted: the text's ink, apart from
// the grid lines that cross the whole band.
int HeaderRowInk(const QImage& image, const TTableGrid& grid, int row) {
  const QPoint origin = grid.viewport()->mapTo(&grid, QPoint(0, 0));
  const int top = origin.y() + row * grid.DefRowHeight() + 2;
  const int bottom = origin.y() + (row + 1) * grid.DefRowHeight() - 2;
  const int right = std::min(image.width(), origin.x() + grid.TotalWidth());
  auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
  int ink = 0;
  for (int x = origin.x() + 1; x < right; ++x) {
    int column = 0;
    for (int y = top; y < bottom; ++y) column += dark(x, y) ? 1 : 0;
    if (column < bottom - top) ink += column;
  }
  return ink;
}

// Every header level and every line of a title shows on each page, in either language:
// the grid has a header row for each, and each row below the first carries text.
TEST_F(Perf75PagesForm, EveryPageShowsAllItsHeaderLevelsAndLines) {
  const struct {
    const char* Page;
    TPerfGrid Grid;
    int Lines;
  } pages[] = {
      {"ts751", TPerfGrid::T751, 3}, {"ts752", TPerfGrid::T752, 3},   {"ts753", TPerfGrid::T753, 2},
      {"ts754", TPerfGrid::T754, 2}, {"ts755", TPerfGrid::T755, 3},   {"ts756", TPerfGrid::T756, 2},
      {"ts7510", TPerfGrid::T7510, 2}, {"ts7511", TPerfGrid::T7511, 2},
  };
  for (bool english : {false, true}) {
    TPerformanceTest& form = Make(english);
    form.resize(1000, 800);
    form.show();
    for (const auto& p : pages) {
      SCOPED_TRACE(std::string(p.Page) + (english ? " English" : " Russian"));
      form.ShowPage(p.Page);
      TTableGrid& grid = *form.Grid(p.Grid);
      EXPECT_EQ(grid.HeaderLine(), p.Lines);
      const QImage image = grid.grab().toImage();
      SaveGrabForPeople(form.Page(p.Page)->grab().toImage(),
                        std::string("verification-") + p.Page + (english ? "-en" : "-ru"));
      // The rows of the grid are still whole below the header.
      EXPECT_GE(grid.ClientHeight(), (grid.HeaderLine() + grid.RowCount()) * grid.DefRowHeight());
      // Russian titles of 7.6.1 take two lines: its third header row is the lower part of
      // two-line cells and may hold no text.
      const int inked = english || p.Grid != TPerfGrid::T751 ? p.Lines : 2;
      for (int row = 1; row < inked; ++row) EXPECT_GT(HeaderRowInk(image, grid, row), 10) << "header row " << row;
    }
    Form.reset();
  }
}

// Every header line and cell of the page grids is whole in both languages: a column is
// as wide as its last header level's lines and its cells, and a title over equal
// neighbours as wide as the columns under it.
TEST_F(Perf75PagesForm, EveryHeaderAndCellTextFitsItsColumns) {
  constexpr int Room = 4;
  const struct {
    const char* Page;
    TPerfGrid Grid;
  } pages[] = {{"ts751", TPerfGrid::T751}, {"ts752", TPerfGrid::T752},   {"ts753", TPerfGrid::T753},
               {"ts754", TPerfGrid::T754}, {"ts755", TPerfGrid::T755},   {"ts756", TPerfGrid::T756},
               {"ts7510", TPerfGrid::T7510}, {"ts7511", TPerfGrid::T7511}};
  for (bool english : {false, true}) {
    TPerformanceTest& form = Make(english);
    for (const auto& p : pages) {
      SCOPED_TRACE(std::string(p.Page) + (english ? " English" : " Russian"));
      form.ShowPage(p.Page);
      TTableGrid& grid = *form.Grid(p.Grid);
      ExpectTitlesFit(grid, Room);
      for (int c = 0; c < grid.ColCount(); ++c)
        for (int row = 0; row < grid.RowCount(); ++row) {
          const std::string cell = grid.GetCell(c, row);
          EXPECT_LE(grid.CellTextWidth(cell) + Room, grid.Columns[c].Width()) << cell;
        }
    }
    Form.reset();
  }
}

// The header rows are the grids' looks only: the cell keys of a report count data rows,
// so a report read and written again by the form with its taller headers is the same file.
TEST_F(Perf75PagesForm, AReportReadAndWrittenAgainStaysByteIdentical) {
  TPerformanceTest& form = Make(false);
  std::filesystem::create_directories(GetPerformanceTestFolder(true));
  Type(TPerfGrid::T751, 1, 0, "300002");
  Type(TPerfGrid::T752, 8, 5, "0,37");
  Type(TPerfGrid::T756, 0, 0, "-61");
  const std::string first = GetPerformanceTestFolder(false) + "first";
  form.Report->ReportPath = first;
  form.Report->SaveReport();
  const std::string written = ReadBytes(first + ".prf");
  EXPECT_NE(written.find("[7.5.1]\r\nCell[1][0]=300002\r\n"), std::string::npos);
  EXPECT_NE(written.find("[7.5.2]\r\n"), std::string::npos);
  EXPECT_NE(written.find("[7.5.6]\r\nCell[0][0]=-61\r\n"), std::string::npos);

  form.Report->ReportPath = first;
  form.Report->LoadReport();
  const std::string second = GetPerformanceTestFolder(false) + "second";
  form.Report->ReportPath = second;
  form.Report->SaveReport();
  EXPECT_EQ(ReadBytes(second + ".prf"), written);
}

}  // namespace
