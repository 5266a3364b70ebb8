// The soft keys driven from the keyboard after the mouse: a marker editor opened by a key
// is seen where it takes the keyboard, Escape leads from a table editor back to the keys,
// a walk in a table editor keeps its page and opens nothing, and a standard's page of the
// kit editor shows the standard whose key opened it, whichever way it was opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "controls/KvzButton.h"
#include "display/SubViewWidget.h"
#include "ui/BottomPanelFrame.h"
#include "tests/support/gui/ProgramFixture.h"
#include "traces/LimitLine.h"
#include "traces/Trace.h"
#include "ui/MainForm.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace keyboard_paths {

// Every key that switches a marker on opens its stimulus editor where the operator sees
// it: on the new marker's readout inside the graph, holding the keyboard. Escape gives the
// keys back, and Home and the arrows walk the pages again. The first way is a mouse click
// made while the keyboard was elsewhere in the window (on the graph) and the key was
// selected already.
TEST_F(ProgramTest, AKeyThatSwitchesAMarkerOnOpensAVisibleEditorThatHoldsTheKeyboard) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  const auto Pump = [this] { Loop.pumpUntil([] { return false; }, 0); };
  TSoftKeyTree& tree = *MainForm->Tree;
  // The window is the active one, as on a desktop: focus moves then as the operator sees it.
  QApplication::setActiveWindow(MainForm.get());
  ASSERT_EQ(QApplication::activeWindow(), MainForm.get());
  QWidget* title = tree.Page(PageId::bbMarkers)->TopButton;
  TSubViewWidget* graph = nullptr;
  for (TSubViewWidget* panel : MainForm->findChildren<TSubViewWidget*>()) {
    if (panel->isVisible()) graph = panel;
  }
  ASSERT_NE(graph, nullptr);

  struct TWay {
    const char* Name;
    KeyId Key;
    bool Click;
  } ways[] = {{"click on Add Marker", KeyId::btMarkerAdd, true},
              {"Enter on Add Marker", KeyId::btMarkerAdd, false},
              {"Reference Marker on", KeyId::btRefMarker, true}};
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.Name);
    tree.SetTopmost(PageId::bbMarkers, true);
    tree.SetSelected(way.Key, true);
    if (way.Click) {
      graph->setFocus(Qt::MouseFocusReason);
      ASSERT_EQ(QApplication::focusWidget(), graph);
      QTest::mouseClick(tree.Key(way.Key), Qt::LeftButton);
    } else {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // The editor opens on a later turn, once the graph has drawn the marker's readout. The
    // program's loop turns first, as on the desktop, where the paint waits for the window
    // system; then the window's paints run with the program's loop.
    Pump();
    ASSERT_TRUE(PumpUntil([] {
      QApplication::processEvents();
      return dynamic_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    })) << "no marker editor took the focus";
    auto* editor = dynamic_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_TRUE(editor->isVisible());
    const QRect shown(editor->mapToGlobal(QPoint(0, 0)), editor->size());
    const QRect inside(graph->mapToGlobal(QPoint(0, 0)), graph->size());
    EXPECT_GT(shown.width(), 0);
    EXPECT_GT(shown.height(), 0);
    EXPECT_TRUE(inside.contains(shown)) << "editor " << shown.x() << ',' << shown.y() << ' ' << shown.width()
                                        << 'x' << shown.height() << " outside the graph";
    // Still the editor's after the turns that follow.
    Pump();
    QApplication::processEvents();
    Pump();
    EXPECT_EQ(QApplication::focusWidget(), editor);

    QTest::keyClick(editor, Qt::Key_Escape);
    Pump();
    EXPECT_EQ(QApplication::focusWidget(), title);
  }
  tree.SetSelected(KeyId::btMarkerAdd, true);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_TRUE(tree.Selected(KeyId::btMarkerDelete));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbMain);
  EXPECT_EQ(QApplication::focusWidget(), MainForm->bbMain->TopButton);
}

// Click, Enter and the Right arrow on a standard's key each open the standard's page with
// that standard selected, also after another standard was shown.
TEST_F(ProgramTest, EveryWayIntoAStandardsPageSelectsThatStandard) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  const auto Pump = [this] { Loop.pumpUntil([] { return false; }, 0); };
  TSoftKeyTree& tree = *MainForm->Tree;
  TCalKit* kit = GetCalKitStore()->GetActiveKit();
  ASSERT_NE(kit, nullptr);
  ASSERT_GE(kit->GetStdCount(), 4);
  struct TWay {
    const char* Name;
    KeyId Key;
    int Standard;
  } ways[] = {{"Right", KeyId::btCalStd3, 2}, {"Enter", KeyId::btCalStd2, 1}, {"Right", KeyId::btCalStd4, 3},
              {"click", KeyId::btCalStd1, 0}, {"Right", KeyId::btCalStd3, 2}};
  for (const TWay& way : ways) {
    tree.SetTopmost(PageId::bbEditKit, true);
    Pump();
    tree.SetSelected(way.Key, true);
    const std::string name(way.Name);
    if (name == "click")
      QTest::mouseClick(tree.Key(way.Key), Qt::LeftButton);
    else
      QTest::keyClick(MainForm->focusWidget(), name == "Right" ? Qt::Key_Right : Qt::Key_Return);
    Pump();
    EXPECT_EQ(tree.TopmostPage(), PageId::bbEditStd) << way.Name << ' ' << way.Standard;
    EXPECT_EQ(kit->SelectedStd, way.Standard) << way.Name;
    EXPECT_EQ(tree.SubCaption(KeyId::btStdLabel), kit->GetStd(way.Standard)->Label) << way.Name;
  }
}

// Each table editor takes the keyboard when its page shows it. In the grid Home goes to
// the first column; Escape ends an open cell editor and leaves the keyboard in the grid,
// and Escape with no cell editor open gives it to the page's title key, so the keys walk on.
TEST_F(ProgramTest, EscapeLeadsFromEachTableEditorBackToThePagesTitleKey) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  const auto Pump = [this] { Loop.pumpUntil([] { return false; }, 0); };
  TSoftKeyTree& tree = *MainForm->Tree;
  QApplication::setActiveWindow(MainForm.get());
  struct TTable {
    const char* Editor;
    PageId Page;
  } tables[] = {{"SegmEdit1", PageId::bbSegmEdit},
                {"LimitEdit1", PageId::bbLimitEdit},
                {"RippleLimitEdit1", PageId::bbRippleLimitEdit},
                {"LossCompenEdit1", PageId::bbLossCompenEdit}};
  for (const TTable& table : tables) {
    SCOPED_TRACE(table.Editor);
    auto* frame = MainForm->findChild<TBottomPanelFrame*>(table.Editor);
    ASSERT_NE(frame, nullptr);
    tree.SetTopmost(table.Page, true);
    Pump();
    ASSERT_TRUE(frame->isVisible());
    TEmiStringGrid* grid = frame->Grid();
    ASSERT_EQ(QApplication::focusWidget(), grid);

    QTest::keyClick(grid, Qt::Key_End);
    ASSERT_GT(grid->Col(), grid->FixedCols());
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(grid->Col(), grid->FixedCols());
    EXPECT_EQ(QApplication::focusWidget(), grid);

    QTest::keyClick(grid, Qt::Key_Return);
    Pump();
    if (QWidget* editor = frame->OpenEditor()) {
      ASSERT_EQ(QApplication::focusWidget(), editor);
      QTest::keyClick(editor, Qt::Key_Escape);
      Pump();
      EXPECT_TRUE(!frame->OpenEditor() || frame->OpenEditor()->isHidden()) << "the cell editor stayed open";
      EXPECT_EQ(QApplication::focusWidget(), grid) << "the cell editor's Escape left the table";
    }
    QTest::keyClick(grid, Qt::Key_Escape);
    Pump();
    QWidget* title = tree.Page(table.Page)->TopButton;
    EXPECT_EQ(QApplication::focusWidget(), title);
    EXPECT_EQ(tree.TopmostPage(), table.Page);
    // The keys walk again: Home goes to the main page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(tree.TopmostPage(), PageId::bbMain);
  }
}

// The keys an operator meant for the soft keys, pressed while a table editor has the
// keyboard, walk its cells and nothing more: the page stays, no cell editor opens and no
// row changes. In the limit table, empty at first, the walk that used to create a MIN row
// (PageUp three times, Down, Enter) now leaves it empty until Enter opens the type list
// on a new OFF row; a pick there is the one way to MIN, and the Enter that picks leaves the
// keyboard in the grid, where the next Enter opens the list again.
TEST_F(ProgramTest, KeysMeantForTheSoftKeysWalkATableEditorAndKeepItsPage) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  const auto Pump = [this] { Loop.pumpUntil([] { return false; }, 0); };
  TSoftKeyTree& tree = *MainForm->Tree;
  QApplication::setActiveWindow(MainForm.get());
  struct TTable {
    const char* Editor;
    PageId Page;
  } tables[] = {{"SegmEdit1", PageId::bbSegmEdit},
                {"LimitEdit1", PageId::bbLimitEdit},
                {"RippleLimitEdit1", PageId::bbRippleLimitEdit},
                {"LossCompenEdit1", PageId::bbLossCompenEdit}};
  for (const TTable& table : tables) {
    SCOPED_TRACE(table.Editor);
    auto* frame = MainForm->findChild<TBottomPanelFrame*>(table.Editor);
    ASSERT_NE(frame, nullptr);
    tree.SetTopmost(table.Page, true);
    Pump();
    TEmiStringGrid* grid = frame->Grid();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    const auto cells = [grid] {
      std::vector<std::string> all;
      for (int r = 0; r < grid->RowCount(); ++r)
        for (int c = 0; c < grid->ColCount(); ++c) all.push_back(grid->Cells(c, r));
      return all;
    };
    const std::vector<std::string> before = cells();
    std::vector<Qt::Key> walk = {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_Up,
                                 Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Tab, Qt::Key_Backtab};
    for (int c = 1; c < grid->ColCount(); ++c) walk.insert(walk.begin() + 4, {Qt::Key_Right, Qt::Key_Left});
    for (Qt::Key key : walk) {
      QTest::keyClick(QApplication::focusWidget(), key);
      Pump();
      EXPECT_EQ(tree.TopmostPage(), table.Page) << key;
      EXPECT_EQ(QApplication::focusWidget(), grid) << key;
      EXPECT_FALSE(frame->OpenEditor() && frame->OpenEditor()->isVisible()) << key;
    }
    EXPECT_EQ(cells(), before);
  }

  TLimitLine& line = *MainForm->Model.ActiveTrace()->LimitLine;
  line.Clear();
  tree.SetTopmost(PageId::bbLimitEdit, true);
  Pump();
  auto* limits = MainForm->findChild<TBottomPanelFrame*>("LimitEdit1");
  TEmiStringGrid* grid = limits->Grid();
  ASSERT_EQ(QApplication::focusWidget(), grid);
  QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
  for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Down}) {
    QTest::keyClick(QApplication::focusWidget(), key);
    Pump();
  }
  EXPECT_EQ(line.Count(), 0);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  QTest::keyClick(grid, Qt::Key_Return);
  Pump();
  ASSERT_EQ(line.Count(), 1);
  EXPECT_EQ(line.GetType(0), TLimitType::Off);
  auto* list = dynamic_cast<QListWidget*>(limits->OpenEditor());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(QApplication::focusWidget(), list);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  Pump();
  EXPECT_EQ(line.GetType(0), TLimitType::Min);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbLimitEdit);
  QTest::keyClick(grid, Qt::Key_Return);
  Pump();
  list = dynamic_cast<QListWidget*>(limits->OpenEditor());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(tree.TopmostPage(), PageId::bbLimitEdit);
  QTest::keyClick(list, Qt::Key_Escape);
  Pump();
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(line.Count(), 1);
  EXPECT_EQ(line.GetType(0), TLimitType::Min);
}

}  // namespace keyboard_paths
