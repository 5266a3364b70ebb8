/*
 * Drives the speed button and the push button with synthetic mouse and key events and checks what
 * they report back: colours, style, down state, click callbacks and modal results. The buttons
 * live under the fixture's Host window or under a dialog made by the test, and that window has to
 * be shown and active before keys, focus or accelerators are tried. The display depth is set
 * through a free function rather than on a button, so it would outlast a test; TearDown puts it
 * back to 0.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "controls/LbButtons.h"
#include "tests/support/gui/GuiTest.h"

namespace {

class Styled : public ::testing::Test {
 protected:
  void SetUp() override {
    Host.resize(300, 200);
    Host.show();
    Host.activateWindow();
    // Activation arrives asynchronously, so the key tests would race without this wait. A fatal
    // failure here makes gtest skip the test body, while TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
  }
  void TearDown() override { SetLbDisplayDepth(0); }
  // Owns the buttons created with it as parent, which is why no test deletes them. It outlives the
  // locals captured by their OnClick handlers, so nothing may click a button after its test body
  // has returned.
  QWidget Host;
};

TEST_F(Styled, GoldPresetActsOnceAndReadsCustom) {
  auto* b = new TLbSpeedButton(&Host);
  b->SetColorStyle(lcsGold);
  // A preset is applied once and not remembered: it writes the four colours and the style, and the
  // button then reads as custom.
  EXPECT_EQ(b->ColorStyle(), lcsCustom);
  EXPECT_EQ(b->Color(), RGBColor(192, 192, 0));
  EXPECT_EQ(b->LightColor(), RGBColor(255, 255, 0));
  EXPECT_EQ(b->ShadowColor(), RGBColor(128, 128, 0));
  EXPECT_EQ(b->HotTrackColor(), RGBColor(223, 223, 0));
  EXPECT_EQ(b->Style(), TLbSpeedButtonStyle::bsModern);
  // The colours persist; a later change is the button's own.
  b->SetColor(RGBColor(1, 2, 3));
  EXPECT_EQ(b->Color(), RGBColor(1, 2, 3));
  // This preset sets Flat as well and replaces the bsModern left behind by the gold one.
  b->SetColorStyle(lcsUltraFlat1);
  EXPECT_TRUE(b->Flat());
  EXPECT_EQ(b->Style(), TLbSpeedButtonStyle::bsNormal);

  // On screen: the modern face in the preset's colours.
  auto* gold = new TLbSpeedButton(&Host);
  gold->SetColorStyle(lcsGold);
  // A child created after its parent was shown stays hidden until show(), but grab() renders it
  // all the same.
  const QImage image = gold->grab().toImage();
  SaveGrabForPeople(image, "LbSpeedButtonGold");
  // The face between its colour and the light one, no blue anywhere.
  const TColor face = PixelOf(image, 50, 8);
  // The face runs between red 192 and red 255. Red equal to green with blue 0 keeps it on the line
  // between the two preset yellows.
  EXPECT_GE(GetRValue(face), 192);
  EXPECT_EQ(GetRValue(face), GetGValue(face));
  EXPECT_EQ(GetBValue(face), 0);
  EXPECT_EQ(PixelOf(image, 1, 10), RGBColor(255, 255, 0));
  EXPECT_EQ(PixelOf(image, 50, 0), RGBColor(128, 128, 0));
}

// At depth 8 SetStyle(bsModern) leaves the style at bsNormal, while a preset still gets its modern
// style through.
TEST_F(Styled, EightBitDisplayKeepsTheNormalStyleButPresetsDoNot) {
  SetLbDisplayDepth(8);
  auto* b = new TLbSpeedButton(&Host);
  b->SetStyle(TLbSpeedButtonStyle::bsModern);
  EXPECT_EQ(b->Style(), TLbSpeedButtonStyle::bsNormal);
  b->SetColorStyle(lcsAqua);
  // Reads bsModern with the depth still at 8, so the limit sits in SetStyle and not in the getter.
  EXPECT_EQ(b->Style(), TLbSpeedButtonStyle::bsModern);
  SetLbDisplayDepth(24);
  b->SetStyle(TLbSpeedButtonStyle::bsEmbossed);
  EXPECT_EQ(b->Style(), TLbSpeedButtonStyle::bsEmbossed);
}

TEST_F(Styled, SettersRepaintOnlyOnChange) {
  auto* b = new TLbSpeedButton(&Host);
  const int before = b->RepaintCount();
  // These seven calls pass the values a new button already has, so they also pin down its
  // defaults, such as margin 2 and spacing 1.
  b->SetCaption("");
  b->SetFlat(false);
  b->SetMargin(2);
  b->SetSpacing(1);
  b->SetLayout(blGlyphLeft);
  b->SetColorWhenDown(clNone);
  b->SetDown(false);
  EXPECT_EQ(b->RepaintCount(), before);
  b->SetMargin(3);
  b->SetCaption("x");
  b->SetDown(true);
  // One count for each of the three real changes. No event loop runs in between, so the setters
  // themselves do the counting.
  EXPECT_EQ(b->RepaintCount(), before + 3);
}

TEST_F(Styled, GroupedButtonsReleaseEachOtherAndAllowAllUp) {
  TLbSpeedButton* keys[3];
  for (int i = 0; i < 3; ++i) {
    keys[i] = new TLbSpeedButton(&Host);
    keys[i]->setGeometry(0, 30 * i, 100, 23);
    keys[i]->SetGroupIndex(1);
  }
  auto* other = new TLbSpeedButton(&Host);  // another group
  other->SetGroupIndex(2);
  other->SetDown(true);
  // Reads the live state at each call, in the order of the three keys of group 1 and then the lone
  // button of group 2, which must stay down throughout.
  const auto downs = [&] {
    return std::vector<bool>{keys[0]->Down(), keys[1]->Down(), keys[2]->Down(), other->Down()};
  };
  QTest::mouseClick(keys[0], Qt::LeftButton);
  EXPECT_EQ(downs(), (std::vector<bool>{true, false, false, true}));
  QTest::mouseClick(keys[2], Qt::LeftButton);
  EXPECT_EQ(downs(), (std::vector<bool>{false, false, true, true}));
  QTest::mouseClick(keys[2], Qt::LeftButton);  // stays down
  EXPECT_TRUE(keys[2]->Down());
  // Set on the key that is clicked next; the same click a moment ago left it down.
  keys[2]->AllowAllUp = true;
  QTest::mouseClick(keys[2], Qt::LeftButton);
  EXPECT_FALSE(keys[2]->Down());
  // Pressing from code works too. keys[2] is already up by now, so this shows the press itself and
  // that group 2 is left alone.
  keys[1]->SetDown(true);
  EXPECT_EQ(downs(), (std::vector<bool>{false, true, false, true}));

  // An ungrouped button is down only while held, and clicks on release.
  auto* plain = new TLbSpeedButton(&Host);
  plain->setGeometry(150, 0, 50, 23);
  int clicks = 0;
  plain->OnClick = [&](QObject*) { ++clicks; };
  QTest::mousePress(plain, Qt::LeftButton);
  EXPECT_TRUE(plain->Down());
  QTest::mouseRelease(plain, Qt::LeftButton);
  EXPECT_FALSE(plain->Down());
  EXPECT_EQ(clicks, 1);
}

TEST_F(Styled, PopupAtTheBottomLeftCornerAndTheAccelerator) {
  auto* b = new TLbSpeedButton(&Host);
  b->setGeometry(20, 30, 80, 23);
  b->show();
  QMenu menu;
  menu.addAction("one");
  b->SetPopupMenu(&menu);
  std::vector<bool> downAtClick;
  // Records the down state as seen from inside the handler, which tells a click made from code
  // from one made by the accelerator.
  b->OnClick = [&](QObject*) { downAtClick.push_back(b->Down()); };
  b->Click();
  EXPECT_TRUE(menu.isVisible());
  // The button is 23 pixels high, so its local point (0, 23) is the spot just under its bottom
  // left corner. Click() returns with the menu open and does not wait for a choice.
  EXPECT_EQ(menu.pos(), b->mapToGlobal(QPoint(0, 23)));
  menu.hide();
  // The menu is a local and dies before Host's buttons do, so the pointer is taken back. It also
  // keeps the accelerator's click from opening the menu.
  b->SetPopupMenu(nullptr);

  b->SetCaption("&Save");
  QTest::keyClick(&Host, Qt::Key_S, Qt::AltModifier);
  // Click() ran the handler with the button up, Alt+S ran it with the button down. The key went to
  // the window, not to the button.
  EXPECT_EQ(downAtClick, (std::vector<bool>{false, true}));
  EXPECT_FALSE(b->Down());
  b->setEnabled(false);
  QTest::keyClick(&Host, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(downAtClick.size(), 2u);
}

TEST_F(Styled, PushButtonKindsCloseTheirDialogWithTheirResult) {
  struct TCase {
    TLbButtonKind Kind;
    const char* Caption;
    // The value the dialog's exec() has to return; 0 marks a kind that does not close the dialog.
    int Result;
  };
  for (const TCase& c : {TCase{bkOK, "OK", 1}, {bkCancel, "Abbrechen", 2}, {bkHelp, "Hilfe", 0}, {bkYes, "Ja", 6},
                         {bkNo, "Nein", 7}, {bkClose, "Schließen", 0}, {bkAbort, "Abbrechen", 3},
                         {bkRetry, "Wiederholen", 4}, {bkIgnore, "Ignorieren", 5}, {bkAll, "Alle", 8}}) {
    QDialog dialog;
    auto* b = new TLbButton(&dialog);
    b->SetKind(c.Kind);
    EXPECT_EQ(b->Caption(), c.Caption);
    EXPECT_EQ(b->NumGlyphs(), 2);
    // The glyph holds two square images side by side, hence twice as wide as high, and NumGlyphs
    // is 2.
    EXPECT_EQ(b->Glyph().Width(), 2 * b->Glyph().Height());
    EXPECT_EQ(b->ModalResult(), c.Result);
    EXPECT_EQ(b->Kind(), c.Kind);
    // With result 0 the click would leave the dialog open, so exec() is not entered.
    if (c.Result == 0) continue;
    int result = -1;
    // Queued before exec() blocks, it fires once the dialog's own loop runs. If the click fails to
    // close the dialog, done(-2) ends the loop, so the test fails on the result instead of
    // hanging.
    QTimer::singleShot(0, &dialog, [&] {
      QTest::mouseClick(b, Qt::LeftButton);
      if (dialog.isVisible()) dialog.done(-2);
    });
    result = dialog.exec();
    EXPECT_EQ(result, c.Result) << c.Caption;
  }
  TLbButton b;
  b.SetKind(bkYes);
  // 6 is the result bkYes has already, yet setting it by hand still turns the kind to custom.
  b.SetModalResult(6);
  EXPECT_EQ(b.Kind(), bkCustom);
  b.SetKind(bkNo);
  // Taking the glyph away drops the image count to 0 and also ends the standard kind.
  b.SetGlyph(nullptr);
  EXPECT_EQ(b.Kind(), bkCustom);
  EXPECT_EQ(b.NumGlyphs(), 0);
}

TEST_F(Styled, PushButtonOwnEnabledFlagKeysDefaultAndCancel) {
  QDialog dialog;
  auto* ok = new TLbButton(&dialog);
  auto* cancel = new TLbButton(&dialog);
  auto* focus = new TLbButton(&dialog);
  ok->setGeometry(0, 0, 80, 23);
  cancel->setGeometry(0, 30, 80, 23);
  focus->setGeometry(0, 60, 80, 23);
  // Collects the clicks of all three buttons in one list, so the checks cover their order as well
  // as their number.
  std::vector<std::string> clicks;
  ok->OnClick = [&](QObject*) { clicks.push_back("ok"); };
  cancel->OnClick = [&](QObject*) { clicks.push_back("cancel"); };
  focus->OnClick = [&](QObject*) { clicks.push_back("focus"); };
  ok->SetDefault(true);
  cancel->SetCancel(true);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

  // Space on the focused button: down presses, up clicks.
  focus->setFocus();
  QTest::keyPress(focus, Qt::Key_Space);
  EXPECT_TRUE(focus->Pressed());
  QTest::keyRelease(focus, Qt::Key_Space);
  EXPECT_EQ(clicks, (std::vector<std::string>{"focus"}));

  // The window's Enter and Esc go to the Default and Cancel buttons.
  auto* sink = new QWidget(&dialog);
  // A plain widget ignores keys it has no use for, so Qt passes them up to the dialog. Sent to a
  // button they could be handled there instead.
  sink->setFocusPolicy(Qt::StrongFocus);
  sink->setFocus();
  QTest::keyClick(sink, Qt::Key_Escape);
  QTest::keyClick(sink, Qt::Key_Return);
  EXPECT_EQ(clicks, (std::vector<std::string>{"focus", "cancel", "ok"}));

  // Disabled by its own flag: it still takes the focus but never clicks.
  focus->SetEnabled(false);
  // Qt's own flag stays true, since Qt gives no focus to a widget it holds disabled.
  EXPECT_TRUE(focus->isEnabled());
  focus->setFocus();
  EXPECT_TRUE(focus->hasFocus());
  QTest::mouseClick(focus, Qt::LeftButton);
  QTest::keyClick(focus, Qt::Key_Space);
  cancel->SetEnabled(false);
  QTest::keyClick(sink, Qt::Key_Escape);
  // Still the three earlier clicks: the mouse and Space on the disabled button and Esc for the
  // disabled Cancel button added nothing.
  EXPECT_EQ(clicks.size(), 3u);
}

}  // namespace
