// The service settings: clamps, rounding and tolerance of every setter against the model
// it runs on, the change event, the default set, and the slot the request builder reads.

#include "engine/sweep/ServiceSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "engine/link/Device.h"
#include "engine/sweep/ScanBatch.h"

namespace {

constexpr double ServiceNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double ServiceInf = std::numeric_limits<double>::infinity();
// Not a model row: InstallModelRow then leaves the context without a device.
constexpr int NoServiceDevice = -1;

// Puts a device of the given model row into the shared context, replacing what was there. Call it
// before creating a TServiceSettings that should pick up the model's step count and frequency
// limit, since those are taken at creation.
void InstallModelRow(int row, bool extended = false) {
  TAppContext::Instance().Reset();
  if (row == NoServiceDevice) return;
  auto device = std::make_unique<TDevice>();
  // The row number has to be in place before CopyModelRow is called.
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  device->ExtendedRange = extended ? 1 : 0;
  // The context takes over ownership, so the device is set up completely before it is handed on.
  TAppContext::Instance().Install(std::move(device));
}

class ServiceSettingsTest : public ::testing::Test {
 protected:
  // The context is shared by the whole process, so a device left in it would reach the next test.
  void TearDown() override { TAppContext::Instance().Reset(); }
};

// One setter case: the model to run on, the edit, and what must be stored and signalled
// afterwards.
struct TSetterRow {
  const char* Name;
  int ModelRow;  // 3: hardware type 3, DspKind 1; 4: type 4; 6: DspKind 2
  std::function<void(TServiceSettings&)> Set;
  // Codes, switches and frequencies are all read as double, which holds the small whole numbers
  // exactly and lets one table serve every field.
  std::function<double(const TServiceSettings&)> Read;
  double Stored;
  // Number of OnChange calls expected from the whole Set step, which may call a setter twice.
  int Events;
};

double StepAttOf(const TServiceSettings& s) { return s.StepAtt; }
double StepAtt2Of(const TServiceSettings& s) { return s.StepAtt2; }
double DacCodeOf(const TServiceSettings& s) { return s.DACCode; }
double DacCode2Of(const TServiceSettings& s) { return s.DACCode2; }
double PortOf(const TServiceSettings& s) { return s.PwrTunPort; }
double LimitOf(const TServiceSettings& s) { return s.FreqLimit; }
double DdsSweepOf(const TServiceSettings& s) { return s.DDSSweep; }
double DdsMinOf(const TServiceSettings& s) { return s.DDSmin; }
double DdsMaxOf(const TServiceSettings& s) { return s.DDSmax; }

// A setter first brings its input into shape and then compares it with the value held, so an input
// that ends up at the old value fires nothing.
TEST_F(ServiceSettingsTest, SettersClampRoundAndFireOncePerChange) {
  // Relative codes add an offset of 1024 on hardware type 3 and 2048 on type 4: -1100 + 1024 = -76
  // clamps to 0, the code already held, so no event. The largest int plus 2048 would overflow an
  // int, yet must give 4095. The limit rounds to whole MHz: 3200.4 becomes 3200 and 3200.5 becomes
  // 3201, which also shows that the model's maximum of 3.2e9 does not cap it.
  const TSetterRow rows[] = {
      {"attenuator beyond the 77 settings", 6, [](auto& s) { s.SetStepAtt(100); }, StepAttOf, 76, 1},
      {"attenuator beyond the 63 settings", 3, [](auto& s) { s.SetStepAtt(100); }, StepAttOf, 62, 1},
      {"attenuator below 0", 3, [](auto& s) { s.SetStepAtt(-3); }, StepAttOf, 0, 1},
      {"second attenuator setting", 6, [](auto& s) { s.SetStepAtt2(76); }, StepAtt2Of, 76, 1},
      {"second setting unchanged", 3, [](auto& s) { s.SetStepAtt2(20); }, StepAtt2Of, 20, 0},
      {"DAC code above 4095", 3, [](auto& s) { s.SetDACCode(5000); }, DacCodeOf, 4095, 1},
      {"second DAC code below 0", 3, [](auto& s) { s.SetDACCode2(-1); }, DacCode2Of, 0, 1},
      {"relative 0 on hardware type 4", 4, [](auto& s) { s.SetDACCodeRel(0); }, DacCodeOf, 2048, 1},
      {"relative 0 on hardware type 3", 3, [](auto& s) { s.SetDACCodeRel(0); }, DacCodeOf, 1024, 1},
      {"relative below the offset clamps to the code held", 3, [](auto& s) { s.SetDACCodeRel(-1100); },
       DacCodeOf, 0, 0},
      {"relative at the int limit clamps", 4,
       [](auto& s) { s.SetDACCodeRel(std::numeric_limits<int>::max()); }, DacCodeOf, 4095, 1},
      {"port 2 keeps the low bit", 3, [](auto& s) { s.SetPwrTunPort(2); }, PortOf, 0, 0},
      {"port 3 is port 1", 3, [](auto& s) { s.SetPwrTunPort(3); }, PortOf, 1, 1},
      {"limit rounds down to the maximum it holds", 3, [](auto& s) { s.SetFreqLimit(3.2004e9); }, LimitOf, 3.2e9, 0},
      {"limit rounds half up", 3, [](auto& s) { s.SetFreqLimit(3.2005e9); }, LimitOf, 3.201e9, 1},
      {"limit to whole MHz", 3, [](auto& s) { s.SetFreqLimit(1.2345e9); }, LimitOf, 1.235e9, 1},
      {"limit not a number", 3, [](auto& s) { s.SetFreqLimit(ServiceNaN); }, LimitOf, 3.2e9, 0},
      {"limit infinite", 3, [](auto& s) { s.SetFreqLimit(-ServiceInf); }, LimitOf, 3.2e9, 0},
      {"limit below half a MHz without a device", NoServiceDevice,
       [](auto& s) {
         // Without a device the limit starts at 0. Both 0.3 and 0.4 MHz round to 0, so neither
         // call is a change.
         s.SetFreqLimit(3e5);
         s.SetFreqLimit(0.4e6);
       },
       LimitOf, 0, 0},
      {"DDS sweep on", 3, [](auto& s) { s.SetDDSSweep(true); }, DdsSweepOf, 1, 1},
      {"DDS sweep off as it is", 3, [](auto& s) { s.SetDDSSweep(false); }, DdsSweepOf, 0, 0},
      {"DDS minimum within the tolerance", 3, [](auto& s) { s.SetDDSmin(82 * (1 + 5e-13)); }, DdsMinOf, 82, 0},
      {"DDS minimum just beyond it", 3, [](auto& s) { s.SetDDSmin(82 * (1 + 1e-11)); }, DdsMinOf,
       82 * (1 + 1e-11), 1},
      {"DDS minimum not a number", 3, [](auto& s) { s.SetDDSmin(ServiceNaN); }, DdsMinOf, 82, 0},
      {"DDS maximum unclamped", 3, [](auto& s) { s.SetDDSmax(-12.5); }, DdsMaxOf, -12.5, 1},
      {"DDS maximum to zero, then within the absolute tolerance", 3,
       [](auto& s) {
         // The one event comes from 86 to 0. A purely relative tolerance has no width at 0, so
         // ignoring 5e-13 takes an absolute one.
         s.SetDDSmax(0);
         s.SetDDSmax(5e-13);
       },
       DdsMaxOf, 0, 1},
      {"DDS maximum infinite", 3, [](auto& s) { s.SetDDSmax(ServiceInf); }, DdsMaxOf, 86, 0},
  };
  for (const TSetterRow& r : rows) {
    SCOPED_TRACE(r.Name);
    // Must come before the settings are created, because they read the model in their constructor.
    InstallModelRow(r.ModelRow);
    TServiceSettings s;
    int events = 0;
    // Attached after construction, so just the events of the case itself are counted.
    s.OnChange = [&events](TObject*) { ++events; };
    r.Set(s);
    EXPECT_EQ(r.Read(s), r.Stored);
    EXPECT_EQ(events, r.Events);
  }
}

// The relative code is the stored code less the hardware offset: 3000 - 2048 = 952 on type 4.
TEST_F(ServiceSettingsTest, RelativeCodesFollowTheHardwareOffset) {
  InstallModelRow(4);
  TServiceSettings s;
  s.SetDACCode(3000);
  EXPECT_EQ(s.GetDACCodeRel(), 952);
  s.SetDACCodeRel(-2048);
  EXPECT_EQ(s.DACCode, 0);
  // The same object, still holding code 0, now reads 0 - 1024 = -1024: the offset is looked up at
  // each call, while the stored code stays as it is.
  InstallModelRow(3);
  EXPECT_EQ(s.GetDACCodeRel(), -1024);
}

// The step count and limit follow the installed model, with 63 steps and a limit of 0 when there
// is none; the other values are the same for every row.
TEST_F(ServiceSettingsTest, ANewObjectHoldsTheDefaultSetAndTheModelsFacts) {
  const struct {
    int Row;
    bool Extended;
    int StepCount;
    double Limit;
  } rows[] = {
      {NoServiceDevice, false, 63, 0},
      {3, false, 63, 3.2e9},
      {3, true, 63, 3.6e9},
      {6, false, 77, 8e9},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Row);
    InstallModelRow(r.Row, r.Extended);
    TServiceSettings s;
    EXPECT_EQ(s.StepCount, r.StepCount);
    EXPECT_EQ(s.FreqLimit, r.Limit);
    EXPECT_EQ(s.StepAtt, 10);
    EXPECT_EQ(s.StepAtt2, 20);
    EXPECT_EQ(s.DACCode, 0);
    EXPECT_EQ(s.DACCode2, 4095);
    EXPECT_EQ(s.DDSmin, 82);
    EXPECT_EQ(s.DDSmax, 86);
    // Adding up the six switches checks in one go that they are all off.
    EXPECT_EQ(s.AttControl + s.StepRamp + s.StepMeander + s.DACRamp + s.DACMeander + s.DDSSweep, 0);
    EXPECT_EQ(s.PwrTunPort, 0);
    EXPECT_EQ(s.TestLevel, 10);
    EXPECT_EQ(s.AdapterDelay, 1.5e-10);
    EXPECT_FALSE(s.AdapterMeasureMode);
    EXPECT_FALSE(s.PointTimings);
    // False means there was nothing to change, so the constructor and SetDefaults agree on the
    // default set.
    EXPECT_FALSE(s.SetDefaults());
  }
  // The limit is the maximum at creation: a later switch of the range leaves it.
  InstallModelRow(3);
  TServiceSettings s;
  // Changes the installed device behind the existing object; the extended maximum would be 3.6e9.
  Device->ExtendedRange = 1;
  EXPECT_EQ(s.FreqLimit, 3.2e9);
}

TEST_F(ServiceSettingsTest, DefaultSetComparesTheDdsFrequenciesExactlyAndResetFiresOnce) {
  // The step count is passed in, so this test needs no device.
  TServiceSettings s(63);
  int events = 0;
  s.OnChange = [&events](TObject*) { ++events; };
  // Within the setters' tolerance, yet not the default value itself.
  s.DDSmin = 82 * (1 + 1e-15);
  s.TestLevel = 3;
  s.SetFreqLimit(2e9);
  s.SetPwrTunPort(1);
  // The limit and port setters above fired events of their own; the count restarts so that the
  // next check sees SetDefaults alone.
  events = 0;
  // The tiny offset in DDSmin is enough to report a change, as the comparison is exact here.
  // SetDefaults tells its caller through the result and does not fire OnChange.
  EXPECT_TRUE(s.SetDefaults());
  EXPECT_EQ(events, 0);
  EXPECT_EQ(s.DDSmin, 82);
  EXPECT_FALSE(s.SetDefaults());

  s.SetStepRamp(true);
  s.SetDACCode2(7);
  events = 0;
  // The first call restores the defaults and fires; the second finds them in place and stays
  // silent, so two calls give one event.
  s.Reset();
  s.Reset();
  EXPECT_EQ(events, 1);
  EXPECT_EQ(s.StepRamp, 0);
  EXPECT_EQ(s.DACCode2, 4095);
  // Outside the default set.
  EXPECT_EQ(s.TestLevel, 3);
  EXPECT_EQ(s.FreqLimit, 2e9);
  EXPECT_EQ(s.PwrTunPort, 1);
}

// The settings are optional for the request builder: with a device alone, its Service pointer is
// null.
TEST_F(ServiceSettingsTest, TheSlotHoldsWhatTheRequestBuilderReads) {
  InstallModelRow(3);
  EXPECT_EQ(CurrentBatchSettings().Service, nullptr);
  // Ownership goes to the context. The returned pointer is kept to show that the slot and the
  // batch settings refer to this very object, not to a copy.
  TServiceSettings* installed = TAppContext::Instance().Install(std::make_unique<TServiceSettings>());
  EXPECT_EQ(Service.get(), installed);
  EXPECT_EQ(CurrentBatchSettings().Service, installed);
}

}  // namespace
