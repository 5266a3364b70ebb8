// The service tools' host over the main window's model: the preset, the active objects
// looked up again after a change, the trace layout on the active window, the calibration
// page and its one-time return handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sweep/ServiceSettings.h"
#include "service/model/MainServiceHost.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "traces/Channel.h"

namespace {

class MainServiceHostTest : public MainModelTest {
 protected:
  // The fake keys are hung on the frame after the base has set up, so a page the host brings to
  // the front can be read back from Keys.
  void SetUp() override {
    MainModelTest::SetUp();
    Frame.SoftKeys = &Keys;
  }
  TFakeSoftKeys Keys;
};

TEST_F(MainServiceHostTest, ThePresetSwitchesTheOverridesOffAndTheActiveObjectsFollowTheMainWindow) {
  TMainServiceHost host(*Model, &Frame);
  // Both overrides are moved off the values checked after the preset, 0 and 10, so the preset has
  // something to undo.
  Service->SetAttControl(true);
  Service->SetStepAtt(30);
  Model->SetChannelLayout(1);
  Model->SetActiveView(1);
  ASSERT_EQ(Model->ActiveViewIndex, 1);
  // The host was built before the layout and the active view changed, so these matches show that
  // it does not keep the objects it started with.
  EXPECT_EQ(host.ActiveView(), Model->GetView(1));
  EXPECT_EQ(host.ActiveChannel(), Model->GetChannel(1));
  EXPECT_EQ(host.ActiveTrace(), Model->ActiveTrace());
  host.SetTraceLayout(2);
  EXPECT_EQ(Model->GetView(1)->TraceLayout, 2);
  EXPECT_NE(Model->GetView(0)->TraceLayout, 2);

  // The second view was active until here; the preset must bring the first view, its channel and
  // its first trace back.
  host.Preset();
  EXPECT_EQ(Service->AttControl, 0);
  EXPECT_EQ(Service->StepAtt, 10);
  EXPECT_EQ(Model->ActiveViewIndex, 0);
  EXPECT_EQ(host.ActiveChannel(), Model->GetChannel(0));
  EXPECT_EQ(host.ActiveTrace(), Model->GetChannel(0)->Trace(0));
  EXPECT_EQ(host.Calibrator(), Model->Calibrator.get());
}

TEST_F(MainServiceHostTest, TheCalibrationPageComesToTheFrontAndItsReturnRunsOnce) {
  TMainServiceHost host(*Model, &Frame);
  host.ShowCalibrationPage();
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbCalibration);
  std::vector<std::string> calls;
  host.SetCalibrationReturn(TCalibrationPage::Full2Port, [&calls] { calls.emplace_back("back"); });
  // Hiding a different page neither runs the handler nor uses it up; the first hide of the right
  // page does both, so the second finds nothing to run.
  host.CalibrationPageHidden(TCalibrationPage::Full1Port);
  EXPECT_TRUE(calls.empty());
  host.CalibrationPageHidden(TCalibrationPage::Full2Port);
  host.CalibrationPageHidden(TCalibrationPage::Full2Port);
  EXPECT_EQ(calls, (std::vector<std::string>{"back"}));
  // Without a frame the pages stay as they are.
  TMainServiceHost bare(*Model, nullptr);
  // Another page is put on top first, since the calibration page is still there from above and a
  // wrong switch would not show.
  Keys.SetTopmost(PageId::bbMain, true);
  bare.ShowCalibrationPage();
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbMain);
}

TEST_F(MainServiceHostTest, EachProcedurePageHidingRunsItsOwnReturnThroughTheKeyBindings) {
  TMainServiceHost host(*Model, &Frame);
  const TKeyBindings bindings = MakeKeyBindings();
  KeyContext context(*Model, Keys, TServiceMode::Full);
  // The link under test: the Hide bindings get only the context and reach the host through this
  // pointer.
  context.ServiceForms.CalibrationReturns = &host;
  std::vector<std::string> calls;
  const struct {
    PageId Page;
    TCalibrationPage Return;
    const char* Name;
  } rows[] = {{PageId::bbF1, TCalibrationPage::Full1Port, "one port"},
              {PageId::bbF2, TCalibrationPage::Full2Port, "two port"},
              {PageId::bbER, TCalibrationPage::OnePath2Port, "one path"}};
  // All three returns are registered before any page hides, so one registration must not replace
  // another. The lambdas keep references into `rows`, which outlives every call.
  for (const auto& row : rows) {
    host.SetCalibrationReturn(row.Return, [&calls, &row] { calls.emplace_back(row.Name); });
  }
  // Another page's hide reaches no return.
  ASSERT_EQ(bindings.Of(PageId::bbCalibration).Hide, nullptr);
  for (const auto& row : rows) {
    ASSERT_NE(bindings.Of(row.Page).Hide, nullptr);
    bindings.Of(row.Page).Hide(context, row.Page);
    // The second hide must add nothing, which is why each name is expected once.
    bindings.Of(row.Page).Hide(context, row.Page);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"one port", "two port", "one path"}));
}

}  // namespace
