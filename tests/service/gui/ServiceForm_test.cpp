// The procedure window on the offscreen platform: its controls, the start timer, and the
// ways out (a finished procedure, "Cancel", Esc, a close, the program's end), each as the
// modal result the procedure reads.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/AppContext.h"
#include "platform/QtEventLoop.h"
#include "platform/base/EventLoop.h"
#include "service/ServiceForm.h"
#include "ui/Modal.h"

namespace {

class ServiceFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Loop = MakeQtEventLoop();
    TAppContext::Instance().Attach<IEventLoop>(Loop.get());
    Form = std::make_unique<TServiceForm>(runModal, &Owner);
  }
  void TearDown() override {
    Form.reset();
    TAppContext::Instance().Reset();
  }
  // Runs the window with a step that does `inside` once the window is shown and then, like
  // a procedure, waits for the modal result.
  void RunWith(const std::function<void()>& inside) {
    Form->RunModal([&] {
      Started = true;
      Visible = Form->isVisible();
      inside();
      Loop->pumpUntil([this] { return Form->ModalResult() != ProcedureRunning; }, 10'000);
    });
  }

  std::unique_ptr<IEventLoop> Loop;
  QWidget Owner;
  std::unique_ptr<TServiceForm> Form;
  bool Started = false;
  bool Visible = false;
};

TEST_F(ServiceFormTest, TheWindowHasItsSizeControlsAndNoCloseBox) {
  EXPECT_EQ(Form->size(), QSize(TServiceForm::ClientWidth, TServiceForm::ClientHeight));
  EXPECT_EQ(Form->font().family(), "Kvezo Tahoma");
  EXPECT_EQ(Form->btStop->text(), "Cancel");
  EXPECT_TRUE(Form->lbMessage->text().isEmpty());
  EXPECT_EQ(Form->lbMessage->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_FALSE(Form->windowFlags() & Qt::WindowCloseButtonHint);
  Form->SetCaption("Port 1 Power Minimum");
  Form->SetMessage("Power Minimum...");
  EXPECT_EQ(Form->windowTitle(), "Port 1 Power Minimum");
  EXPECT_EQ(Form->Message(), "Power Minimum...");
}

TEST_F(ServiceFormTest, EachWayOutIsAModalResult) {
  const struct {
    const char* Name;
    std::function<void(TServiceForm&)> Act;
    int Result;
  } rows[] = {
      {"done", [](TServiceForm& f) { f.SetModalResult(ProcedureDone); }, ProcedureDone},
      {"Cancel", [](TServiceForm& f) { QTest::mouseClick(f.btStop, Qt::LeftButton); }, ProcedureCancelled},
      {"Esc", [](TServiceForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, ProcedureCancelled},
      {"close", [](TServiceForm& f) { f.close(); }, ProcedureCancelled},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    Started = false;
    RunWith([&] { r.Act(*Form); });
    EXPECT_TRUE(Started);
    EXPECT_TRUE(Visible);
    EXPECT_EQ(Form->ModalResult(), r.Result);
    EXPECT_FALSE(Form->isVisible());
  }
}

TEST_F(ServiceFormTest, AnErrorTextKeepsTheWindowOpenUntilCancel) {
  bool openAfterStep = false;
  Loop->startTimer(100, false, [&] {
    openAfterStep = Form->isVisible();
    QTest::mouseClick(Form->btStop, Qt::LeftButton);
  });
  // The procedure returns with its error text and the modal result still 0.
  Form->RunModal([this] { Form->SetMessage("*** Error ***"); });
  EXPECT_TRUE(openAfterStep);
  EXPECT_EQ(Form->ModalResult(), ProcedureCancelled);
  EXPECT_EQ(Form->Message(), "*** Error ***");
}

TEST_F(ServiceFormTest, TheProgramsEndClosesTheWindowAsCancel) {
  RunWith([&] { Loop->requestShutdown(); });
  EXPECT_EQ(Form->ModalResult(), ProcedureCancelled);
  EXPECT_FALSE(Form->isVisible());
  // Once the program ends nothing more is shown and the step does not run.
  Started = false;
  RunWith([] {});
  EXPECT_FALSE(Started);
  EXPECT_EQ(Form->ModalResult(), ProcedureCancelled);
}

}  // namespace
