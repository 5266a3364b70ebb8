// The loss table editor over a channel's calibration data and the test model's limits
// (300 kHz to 3.2 GHz).

#include <QFontMetrics>
#include <memory>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "controls/EmiStringGrid.h"
#include "controls/QPainterCanvas.h"
#include "core/AppContext.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/ui/editors/EditorHarness.h"
#include "ui/LossCompenEdit.h"

namespace {

constexpr double MaxHz = 3.2e9;

// What the main window makes of a grid click: "Delete" only on a point row.
bool DeleteEnabled(const ILossCompenEdit& editor, const TCalData& data) {
  return editor.GetSelectedRow() < data.LossCompen[data.PowerCalPort]->Count();
}

class LossEditTest : public EditorHarness {
 protected:
  void SetUp() override {
    EditorHarness::SetUp();
    TAppContext::Instance().Install(std::make_unique<TDevice>());
    LangModule = TAppContext::Instance().Install(std::make_unique<TLang>());
    LangModule->UsesEnglish = 1;
    Editor = new TLossCompenEdit(&Host);
    Editor->OnCellSelect = [this](ILossCompenEdit* sender) {
      EXPECT_EQ(sender, static_cast<ILossCompenEdit*>(Editor));
      ++Selects;
      SelectedAtEvent = sender->GetSelectedRow();
    };
    Show(*Editor);
  }
  TLossCompen& Table(int port = 0) { return *Data.LossCompen[port]; }
  void Points(const std::vector<std::pair<double, double>>& points, int port = 0) {
    TDoubles hzs = Table(port).Frequencies();
    TDoubles dbs = Table(port).Losses();
    for (const auto& [hz, db] : points) {
      hzs.push_back(hz);
      dbs.push_back(db);
    }
    Table(port).Assign(std::move(hzs), std::move(dbs));
    Editor->ShowTable(&Data);
  }

  TLang* LangModule = nullptr;
  TCalData Data;
  TLossCompenEdit* Editor = nullptr;
  int Selects = 0;
  int SelectedAtEvent = -1;
};

TEST_F(LossEditTest, ShowsThePointsOfTheSelectedPortInEitherLanguage) {
  Points({{1.5e9, 0.25}, {2e6, -1.125}});
  Points({{1e9, 3}}, 1);
  EXPECT_EQ(Editor->sgLoss()->RowCount(), 4);
  const std::vector<std::vector<std::string>> english = {
      {"", "Frequency", "Loss"}, {"1", "1.5_GHz", "0.25 dB"}, {"2", "2_MHz", "-1.125 dB"}, {"3", "", ""}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Cell(c, r), english[r][c]) << c << "," << r;
  SaveGrabForPeople(Editor->grab().toImage(), "LossCompenEdit");

  LangModule->UsesEnglish = 0;
  InplacedUsedEnglish = false;
  Editor->ShowTable(&Data);
  EXPECT_EQ(Cell(1, 1), "1.5_ГГц");
  EXPECT_EQ(Cell(2, 1), "0.25 дБ");

  Data.PowerCalPort = 1;
  Editor->ShowTable(&Data);
  EXPECT_EQ(Editor->sgLoss()->RowCount(), 3);
  EXPECT_EQ(Cell(2, 1), "3 дБ");
  // No data: the header and the empty row.
  Editor->ShowTable(nullptr);
  EXPECT_EQ(Editor->sgLoss()->RowCount(), 2);
  EXPECT_EQ(Cell(1, 1), "");
  DoubleClick(1, 1);
  EXPECT_EQ(Editor->OpenEditor(), nullptr);
}

// The main window refills the shown table whenever its channel reports a change. A refill
// of the points as the open cell editor left them keeps it with its text, and Enter
// writes it; points the program put there meanwhile (a load, here two thousand points)
// take it away: cancelled, nothing written, and the Enter meant for it opens no cell.
TEST_F(LossEditTest, ARefillKeepsAnOpenCellEditorOnlyOverThePointsItLeft) {
  std::vector<std::pair<double, double>> more;
  for (int i = 0; i < 2000; ++i) more.push_back({3e6 + i, 0.5});
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "two thousand points loaded" : "the same points shown again");
    Table().Clear();
    Points({{1.5e9, 0.25}, {2e6, 1}});
    Editor->FocusGrid();
    Editor->sgLoss()->FocusCell(2, 2, false);
    Type('3');
    ASSERT_NE(Edit(), nullptr);
    Points(loaded ? more : std::vector<std::pair<double, double>>{});
    EXPECT_EQ(Editor->sgLoss()->RowCount(), loaded ? 2004 : 4);
    if (!loaded) {
      ASSERT_NE(Edit(), nullptr);
      EXPECT_EQ(EditText(), "3");
      Commit();
      EXPECT_EQ(Table().GetLoss(1), 3);
      continue;
    }
    Flush();
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), Editor->sgLoss());
    QTest::keyClick(Editor->sgLoss(), Qt::Key_Return);
    Flush();
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(Table().GetLoss(1), 1);
    EXPECT_EQ(Table().Count(), 2002);
  }
}

TEST_F(LossEditTest, TypedKeysOpenTheEditorThatTakesThemUnderItsOwnRules) {
  Points({{1.5e9, 0.25}, {2e6, 1}});
  Editor->FocusGrid();
  Editor->sgLoss()->FocusCell(1, 1, false);
  Type('7');
  EXPECT_EQ(EditText(), "7");
  Cancel();
  EXPECT_EQ(Table().GetFrequency(0), 1.5e9);
  Editor->FocusGrid();
  Type(',');
  EXPECT_EQ(EditText(), ".");
  Cancel();
  Editor->FocusGrid();
  Editor->sgLoss()->FocusCell(2, 2, false);
  Type('-');
  EXPECT_EQ(EditText(), "-");
  QTest::keyClicks(Edit(), "2.5");
  Commit();
  EXPECT_EQ(Table().GetLoss(1), -2.5);
  // Enter opens with the value, whole text selected.
  Editor->FocusGrid();
  QTest::keyClick(Editor->sgLoss(), Qt::Key_Return);
  ASSERT_NE(Edit(), nullptr);
  EXPECT_EQ(Edit()->selectedText().toStdString(), EditText());
  Cancel();
  // Other keys, and the number column, open nothing.
  Editor->FocusGrid();
  Type('x');
  EXPECT_EQ(Edit(), nullptr);
  Editor->sgLoss()->FocusCell(0, 1, false);
  EXPECT_EQ(Editor->sgLoss()->Col(), 1);  // the cursor never sits on the fixed column
}

TEST_F(LossEditTest, EditingTheEmptyRowAppendsACopyOfTheLastFrequency) {
  Points({{1e9, 1}, {2e9, 2}});
  DoubleClick(1, 3);
  EXPECT_EQ(Table().Frequencies(), (TDoubles{1e9, 2e9, 2e9}));
  EXPECT_EQ(Table().Losses(), (TDoubles{1, 2, 0}));
  EXPECT_EQ(EditText(), "2G");
  Enter("2.5G");
  EXPECT_EQ(Table().GetFrequency(2), 2.5e9);
  // An empty table gets its first point at the minimum frequency.
  Table().Clear();
  Editor->ShowTable(&Data);
  DoubleClick(2, 1);
  EXPECT_EQ(Table().Frequencies(), (TDoubles{3e5}));
  EXPECT_EQ(EditText(), "0");
  Cancel();
}

// The empty last row of a table that holds all it may opens no editor and adds no point;
// the operator is told why. One point short, it appends as ever.
TEST_F(LossEditTest, TheEmptyRowOfAFullTableAddsNothingAndSaysSo) {
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
  const int full = TLossCompen::MaxStoredCount;
  Table().Assign(TDoubles(static_cast<std::size_t>(full - 1), 1e9), TDoubles(static_cast<std::size_t>(full - 1), 0.0));
  // The keyboard to the empty last row, then Enter.
  const auto editLastRow = [this] {
    Editor->ShowTable(&Data);
    QTest::keyClick(Editor->sgLoss(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Editor->sgLoss(), Qt::Key_Return);
  };
  editLastRow();
  EXPECT_EQ(Table().Count(), full);
  EXPECT_EQ(EditText(), "0");
  Cancel();
  EXPECT_TRUE(notifier.Messages.empty());
  editLastRow();
  EXPECT_EQ(Table().Count(), full);
  EXPECT_EQ(EditText(), "<none>");
  EXPECT_EQ(notifier.Messages, std::vector<std::string>{"The loss table holds 100000 points, the most it can hold"});
  TAppContext::Instance().Attach<IOperatorNotifier>(nullptr);
}

TEST_F(LossEditTest, StepsStayWithinTheInstrumentAndLossStepsByATenth) {
  Points({{MaxHz, 1}});
  DoubleClick(1, 1);
  QTest::keyClick(Edit(), Qt::Key_Up);
  EXPECT_EQ(Table().GetFrequency(0), MaxHz);
  EXPECT_EQ(EditText(), "3.2G");
  Cancel();
  DoubleClick(2, 1);
  QTest::keyClick(Edit(), Qt::Key_Up);
  QTest::keyClick(Edit(), Qt::Key_PageDown);
  EXPECT_NEAR(Table().GetLoss(0), 0.1, 1e-12);
  Cancel();
}

TEST_F(LossEditTest, ASecondClickEditsAndEveryClickIsReported) {
  Points({{1e9, 1}, {2e9, 2}});
  Editor->FocusGrid();
  Click(1, 2);  // the remembered cell starts at (0, 0): this only selects
  EXPECT_EQ(Edit(), nullptr);
  EXPECT_EQ(Selects, 1);
  EXPECT_EQ(SelectedAtEvent, 1);
  EXPECT_EQ(Editor->ClickRow(), 1);
  EXPECT_EQ(Editor->ClickCol(), 0);
  Click(2, 2);
  EXPECT_EQ(Edit(), nullptr);
  EXPECT_EQ(Selects, 2);
  Click(2, 2);
  ASSERT_NE(Edit(), nullptr);
  EXPECT_EQ(EditText(), "2");
  EXPECT_EQ(Selects, 3);
  Cancel();
  // Through the interface alone.
  ILossCompenEdit& face = *Editor;
  face.FocusGrid();
  Click(1, 3);
  EXPECT_EQ(face.GetSelectedRow(), 2);  // the empty row: equal to the point count
  EXPECT_EQ(face.GetSelectedCol(), 0);
  EXPECT_EQ(SelectedAtEvent, 2);
  EXPECT_EQ(Selects, 4);
  EXPECT_FALSE(DeleteEnabled(face, Data));
  Click(1, 1);
  EXPECT_TRUE(DeleteEnabled(face, Data));
  // The key handlers' fake answers the same questions.
  TFakeLossCompenEdit fake;
  bool enabled = true;
  fake.OnCellSelect = [&](ILossCompenEdit* sender) { enabled = DeleteEnabled(*sender, Data); };
  fake.Click(2, 1);
  EXPECT_FALSE(enabled);
  fake.ShowTable(&Data);
  fake.FocusGrid();
  EXPECT_EQ(fake.Calls, (std::vector<std::string>{"table", "focus"}));
}

TEST_F(LossEditTest, TheFrameLightsUpWhileTheGridHasTheFocus) {
  Points({{1e9, 1}});
  QWidget other(&Host);
  other.setFocusPolicy(Qt::StrongFocus);
  other.show();
  other.setFocus();
  EXPECT_FALSE(Editor->GridFocused());
  EXPECT_EQ(Editor->Color(), TBottomPanelFrame::FrameColor);
  Editor->FocusGrid();
  EXPECT_TRUE(Editor->GridFocused());
  EXPECT_EQ(Editor->Color(), TBottomPanelFrame::FocusedFrameColor);
  EXPECT_EQ(Editor->OutterBorder->Color(), TBottomPanelFrame::FocusedFrameColor);
  EXPECT_EQ(Editor->InnerBorder->Color(), TBottomPanelFrame::FocusedFrameColor);
  SaveGrabForPeople(Editor->grab().toImage(), "LossCompenEditFocused");
  other.setFocus();
  EXPECT_EQ(Editor->Color(), TBottomPanelFrame::FrameColor);
}

TEST_F(LossEditTest, AnEditorWhosePointVanishedCommitsNothing) {
  Points({{1e9, 1}, {2e9, 2}});
  DoubleClick(2, 2);
  ASSERT_NE(Edit(), nullptr);
  Table().DeletePoint(1);
  QTest::keyClick(Edit(), Qt::Key_Up);
  Enter("5");
  EXPECT_EQ(Table().Losses(), (TDoubles{1}));
  // Another channel's data shown meanwhile: the same.
  TCalData other;
  other.LossCompen[0]->InsertPoint(0);
  Editor->ShowTable(&Data);
  DoubleClick(2, 1);
  Editor->ShowTable(&other);
  Enter("7");
  EXPECT_EQ(Table().Losses(), (TDoubles{1}));
  EXPECT_EQ(other.LossCompen[0]->Losses(), (TDoubles{0}));
  // Text that is no finite number is not committed.
  Editor->ShowTable(&Data);
  DoubleClick(2, 1);
  Enter("1e999");
  EXPECT_EQ(Table().Losses(), (TDoubles{1}));
}

TEST_F(LossEditTest, AFrameGoingWithAnOpenEditorCommitsNothing) {
  Points({{1e9, 1}});
  DoubleClick(2, 1);
  ASSERT_NE(Edit(), nullptr);
  Edit()->setText("9");
  delete Editor;
  Editor = nullptr;
  Flush();
  EXPECT_EQ(Table().Losses(), (TDoubles{1}));
}

TEST_F(LossEditTest, TheCommonPartShowsRaisesAndSizesTheFont) {
  IBottomPanelEditor& face = *Editor;
  face.SetShown(false);
  EXPECT_FALSE(face.IsShown());
  face.SetShown(true);
  EXPECT_TRUE(face.IsShown());
  face.SetFontHeight(13);
  EXPECT_EQ(face.FontHeight(), 13);
  EXPECT_EQ(Editor->sgLoss()->Font().Height, 13);
  EXPECT_EQ(Editor->sgLoss()->Font().Name, "Kvezo Lucida");
  face.BringToFront();
  EXPECT_EQ(Host.children().back(), Editor);
}

// The row numbers read whole up to the longest table, "100000" being the empty row's after
// 99999 points, at the grid's font: the grid draws a cell's text within one pixel of its
// edges and cuts what is wider.
TEST_F(LossEditTest, RowNumbersReadWholeUpToTheLongestTable) {
  for (int count : {3, 999, 9999, 99999}) {
    Table().Assign(TDoubles(static_cast<std::size_t>(count), 1e9), TDoubles(static_cast<std::size_t>(count), 0.0));
    Editor->ShowTable(&Data);
    TEmiStringGrid& grid = *Editor->sgLoss();
    ASSERT_EQ(Cell(0, count + 1), std::to_string(count + 1));
    const QFontMetrics metrics(ToQFont(grid.Font()));
    for (int row : {1, count, count + 1}) {
      const int text = metrics.horizontalAdvance(QString::fromStdString(Cell(0, row)));
      EXPECT_LE(text, grid.ColWidths(0) - 2) << count << " points, row " << row;
    }
    EXPECT_GE(grid.ColWidths(0), 30);
  }
  // A larger font after the table was shown.
  Editor->SetFontHeight(13);
  TEmiStringGrid& grid = *Editor->sgLoss();
  EXPECT_LE(QFontMetrics(ToQFont(grid.Font())).horizontalAdvance(QStringLiteral("100000")), grid.ColWidths(0) - 2);
}

}  // namespace
