// The operator's open soft-key edit, the whole program in process on the offscreen
// platform with its automation server: the edit steps by the keyboard and the spin
// arrows and stays open; it keeps its half-typed text through changes the program or a
// remote client makes elsewhere, and only the operator's Enter applies it; when the
// program takes its page away it is cancelled, never applied. A box closed after the
// program changed the window leaves the keyboard on the page on screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/Host.h"
#include "controls/Inplaced.h"
#include "controls/InplacedEditors.h"
#include "controls/KvzEditButton.h"
#include "core/FileIO.h"
#include "display/ViewFrame.h"
#include "display/model/DisplayProperties.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/SweepTypes.h"
#include "tests/support/DemoProgramSetup.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramFixture.h"
#include "tests/ui/gui/OpenEditFixture.h"
#include "traces/Channel.h"
#include "ui/About.h"
#include "ui/KeyBinder.h"
#include "ui/MainForm.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

namespace {

// Every value key of the Display pages that steps, and Power: Up, PageUp, Down, PageDown
// and the spin arrow's halves each step the value one way, and the editor stays open with
// the keyboard and shows the value. Each key starts at its lowest value, so every step
// below changes it.
TEST_F(OpenEditTest, ValueEditorsStepByTheArrowsAndTheSpinArrowsAndStayOpen) {
  const KeyId keys[] = {
      KeyId::btColorTraceR,   KeyId::btColorTraceG,   KeyId::btColorTraceB,    KeyId::btColorMemR,
      KeyId::btColorMemG,     KeyId::btColorMemB,     KeyId::btColorBkgndR,    KeyId::btColorBkgndG,
      KeyId::btColorBkgndB,   KeyId::btColorGridR,    KeyId::btColorGridG,     KeyId::btColorGridB,
      KeyId::btColorMenuBarR, KeyId::btColorMenuBarG, KeyId::btColorMenuBarB,  KeyId::btColorMenuFontR,
      KeyId::btColorMenuFontG, KeyId::btColorMenuFontB, KeyId::btTraceWidth,   KeyId::btMemWidth,
      KeyId::btChanFontSize,  KeyId::btChanStateFontSize, KeyId::btStatusFontSize, KeyId::btPower,
  };
  for (const KeyId key : keys) {
    SCOPED_TRACE(std::string(KeyInfo(key).Name));
    Key(key)->OnSetValue(-1e6);
    const QPointer<TInplacedEdit> editor = Open(key);
    ASSERT_TRUE(editor);
    const auto spin = [&editor](bool up) {
      TLbSpeedButton* button = editor->SpinButton();
      const QPoint at(button->width() / 2, up ? 1 : button->height() - 2);
      QTest::mousePress(button, Qt::LeftButton, {}, at);
      QTest::mouseRelease(button, Qt::LeftButton, {}, at);
    };
    const struct {
      const char* Name;
      std::function<void()> Step;
      int Sign;
    } steps[] = {
        {"Up", [this] { Press(Qt::Key_Up); }, +1},          {"PageUp", [this] { Press(Qt::Key_PageUp); }, +1},
        {"Down", [this] { Press(Qt::Key_Down); }, -1},      {"PageDown", [this] { Press(Qt::Key_PageDown); }, -1},
        {"spin up", [&spin] { spin(true); }, +1},           {"spin up again", [&spin] { spin(true); }, +1},
        {"spin down", [&spin] { spin(false); }, -1},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.Name);
      const double before = Value(key);
      step.Step();
      Pump();
      ASSERT_TRUE(StillOpen(key, editor));
      const double after = Value(key);
      EXPECT_GT(step.Sign * (after - before), 0) << before << " -> " << after;
      double shown = 0;
      EXPECT_TRUE(editor->DecodeString(shown));
      EXPECT_DOUBLE_EQ(shown, after);
    }
    Press(Qt::Key_Escape);
    EXPECT_EQ(Key(key)->Editor(), nullptr);
  }
}

// A half-typed Start, Stop or Power stays open and as typed while display properties change
// here and by remote calls (full screen among them, which shows the window again); the
// value stays until the operator's Enter applies the text.
TEST_F(OpenEditTest, AHalfTypedEditStaysOpenThroughDisplayChangesAndAppliesOnEnter) {
  const struct {
    KeyId Key;
    const char* Typed;
    double Applied;
  } edits[] = {{KeyId::btStart, "5000000", 5e6}, {KeyId::btStop, "1000000000", 1e9}, {KeyId::btPower, "-7", -7}};
  const struct {
    const char* Name;
    std::function<void()> Change;
  } changes[] = {
      {"graticule colour here", [] { DisplayProperties->SetGridColor(RGBColor(10, 20, 30)); }},
      {"remote graticule colour", [this] { EXPECT_EQ(Controller->Call("DISPlay.COLor.GRATicule = [1,2,3]"), "ok"); }},
      {"remote background", [this] { EXPECT_EQ(Controller->Call("DISPlay.COLor.BACK = [40,50,60]"), "ok"); }},
      {"remote trace colour", [this] { EXPECT_EQ(Controller->Call("DISPlay.COLor.TRACe(1).DATA = [7,8,9]"), "ok"); }},
      {"remote colour reset", [this] { EXPECT_EQ(Controller->Call("DISPlay.COLor.RESet()"), "ok"); }},
      {"remote image", [this] { EXPECT_EQ(Controller->Call("DISPlay.IMAGe = \"INV\""), "ok"); }},
      {"remote image back", [this] { EXPECT_EQ(Controller->Call("DISPlay.IMAGe = \"NORM\""), "ok"); }},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(std::string(KeyInfo(edit.Key).Name));
    const double before = Value(edit.Key);
    ASSERT_NE(before, edit.Applied);
    const QPointer<TInplacedEdit> editor = Open(edit.Key);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, edit.Typed);
    for (const auto& change : changes) {
      SCOPED_TRACE(change.Name);
      change.Change();
      Pump();
      ASSERT_TRUE(StillOpen(edit.Key, editor));
      EXPECT_EQ(editor->text().toStdString(), edit.Typed);
      EXPECT_EQ(Value(edit.Key), before);
    }
    Press(Qt::Key_Return);
    EXPECT_EQ(Key(edit.Key)->Editor(), nullptr);
    EXPECT_DOUBLE_EQ(Value(edit.Key), edit.Applied);
  }
}

// A remote change of the very value being edited leaves the edit open and as typed: the
// operator's Enter applies the text over the remote value, Escape leaves the remote value.
TEST_F(OpenEditTest, ARemoteChangeOfTheEditedValueLeavesTheEditToTheOperator) {
  for (const bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "Enter" : "Escape");
    Key(KeyId::btPower)->OnSetValue(-10);
    const QPointer<TInplacedEdit> editor = Open(KeyId::btPower);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, "-7");
    EXPECT_EQ(Controller->Call("SOURce(1).POWer.LEVel.IMMediate.AMPLitude = -3"), "ok");
    Pump();
    ASSERT_TRUE(StillOpen(KeyId::btPower, editor));
    EXPECT_EQ(editor->text(), "-7");
    EXPECT_EQ(Value(KeyId::btPower), -3);
    Press(enter ? Qt::Key_Return : Qt::Key_Escape);
    EXPECT_EQ(Key(KeyId::btPower)->Editor(), nullptr);
    EXPECT_EQ(Value(KeyId::btPower), enter ? -7 : -3);
  }
}

// The page of a half-typed Power taken away by the program: by the remote state, by a
// remote recall during which the page changes (a channel window the recall shows brings
// the main page here), by a remote display reset that lays the soft keys out anew under
// the edit (a new frame, a narrower column), and by the power-sensor run of a remote
// power calibration, on the fake meter library. The edit is
// cancelled: the value stays as it was, and once the page is back the keyboard walks it.
TEST_F(OpenEditTest, APageTheProgramTakesAwayCancelsTheHalfTypedEdit) {
  Key(KeyId::btPower)->OnSetValue(-10);
  // A state that differs in its layout, so that its recall shows a second channel window.
  const int layout = Main->ChannelLayout;
  Main->SetChannelLayout(1);
  ASSERT_TRUE(Main->SaveStateFile("two", false, TMain::TFileErrorTo::Caller));
  Main->SetChannelLayout(layout);
  ASSERT_FALSE(Form->ViewWidgets[1]->isVisible());
  TFakeMeter meter;
  meter.SetReading(1e-3);
  PowerMeter->SetPowerMeterType(TPowerMeter::TypeNrpz);

  // Brings the main page to the front when the recall shows the second channel window,
  // and notes the power then: the edit has ended by that time, applied or not.
  struct TBringsMainPage : QObject {
    std::function<void()> Bring;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Show) Bring();
      return false;
    }
  } bringsMainPage;
  double powerAtPageChange = 0;
  bringsMainPage.Bring = [&] {
    Keys().SetTopmost(PageId::bbMain, true);
    powerAtPageChange = Value(KeyId::btPower);
  };

  const auto nothing = [] {};
  const struct {
    const char* Name;
    std::function<void()> Before;
    std::function<void()> TakeAway;
    std::function<void()> GiveBack;
  } ways[] = {
      {"remote state", nothing, [this] { EXPECT_EQ(Controller->Call("SYSTem.REMote()"), "ok"); },
       [this] { EXPECT_EQ(Controller->Call("SYSTem.LOCal()"), "ok"); }},
      {"remote recall", nothing,
       [&] {
         Form->ViewWidgets[1]->installEventFilter(&bringsMainPage);
         EXPECT_EQ(Controller->Call("MMEMory.LOAD.STATe = \"two\""), "ok");
         Form->ViewWidgets[1]->removeEventFilter(&bringsMainPage);
         EXPECT_EQ(Keys().TopmostPage(), PageId::bbMain);
         EXPECT_EQ(powerAtPageChange, -10);
       },
       [layout] { Main->SetChannelLayout(layout); }},
      {"remote display reset that frames the window anew", [] { DisplayProperties->SetFullScreen(false); },
       [this] {
         // Full screen comes back on (its default on this screen): the page is laid out again.
         EXPECT_EQ(Controller->Call("DISPlay.COLor.RESet()"), "ok");
         EXPECT_TRUE(DisplayProperties->FullScreen);
       },
       nothing},
      {"remote display reset of the soft keys' font", [] { DisplayProperties->SetBtnFontSize(13); },
       [this] {
         // The column narrows back to its default width under the edit.
         EXPECT_EQ(Controller->Call("DISPlay.COLor.RESet()"), "ok");
         EXPECT_NE(DisplayProperties->BtnFontSize, 13);
       },
       nothing},
      {"remote power calibration", nothing,
       [&] {
         // While its meter run reads, the run's own page is in front and the edit is gone,
         // unapplied (the calibration puts the power back afterwards either way).
         bool seen = false;
         meter.SetReadingProvider([&](double) {
           seen = seen || (Keys().TopmostPage() == PageId::bbPowerSensorCancel && !Key(KeyId::btPower)->Editor() &&
                           Value(KeyId::btPower) == -10);
           return 1e-3;
         });
         // A few points: each reading waits for the meter.
         EXPECT_EQ(Controller->Call("SENSe(1).SWEep.POINts = 3"), "ok");
         EXPECT_EQ(Controller->Call("SOURce(1).POWer.PORT(1).CORRection.COLLect.ACQuire()"), "ok");
         EXPECT_TRUE(seen);
       },
       nothing},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    way.Before();
    Pump();
    const QPointer<TInplacedEdit> editor = Open(KeyId::btPower);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, "-7");
    way.TakeAway();
    Pump();
    EXPECT_FALSE(editor);
    EXPECT_EQ(Key(KeyId::btPower)->Editor(), nullptr);
    EXPECT_EQ(Value(KeyId::btPower), -10);
    way.GiveBack();
    Pump();
    EXPECT_TRUE(Form->pnLeftFrame->isEnabled());
    EXPECT_EQ(Value(KeyId::btPower), -10);
    ExpectDownWalksTheShownPage();
  }
}

// A box open while a remote client changes the window under it: the remote state, a
// preset and the local state again take the segment table's page, which held the
// keyboard; a layout of one channel ends the footer editor of the second channel window,
// which held it, and leaves the window none to give it back. Once the box closes the keyboard is on the page on screen, and Down walks it.
TEST_F(OpenEditTest, ABoxClosedAfterARemoteChangeLeavesTheKeyboardOnTheShownPage) {
  auto* editors = dynamic_cast<TInplacedEditors*>(InplacedEditors.operator->());
  ASSERT_NE(editors, nullptr);
  const struct {
    const char* Name;
    std::function<void()> Before;
    std::vector<std::string> Calls;
    PageId Shown;
  } ways[] = {
      {"remote state, preset, local",
       [this] {
         Main->ActiveChannel()->Range->SetSweepType(TSweepType::Segment);
         Keys().SetTopmost(PageId::bbSegmEdit, true);
       },
       {"SYSTem.REMote()", "SYSTem.PRESet()", "SYSTem.LOCal()"},
       PageId::bbMain},
      {"one channel",
       [this, editors] {
         Main->SetChannelLayout(1);
         Keys().SetTopmost(PageId::bbStimulus, true);
         Pump();
         SendClickAtCentre(Form->ViewWidgets[1]->FooterLabels[lbStartValue]);
         EXPECT_NE(editors->Editor(), nullptr);
       },
       {"DISPlay.SPLit = 1"},
       PageId::bbStimulus},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    way.Before();
    Pump();
    ASSERT_TRUE(Form->pnLeftFrame->isAncestorOf(QApplication::focusWidget()));
    bool shown = false;
    Loop.post([&] {
      shown = About->isVisible();
      for (const std::string& call : way.Calls) EXPECT_EQ(Controller->Call(call), "ok") << call;
      About->Button1->click();
    });
    Form->Binder->Context().Bindings->Click(Form->Binder->Context(), KeyId::btAbout);
    EXPECT_TRUE(shown);
    // The window system gives the window the focus back.
    Form->windowHandle()->requestActivate();
    Pump();
    EXPECT_EQ(Keys().TopmostPage(), way.Shown);
    ExpectDownWalksTheShownPage();
  }
}

}  // namespace
