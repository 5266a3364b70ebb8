// The whole program in process on the offscreen platform: the three remote states on the
// real soft-key pages, the keyboard's shortcuts and lock through the application's key
// filter (ahead of the focused key), the about box, the wait dialog and the keyboard hint.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QTest>

#include "controls/KvzButton.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramFixture.h"
#include "tests/ui/ReturnToLocalGpib.h"
#include "ui/About.h"
#include "ui/KeyBinder.h"
#include "ui/MainForm.h"
#include "ui/OSKContextForm.h"
#include "ui/SoftKeyTree.h"
#include "ui/WaitingForForm.h"
#include "ui/model/Gpib.h"

namespace {

// Counts the key presses that reach a widget, the modifier keys' own presses aside.
class TKeyCounter : public QObject {
 public:
  int Presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta) ++Presses;
    return false;
  }
};

class RemoteKeyboardTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Start();
    Form = Program->Form();
    ASSERT_TRUE(Form);
    TAppContext::Instance().Attach<TGPIBBase>(&Gpib);
    // The main page comes to the front with the wiring, 100 ms after the start.
    ASSERT_TRUE(PumpUntil([this] { return Keys().TopmostPage() == PageId::bbMain; }));
  }

  TSoftKeyTree& Keys() { return *Form->Tree; }
  TKvzButtonBar& Front() { return *Keys().Page(Keys().TopmostPage()); }
  // Presses the key on the title key of the page in front, where the keyboard's focus
  // is; answers how many presses reached that key.
  int Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = Front().TopButton;
    TKeyCounter counter;
    target->installEventFilter(&counter);
    // With its text given, a key outside ASCII (a Cyrillic letter) can be sent too.
    const QString text = key < 0x10000 ? QString(QChar(key)) : QString();
    QTest::sendKeyEvent(QTest::Click, target, static_cast<Qt::Key>(key), text, modifiers);
    target->removeEventFilter(&counter);
    return counter.Presses;
  }

  TMainForm* Form = nullptr;
  TCountingGpib Gpib;
};

TEST_F(RemoteKeyboardTest, TheThreeRemoteStatesOnTheRealPages) {
  TMain& main = *Main;
  main.SetRemoteState(1);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbRemoteState);
  EXPECT_TRUE(Keys().Enabled(KeyId::btRemoteState1));
  EXPECT_FALSE(Form->pnLeftFrame->isEnabled());

  main.SetRemoteState(2);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbRemoteState);
  EXPECT_FALSE(Keys().Enabled(KeyId::btRemoteState1));
  EXPECT_FALSE(Form->pnLeftFrame->isEnabled());

  // The same state again, or one that does not exist, changes nothing.
  Keys().SetTopmost(PageId::bbSystem, true);
  main.SetRemoteState(2);
  main.SetRemoteState(3);
  main.SetRemoteState(255);
  EXPECT_EQ(main.RemoteState, 2);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbSystem);
  EXPECT_FALSE(Form->pnLeftFrame->isEnabled());

  main.SetRemoteState(0);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbMain);
  EXPECT_TRUE(Form->pnLeftFrame->isEnabled());

  // "Return To Local" asks a running bridge; the state stays until it answers.
  main.SetRemoteState(1);
  Keys().Click(KeyId::btRemoteState1);
  EXPECT_EQ(Gpib.ReturnsToLocal, 1);
  EXPECT_EQ(main.RemoteState, 1);

  // The port pages' "Start" and "Stop" only show their values.
  for (KeyId key : {KeyId::btFOMStart1, KeyId::btFOMStop1, KeyId::btFOMStart2, KeyId::btFOMStop2}) {
    EXPECT_FALSE(Keys().Enabled(key)) << KeyInfo(key).Name;
  }
}

TEST_F(RemoteKeyboardTest, TheFilterTakesAltBBeforeTheFocusedKey) {
  ASSERT_EQ(Keys().TopmostPage(), PageId::bbMain);
  EXPECT_EQ(Press(Qt::Key_B, Qt::AltModifier), 0);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbStimulus);

  Keys().SetTopmost(PageId::bbMain, true);
  EXPECT_EQ(Press(0x0418, Qt::AltModifier), 0);  // И, on the B key of the Russian layout
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbStimulus);

  // Not exactly Alt, or a letter without a page: the key goes on to the focused key.
  Keys().SetTopmost(PageId::bbMain, true);
  EXPECT_EQ(Press(Qt::Key_B, Qt::AltModifier | Qt::ControlModifier), 1);
  EXPECT_EQ(Press(Qt::Key_N, Qt::AltModifier), 1);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbMain);
  // The keypad flag does not count as a modifier.
  EXPECT_EQ(Press(Qt::Key_L, Qt::AltModifier | Qt::KeypadModifier), 0);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbSystem);
}

TEST_F(RemoteKeyboardTest, AltFunctionKeysPressThePlacesOfThePageInFront) {
  // Alt+F1: the title key, back to the parent page.
  Keys().SetTopmost(PageId::bbStimulus, true);
  EXPECT_EQ(Press(Qt::Key_F1, Qt::AltModifier), 0);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbMain);

  // With the scroll-up key shown, Alt+F2 is that key and Alt+F3 the first visible key.
  Form->resize(800, 400);
  Keys().SetTopmost(PageId::bbEditStd, true);
  TKvzButtonBar& page = Front();
  page.ScrollInView(page.Buttons.back());
  ASSERT_GT(page.FirstIndex, 0);
  ASSERT_TRUE(page.UpButton->isVisible());
  TKvzSpeedButton* first = page.Buttons[static_cast<std::size_t>(page.FirstIndex)];
  ASSERT_EQ(page.GetButtonAtPos(2), first);
  first->SetSelected(false);
  EXPECT_EQ(Press(Qt::Key_F3, Qt::AltModifier), 0);
  EXPECT_TRUE(first->Selected());

  // Alt+F12 on a page of four keys finds nothing to press.
  Keys().SetTopmost(PageId::bbFreqOffset, true);
  const bool fom = Main->ActiveScanRange()->FOMState;
  EXPECT_EQ(Press(Qt::Key_F12, Qt::AltModifier), 0);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbFreqOffset);
  EXPECT_EQ(Main->ActiveScanRange()->FOMState, fom);
  EXPECT_FALSE(Main->PressSoftKeyAt(12));
  // Alt+F2 there is its first key, "Frequency Offset".
  EXPECT_EQ(Press(Qt::Key_F2, Qt::AltModifier), 0);
  EXPECT_EQ(Main->ActiveScanRange()->FOMState, !fom);
}

TEST_F(RemoteKeyboardTest, RemoteStatesLockTheKeyboardButAltF2InStateOne) {
  Main->SetRemoteState(1);
  EXPECT_EQ(Press(Qt::Key_F2, Qt::AltModifier | Qt::ControlModifier), 0);
  EXPECT_EQ(Press(Qt::Key_F2, Qt::AltModifier | Qt::ShiftModifier), 0);
  EXPECT_EQ(Press(Qt::Key_F3, Qt::AltModifier), 0);
  EXPECT_EQ(Press(Qt::Key_5), 0);
  EXPECT_EQ(Press(Qt::Key_B, Qt::AltModifier), 0);
  EXPECT_EQ(Gpib.ReturnsToLocal, 0);
  EXPECT_EQ(Keys().TopmostPage(), PageId::bbRemoteState);
  EXPECT_EQ(Press(Qt::Key_F2, Qt::AltModifier), 0);
  EXPECT_EQ(Gpib.ReturnsToLocal, 1);
  EXPECT_EQ(Main->RemoteState, 1);

  Main->SetRemoteState(2);
  EXPECT_EQ(Press(Qt::Key_F2, Qt::AltModifier), 0);
  EXPECT_EQ(Press(Qt::Key_Down), 0);
  EXPECT_EQ(Gpib.ReturnsToLocal, 1);

  Main->SetRemoteState(0);
  EXPECT_EQ(Press(Qt::Key_5), 1);
}

TEST_F(RemoteKeyboardTest, TheAboutBoxShowsModallyWithItsLines) {
  TAbout& about = *About;
  EXPECT_EQ(about.size(), QSize(TAbout::FormWidth, TAbout::FormHeight));
  EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(about.font().family(), "Kvezo Tahoma");
  EXPECT_EQ(about.font().pixelSize(), 11);
  EXPECT_EQ(about.Button1->text(), "OK");

  bool shown = false;
  Loop.post([&] {
    shown = about.isVisible();
    // The box as the operator sees it, for people only.
    SaveGrabForPeople(about.grab().toImage(), "about-box");
    about.Button1->click();
  });
  Form->Binder->Context().Bindings->Click(Form->Binder->Context(), KeyId::btAbout);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(about.isVisible());
  // The program runs in Russian here.
  EXPECT_TRUE(about.stStr2->text().startsWith(QString::fromUtf8("Версия программы: ")));
  EXPECT_TRUE(about.stStr5->text().startsWith(QString::fromUtf8("Температура: ")));
  EXPECT_FALSE(about.stStr1->text().isEmpty());
  EXPECT_TRUE(about.stStr1->font().bold());
  // No invented contact: the build date and where the documentation is.
  EXPECT_TRUE(about.stWeb->text().startsWith(QString::fromUtf8("Дата сборки: 20"))) << about.stWeb->text().toStdString();
  EXPECT_EQ(about.stMail->text(), QString::fromUtf8("См. README.md"));
}

TEST_F(RemoteKeyboardTest, TheWaitDialogEndsByCancelAndByTheProgramsEnd) {
  auto* dialog = dynamic_cast<TWaitingForForm*>(WaitingFor.get());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->size(), QSize(TWaitingForForm::FormWidth, TWaitingForForm::FormHeight));
  EXPECT_EQ(dialog->btCancel->text(), QString::fromUtf8("Отмена"));
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Ожидание")) << "not the form's name";

  bool shown = false;
  Loop.post([&] {
    shown = dialog->isVisible();
    dialog->btCancel->click();
  });
  EXPECT_FALSE(dialog->WaitForMeasurement());
  EXPECT_TRUE(shown);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->Label1Widget->text(), QString::fromUtf8("Измерение..."));
  EXPECT_FALSE(Main->ActiveScanRange()->OnSweepComplete);

  // Idle calibrator: the first tick ends it as OK.
  EXPECT_TRUE(dialog->WaitForCalibration());
  EXPECT_FALSE(dialog->isVisible());

  Loop.post([this] { Loop.requestShutdown(); });
  EXPECT_FALSE(dialog->WaitForMeasurement());
  EXPECT_FALSE(Main->ActiveScanRange()->OnSweepComplete);
}

TEST_F(RemoteKeyboardTest, TheHintIsATopLevelWindowThatHidesItself) {
  auto* hint = dynamic_cast<TOSKContextForm*>(OSKContext.get());
  ASSERT_TRUE(hint);
  EXPECT_FALSE(hint->isVisible());
  EXPECT_FALSE(hint->parentWidget());
  EXPECT_TRUE(hint->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(hint->size(), QSize(TOSKContextForm::FormWidth, TOSKContextForm::FormHeight));
  hint->show();
  EXPECT_EQ(hint->lbButton1->text(), QString::fromUtf8("Отмена"));
  const std::int64_t shownAt = Clock.NowMs();
  // The exact ticks are the model's test; here the window follows them.
  Loop.pumpUntil([] { return false; }, 1000);
  EXPECT_TRUE(hint->isVisible());
  Loop.pumpUntil([hint] { return !hint->isVisible(); }, 10000);
  EXPECT_FALSE(hint->isVisible());
  EXPECT_GT(Clock.NowMs() - shownAt, TOSKContext::ShowMs);
}

}  // namespace
