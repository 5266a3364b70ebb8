// The settings synchronisers on the model with recording keys and frame: what reaches the
// frame beyond the keys, the service overrides' reset, and the power-meter handler
// painting the meter's state at once without turning the loop.

#include <gtest/gtest.h>

#include <vector>

#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "engine/power/PowerMeter.h"
#include "engine/sweep/ServiceSettings.h"
#include "tests/support/FakeBottomPanelEditors.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/MainFixture.h"

namespace {

class SettingsSyncModelTest : public MainModelTest {
 protected:
  void SetUp() override {
    Frame.SoftKeys = &Keys;
    MainModelTest::SetUp();
    ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Not Ready"); }));
  }
  TFakeSoftKeys Keys;
  // Outlive the model's shutdown, which detaches their events.
  TFakeSegmEdit segments;
  TFakeLimitEdit limits;
  TFakeRippleLimitEdit ripple;
  TFakeLossCompenEdit losses;
  TFakeCellar cellar;
};

TEST_F(SettingsSyncModelTest, DisplaySettingsReachTheFrameInOrder) {
  TDisplayProperties& display = *DisplayProperties;
  Frame.FullScreens.clear();
  display.SetFullScreen(!display.FullScreen);
  ASSERT_EQ(Frame.FullScreens.size(), 1u);
  EXPECT_EQ(Frame.FullScreens.back(), display.FullScreen);
  EXPECT_EQ(Keys.Checked(KeyId::btFullScreen), display.FullScreen);

  display.SetMainMenu(false);
  EXPECT_FALSE(Frame.MenuBarShown);
  EXPECT_EQ(Keys.SubCaption(KeyId::btMainMenu), "OFF");
  display.SetMainMenu(true);
  EXPECT_TRUE(Frame.MenuBarShown);
  display.SetMenuBarColor(RGBColor(1, 2, 3));
  display.SetMenuBarFontColor(clWindowText);
  EXPECT_EQ(Frame.MenuBarColor, RGBColor(1, 2, 3));
  EXPECT_EQ(Frame.MenuBarFontColor, ColorToRGB(clWindowText));

  display.SetBtnFontSize(13);
  EXPECT_EQ(Frame.PanelWidth, 132);
  EXPECT_EQ(Frame.SoftKeyFont, 13);
  display.SetChanFontSize(10);
  EXPECT_EQ(Frame.MarkerTableFont, 10);
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_EQ(Window(i).ChanFontSize, 10) << i;
}

TEST_F(SettingsSyncModelTest, TheBottomPanelStaysWhileAnyEditorIsShown) {
  Model->SegmEdit1 = &segments;
  Model->LimitEdit1 = &limits;
  Model->RippleLimitEdit1 = &ripple;
  Model->LossCompenEdit1 = &losses;
  Model->Cellar = &cellar;
  TMarkerProperties& markers = *GetMarkerProperties();
  IBottomPanelEditor* editors[] = {&segments, &limits, &ripple, &losses};
  for (IBottomPanelEditor* editor : editors) {
    markers.SetMarkerTable(true);
    EXPECT_TRUE(cellar.Shown);
    EXPECT_TRUE(cellar.MarkerTable);
    editor->SetShown(true);
    markers.SetMarkerTable(false);
    EXPECT_FALSE(cellar.MarkerTable);
    EXPECT_TRUE(cellar.Shown);
    editor->SetShown(false);
  }
  markers.SetMarkerTable(true);
  markers.SetMarkerTable(false);
  EXPECT_FALSE(cellar.Shown);
}

// The meter's state shows before its operation goes on, but no work waiting in the loop
// runs inside the handler: a click or a remote call there would run on top of the meter's
// operation, and a remote power run, whose meter lands here, must not pump.
TEST_F(SettingsSyncModelTest, ThePowerMeterStateIsPaintedAtOnceWithoutATurnOfTheLoop) {
  int ran = 0;
  Loop.post([&] { ++ran; });
  Frame.PaintedNow.clear();
  Model->SyncPowerMeterKeys(nullptr);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(Frame.PaintedNow, std::vector<TStatusPanel>{TStatusPanel::PowerSensor});
  EXPECT_TRUE(PumpUntil([&] { return ran == 1; }));
}

TEST(ServiceSettings, ResetPutsTheDefaultSetBackWithOneEvent) {
  TServiceSettings service;
  int events = 0;
  service.OnChange = [&](TObject*) { ++events; };
  service.Reset();
  EXPECT_EQ(events, 0) << "a new object holds the default set";
  service.AttControl = 1;
  service.StepAtt = 3;
  service.DACCode2 = 7;
  service.DDSSweep = 1;
  service.DDSmax = 90;
  service.PointTimings = true;
  service.AdapterMeasureMode = true;
  service.Reset();
  EXPECT_EQ(events, 1);
  EXPECT_EQ(service.AttControl, 0);
  EXPECT_EQ(service.StepAtt, 10);
  EXPECT_EQ(service.StepAtt2, 20);
  EXPECT_EQ(service.DACCode2, 4095);
  EXPECT_EQ(service.DDSSweep, 0);
  EXPECT_EQ(service.DDSmax, 86);
  // Not part of the set.
  EXPECT_TRUE(service.PointTimings);
  EXPECT_TRUE(service.AdapterMeasureMode);
}

}  // namespace
