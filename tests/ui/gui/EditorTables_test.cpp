// The bottom panel's four table editors in the whole program, Russian as it starts: a
// change of one table fills its own editor's grid alone, and only while that editor is
// shown; a hidden editor fills its grid when its page shows it, from the table as it is
// then.

#include <QApplication>

#include <functional>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "tests/ui/gui/OpenEditFixture.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "ui/BottomPanelFrame.h"

namespace {

// What no fill writes: a cell that still holds it was not filled since.
constexpr const char* Untouched = "untouched";

class EditorTablesTest : public OpenEditTest {
 protected:
  struct TEditor {
    const char* Frame;
    PageId Page;
    // A change of the editor's own table.
    std::function<void()> Change;
    // The first data row as the grid shows the changed table, from column 1, and the
    // rows of the grid (header, table rows, the empty row where there is one).
    std::vector<std::string> FirstRow;
    int Rows;
    // Another change of it, and its first row then.
    std::function<void()> Again;
    std::vector<std::string> AgainRow;
  };

  TBottomPanelFrame& Frame(const char* name) {
    auto* frame = dynamic_cast<TBottomPanelFrame*>(Form->findChild<QWidget*>(QString::fromLatin1(name)));
    EXPECT_NE(frame, nullptr) << name;
    return *frame;
  }
  static void Mark(TBottomPanelFrame& frame) { frame.Grid()->SetCells(1, 1, Untouched); }
  static bool Marked(const TBottomPanelFrame& frame) { return frame.Grid()->Cells(1, 1) == Untouched; }
  static std::vector<std::string> FirstRow(const TBottomPanelFrame& frame, std::size_t columns) {
    std::vector<std::string> row;
    for (std::size_t c = 1; c <= columns; ++c) row.push_back(frame.Grid()->Cells(static_cast<int>(c), 1));
    return row;
  }
  void ShowPage(PageId page) {
    Keys().SetTopmost(page, true);
    Pump();
  }

  std::vector<TEditor> Editors() {
    TLossCompen& losses = *Main->ActiveCalData()->PowerCalLossTable();
    return {
        {"LimitEdit1", PageId::bbLimitEdit,
         [this] { EXPECT_EQ(Controller->Call("CALCulate(1).SELected.LIMit.DATA = [1,1,2E+09,3E+09,-1,-2]"), "ok"); },
         {"MAX", "2_ГГц", "3_ГГц", "-1_дБ", "-2_дБ"}, 3,
         [this] { EXPECT_EQ(Controller->Call("CALCulate(1).SELected.LIMit.DATA = [1,2,1E+09,3E+09,4,5]"), "ok"); },
         {"MIN", "1_ГГц", "3_ГГц", "4_дБ", "5_дБ"}},
        {"RippleLimitEdit1", PageId::bbRippleLimitEdit,
         [this] { EXPECT_EQ(Controller->Call("CALCulate(1).SELected.RLIMit.DATA = [1,1,2E+09,3E+09,0.5]"), "ok"); },
         {"Вкл.", "2_ГГц", "3_ГГц", "0.5_дБ"}, 3,
         [this] { EXPECT_EQ(Controller->Call("CALCulate(1).SELected.RLIMit.DATA = [1,0,1E+09,2E+09,3]"), "ok"); },
         {"Откл.", "1_ГГц", "2_ГГц", "3_дБ"}},
        {"SegmEdit1", PageId::bbSegmEdit,
         [this] { EXPECT_EQ(Controller->Call("SENSe(1).SEGMent.DATA = [5,0,0,0,0,0,1,2E+06,3E+06,31]"), "ok"); },
         {"2_МГц", "3_МГц", "31"}, 2,
         [this] { EXPECT_EQ(Controller->Call("SENSe(1).SEGMent.DATA = [5,0,0,0,0,0,1,2E+06,4E+06,41]"), "ok"); },
         {"2_МГц", "4_МГц", "41"}},
        {"LossCompenEdit1", PageId::bbLossCompenEdit,
         [&losses] {
           losses.ClearTable();
           ASSERT_TRUE(losses.InsertPoint(0));
           losses.SetFrequency(0, 1.5e9);
           losses.SetLoss(0, 0.25);
         },
         {"1.5_ГГц", "0.25 дБ"}, 3,
         [&losses] { losses.SetLoss(0, -3); },
         {"1.5_ГГц", "-3 дБ"}},
    };
  }
};

TEST_F(EditorTablesTest, AHiddenEditorFillsItsGridWhenShownAndAChangeFillsItsOwnEditorAlone) {
  const std::vector<TEditor> editors = Editors();
  // Every editor hidden, its grid marked; then every table changed.
  for (const TEditor& e : editors) {
    ASSERT_FALSE(Frame(e.Frame).IsShown()) << e.Frame;
    Mark(Frame(e.Frame));
  }
  for (const TEditor& e : editors) e.Change();
  Pump();
  for (const TEditor& e : editors) EXPECT_TRUE(Marked(Frame(e.Frame))) << e.Frame << " filled while hidden";

  for (const TEditor& shown : editors) {
    SCOPED_TRACE(shown.Frame);
    TBottomPanelFrame& frame = Frame(shown.Frame);
    ShowPage(shown.Page);
    ASSERT_TRUE(frame.IsShown());
    // Filled from the table as it is, on its showing.
    EXPECT_EQ(frame.Grid()->RowCount(), shown.Rows);
    EXPECT_EQ(FirstRow(frame, shown.FirstRow.size()), shown.FirstRow);
    // The other tables change under it: nothing of its grid is filled again, and the
    // others, hidden, stay as they were.
    Mark(frame);
    for (const TEditor& other : editors) {
      if (&other == &shown) continue;
      Mark(Frame(other.Frame));
      other.Change();
    }
    Pump();
    for (const TEditor& other : editors) EXPECT_TRUE(Marked(Frame(other.Frame))) << other.Frame;
    // Its own table changes: filled again once the loop turns.
    shown.Again();
    Pump();
    EXPECT_EQ(FirstRow(frame, shown.AgainRow.size()), shown.AgainRow);
    Keys().SetTopmost(PageId::bbMain, true);
    Pump();
  }
}

}  // namespace
