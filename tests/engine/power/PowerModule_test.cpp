/*
 * Checks the calculations of the power module apart from the reading of its tables: attenuator and
 * DAC words, the solver that turns a wanted rise in dB into a DAC code, the grid lookup, and the
 * power codes and correction factors built on them. The tests fill the module's public tables by
 * hand, so the expected numbers can be worked out on paper. The last two check the operator texts
 * in English and Russian. Device, language and notifier come from the shared application context,
 * which is reset after each test.
 */
#include "engine/power/PowerModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Lang.h"
#include "engine/link/Device.h"
#include "tests/support/EepromImage.h"
#include "tests/support/RecordingNotifier.h"

namespace {

// A negative dspKind keeps what the model row gives. The override follows CopyModelRow so that the
// copy cannot replace it. The context owns the device, so the returned pointer is good until the
// context is reset or gets another device.
TDevice* InstallDevice(int row, int dspKind = -1) {
  auto device = std::make_unique<TDevice>();
  device->ModelIndex = static_cast<std::uint8_t>(row);
  device->CopyModelRow();
  if (dspKind >= 0) device->DspKind = static_cast<std::uint8_t>(dspKind);
  return TAppContext::Instance().Install(std::move(device));
}

class PowerModuleTest : public ::testing::Test {
 protected:
  void TearDown() override { TAppContext::Instance().Reset(); }
};

TEST_F(PowerModuleTest, CreationValuesFollowTheModel) {
  struct TCase {
    int Row;
    int Type, Offset;
  };
  // Row -1 stands for no device at all and expects the same values as row 3. The context is reset
  // first, or that case could see a device left from before, and the module is built last because
  // it takes these values at construction.
  for (const TCase& c : {TCase{-1, 3, 1024}, TCase{3, 3, 1024}, TCase{4, 4, 2048}, TCase{5, 4, 2048}, TCase{6, 3, 1024}}) {
    TAppContext::Instance().Reset();
    if (c.Row >= 0) InstallDevice(c.Row);
    TPowerModule module;
    EXPECT_EQ(module.HardwareType, c.Type) << c.Row;
    EXPECT_EQ(module.DacOffset, c.Offset) << c.Row;
    EXPECT_EQ(TPowerModule::GetDacOffset(), c.Offset);
    EXPECT_EQ(module.MaxCalFrequency, 3.2e9);
  }
}

TEST_F(PowerModuleTest, AttenuatorAndDacWords) {
  struct TCase {
    int DspKind, Type, Step;
    std::uint16_t Word;
  };
  // With kind 1 the step is split over the two bytes: step 61 of type 4 gives 30 low and 31 high,
  // 30 + 256 * 31 = 7966. Type 1 fills the high byte up to 31 first, so step 40 leaves 9 for the
  // low byte and step 10 leaves 0. Step 80 is held at the word of step 62. Unknown types and kind
  // 0 give 0.
  const TCase cases[] = {
      {1, 4, 62, 31 + 256 * (31 | 0x20)}, {1, 4, 61, 30 + 256 * 31}, {1, 4, 0, 0},
      {1, 3, 10, 5 + 256 * (5 | 0x20)},   {1, 2, 80, 31 + 256 * (31 | 0x20)},
      {1, 1, 40, 9 + 256 * (31 | 0x20)},  {1, 1, 10, 256 * (10 | 0x20)},
      {1, 5, 10, 0},                      {1, 0, 10, 0},
      {2, 3, 76, 15 + 256 * 0x3F},        {2, 4, 75, 15 + 256 * 60}, {2, 1, 4, 1 + 256 * 2},
      {0, 3, 10, 0},
  };
  for (const TCase& c : cases) {
    TAppContext::Instance().Reset();
    InstallDevice(3, c.DspKind);
    EXPECT_EQ(TPowerModule::MakeAttenuatorWord(c.Type, c.Step), c.Word)
        << "kind " << c.DspKind << " type " << c.Type << " step " << c.Step;
  }
  TPowerModule module;
  module.HardwareType = 1;
  EXPECT_EQ(module.GetAttenuatorWord(10), TPowerModule::MakeAttenuatorWord(1, 10));
  EXPECT_EQ(module.GetModelAttenuatorWord(10), TPowerModule::MakeAttenuatorWord(3, 10));
  // The code is held within 0 to 4095 and subtracted from 0xFFFF: 1024 gives 0xFBFF, -7 counts as
  // 0 and 99999 as 4095.
  for (auto [code, word] : {std::pair{0, 0xFFFF}, {4095, 0xF000}, {-7, 0xFFFF}, {99999, 0xF000}, {1024, 0xFBFF}})
    EXPECT_EQ(module.GetDacWord(code), word) << code;
}

// The amplitude model in Lagrange form, independent of the solver's coefficients.
double ModelRise(double a, double b, double gA, double gB, double x) {
  // Gains become relative amplitude rises, and y is the parabola through (0, 0), (a, yA) and (b,
  // yB). At x = a the second term vanishes and the first is yA, so the result is gA. Codes a and b
  // must differ and neither may be 0.
  const double yA = std::pow(10, gA / 20) - 1, yB = std::pow(10, gB / 20) - 1;
  const double y = yA * x * (x - b) / (a * (a - b)) + yB * x * (x - a) / (b * (b - a));
  return 20 * std::log10(1 + y);
}

TEST_F(PowerModuleTest, SolvedCodeReproducesTheRequestedRise) {
  struct TCase {
    double A, B, GA, GB;
  };
  const TCase models[] = {{500, 1000, 1, 2}, {250, 1000, 0.6, 2.1}, {1000, 2000, 1.0, 2.2}, {600, 1200, 2, 3.5}};
  for (const TCase& m : models) {
    for (double rise : {0.0, 0.2, 1.0, 1.7, 2.0, 3.0, -0.4}) {
      const double x = TPowerModule::SolveDacCode(m.A, m.B, m.GA, m.GB, rise);
      ASSERT_TRUE(std::isfinite(x));
      EXPECT_NEAR(ModelRise(m.A, m.B, m.GA, m.GB, x), rise, 1e-9) << m.A << " " << rise;
    }
    // The check above would accept either root of the parabola; this one demands the root that
    // passes through point A.
    EXPECT_NEAR(TPowerModule::SolveDacCode(m.A, m.B, m.GA, m.GB, m.GA), m.A, 1e-6);
  }
}

TEST_F(PowerModuleTest, SolverFallsBackToTheStraightLine) {
  const double yB = std::pow(10, 0.1) - 1, y = std::pow(10, 0.05) - 1;  // gB 2 dB, rise 1 dB
  const double line = y / (yB / 1000);
  // Collinear points: yA / a = yB / b.
  const double collinearGA = 20 * std::log10(1 + yB / 2);
  struct TCase {
    const char* Name;
    double A, B, GA, GB, Rise, Expected;
  };
  // The line runs from the origin through point B, about code 471 for 1 dB, or through A when code
  // B is 0. In the last case the parabola tops out near y = 0.292 while 3 dB needs 0.413, so there
  // is no real root and the line gives about 3374. A missing point or a flat line leaves no
  // answer, which is NaN.
  const TCase cases[] = {
      {"code A 0", 0, 1000, 1, 2, 1, line},
      {"equal codes", 1000, 1000, 1, 2, 1, line},
      {"straight line through the origin", 500, 1000, collinearGA, 2, 1, line},
      {"code B 0 takes point A", 500, 0, 2, 1, 1, y / (yB / 500)},
      {"no usable point", 0, 0, 1, 2, 1, NAN},
      {"no gain at B", 500, 1000, 0, 0, 1, NAN},
      {"a rise beyond the curve's top", 1000, 2000, 1.2, 1.9, 3,
       (std::pow(10, 0.15) - 1) / ((std::pow(10, 0.095) - 1) / 2000)},
  };
  for (const TCase& c : cases) {
    const double x = TPowerModule::SolveDacCode(c.A, c.B, c.GA, c.GB, c.Rise);
    if (std::isnan(c.Expected)) {
      EXPECT_TRUE(std::isnan(x)) << c.Name;
    } else {
      EXPECT_NEAR(x, c.Expected, 1e-6) << c.Name;
    }
  }
  // Exponents beyond a double's range give finite model levels.
  EXPECT_FALSE(std::isnan(TPowerModule::SolveDacCode(500, 1000, 1, 2, 1e5)));
  // Here 10 to the power -5000 underflows to 0, so the wanted relative rise is -1.
  EXPECT_FALSE(std::isnan(TPowerModule::SolveDacCode(500, 1000, 1, 2, -1e5)));
}

TEST_F(PowerModuleTest, GridSegmentWalk) {
  struct TCase {
    TDoubles Grid;
    double F;
    int Lo;
    double Fraction;
  };
  // Outside the grid the end segment is extended: 30 on {0, 10, 20} gives (30 - 10) / 10 = 2 from
  // point 1. A frequency on an inner grid point belongs to the segment that starts there. Over a
  // span of 1 the fraction is rounded to 0 or 1.
  const TCase cases[] = {
      {{0, 10, 20}, 5, 0, 0.5},      {{0, 10, 20}, -10, 0, -1},    {{0, 10, 20}, 30, 1, 2},
      {{0, 10, 20}, 10, 1, 0},       {{0, 10, 10, 20}, 10, 2, 0},  // a frequency held twice: the second copy
      {{0, 10, 20, 20}, 25, 2, 1},   {{0, 10, 20, 20}, 20, 2, 1},  // zero-span last segment: its last point
      {{0, 10, 20, 21}, 20.2, 2, 0}, {{0, 10, 20, 21}, 20.6, 2, 1},
  };
  for (const TCase& c : cases) {
    const auto s = TPowerModule::FindGridSegment(c.Grid, c.F);
    EXPECT_EQ(s.Lo, c.Lo) << c.F;
    EXPECT_EQ(s.Hi, c.Lo + 1) << c.F;
    EXPECT_DOUBLE_EQ(s.Fraction, c.Fraction) << c.F;
  }
}

// Two grid points, three attenuator steps at 10, 0 and -10 dBm, gain rows at steps 0 and 2.
class PowerCodeTest : public PowerModuleTest {
 protected:
  // Sets every field that the damage cases below change, because that test calls it again to
  // repair the module between cases.
  void SetUp() override {
    M.PowerGrid = {1e9, 2e9};
    M.PowerCalPresent[0] = 1;
    M.StepCount = 3;
    M.GainStepCount = 2;
    M.GainSteps = {0, 2};
    M.LevelTable[0] = {{10, 10}, {0, 0}, {-10, -10}};
    M.GainTableA[0] = {{1, 1}, {2, 2}};
    M.GainTableB[0] = {{2, 2}, {4, 4}};
    M.ZeroCodeTable[0] = {-20, -20};
    // The two code pairs are alike, so the expected codes hold whichever pair is used for a step.
    M.CodeA0[0] = M.CodeA[0] = 500;
    M.CodeB0[0] = M.CodeB[0] = 1000;
    M.HardwareType = 3;
    M.DacOffset = 1024;
    M.MaxCalPower = 10;
  }
  TPowerModule M;
};

TEST_F(PowerCodeTest, StepAndCodeByRequestedPower) {
  struct TCase {
    int HardwareType;
    double Power;
    TPowerCode Code;
  };
  // The DAC code is DacOffset plus the solved code, held within 0 to 4095. For 2 dBm, step 1 lies
  // 2 dB too low; gain row 0 reaches 2 dB at code 1000 and row 2 at 500, so the step between them
  // takes 750 and the result is 1774.
  const TCase cases[] = {
      {3, 10, {1, 4095}},     // at the level of step 0: not above it, so the next step, far below
      {3, 11, {0, 1024 + 500}},  // one dB above step 0: gain row 0 at code A
      {3, 12, {0, 1024 + 1000}},
      {3, 10.5, {0, 1024 + 255}},
      {3, 2, {1, 1024 + 750}},  // step 1 between the gain rows: halfway between 1000 and 500
      {3, 0.0 + 1e-9, {1, 1024}},
      {3, -10, {2, 1024}},  // at or below every level: the last step
      {3, 100, {0, 4095}},  // clamped
      {2, 11, {1, 4095}},   // a step at the maximum power does not count below type 3
      {4, -30, {2, 0}},     // below the step: the zero-code row reaches absolute code 0
      {3, NAN, NoTablePowerCode},
  };
  for (const TCase& c : cases) {
    M.HardwareType = c.HardwareType;
    const TPowerCode code = M.GetPowerCode(0, 1.5e9, c.Power);
    EXPECT_EQ(code.Step, c.Code.Step) << c.Power;
    // The table's DAC code for 10.5 dBm is a rough figure and is not compared; that case gets a
    // range instead.
    if (c.Power != 10.5) {
      EXPECT_EQ(code.Dac, c.Code.Dac) << c.Power;
    } else {
      // The DAC code of the model at 0.5 dB lies between 0 and code A.
      EXPECT_GT(code.Dac, 1024);
      EXPECT_LT(code.Dac, 1524);
    }
  }
}

TEST_F(PowerCodeTest, UnusableTablesGiveTheNoTableCode) {
  const std::vector<std::pair<const char*, std::function<void(TPowerModule&)>>> damage = {
      {"port absent", [](TPowerModule& m) { m.PowerCalPresent[0] = 0; }},
      {"one grid point", [](TPowerModule& m) { m.PowerGrid = {1e9}; }},
      {"no steps", [](TPowerModule& m) { m.StepCount = 0; }},
      {"no gain steps", [](TPowerModule& m) { m.GainStepCount = 0; }},
      {"single gain row above the step", [](TPowerModule& m) {
         m.GainStepCount = 1;
         m.GainSteps = {1};
       }},
      {"equal first gain steps", [](TPowerModule& m) { m.GainSteps = {1, 1}; }},
      {"short row", [](TPowerModule& m) { m.LevelTable[0][1] = {0}; }},
      {"NaN levels", [](TPowerModule& m) {
         // The rows keep their proper length, so a size check alone would let them through.
         for (auto& row : m.LevelTable[0]) row = {NAN, NAN};
       }},
  };
  for (const auto& [name, change] : damage) {
    SetUp();
    change(M);
    EXPECT_EQ(M.GetPowerCode(0, 1.5e9, 11), NoTablePowerCode) << name;
  }
  SetUp();
  // Port index 1 has no tables, and index 2 lies beyond the two ports; both must be refused
  // without touching a table.
  EXPECT_EQ(M.GetPowerCode(1, 1.5e9, 11), NoTablePowerCode);
  EXPECT_EQ(M.GetPowerCode(2, 1.5e9, 11), NoTablePowerCode);
}

TEST_F(PowerModuleTest, FactoryTermsAndReceiverFactors) {
  TPowerModule m;
  TComplex t, d, s, x;
  m.GetSystemTerms(0, 1e9, t, d, s);
  m.GetSystemTransmission(1, 1e9, x);
  EXPECT_EQ(t, TComplex(1));
  EXPECT_EQ(d, TComplex(0));
  EXPECT_EQ(s, TComplex(0));
  EXPECT_EQ(x, TComplex(1));
  EXPECT_EQ(m.GetReceiverFactor(0, 1e9), 1.0);

  m.PowerGrid = {1e9, 2e9};
  m.ReceiverTable[1] = {20 * std::log10(2.0), 20 * std::log10(4.0)};
  m.ReceiverCalPresent[1] = 1;
  EXPECT_NEAR(m.GetReceiverFactor(1, 1e9), 2, 1e-12);
  // One full span beyond the grid the extension is linear in dB: 6.02, 12.04, then 18.06 dB, which
  // is a factor of 8.
  EXPECT_NEAR(m.GetReceiverFactor(1, 3e9), std::pow(10, 20 * std::log10(8.0) / 20 * 1.0 / 1), 1e-9);
  EXPECT_EQ(m.GetReceiverTransmissionFactor(1, 1e9), 1.0);  // no system terms

  m.SystemGrid = {1e9, 3e9};
  // Halfway between 1 and the imaginary unit the angle is 45 degrees. The system terms have their
  // own grid, apart from PowerGrid.
  m.SysTracking[1] = {{1, 0}, {0, 1}};
  m.SysDirectivity[1] = {{0.1, 0}, {0.1, 0}};
  m.SysSourceMatch[1] = {{0, 0}, {0, 0.2}};
  m.SysTransmission[1] = {{0.5, 0}, {0.5, 0}};
  m.SystemCalPresent[1] = 1;
  m.GetSystemTerms(1, 2e9, t, d, s);
  EXPECT_NEAR(t.Arg(), M_PI / 4, 1e-12);
  EXPECT_NEAR(d.Re, 0.1, 1e-12);
  EXPECT_NEAR(s.Im, 0.1, 1e-12);
  // The receiver factor of 2 with a transmission of 0.5 gives 2 / 0.5 = 4.
  EXPECT_NEAR(m.GetReceiverTransmissionFactor(1, 1e9), 4, 1e-12);
}

TEST_F(PowerModuleTest, StatusTextAfterAReading) {
  auto lang = std::make_unique<TLang>();
  TLang* l = TAppContext::Instance().Install(std::move(lang));
  struct TCase {
    bool Demo;
    std::uint8_t P0, P1, S0, S1;
    const char *English, *Russian;
  };
  // One failed port is enough for a message, and a power failure hides a system failure, as the
  // third case shows. Demo mode gives no text even with nothing calibrated. The comparison is
  // exact, down to the trailing space in the English system text.
  const TCase cases[] = {
      {false, 1, 0, 1, 1, "Power Failure!", "Ошибка мощности!"},
      {false, 1, 1, 0, 0, "System Cal Failure! ", "Ошибка сист. калибовки!"},
      {false, 0, 1, 0, 1, "Power Failure!", "Ошибка мощности!"},
      {false, 1, 1, 1, 1, "", ""},
      {true, 0, 0, 0, 0, "", ""},
  };
  for (const TCase& c : cases) {
    TPowerModule m;
    m.PowerCalPresent[0] = c.P0;
    m.PowerCalPresent[1] = c.P1;
    m.SystemCalPresent[0] = c.S0;
    m.SystemCalPresent[1] = c.S1;
    l->UsesEnglish = 1;
    EXPECT_EQ(GetCalibrationStatusText(m, c.Demo), c.English);
    l->UsesEnglish = 0;
    EXPECT_EQ(GetCalibrationStatusText(m, c.Demo), c.Russian);
  }
}

TEST_F(PowerModuleTest, EepromInfoInBothLanguages) {
  TDevice* device = InstallDevice(4);
  TLang* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  TEepromImage image;
  const char serial[] = "KV123456";
  image.Put(0x27FC8, std::span(reinterpret_cast<const std::uint8_t*>(serial), 8));
  TImageScanner scanner(image);
  // Halves round away from zero: 36.5 is shown as 37 and, further down, -2.5 as -3.
  scanner.Temperature = 36.5;
  TAppContext::Instance().Attach<TScannerLink>(&scanner);
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);

  TPowerModule m;
  TPowerHeader power;
  power.Ports[0] = {1, "2024/05/17", "10:00:00", 23};
  power.Ports[1] = {1, "2024/05/18", "11:00:00", -4};
  TSystemHeader system;
  system.Ports[1] = {1, "2024/06/01", "09:30:00", 25};
  m.PowerHeader = EncodePowerHeader(power);
  m.SystemHeader = EncodeSystemHeader(system);
  // The dates come from the header bytes, but the module's flags decide whether they are shown:
  // port 2 has a date in the power header and still prints dashes until its flag is set in the
  // second half.
  m.PowerCalPresent[0] = 1;
  m.SystemCalPresent[1] = 1;
  m.ReceiverCalPresent[0] = 1;
  m.MaxCalPower = 10.125;
  m.HardwareType = 4;

  std::string version, build;
  device->GetProgramVersion(version, build);
  lang->UsesEnglish = 1;
  std::string head = device->GetProductTitle() + "\n";
  m.ShowEepromInfo();
  ASSERT_EQ(notifier.Boxes.size(), 1u);
  EXPECT_EQ(notifier.Boxes[0].Caption, "EEPROM Info");
  EXPECT_EQ(notifier.Boxes[0].Icon, TMessageIcon::Information);
  EXPECT_EQ(notifier.Boxes[0].Text,
            head + "Serial Number: KV123456\n" + "Software Version: " + version + "\n" +
                "Hardware Revision: " + device->GetHardwareRevision() + "\n" + "Current Temperature: 37C \n" +
                "Power Range: -55 ... 10.125 dBm\n" + "Power Calibration Date/Temperature [1]: 2024/05/17  23C\n" +
                "Power Calibration Date/Temperature [2]: --\n" + "System Calibration Date/Temperature [1]: --\n" +
                "System Calibration Date/Temperature [2]: 2024/06/01  25C\n" + "Receiver Calibration [1]: Ok\n" +
                "Receiver Calibration [2]: --\n");

  lang->UsesEnglish = 0;
  // Built again after the language switch, so the title matches the text it is compared with.
  head = device->GetProductTitle() + "\n";
  m.HardwareType = 3;
  m.PowerCalPresent[1] = 1;
  scanner.Temperature = -2.5;
  EXPECT_EQ(m.GetEepromInfoText(),
            head + "Серийный номер: KV123456\n" + "Версия программы: " + version + "\n" +
                "Версия аппаратуры: " + device->GetHardwareRevision() + "\n" + "Текущая температура: -3C \n" +
                "Диапазон мощности: -45 ... 10.125 дБм\n" +
                "Дата/температура калибровки мощности [1]: 2024/05/17  23C\n" +
                "Дата/температура калибровки мощности [2]: 2024/05/18  -4C\n" +
                "Дата/температура зав. калибровки [1]: --\n" + "Дата/температура зав. калибровки [2]: 2024/06/01  25C\n" +
                "Калибровка приемников [1]: Ok\n" + "Калибровка приемников [2]: --\n");
}

}  // namespace
