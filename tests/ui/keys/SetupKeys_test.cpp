// The instrument setup keys over the main window's model on the demo instrument: the
// value keys' steps and typed values never wrap and stay in their limits, the toggles,
// the frequency-offset keys of both ports, the factory correction of all sixteen
// channels, "Return To Local" on the remote-control settings, and the sensor information
// box over the fake meter library.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/power/PowerMeter.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "platform/base/SettingsStore.h"
#include "tests/support/FakePowerMeter.h"
#include "tests/ui/ReturnToLocalGpib.h"
#include "tests/ui/keys/FakeMeterSettings.h"
#include "tests/ui/keys/KeyFixture.h"
#include "ui/model/Gpib.h"
#include "ui/model/MiscSetup.h"

namespace {

// Drives the instrument's setup keys through the key bindings and clicks, then reads the outcome
// back from the scan range, scanner, GPIB settings, power meter and message boxes they act on.
// Stepping and typing take separate paths: a step is computed on a caller's value, while a typed
// value is stored by a setter with its own limits. The fixture's GPIB object replaces the shared
// one after the base set-up, so keys and assertions look at the same state. The sensor tests add a
// fake meter library on top of that set-up.
class SetupKeysTest : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    TAppContext::Instance().Attach<TGPIBBase>(&Gpib);
  }

  // Increment changes its value argument in place, so this returns the stepped copy and the result
  // need not be a value the setter would store. A divider stepped from 2 by -10 gives -8 here,
  // though typing -8 stores 1.
  double Step(KeyId key, double value, int rate) {
    Bindings.Increment(*Context, key, value, rate);
    return value;
  }
  void Type(KeyId key, double value) { Bindings.SetValue(*Context, key, value); }
  double Value(KeyId key) { return Bindings.GetValue(*Context, key); }
  // Looked up on each call, so it follows the active channel; there must be one, as the pointer is
  // dereferenced unchecked.
  TScanRange& Range() { return *Model->ActiveScanRange(); }

  TCountingGpib Gpib;
};

TEST_F(SetupKeysTest, StepsRoundAndStayInTheirLimits) {
  // The offset limits are symmetric, -span to +span, and come from the device rather than from
  // fixed numbers.
  const double span = Device->GetMaxFrequency() - Device->MinFrequency;
  struct Case {
    const char* Name;
    KeyId Key;
    double From;
    int Rate;
    double To;
  };
  // Most rows add the rate to the start value and then round or limit: 999 + 5 would be 1004 and
  // stops at 1000, 2.5 + 1 gives 3.5 and rounds to 4. The address key steps from 30 to 31, one
  // past the highest address that typing accepts.
  const Case cases[] = {
      {"multiplier rounds half away from zero", KeyId::btFOMMult1, -999.5, -1, -1000},
      {"multiplier stops at 1000", KeyId::btFOMMult2, 999, 5, 1000},
      {"multiplier from a huge value", KeyId::btFOMMult1, 1e300, 10, 1000},
      {"divider may step below 1", KeyId::btFOMDiv1, 2, -10, -8},
      {"divider from 1 down", KeyId::btFOMDiv2, 1, -3, -2},
      {"divider rounds", KeyId::btFOMDiv1, 2.5, 1, 4},
      {"offset at the top stays", KeyId::btFOMOffset1, span, 1, span},
      {"offset at the bottom stays", KeyId::btFOMOffset2, -span, -10, -span},
      {"adjust value at the top stays", KeyId::btFOMAdjValue, 500000, 1, 500000},
      {"adjust value at the bottom stays", KeyId::btFOMAdjValue, -500000, -1, -500000},
      {"GPIB address is not limited by the key", KeyId::btGPIBAddress, 30, 1, 31},
      {"meter board", KeyId::btPowerMeterGpibBoard, 3, -1, 2},
      {"meter address shares the board's step", KeyId::btPowerMeterGpibAddress, 7, 10, 17},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Step(c.Key, c.From, c.Rate), c.To) << c.Name;
  // A linear frequency step moves an offset inside the span.
  const double moved = Step(KeyId::btFOMOffset1, 0, 1);
  // The step's size is left open; these bounds only rule out a key that does nothing and one that
  // jumps to the limit.
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, span);
}

TEST_F(SetupKeysTest, TypedValuesSaturateAndTheSettersLimit) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* Name;
    KeyId Key;
    double Typed;
    double Stored;
  };
  // Row order matters: the infinity row expects the 31 left by the row before it, and the port
  // checks after the loop read what the last row for each key stored. 65547 is 65536 + 11, so a
  // 16-bit wrap would show as 11 instead of 30. -7.9 gives -7, which shows truncation toward zero
  // rather than rounding down, while offsets round to the nearest hertz.
  const Case cases[] = {
      {"multiplier 1e12", KeyId::btFOMMult1, 1e12, 1000},
      {"multiplier -1e12", KeyId::btFOMMult1, -1e12, -1000},
      {"multiplier truncated", KeyId::btFOMMult1, -7.9, -7},
      {"divider -8 raised to 1", KeyId::btFOMDiv1, -8, 1},
      {"divider 1e12", KeyId::btFOMDiv2, 1e12, 1000},
      {"divider truncated", KeyId::btFOMDiv2, 12.99, 12},
      {"offset beyond the span", KeyId::btFOMOffset1, 1e15, Device->GetMaxFrequency() - Device->MinFrequency},
      {"offset rounded to 1 Hz", KeyId::btFOMOffset2, 1234.6, 1235},
      {"adjust value beyond 500 kHz", KeyId::btFOMAdjValue, -1e9, -500000},
      {"GPIB address 65547", KeyId::btGPIBAddress, 65547, 30},
      {"GPIB address -3", KeyId::btGPIBAddress, -3, 0},
      {"GPIB address 1e300", KeyId::btGPIBAddress, 1e300, 30},
      {"GPIB address 12.7", KeyId::btGPIBAddress, 12.7, 12},
      {"meter board 9.9", KeyId::btPowerMeterGpibBoard, 9.9, 7},
      {"meter board -1e300", KeyId::btPowerMeterGpibBoard, -1e300, 0},
      {"meter address 1e12", KeyId::btPowerMeterGpibAddress, 1e12, 31},
      {"infinity changes nothing", KeyId::btPowerMeterGpibAddress, inf, 31},
  };
  for (const Case& c : cases) {
    Type(c.Key, c.Typed);
    EXPECT_DOUBLE_EQ(Value(c.Key), c.Stored) << c.Name;
  }
  // The port keys act on their own port only.
  EXPECT_EQ(Range().GetFOMMultiplier(0), -7);
  // No row types a multiplier for the second port, so it still reads 1.
  EXPECT_EQ(Range().GetFOMMultiplier(1), 1);
  EXPECT_EQ(Range().GetFOMDivider(0), 1);
  EXPECT_EQ(Range().GetFOMDivider(1), 12);
  // The adjust value is the adjust port's.
  EXPECT_DOUBLE_EQ(Range().GetFOMAdjValue(Range().FOMAdjPort), -500000);

  // With GPIB on the address is kept.
  Type(KeyId::btGPIBAddress, 12);
  // The address 12 has to be typed before this click, because once GPIB is on a typed address is
  // ignored and 20 leaves 12 in place.
  Click(KeyId::btGPIBEnabled);
  ASSERT_TRUE(Gpib.GPIBEnabled);
  Type(KeyId::btGPIBAddress, 20);
  EXPECT_EQ(Gpib.GPIBAddress, 12);
  EXPECT_DOUBLE_EQ(Value(KeyId::btGPIBAddress), 12);
}

TEST_F(SetupKeysTest, TogglesRadiosAndTheAdjustPort) {
  TScanRange& range = Range();
  struct Toggle {
    KeyId Key;
    // Called afresh around each click, so it reads the live setting and not a copy taken when the
    // table was built.
    std::function<bool()> Read;
  };
  TScanner& scanner = *ScannerModule->Scanner;
  const Toggle toggles[] = {
      {KeyId::btFOMStatus, [&] { return range.FOMState; }},
      {KeyId::btFOMAdjustON, [&] { return range.FOMAdjust; }},
      {KeyId::btFOMContinuous, [&] { return range.FOMAdjContinuos; }},
      {KeyId::btGPIBEnabled, [&] { return Gpib.GPIBEnabled; }},
      {KeyId::btVXI11Enabled, [&] { return Gpib.VXI11Enabled; }},
      {KeyId::btRefSource, [&] { return scanner.ReferenceSource != 0; }},
      {KeyId::btRFOut, [&] { return scanner.RFOut != 0; }},
      {KeyId::btBeepComplete, [] { return MiscSetup->BeepCompleteEnable; }},
      {KeyId::btBeepWarning, [] { return MiscSetup->BeepWarningEnable; }},
  };
  // No starting value is assumed: the first click must invert whatever was read and the second
  // must restore it, which also leaves each setting as the next row found it.
  for (const Toggle& t : toggles) {
    const bool before = t.Read();
    Click(t.Key);
    EXPECT_EQ(t.Read(), !before) << KeyInfo(t.Key).Name;
    Click(t.Key);
    EXPECT_EQ(t.Read(), before) << KeyInfo(t.Key).Name;
  }

  EXPECT_EQ(range.FOMAdjPort, 0);
  Click(KeyId::btFOMAdjPort);
  EXPECT_EQ(range.FOMAdjPort, 1);
  Click(KeyId::btFOMAdjPort);
  EXPECT_EQ(range.FOMAdjPort, 0);

  // The array index is the expected period code, so code 2 is the 30 s key. Clicking in the order
  // 2, 0, 1 makes each later click change the code the previous one set.
  const KeyId periods[] = {KeyId::btFOMAdjPeriod3s, KeyId::btFOMAdjPeriod10s, KeyId::btFOMAdjPeriod30s};
  for (int code : {2, 0, 1}) {
    Click(periods[code]);
    EXPECT_EQ(range.FOMAdjPeriod, code);
  }

  // The type page is put on top first, so that finding the setup page there afterwards proves the
  // sensor key went back.
  Keys.SetTopmost(PageId::bbPowerMeterType, true);
  Click(KeyId::btSensorNRVZ51);
  EXPECT_EQ(PowerMeter->GetPowerMeterType(), TPowerMeter::TypeNrvs);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbPowerMeterSetup);
  Click(KeyId::btSensorNRPZ51);
  EXPECT_EQ(PowerMeter->GetPowerMeterType(), TPowerMeter::TypeNrpz);

  Click(KeyId::btAbout);
  EXPECT_EQ(Services.AboutBox.Shows, 1);
}

TEST_F(SetupKeysTest, SystemCorrectionSwitchesAllSixteenChannels) {
  Model->SetChannelLayout(5);
  ASSERT_EQ(Model->ChannelCount, 3);
  Model->SetActiveView(2);
  // Only the active channel, index 2, starts with the correction off. The click must therefore
  // take its new state from that channel and turn all of them on; toggling each channel by itself
  // would switch the others off. Layout 5 shows just three channels, so the loop also covers the
  // ones not on screen.
  for (int i = 0; i < TMain::ViewCount; ++i) Model->GetChannel(i)->Range->SetSystemCorrection(i != 2);
  Click(KeyId::btFactoryCalEnabled);
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_TRUE(Model->GetChannel(i)->Range->SystemCorrection) << i;
  Click(KeyId::btFactoryCalEnabled);
  for (int i = 0; i < TMain::ViewCount; ++i) EXPECT_FALSE(Model->GetChannel(i)->Range->SystemCorrection) << i;
}

// A running bridge is asked and brings the local state with its answer; without one the
// key returns to local itself.
TEST_F(SetupKeysTest, ReturnToLocalAsksARunningBridgeOrReturnsItself) {
  Model->SetRemoteState(1);
  // With the bridge running the click only counts a request: the remote state stays 1 and the page
  // stays until an answer comes.
  Click(KeyId::btRemoteState1);
  EXPECT_EQ(Gpib.ReturnsToLocal, 1);
  EXPECT_EQ(Model->RemoteState, 1);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbRemoteState);

  // Without a bridge the request count stays at 1, and the key itself clears the remote state and
  // shows the main page.
  Gpib.BridgeRunning = false;
  Click(KeyId::btRemoteState1);
  EXPECT_EQ(Gpib.ReturnsToLocal, 1);
  EXPECT_EQ(Model->RemoteState, 0);
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbMain);
}

class SensorInfoTest : public SetupKeysTest {
 protected:
  void SetUp() override {
    SetupKeysTest::SetUp();
    // The meter settings go to a file under the test's own directory, which the base set-up has to
    // provide first.
    InstallFakeMeterModule(Dir.Path("meter-settings.ini"));
    Meter.Reset();
    Meter.SetInfo("NRP-Z51");
  }
  TFakeMeter Meter;
};

TEST_F(SensorInfoTest, ShowsTheSensorTypeOrTheConnectionFailureInEitherLanguage) {
  struct Case {
    const char* Name;
    bool English;
    bool Fails;
    std::string Caption;
    std::string Text;
    TMessageIcon Icon;
  };
  // The captions are the same in both languages and only the text is translated; the trailing
  // space belongs to each expected text.
  const Case cases[] = {
      {"English", true, false, "Sensor Info", "Sensor Type: NRP-Z51 ", TMessageIcon::Information},
      {"Russian", false, false, "Sensor Info", "Тип сенсора: NRP-Z51 ", TMessageIcon::Information},
      {"English failure", true, true, "Power Meter", "Power Meter Connection Failed ", TMessageIcon::Warning},
      {"Russian failure", false, true, "Power Meter", "Ошибка подключения измерителя мощности ",
       TMessageIcon::Warning},
  };
  for (const Case& c : cases) {
    Lang->UsesEnglish = c.English ? 1 : 0;
    // Reset comes before the sensor name and the optional failure are set, so a failing row leaves
    // no status behind for the next one.
    Meter.Reset();
    Meter.SetInfo("NRP-Z51");
    if (c.Fails) Meter.SetStatus("rsnrpz_init", -1);
    Notifier.Boxes.clear();
    Click(KeyId::btSensorInfo);
    // An assertion, because the lines below index the first box; the list was emptied before the
    // click, so that box belongs to this row.
    ASSERT_EQ(Notifier.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(Notifier.Boxes[0].Caption, c.Caption) << c.Name;
    EXPECT_EQ(Notifier.Boxes[0].Text, c.Text) << c.Name;
    EXPECT_EQ(Notifier.Boxes[0].Icon, c.Icon) << c.Name;
    // Holds after success and failure alike: the key leaves neither a connected meter nor an open
    // session behind.
    EXPECT_FALSE(PowerMeter->IsConnected()) << c.Name;
    EXPECT_EQ(Meter.OpenSessions(), 0) << c.Name;
  }
}

}  // namespace
