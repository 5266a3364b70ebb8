// The program's real start-up on an emulated analyzer that arrives cold: the path every
// owner of an instrument takes, which demo mode skips (firmware download, re-enumeration,
// DSP load, EEPROM), through to a sweep that shows the box's known network.

#include <cmath>
#include <numbers>

#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/program/instrument/SweptTraces.h"
#include "tests/support/EmulatedAnalyzer/FactoryImage.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"

namespace {

using TComplexD = std::complex<double>;

std::vector<std::uint8_t> EepromWithSerial(const std::string& serial) {
  std::vector<std::uint8_t> image(TAnalyzerCore::EepromSize, 0xFF);
  std::copy(serial.begin(), serial.end(), image.begin() + 0x27FC8);
  return image;
}

class ProgramColdStart : public TBedTest {};

TEST_F(ProgramColdStart, BootsTheColdBoxAndSweepsItsKnownNetwork) {
  TAnalyzerSetup setup = AnalyzerSetupForRow(2);
  setup.Eeprom = EepromWithSerial("KV716A01");
  setup.Network = KnownNetwork;
  TEmulatedAnalyzer& box = AddBox(setup);

  TProgramOnBed program(2);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForTrace("First sweep of channel 1")) << program.Output();
  const std::vector<TTraceLine> lines = program.TraceLines();
  EXPECT_TRUE(TraceTime(lines, "USB transport: libusb"));
  ASSERT_TRUE(TraceTime(lines, "Ready"));

  // The controller: held, every line of the image at its address in the file's order (the
  // end record's empty download too), released; then one re-enumeration and nothing more.
  std::vector<TAnchorWrite> writes;
  bool dspStarted = false;
  box.WithCore([&](TAnalyzerCore& core) {
    writes = core.AnchorWrites();
    dspStarted = core.DspStarted();
  });
  std::vector<TAnchorWrite> expected = {{Fx2CpuControlAddress, {1}, false}};
  for (const TFirmwareLine& line : TestControllerFirmware()) expected.push_back({line.Address, line.Data, true});
  expected.push_back({0x0000, {}, true});
  expected.push_back({Fx2CpuControlAddress, {0}, true});
  ASSERT_EQ(writes.size(), expected.size());
  for (std::size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i].Address, expected[i].Address) << "download " << i;
    EXPECT_EQ(writes[i].Data, expected[i].Data) << "download " << i;
    if (i > 0) {
      EXPECT_TRUE(writes[i].CpuHeld) << "download " << i;
    }
  }
  EXPECT_EQ(box.Counts().Reenumerations, 1);

  // The DSP program, every record's words where the records put them, then started.
  box.WithCore([&](TAnalyzerCore& core) {
    for (const TDspRecord& record : TestDspRecords()) {
      for (std::size_t w = 0; w < record.Words.size(); ++w) {
        const std::uint32_t word = record.Words[w];
        const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                                 static_cast<std::uint8_t>(word >> 16),
                                                 static_cast<std::uint8_t>(word >> 24)};
        ASSERT_EQ(core.DspWord(record.Address + static_cast<std::uint32_t>(w)), bytes)
            << "record at " << record.Address << " word " << w;
      }
    }
  });
  EXPECT_TRUE(dspStarted);

  // The EEPROM was read: the identification carries the serial number.
  ASSERT_TRUE(program.Connect()) << program.Output();
  const TReplyFrame name = program.Call("NAME ?");
  ASSERT_EQ(name.Status, 0u) << name.Message;
  EXPECT_NE(name.Value.asString().find("KV716A01"), std::string::npos) << name.Value.asString();

  // Channel 1 sweeps the box's network.
  const TSweptTraces traces = SweepChannelOne(program, 201);
  ASSERT_EQ(traces.Frequencies.size(), 201u);
  ExpectNear(traces.S11, traces.Frequencies, [](double f) { return KnownNetwork(f)[0]; }, "S11");
  ExpectNear(traces.S21, traces.Frequencies, [](double f) { return KnownNetwork(f)[1]; }, "S21");
}

// The ratio the program forms of two readings that travelled as single-precision floats.
TComplexD FloatRatio(TComplexD wave, TComplexD reference) {
  auto rounded = [](TComplexD z) {
    return TComplexD(static_cast<float>(z.real()), static_cast<float>(z.imag()));
  };
  return rounded(wave * reference) / rounded(reference);
}

// With the factory calibration area of the image in force, the traces show the box's
// network as those terms correct it; the expected values come from the image's own term
// functions and the correction written apart from the program's (FactoryImage.h).
TEST_F(ProgramColdStart, SweepsTheNetworkAsTheFactoryCalibrationInTheEepromCorrectsIt) {
  TAnalyzerEepromContent content;
  content.SerialNumber = "KV716F02";
  TAnalyzerSetup setup = AnalyzerSetupForRow(2);
  setup.Eeprom = MakeAnalyzerEeprom(content);
  setup.Network = KnownNetwork;
  AddBox(setup);

  TProgramOnBed program(2);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForTrace("First sweep of channel 1")) << program.Output();
  ASSERT_TRUE(program.Connect()) << program.Output();
  const TSweptTraces traces = SweepChannelOne(program, 201);
  ASSERT_EQ(traces.Frequencies.size(), 201u);
  auto expected = [&content](double f, int parameter) {
    const std::array<TComplexD, 4> s = KnownNetwork(f);
    const TComplexD r1 = AnalyzerReferenceWave(0, f), r2 = AnalyzerReferenceWave(1, f);
    const TFourParameters measured = {FloatRatio(s[0], r1), FloatRatio(s[1], r1), FloatRatio(s[2], r2),
                                      FloatRatio(s[3], r2)};
    return ExpectedFactoryCorrected(content, f, f, measured)[static_cast<std::size_t>(parameter)];
  };
  ExpectNear(traces.S11, traces.Frequencies, [&](double f) { return expected(f, 0); }, "S11");
  ExpectNear(traces.S21, traces.Frequencies, [&](double f) { return expected(f, 1); }, "S21");
  // The correction did something: the shown values are not the network's own.
  ASSERT_FALSE(traces.S11.empty());
  EXPECT_GT(std::abs(traces.S11[100] - KnownNetwork(traces.Frequencies[100])[0]), 1e-3);
}

}  // namespace
