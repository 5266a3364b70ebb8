#pragma once
// A table editor on a plain parent window, shown and active, with the mouse and keys the
// operator uses and a look at the cell editor it opened. The program's clock stands still:
// a key that follows a cancel is judged by it, never by how fast the machine runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <string>

#include "controls/Inplaced.h"
#include "core/AppContext.h"
#include "platform/base/Clock.h"
#include "tests/support/FakeClock.h"
#include "ui/BottomPanelFrame.h"

class EditorHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    InplacedUsedEnglish = true;
    Host.resize(800, 200);
    TAppContext::Instance().Attach<IClock>(&Clock);
  }
  void TearDown() override {
    Flush();
    EndHoldAfterCancel();
    TAppContext::Instance().Attach<IClock>(nullptr);
  }

  // Shows the frame on the host, active.
  void Show(TBottomPanelFrame& frame) {
    Frame = &frame;
    Host.show();
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
  }
  static void Flush() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  QPoint Centre(int col, int row) const {
    const TRect r = Frame->Grid()->CellRect(col, row);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
  void Click(int col, int row) { QTest::mouseClick(Frame->Grid()->viewport(), Qt::LeftButton, {}, Centre(col, row)); }
  void DoubleClick(int col, int row) {
    QTest::mouseDClick(Frame->Grid()->viewport(), Qt::LeftButton, {}, Centre(col, row));
  }
  void Type(char key) { QTest::keyClicks(Frame->Grid(), QString(QChar(key))); }
  // The numeric editor open now, or null.
  TInplacedEdit* Edit() const { return dynamic_cast<TInplacedEdit*>(Frame->OpenEditor()); }
  TInplacedListBox* List() const { return dynamic_cast<TInplacedListBox*>(Frame->OpenEditor()); }
  std::string EditText() const { return Edit() ? Edit()->text().toStdString() : "<none>"; }
  // Enter in the open editor: it commits and closes.
  void Commit() {
    ASSERT_NE(Edit(), nullptr);
    QTest::keyClick(Edit(), Qt::Key_Return);
    Flush();
  }
  void Cancel() {
    if (Edit()) QTest::keyClick(Edit(), Qt::Key_Escape);
    Flush();
  }
  // Replaces the editor's text and commits it.
  void Enter(const std::string& text) {
    ASSERT_NE(Edit(), nullptr);
    Edit()->setText(QString::fromStdString(text));
    Commit();
  }
  std::string Cell(int col, int row) const { return Frame->Grid()->Cells(col, row); }

  FakeClock Clock;
  QWidget Host;
  TBottomPanelFrame* Frame = nullptr;
};
