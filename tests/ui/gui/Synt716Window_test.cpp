// The synthesizer parameters window offscreen over the real settings: what it shows,
// Cancel and Esc storing nothing, Defaults, and Apply with a bad and a good edit.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "core/AppContext.h"
#include "engine/link/Device.h"
#include "engine/power/Synt716Form.h"
#include "engine/power/Synthez716.h"
#include "platform/OperatorNotifier.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/gui/GuiTest.h"
#include "ui/Synt716Window.h"

namespace {

// Checks that text typed into the window reaches the settings object only through Apply. The
// fixture fills the application context first, then makes the settings and a window over them.
// Each test works on the real edits and buttons, found by field name, and compares the shown text
// with the members of Synt.
class Synt716WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppContext& context = TAppContext::Instance();
    context.Install(std::make_unique<TDevice>());
    context.Attach<IOperatorNotifier>(&Notifier);
    Synt = std::make_unique<TSynt716>();
    Window = std::make_unique<TSynt716Window>(*Synt);
    Window->ShowValues();
    Window->show();
  }
  void TearDown() override {
    // The window was made from *Synt, so it goes before the settings, and both go before the
    // context that holds the device and the notifier is reset.
    Window.reset();
    Synt.reset();
    TAppContext::Instance().Reset();
  }
  // The result indexes both Synt716Fields() and Window->Edit(). An unknown name gives 0, the first
  // field, so the name has to match EditName exactly.
  static std::size_t FieldOf(const char* name) {
    const auto fields = Synt716Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (std::string(fields[i].EditName) == name) return i;
    }
    return 0;
  }
  std::string Shown(const char* name) const { return Window->Edit(FieldOf(name))->text().toStdString(); }
  void Put(const char* name, const char* text) { Window->Edit(FieldOf(name))->setText(text); }

  TRecordingNotifier Notifier;
  std::unique_ptr<TSynt716> Synt;
  std::unique_ptr<TSynt716Window> Window;
};

TEST_F(Synt716WindowTest, ShowsTheSettingsInTheFormsOrder) {
  const auto fields = Synt716Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE(fields[i].EditName);
    EXPECT_EQ(Window->Edit(i)->objectName().toStdString(), fields[i].EditName);
    // The expected text comes from the form's own formatter, so this pins which setting each edit
    // shows, not the number format.
    EXPECT_EQ(Window->Edit(i)->text().toStdString(), TSynt716Form::FormatField(fields[i], (*Synt).*fields[i].Field));
  }
  EXPECT_EQ(Window->MirrorIF2()->isChecked(), Synt->MirrorIF2);
  EXPECT_EQ(Window->windowTitle().toStdString(), Synt716FormCaption);
  SaveGrabForPeople(Window->grab().toImage(), "synthesizer-form");
}

TEST_F(Synt716WindowTest, CancelAndEscStoreNothing) {
  const double before = Synt->Delay1;
  Put("edDelay1", "123");
  QTest::mouseClick(Window->CancelButton(), Qt::LeftButton);
  EXPECT_EQ(Synt->Delay1, before);
  EXPECT_FALSE(Window->isVisible());

  // The same window is shown again, and Esc is sent to the edit, so the key has to find its way
  // from there to the window.
  Window->show();
  Put("edDelay1", "123");
  QTest::keyClick(Window->Edit(FieldOf("edDelay1")), Qt::Key_Escape);
  EXPECT_EQ(Synt->Delay1, before);
  EXPECT_FALSE(Window->isVisible());
}

TEST_F(Synt716WindowTest, DefaultsShowTheRowsDefaultsWithoutStoring) {
  const double before = Synt->Delay1;
  // A fresh object supplies the expected default, so a changed default needs no edit here.
  TSynt716 defaults;
  Put("edDelay1", "999");
  QTest::mouseClick(Window->DefaultsButton(), Qt::LeftButton);
  const auto& field = Synt716Fields()[FieldOf("edDelay1")];
  EXPECT_EQ(Shown("edDelay1"), TSynt716Form::FormatField(field, defaults.Delay1));
  EXPECT_EQ(Synt->Delay1, before);
}

TEST_F(Synt716WindowTest, ApplyWithABadEditStaysOpenOnThatEdit) {
  const double before = Synt->Delay2;
  // The good value sits in another edit than the bad one: Delay1 must not become 5 while "abc" is
  // refused, so Apply stores all or nothing.
  Put("edDelay1", "5");
  Put("edDelay2", "abc");
  QTest::mouseClick(Window->ApplyButton(), Qt::LeftButton);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_EQ(Synt->Delay2, before);
  EXPECT_NE(Synt->Delay1, 5.0);
  EXPECT_EQ(Notifier.Messages.size(), 1u);
  // Offscreen the window may not be the active one, and the application then reports no focus
  // widget; the window's own focus widget is accepted instead.
  EXPECT_EQ(QApplication::focusWidget() == Window->Edit(FieldOf("edDelay2")) ||
                Window->focusWidget() == Window->Edit(FieldOf("edDelay2")),
            true);

  // Only the bad edit is corrected; the 5 typed earlier is still in its edit and is stored by this
  // second Apply.
  Put("edDelay2", "7");
  QTest::mouseClick(Window->ApplyButton(), Qt::LeftButton);
  EXPECT_FALSE(Window->isVisible());
  EXPECT_DOUBLE_EQ(Synt->Delay2, 7);
  EXPECT_DOUBLE_EQ(Synt->Delay1, 5);
}

TEST_F(Synt716WindowTest, EnterMovesToTheNextControl) {
  QLineEdit* first = Window->Edit(0);
  first->setFocus();
  // Lets pending focus events arrive before the key is sent.
  QApplication::processEvents();
  QTest::keyClick(first, Qt::Key_Return);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_NE(Window->focusWidget(), first);
}

}  // namespace
