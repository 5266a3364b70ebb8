// The remote state as a controller and the operator meet it, the whole program in process
// on the offscreen platform with its automation server and the remote-control module on a
// fake launcher: a client puts the instrument in the remote state, and "Return To Local",
// clicked or pressed with Alt+F2, gives the panel back whether or not a bridge runs. With
// a running bridge the request goes to the bridge, whose answer brings the local state.
// While remote, the footer, graph and menu bar open nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "automation/Gpib.h"
#include "automation/Host.h"
#include "controls/InplacedEditors.h"
#include "controls/KvzButton.h"
#include "display/ViewFrame.h"
#include "remote/AutomationClient.h"
#include "remote/PathText.h"
#include "tests/support/DemoProgramSetup.h"
#include "tests/support/FakeBridge.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramFixture.h"
#include "tests/ui/gui/LoopClient.h"
#include "ui/MainForm.h"
#include "ui/MenuBar.h"
#include "ui/SoftKeyTree.h"

namespace {

class ReturnToLocalTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Launcher.Clock = &Clock;
    Host = std::make_unique<TAutomationHost>(Loop, false, nullptr);
    ASSERT_TRUE(Host->Server().Claim(Dir.Path("run"))) << Host->Server().Error();
    TProgramSetup setup = DemoProgramSetup(*this);
    setup.MakeGpib = [this]() -> std::unique_ptr<TGPIBBase> {
      TGPIBSetup gpib;
      gpib.Sink = &Host->BridgeSink();
      gpib.Launcher = &Launcher;
      gpib.Program = "/opt/kvezo/bin/KvezoGpib";
      return std::make_unique<TGPIB>(gpib);
    };
    Program = std::make_unique<TProgram>(setup);
    Program->Start();
    Scanner = ScannerModule->Scanner.get();
    ASSERT_TRUE(Host->Server().Listen()) << Host->Server().Error();
    Form = Program->Form();
    ASSERT_NE(Form, nullptr);
    Gpib = ProgramGpib();
    ASSERT_NE(Gpib, nullptr);
    ASSERT_TRUE(PumpUntil([this] { return Keys().TopmostPage() == PageId::bbMain; }));
    Controller = std::make_unique<TLoopClient>(LoopPump(), Host->Server().socketPath(), TPeerRole::Client);
    ASSERT_TRUE(Controller->Started);
  }
  void TearDown() override {
    Bridge.reset();
    Controller.reset();
    Program.reset();
    Host->Server().Stop();
    Host.reset();
  }

  TLoopClient::TPump LoopPump() {
    return [this](const std::function<bool()>& until) { return PumpUntil(until); };
  }
  TSoftKeyTree& Keys() { return *Form->Tree; }
  // A key press aimed at the title key of the page in front, where the keyboard is.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Keys().Page(Keys().TopmostPage())->TopButton, static_cast<Qt::Key>(key), modifiers);
  }
  // A click on the first channel window's footer value; whether it opened an editor, which
  // is closed again.
  bool FooterClickOpensAnEditor() {
    auto* host = dynamic_cast<TInplacedEditors*>(InplacedEditors.operator->());
    EXPECT_NE(host, nullptr);
    if (!host) return false;
    SendClickAtCentre(Form->ViewWidgets[0]->FooterLabels[lbStartValue]);
    TInplacedEdit* editor = host->Editor();
    if (!editor) return false;
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(host->Editor(), nullptr);
    return true;
  }
  // Whether a click on the menu bar's first button drops its menu down (closed at once).
  bool MenuBarClickOpensAMenu() {
    QToolButton* button = Form->MenuBar->Button(static_cast<MenuTopId>(0));
    QMenu* menu = Form->MenuBar->Menu(static_cast<MenuTopId>(0));
    bool shown = false;
    const QMetaObject::Connection seen = QObject::connect(menu, &QMenu::aboutToShow, [&] {
      shown = true;
      QTimer::singleShot(0, menu, &QMenu::close);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QObject::disconnect(seen);
    return shown;
  }
  void ExpectRemote(const char* when) {
    EXPECT_EQ(Main->RemoteState, 1) << when;
    EXPECT_EQ(Keys().TopmostPage(), PageId::bbRemoteState) << when;
    EXPECT_FALSE(Form->pnLeftFrame->isEnabled()) << when;
  }
  // Local again, and the operator's controls work: the keyboard's shortcuts, the menu bar
  // and the footer's editors.
  void ExpectLocalAndWorking(const char* when) {
    EXPECT_EQ(Main->RemoteState, 0) << when;
    EXPECT_EQ(Keys().TopmostPage(), PageId::bbMain) << when;
    EXPECT_TRUE(Form->pnLeftFrame->isEnabled()) << when;
    Press(Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(Keys().TopmostPage(), PageId::bbStimulus) << when << ": Alt+B";
    EXPECT_TRUE(MenuBarClickOpensAMenu()) << when;
    EXPECT_TRUE(FooterClickOpensAnEditor()) << when;
  }

  std::unique_ptr<TAutomationHost> Host;
  TFakeLauncher Launcher;
  TMainForm* Form = nullptr;
  TGPIB* Gpib = nullptr;
  std::unique_ptr<TLoopClient> Controller;
  std::unique_ptr<TLoopClient> Bridge;
};

// With no bridge running, nobody would answer a request to the bridge: the key returns to
// local itself, by click and by Alt+F2, with no bridge started and a start still pending.
// While remote, the keys other than Alt+F2, the footer and the menu bar do nothing.
TEST_F(ReturnToLocalTest, WithoutARunningBridgeTheKeyReturnsToLocalItself) {
  const struct {
    const char* Name;
    bool Pending;
    bool AltF2;
  } cases[] = {
      {"no bridge, clicked", false, false},
      {"no bridge, Alt+F2", false, true},
      {"a start pending, clicked", true, false},
      {"a start pending, Alt+F2", true, true},
  };
  Launcher.BindAfterMs = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Pending && !Gpib->StartPending(false)) Gpib->SetVXI11Enabled(true);
    ASSERT_EQ(Gpib->StartPending(false), c.Pending);
    ASSERT_EQ(Controller->Call("SYSTem.REMote()"), "ok");
    ExpectRemote("after SYSTem.REMote()");
    EXPECT_FALSE(FooterClickOpensAnEditor());
    EXPECT_FALSE(MenuBarClickOpensAMenu());
    Press(Qt::Key_B, Qt::AltModifier);
    Press(Qt::Key_F3, Qt::AltModifier);
    ExpectRemote("after other keys");

    if (c.AltF2)
      Press(Qt::Key_F2, Qt::AltModifier);
    else
      QTest::mouseClick(Keys().Key(KeyId::btRemoteState1), Qt::LeftButton);
    ExpectLocalAndWorking("after Return To Local");
    EXPECT_EQ(Gpib->StartPending(false), c.Pending) << "the start goes on";
  }
  EXPECT_EQ(Launcher.Log, std::vector<std::string>{"spawn"}) << "nothing more was started or stopped";
}

// A running bridge is asked, as before, and the state changes when it answers through the
// server; the key does not return to local behind the bridge's back.
TEST_F(ReturnToLocalTest, WithARunningBridgeTheRequestGoesToTheBridge) {
  Gpib->SetVXI11Enabled(true);
  ASSERT_TRUE(PumpUntil([this] { return Gpib->VXI11Enabled; }));
  Host->Server().ReadCredentials = [this](int, TPeerCredentials& peer) {
    peer.Uid = ::geteuid();
    peer.Pid = static_cast<pid_t>(Gpib->ChildPid());
    return true;
  };
  Bridge = std::make_unique<TLoopClient>(LoopPump(), Host->Server().socketPath(), TPeerRole::Bridge);
  ASSERT_TRUE(Bridge->Started);
  ASSERT_TRUE(PumpUntil([this] { return Host->Server().bridgeSession() != 0; }));

  for (const bool altF2 : {false, true}) {
    SCOPED_TRACE(altF2 ? "Alt+F2" : "clicked");
    ASSERT_EQ(Controller->Call("SYSTem.REMote()"), "ok");
    ExpectRemote("after SYSTem.REMote()");
    if (altF2)
      Press(Qt::Key_F2, Qt::AltModifier);
    else
      QTest::mouseClick(Keys().Key(KeyId::btRemoteState1), Qt::LeftButton);
    const int asked = altF2 ? 2 : 1;
    ASSERT_TRUE(PumpUntil([&] {
      Bridge->Read();
      return Bridge->ReturnsToLocal >= asked;
    }));
    EXPECT_EQ(Bridge->ReturnsToLocal, asked);
    ExpectRemote("until the bridge answers");
    // The bridge's answer: its device went local.
    ASSERT_EQ(Bridge->Call("SYSTem.LOCal()"), "ok");
    ExpectLocalAndWorking("after the bridge's answer");
  }
}

}  // namespace
