// The service, factory and test keys on the real service settings with recording
// procedures and forms, the sub-captions the main window keeps on them, and the power
// module's status panel.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/link/Device.h"
#include "engine/power/PowerModule.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/ServiceSettings.h"
#include "tests/support/RecordingServiceProcedures.h"
#include "tests/ui/keys/KeyFixture.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/keys/ServiceKeys.h"

namespace {

// Exercises the service keys by clicking or typing through the bindings and checking the service
// settings, the recorded calls and the captions on the fake soft keys. A changed setting fires its
// OnChange handler, which refreshes the sub-captions and reaches the scan range. The fixture
// therefore connects the soft keys and picks English before it lets the model install those
// handlers, since some of them write a caption at once. Procedures, report forms and modal windows
// are recorders. Tests that wrap a handler call the earlier one from inside and put it back at the
// end.
class TRecordingForms : public IPerformanceTestForm, public IFactoryTestForm {
 public:
  std::vector<std::string> Calls;
  bool Primary() const override { return IsPrimary; }
  // Records the request without changing IsPrimary, so a test has to flip that field by hand to
  // get the opposite request from the next click.
  void SetPrimary(bool primary) override { Calls.push_back(primary ? "primary" : "periodic"); }
  void NewReport() override { Calls.push_back("new"); }
  void OpenReport(const std::string& fileName) override { Calls.push_back("open " + fileName); }
  bool IsPrimary = true;
};

class TRecordingModal : public IServiceModalForm {
 public:
  void ShowModal() override { ++Shown; }
  int Shown = 0;
};

class ServiceKeysTest : public KeysTest {
 protected:
  void SetUp() override {
    KeysTest::SetUp();
    // Both report forms use the same recorder class but separate objects, so a call that reaches
    // the wrong form shows up in the wrong list.
    Context->ServiceForms = {&Procedures, &PerfForm, &FactoryForm, &Needle, &Synt};
    Frame.SoftKeys = &Keys;
    // Must come before the handlers are installed, because captions written during the
    // installation are already compared with English text.
    if (Lang) Lang->UsesEnglish = 1;
    Model->DelayInitTimer();  // installs the change handlers
  }
  TServiceSettings& Settings() { return *Service; }
  // Enters a value through the key's binding, so the binding's conversion to the stored type is
  // tested along with the setter.
  void Type(KeyId key, double value) { Bindings.SetValue(*Context, key, value); }
  std::string Sub(KeyId key) const { return Keys.SubCaption(key); }

  TRecordingServiceProcedures Procedures;
  TRecordingForms PerfForm;
  TRecordingForms FactoryForm;
  TRecordingModal Needle;
  TRecordingModal Synt;
};

// A typed double is cut to a whole number and then limited to the field's range: 7.9 becomes 7,
// -5.7 becomes 0 and 5000.9 becomes 4095. Values far outside int, such as 1e12, must end at the
// limit on their own side.
TEST_F(ServiceKeysTest, TypedAttenuatorAndDacValuesSaturateThenClamp) {
  // The 62 in the rows is the last of 63 steps counted from 0.
  ASSERT_EQ(Settings().StepCount, 63);
  const struct {
    KeyId Key;
    double Typed;
    int TServiceSettings::*Field;
    int Stored;
  } rows[] = {
      {KeyId::btStepAtt, 1e12, &TServiceSettings::StepAtt, 62},
      {KeyId::btStepAtt, -5.7, &TServiceSettings::StepAtt, 0},
      {KeyId::btStepAtt2, -1e300, &TServiceSettings::StepAtt2, 0},
      {KeyId::btStepAtt2, 7.9, &TServiceSettings::StepAtt2, 7},
      {KeyId::btDACCode, 5000.9, &TServiceSettings::DACCode, 4095},
      {KeyId::btDACCode, 1e20, &TServiceSettings::DACCode, 4095},
      {KeyId::btDACCode2, -3, &TServiceSettings::DACCode2, 0},
      {KeyId::btDACCode2, 12.99, &TServiceSettings::DACCode2, 12},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(KeyInfo(r.Key).Name) + " " + std::to_string(r.Typed));
    Type(r.Key, r.Typed);
    EXPECT_EQ(Settings().*r.Field, r.Stored);
    EXPECT_DOUBLE_EQ(Bindings.GetValue(*Context, r.Key), r.Stored);
  }
  // The second row left this attenuator at 0, so it is driven back to its top value before the
  // caption is read.
  Type(KeyId::btStepAtt, 1e12);
  EXPECT_EQ(Sub(KeyId::btStepAtt), "62 dB");
  EXPECT_EQ(Sub(KeyId::btDACCode), "4095");
  // The step only proposes value + rate.
  double value = 62;
  // The proposal of 72 is above the limit of 62; limiting happens when a value is set, not when it
  // is stepped.
  Bindings.Increment(*Context, KeyId::btStepAtt, value, 10);
  EXPECT_DOUBLE_EQ(value, 72);
}

TEST_F(ServiceKeysTest, StepCountFollowsTheDspKindWhenTheSettingsAreMade) {
  const int kind = Device->DspKind;
  Device->DspKind = 2;
  // The kind is read while the object is being made. This one keeps its limit of 76 although the
  // device's kind has changed twice by the time the limit is tested.
  TServiceSettings wide;
  Device->DspKind = 1;
  TServiceSettings narrow;
  // The device outlives this test body, so its kind is put back before the checks.
  Device->DspKind = static_cast<std::uint8_t>(kind);
  wide.SetStepAtt(1000);
  narrow.SetStepAtt2(1000);
  EXPECT_EQ(wide.StepAtt, 76);
  EXPECT_EQ(narrow.StepAtt2, 62);
}

TEST_F(ServiceKeysTest, EverySetterFiresOnceForAChangeAndNeverForTheSameValue) {
  // A separate object with an explicit step count, so the counter sees no events from the settings
  // the model uses.
  TServiceSettings s(63);
  int fired = 0;
  s.OnChange = [&fired](TObject*) { ++fired; };
  // Apart from the pair at index 13, each entry passes the value the new object already has or one
  // the setter must reject: port 2, a NaN level and an infinite delay.
  const std::vector<std::function<void()>> same = {
      [&] { s.SetAttControl(false); },   [&] { s.SetStepAtt(10); },         [&] { s.SetStepAtt2(20); },
      [&] { s.SetDACCode(0); },          [&] { s.SetDACCode2(4095); },      [&] { s.SetStepMeander(false); },
      [&] { s.SetStepRamp(false); },     [&] { s.SetDACMeander(false); },   [&] { s.SetDACRamp(false); },
      [&] { s.SetPointTimings(false); }, [&] { s.SetTestLevel(10); },       [&] { s.SetAdapterDelay(1.5e-10); },
      [&] { s.SetPwrTunPort(2); },       [&] { s.SetStepAtt(-4); s.SetStepAtt(10); },
      [&] { s.SetTestLevel(std::numeric_limits<double>::quiet_NaN()); },
      [&] { s.SetAdapterDelay(std::numeric_limits<double>::infinity()); },
  };
  int expected = 0;
  for (std::size_t i = 0; i < same.size(); ++i) {
    SCOPED_TRACE(i);
    same[i]();
    // The pair first stores 0, the limited form of -4, and then goes back to 10. These are two
    // changes from the object's point of view, even though the end value equals the start.
    if (i == 13) expected += 2;  // two real changes
    EXPECT_EQ(fired, expected);
  }
  EXPECT_EQ(s.StepAtt, 10);
  EXPECT_EQ(s.TestLevel, 10);
  EXPECT_EQ(s.AdapterDelay, 1.5e-10);

  fired = 0;
  s.SetAttControl(true);
  s.SetDACCode(100);
  s.SetStepRamp(true);
  s.SetPointTimings(true);
  s.SetTestLevel(7.5);
  s.SetAdapterDelay(2e-10);
  s.SetPwrTunPort(1);
  // One event for each of the seven setters above, all of which pass a new value.
  EXPECT_EQ(fired, 7);
  // The level moves by about 7.5e-14, which counts as the same value and must not fire.
  s.SetTestLevel(7.5 * (1 + 1e-14));  // within the tolerance
  EXPECT_EQ(fired, 7);
}

TEST_F(ServiceKeysTest, TogglesNegateAndSubCaptionsFollowInBothLanguages) {
  Click(KeyId::btAttControl);
  Click(KeyId::btStepMeander);
  Click(KeyId::btDACRamp);
  Click(KeyId::btPointTimings);
  EXPECT_EQ(Settings().AttControl, 1);
  EXPECT_EQ(Settings().StepMeander, 1);
  EXPECT_EQ(Settings().StepRamp, 0);
  EXPECT_EQ(Settings().DACRamp, 1);
  EXPECT_EQ(Settings().DACMeander, 0);
  EXPECT_TRUE(Settings().PointTimings);
  EXPECT_EQ(Sub(KeyId::btAttControl), "ON");
  // The same setting is shown on two keys, and both captions have to follow it.
  EXPECT_EQ(Sub(KeyId::btAttControl1), "ON");
  EXPECT_EQ(Sub(KeyId::btStepRamp), "OFF");
  EXPECT_EQ(Sub(KeyId::btPointTimings), "ON");
  Type(KeyId::btTestLevel, 7.5);
  EXPECT_EQ(Sub(KeyId::btTestLevel), "7.5 dBm");
  EXPECT_EQ(Sub(KeyId::btAdapterDelay), "150_ps");
  double level = 7.5;
  Bindings.Increment(*Context, KeyId::btTestLevel, level, -10);
  // Stepping adds the signed rate: 7.5 - 10 gives -2.5.
  EXPECT_DOUBLE_EQ(level, -2.5);
  EXPECT_EQ(Bindings.Of(KeyId::btAdapterDelay).Value.Increment, nullptr);

  // Switching the language rewrites nothing by itself here; the click on the next line triggers
  // the refresh. That refresh covers keys that were not clicked, which is why the ramp caption
  // below is translated too.
  Lang->UsesEnglish = 0;
  Click(KeyId::btAttControl);
  EXPECT_EQ(Sub(KeyId::btAttControl), "Откл.");
  EXPECT_EQ(Sub(KeyId::btDACRamp), "Вкл.");
  EXPECT_EQ(Sub(KeyId::btTestLevel), "7.5 dBm");
  Click(KeyId::btAttControl);
  EXPECT_EQ(Settings().AttControl, 1);
}

TEST_F(ServiceKeysTest, SelectPortAlternatesAndShowsThePortNumber) {
  EXPECT_EQ(Sub(KeyId::btPwrTunPort), "1");  // run once when installed
  Click(KeyId::btPwrTunPort);
  // The setting counts ports from 0 and the caption from 1, so stored 1 is shown as "2".
  EXPECT_EQ(Settings().PwrTunPort, 1);
  EXPECT_EQ(Sub(KeyId::btPwrTunPort), "2");
  Click(KeyId::btPwrTunPort);
  EXPECT_EQ(Settings().PwrTunPort, 0);
  EXPECT_EQ(Sub(KeyId::btPwrTunPort), "1");
}

TEST_F(ServiceKeysTest, EachProcedureKeyCallsItsProcedureOnce) {
  const struct {
    KeyId Key;
    const char* Call;
  } rows[] = {
      {KeyId::btFactoryPwrCal, "FactoryPowerCal"},      {KeyId::btCalTestLevel, "CalibrateTestLevel"},
      {KeyId::btRCompres, "MeasureRCompression"},       {KeyId::btTCompress, "MeasureTCompression"},
      {KeyId::btPowerMinimum, "MeasurePowerMinimum"},   {KeyId::btFactoryF2Cal, "FactoryF2Cal"},
      {KeyId::btWritePortCal, "WritePortCal"},          {KeyId::btAdapterCalibrate, "StartAdapterMeasure"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(KeyInfo(r.Key).Name);
    // Cleared in each pass so that the one-element comparison also catches a key that calls its
    // procedure twice.
    Procedures.Calls.clear();
    Click(r.Key);
    EXPECT_EQ(Procedures.Calls, std::vector<std::string>{r.Call});
  }
  Procedures.Calls.clear();
  Keys.SetTopmost(PageId::bbAdapterMeasure, true);
  // Leaving the page is handled by the page's top button, which is no key of its own, so its
  // handler is called directly.
  bbAdapterMeasureTopButtonClick(*Context, PageId::bbAdapterMeasure);
  EXPECT_EQ(Procedures.Calls, std::vector<std::string>{"StopAdapterMeasure"});
  EXPECT_EQ(Keys.TopmostPage(), PageId::bbService);

  Procedures.Calls.clear();
  Services.FileDialogs.Answer = "/data/adapter.s2p";
  RunKeyAction([&] { Click(KeyId::btAdapterApplySave); });
  EXPECT_EQ(Procedures.Calls, std::vector<std::string>{"ApplySaveAdapter /data/adapter.s2p"});
}

TEST_F(ServiceKeysTest, FormsAndReports) {
  Click(KeyId::btTuneSynt716);
  Click(KeyId::btNeedleTest);
  Click(KeyId::btNeedleTest);
  EXPECT_EQ(Synt.Shown, 1);
  EXPECT_EQ(Needle.Shown, 2);

  Click(KeyId::btPerfType);
  // The recorder keeps its state when asked to change, so this stands for the form having become
  // periodic. The next click must then ask for "primary".
  PerfForm.IsPrimary = false;
  Click(KeyId::btPerfType);
  Click(KeyId::btNewPerfReport);
  Click(KeyId::btNewFactoryTest);
  Services.FileDialogs.Answer = "/data/a.prf";
  RunKeyAction([&] { Click(KeyId::btOpenPerfReport); });
  Services.FileDialogs.Answer = "/data/b.fct";
  RunKeyAction([&] { Click(KeyId::btOpenFactoryTest); });
  EXPECT_EQ(PerfForm.Calls, (std::vector<std::string>{"periodic", "primary", "new", "open /data/a.prf"}));
  EXPECT_EQ(FactoryForm.Calls, (std::vector<std::string>{"new", "open /data/b.fct"}));
  // A cancelled dialog opens nothing.
  Services.FileDialogs.Answer.reset();
  RunKeyAction([&] { Click(KeyId::btOpenFactoryTest); });
  // Still the two calls from before, so the cancelled dialog did not reach the form.
  EXPECT_EQ(FactoryForm.Calls.size(), 2u);
}

TEST_F(ServiceKeysTest, MissingFormsLeaveTheKeysInert) {
  Context->ServiceForms = {};
  // The program's stand-ins answer; the synthesizer window is not there at all.
  EXPECT_NO_THROW(Click(KeyId::btTuneSynt716));
  EXPECT_NO_THROW(Click(KeyId::btNeedleTest));
  EXPECT_NO_THROW(Click(KeyId::btFactoryPwrCal));
  EXPECT_NO_THROW(Click(KeyId::btNewFactoryTest));
}

TEST_F(ServiceKeysTest, PerformanceTypeKeyFollowsTheProgramsForm) {
  // With no form in the context the key falls back to the program's own performance test, whose
  // state is checked below.
  Context->ServiceForms = {};
  EXPECT_EQ(Sub(KeyId::btPerfType), "Primary");
  Click(KeyId::btPerfType);
  EXPECT_FALSE(PerformanceTest->Primary());
  EXPECT_EQ(Sub(KeyId::btPerfType), "Periodic");
}

TEST_F(ServiceKeysTest, PowerCodesAreRecomputedOncePerChange) {
  TScanRange& range = *Model->ActiveScanRange();
  int changes = 0;
  // The earlier handler is kept and called from the counting one, so the range goes on working as
  // usual while changes are counted.
  auto previous = range.OnChange;
  range.OnChange = [&](TObject* sender) {
    ++changes;
    if (previous) previous(sender);
  };
  Settings().SetDACCode(Settings().DACCode);
  EXPECT_EQ(changes, 0);
  Settings().SetDACCode(1234);
  EXPECT_EQ(changes, 1);
  // The counting handler refers to a local variable, so it must not stay installed after this
  // test.
  range.OnChange = previous;
}

// One combination of device mode and calibration flags; the two elements of each array belong to
// the two ports.
struct TStatusRow {
  bool Demo;
  std::array<std::uint8_t, 2> Power, System;
  const char* Text;  // "" hidden
};

TEST_F(ServiceKeysTest, PowerModuleStatusPanel) {
  // Not run when installed: the demo start leaves the panel as it was made.
  EXPECT_FALSE(Model->Panel(TStatusPanel::PowerModuleError).Visible);
  // The rows fix the priority: demo mode hides the panel whatever the flags say, a missing power
  // calibration on either port comes next, and a missing system calibration is reported when both
  // power flags are set.
  const TStatusRow rows[] = {
      {true, {0, 0}, {0, 0}, ""},
      {false, {0, 1}, {1, 1}, "Power Failure!"},
      {false, {1, 0}, {0, 0}, "Power Failure!"},
      {false, {1, 1}, {1, 0}, "System Cal Failure! "},
      {false, {1, 1}, {1, 1}, ""},
  };
  const std::uint8_t demo = Device->DemoMode;
  for (const TStatusRow& r : rows) {
    SCOPED_TRACE(r.Text);
    Device->DemoMode = r.Demo ? 1 : 0;
    for (int p = 0; p < 2; ++p) {
      PowerModule->PowerCalPresent[p] = r.Power[static_cast<std::size_t>(p)];
      PowerModule->SystemCalPresent[p] = r.System[static_cast<std::size_t>(p)];
    }
    // Confirms that the start has installed a handler before the test calls it in place of a real
    // calibration read.
    ASSERT_TRUE(PowerModule->OnCalibrationRead);
    PowerModule->OnCalibrationRead(PowerModule.get());
    EXPECT_EQ(Model->Panel(TStatusPanel::PowerModuleError).Visible, std::string(r.Text) != "");
    // The text is compared for visible rows alone; a hidden panel may hold anything.
    if (*r.Text) {
      EXPECT_EQ(Model->Panel(TStatusPanel::PowerModuleError).Text, r.Text);
    }
  }
  Lang->UsesEnglish = 0;
  Device->DemoMode = 0;
  // The last row left all four flags set, so clearing this one is enough to bring up the power
  // message.
  PowerModule->PowerCalPresent[0] = 0;
  PowerModule->OnCalibrationRead(PowerModule.get());
  EXPECT_EQ(Model->Panel(TStatusPanel::PowerModuleError).Text, "Ошибка мощности!");
  Device->DemoMode = demo;
}

TEST_F(ServiceKeysTest, DdsSweepPageSetsTheSweepAndItsFrequencies) {
  // Shown once when installed.
  EXPECT_FALSE(Keys.Checked(KeyId::btDDSSweep));
  EXPECT_EQ(Sub(KeyId::btDDSmin), "82 MHz");
  EXPECT_EQ(Sub(KeyId::btDDSmax), "86 MHz");
  int events = 0;
  // The installed handler writes the captions checked below, so the counter calls it instead of
  // replacing it.
  auto sync = Settings().OnChange;
  Settings().OnChange = [&](TObject* sender) {
    ++events;
    sync(sender);
  };
  Click(KeyId::btDDSSweep);
  EXPECT_EQ(Settings().DDSSweep, 1);
  EXPECT_TRUE(Keys.Checked(KeyId::btDDSSweep));
  Type(KeyId::btDDSmin, 80.25);
  Type(KeyId::btDDSmax, 90);
  EXPECT_EQ(Settings().DDSmin, 80.25);
  EXPECT_EQ(Settings().DDSmax, 90);
  EXPECT_DOUBLE_EQ(Bindings.GetValue(*Context, KeyId::btDDSmin), 80.25);
  EXPECT_DOUBLE_EQ(Bindings.GetValue(*Context, KeyId::btDDSmax), 90);
  EXPECT_EQ(Sub(KeyId::btDDSmin), "80.25 MHz");
  EXPECT_EQ(Sub(KeyId::btDDSmax), "90 MHz");
  // One event for the sweep switch and one for each of the two frequencies.
  EXPECT_EQ(events, 3);
  // Not a number, or the same value: nothing changes and nothing fires.
  Type(KeyId::btDDSmax, std::numeric_limits<double>::quiet_NaN());
  Type(KeyId::btDDSmin, 80.25);
  EXPECT_EQ(Settings().DDSmax, 90);
  EXPECT_EQ(events, 3);
  Click(KeyId::btDDSSweep);
  EXPECT_EQ(Settings().DDSSweep, 0);
  EXPECT_FALSE(Keys.Checked(KeyId::btDDSSweep));
  EXPECT_EQ(Bindings.Of(KeyId::btDDSmin).Value.Increment, nullptr);
  // The counter refers to locals of this test, so the original handler goes back before they
  // disappear.
  Settings().OnChange = sync;
}

}  // namespace
