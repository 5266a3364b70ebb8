#pragma once
// The whole program in process on the offscreen platform with its automation server and
// a client of it served from the test's loop, the window active: the operator's keys and
// clicks and a remote client's calls against an edit the operator has open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "automation/Host.h"
#include "controls/Inplaced.h"
#include "controls/KvzEditButton.h"
#include "core/FileIO.h"
#include "engine/sweep/Scanner.h"
#include "tests/support/DemoProgramSetup.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/support/gui/ProgramFixture.h"
#include "tests/ui/gui/LoopClient.h"
#include "ui/MainForm.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/Main.h"

class OpenEditTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The power sensor on the tests' fake meter library.
    WriteBytes(Dir.Path("settings.ini"), std::string("[Kvezo]\r\nDemoMode=Yes\r\nPowerSensorLibrary=") +
                                             FakeMeterPath + "\r\nVisaLibrary=" + FakeMeterPath + "\r\n");
    Host = std::make_unique<TAutomationHost>(Loop, false, nullptr);
    ASSERT_TRUE(Host->Server().Claim(Dir.Path("run"))) << Host->Server().Error();
    Program = std::make_unique<TProgram>(DemoProgramSetup(*this));
    Program->Start();
    Scanner = ScannerModule->Scanner.get();
    ASSERT_TRUE(Host->Server().Listen()) << Host->Server().Error();
    Form = Program->Form();
    ASSERT_NE(Form, nullptr);
    ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready") && Keys().TopmostPage() == PageId::bbMain; }));
    Controller = std::make_unique<TLoopClient>(
        [this](const std::function<bool()>& until) { return PumpUntil(until); }, Host->Server().socketPath(),
        TPeerRole::Client);
    ASSERT_TRUE(Controller->Started);
    QApplication::setActiveWindow(Form);
    Pump();
  }
  void TearDown() override {
    Controller.reset();
    Program.reset();
    Host->Server().Stop();
    Host.reset();
  }

  TSoftKeyTree& Keys() { return *Form->Tree; }
  TKvzEditButton* Key(KeyId key) { return dynamic_cast<TKvzEditButton*>(Keys().Key(key)); }
  double Value(KeyId key) { return Key(key)->OnGetValue(); }
  void Pump() {
    Loop.pumpUntil([] { return false; }, 0);
    QApplication::processEvents();
  }
  // As the window system delivers a key: to the widget that holds the keyboard.
  void Press(Qt::Key key) {
    QTest::keyClick(QApplication::focusWidget(), key);
    Pump();
  }
  // The key's page in front, the key pressed: its editor, holding the keyboard.
  TInplacedEdit* Open(KeyId key) {
    Keys().Execute(key);
    Pump();
    // A number's key or a text's.
    auto* custom = dynamic_cast<TKvzCustomEdit*>(Keys().Key(key));
    TInplacedEdit* editor = custom ? custom->Editor() : nullptr;
    EXPECT_NE(editor, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    return editor;
  }
  // Whether the editor is the key's open one and still holds the keyboard.
  bool StillOpen(KeyId key, const QPointer<TInplacedEdit>& editor) {
    return editor && Key(key)->Editor() == editor && QApplication::focusWidget() == editor;
  }
  // The shown page's selection moves with Down, pressed once the cancel of an edit before
  // it could be seen (a key on its way to that edit would be held).
  void ExpectDownWalksTheShownPage() {
    Clock.AdvanceMs(THoldAfterCancel::HoldMs + 100);
    const PageId page = Keys().TopmostPage();
    QWidget* title = Keys().Page(page)->TopButton;
    EXPECT_EQ(QApplication::focusWidget(), title);
    const int before = Keys().Page(page)->GetSelectedNumber();
    Press(Qt::Key_Down);
    EXPECT_EQ(Keys().TopmostPage(), page);
    EXPECT_EQ(Keys().Page(page)->GetSelectedNumber(), before + 1);
  }

  std::unique_ptr<TAutomationHost> Host;
  TMainForm* Form = nullptr;
  std::unique_ptr<TLoopClient> Controller;
};
