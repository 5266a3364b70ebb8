// The soft keys driven from the keyboard after the mouse: the title key keeps the focus
// through a mouse action on a key, and a standard's page of the kit editor shows the
// standard whose key opened it, whichever way it was opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "controls/KvzButton.h"
#include "display/SubViewWidget.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/MainForm.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace keyboard_paths {

// After a mouse click on "Add Marker", made while the keyboard was elsewhere in the window
// (on the graph) and the key was selected already, and after the marker editor it opens,
// Home and the arrows walk the pages again: the focus is back on the page's title key.
TEST_F(ProgramTest, AfterAMouseClickOnAKeyTheArrowsAndHomeStillWalkThePages) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  TSoftKeyTree& tree = *MainForm->Tree;
  // The window is the active one, as on a desktop: focus moves then as the operator sees it.
  QApplication::setActiveWindow(MainForm.get());
  ASSERT_EQ(QApplication::activeWindow(), MainForm.get());
  tree.SetTopmost(PageId::bbMarkers, true);
  tree.SetSelected(KeyId::btMarkerAdd, true);
  QWidget* title = tree.Page(PageId::bbMarkers)->TopButton;
  // The keyboard on the graph.
  QWidget* elsewhere = nullptr;
  for (TSubViewWidget* graph : MainForm->findChildren<TSubViewWidget*>()) {
    if (graph->isVisible()) elsewhere = graph;
  }
  ASSERT_NE(elsewhere, nullptr);
  elsewhere->setFocus(Qt::MouseFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), elsewhere);

  ASSERT_TRUE(tree.Enabled(KeyId::btMarkerAdd));
  QTest::mouseClick(tree.Key(KeyId::btMarkerAdd), Qt::LeftButton);
  // The marker editor the key opens on a later turn takes the typing; Escape leaves it.
  for (int turn = 0; turn < 3; ++turn) Loop.pumpUntil([] { return false; }, 0);
  QLineEdit* editor = dynamic_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr) << "no marker editor took the focus";
  QTest::keyClick(editor, Qt::Key_Escape);
  Loop.pumpUntil([] { return false; }, 0);
  EXPECT_EQ(QApplication::focusWidget(), title);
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

}  // namespace keyboard_paths
