// The factory system calibration on the service bench: the channel's preparation, the
// confirmation's rules over the four correction ranges, where the terms land in the port
// calibration block, the reopened session applying them, and the erase.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/ranges/ScanRange.h"
#include "service/model/Service.h"
#include "tests/service/factory/FactoryCalBench.h"
#include "tests/service/levelling/LevellingBench.h"
#include "tests/support/ServiceBench/FakeProcedureWindow.h"
#include "traces/Channel.h"
#include "traces/Trace.h"

using namespace EepromLayout;

namespace {

// System calibration terms are placed on the active channel's four correction paths, confirmed
// through a scripted message box and then looked for in the fake EEPROM. Paths 0 and 1 serve port
// 1, paths 2 and 3 serve port 2, and the terms differ by path and point so that a swap is noticed.
// A test first puts the channel on the service grid with `Prepare`, then calls `Calibrate`,
// because the correction ranges take their points from the current sweep. Some tests stop at the
// confirmation, others go on through the reopened session to the terms the power module applies
// and to the erase.
constexpr std::uint32_t PortCalAddress = 40000;  // the bench image's directory
constexpr int PortCalPoints = 487;

// The synthetic terms of path k at point i, apart for every path, point and term.
TComplex PortCalTerm(int path, int term, int i) { return {0.001 * i + path, 0.25 * term - 0.0005 * i}; }

class FactoryCalPortTest : public FactoryCalBenchTest {
 protected:
  // The channel starts with 201 points up to 1 GHz, away from the 487-point service grid, so the
  // preparation has something to change.
  void SetUp() override {
    FactoryCalBenchTest::SetUp();
    Bench.Sweep(201, 1e6, 1e9, 1000);
  }

  // Looked up anew on each call, so that after a preset or a new sweep the tests reach the range
  // the channel has then.
  TScanRange& Range() { return *Bench.Host.ActiveChannel()->Range; }

  // The channel on the port calibration grid (the preparation), no correction yet.
  void Prepare() {
    Tools.FactoryF2Cal();
    for (int k = 0; k < 4; ++k) Range().SetCorrRange(k, TOwned<TCorrRange>());
  }

  // Correction ranges of the given types on the channel's sweep; an empty entry stays out.
  using TTermOf = TComplex (*)(int path, int term, int i);
  // `types` is indexed by path. `termOf` is a plain function pointer, so a lambda passed here must
  // not capture anything.
  void Calibrate(const std::array<std::optional<TCalType>, 4>& types, TTermOf termOf = PortCalTerm) {
    // All four paths are emptied first. Otherwise a case that names only port 1 would still find
    // the ranges of port 2 from the case before.
    for (int k = 0; k < 4; ++k) Range().SetCorrRange(k, TOwned<TCorrRange>());
    for (int k = 0; k < 4; ++k) {
      if (!types[static_cast<std::size_t>(k)]) continue;
      TOwned<TCorrRange> path = MakeOwned<TCorrRange>(*types[static_cast<std::size_t>(k)], Range().SweepView());
      for (int i = 0; i < path->Count(); ++i) {
        path->Point(i).Term1 = termOf(k, 1, i);
        path->Point(i).Term2 = termOf(k, 2, i);
        path->Point(i).Term3 = termOf(k, 3, i);
      }
      Range().SetCorrRange(k, std::move(path));
    }
  }

  // Returns the raw bits, lowest byte first, so that the tests compare the stored number exactly
  // and not within a tolerance.
  std::uint32_t FloatBitsAt(std::uint32_t at) const {
    const TBytes memory = Memory();
    return std::uint32_t{memory[at]} | std::uint32_t{memory[at + 1]} << 8 | std::uint32_t{memory[at + 2]} << 16 |
           std::uint32_t{memory[at + 3]} << 24;
  }

  TSystemHeader StoredHeader() const {
    const TBytes memory = Memory();
    return DecodeSystemHeader(
        std::span<const std::uint8_t, SystemHeaderSize>(memory.data() + PortCalAddress, SystemHeaderSize));
  }

  TFakeServiceHost& Host = Bench.Host;
  TService Tools{&Host, std::make_unique<TFakeProcedureWindow>(Bench.Loop)};
};

TEST_F(FactoryCalPortTest, ThePreparationPutsTheChannelOnTheServiceGridWithoutCorrection) {
  Bench.Host.Calls.clear();
  Tools.FactoryF2Cal();
  TScanRange& range = Range();
  EXPECT_EQ(range.Count(), PortCalPoints);
  EXPECT_FALSE(range.SystemCorrection);
  EXPECT_DOUBLE_EQ(range.IFBW, 30);
  // The grid has to end at the power module's own calibration limit, to within 1 Hz.
  EXPECT_NEAR(range.ScanPoint(PortCalPoints - 1)->Frequency, PowerModule->MaxCalFrequency, 1);
  EXPECT_EQ(Device->ExtendedRange, 0);
  ASSERT_FALSE(Bench.Host.Calls.empty());
  EXPECT_EQ(Bench.Host.Calls.front(), "Preset");
}

TEST_F(FactoryCalPortTest, TheConfirmationWritesThePortsItsRulesName) {
  const std::optional<TCalType> F2 = TCalType::FullTwoPort, OP = TCalType::OnePathTwoPort,
                                F1 = TCalType::FullOnePort, none;
  const char* both = "Port 1 and Port 2 Calibration Ready\nWrite to EEPROM ?";
  struct TCase {
    const char* Name;
    std::array<std::optional<TCalType>, 4> Types;
    const char* Text;  // the question; nullptr: "Calibration Error!"
    bool Port1, Port2;
  };
  // A port counts when both of its paths hold a two-port type, full or one-path. One-port ranges
  // do not count: with {OP, OP, F1, F1} only port 1 is offered, and with F1 on all four the answer
  // is "Calibration Error!".
  const TCase cases[] = {
      {"full two-port", {F2, F2, F2, F2}, both, true, true},
      {"one-path both ways", {OP, OP, OP, OP}, both, true, true},
      {"one-path from port 1", {OP, OP, none, none}, "Port 1 Calibration Ready\nWrite to EEPROM ?", true, false},
      {"one-path from port 1, port 2 one-port", {OP, OP, F1, F1}, "Port 1 Calibration Ready\nWrite to EEPROM ?",
       true, false},
      {"one-path from port 2", {none, none, OP, OP}, "Port 2 Calibration Ready\nWrite to EEPROM ?", false, true},
      {"one-port both", {F1, F1, F1, F1}, nullptr, false, false},
      {"nothing", {none, none, none, none}, nullptr, false, false},
  };
  Prepare();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The original image is put back for each case because the header merge keeps the other port's
    // mark on the same grid. After the full two-port case, a write for port 1 alone would
    // otherwise still show port 2 as present.
    Bench.Fake->LoadEeprom(Area);
    Bench.Fake->ClearLog();
    Calibrate(c.Types);
    if (c.Text) {
      Bench.Notifier.Expect({c.Text, TBoxButtons::OKCancel, BoxOK, ""});
      EXPECT_TRUE(Tools.ConfirmPortCal());
      const TSystemHeader header = StoredHeader();
      EXPECT_EQ(header.Format, 1);
      EXPECT_EQ(header.GridType, 9);
      EXPECT_EQ(header.Ports[0].Present, c.Port1 ? 1 : 0);
      EXPECT_EQ(header.Ports[1].Present, c.Port2 ? 1 : 0);
    } else {
      Bench.Notifier.Expect({"Calibration Error!", TBoxButtons::OK, BoxOK, ""});
      EXPECT_FALSE(Tools.ConfirmPortCal());
      EXPECT_TRUE(Writes().empty());
    }
  }
  // Cancel writes nothing.
  Bench.Fake->ClearLog();
  // The ranges are complete here, so the cancelled question is the only thing that can hold the
  // write back.
  Calibrate({F2, F2, F2, F2});
  Bench.Notifier.Expect({both, TBoxButtons::OKCancel, BoxCancel});
  EXPECT_FALSE(Tools.ConfirmPortCal());
  EXPECT_TRUE(Writes().empty());
}

TEST_F(FactoryCalPortTest, TermsLandAsSinglePrecisionBitsAtThePortsAddress) {
  Prepare();
  Calibrate({std::nullopt, std::nullopt, TCalType::OnePathTwoPort, TCalType::OnePathTwoPort});
  Bench.Notifier.Expect({"Port 2 Calibration Ready\nWrite to EEPROM ?", TBoxButtons::OKCancel, BoxOK});
  Bench.Fake->ClearLog();
  ASSERT_TRUE(Tools.ConfirmPortCal());
  // Port 2: reflection path 3, transmission path 2; its data before the header.
  const std::uint32_t block = PortCalAddress + 62 + 1 * (32 * PortCalPoints + 4);
  const std::vector<TFakeCall> writes = Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(AddressOf(writes.front()), block);
  // The last two requests are the header's data and its CRC, so the header's address is in the one
  // before last.
  EXPECT_EQ(AddressOf(writes[writes.size() - 2]), PortCalAddress);
  for (int i : {0, 1, 250, PortCalPoints - 1}) {
    const std::uint32_t at = block + 32 * static_cast<std::uint32_t>(i);
    // Three reflection terms and one transmission term, each a real and an imaginary float, fill a
    // point's 32 bytes. At point 250 the first pair is 3.25 and 0.125, stored at 55650 + 8000 =
    // 63650.
    const TComplex values[4] = {PortCalTerm(3, 1, i), PortCalTerm(3, 2, i), PortCalTerm(3, 3, i), PortCalTerm(2, 1, i)};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(FloatBitsAt(at + 8 * k), std::bit_cast<std::uint32_t>(static_cast<float>(values[k].Re)))
          << i << "/" << k;
      EXPECT_EQ(FloatBitsAt(at + 8 * k + 4), std::bit_cast<std::uint32_t>(static_cast<float>(values[k].Im)))
          << i << "/" << k;
    }
  }
  const TBytes memory = Memory();
  const TBytes data(memory.begin() + block, memory.begin() + block + 32 * PortCalPoints);
  const TBytes whole = MakeBlock(data);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), memory.begin() + block)) << "the data carry their CRC";
}

TEST_F(FactoryCalPortTest, ARangeOffTheServiceGridIsRefusedBeforeAnyWrite) {
  // With 1001 points and four valid two-port ranges, the grid alone is left as the reason for the
  // refusal.
  Bench.Sweep(1001, 1e6, 1e9, 1000);
  Calibrate({TCalType::FullTwoPort, TCalType::FullTwoPort, TCalType::FullTwoPort, TCalType::FullTwoPort});
  Bench.Fake->ClearLog();
  Bench.Notifier.Expect({"Calibration Error!", TBoxButtons::OK, BoxOK, ""});
  EXPECT_FALSE(Tools.ConfirmPortCal());
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(BackupFiles().empty());
}

TEST_F(FactoryCalPortTest, TheReopenedSessionAppliesTheTermsAndTheEraseRemovesThem) {
  Prepare();
  Calibrate({TCalType::OnePathTwoPort, TCalType::OnePathTwoPort, std::nullopt, std::nullopt});
  Bench.Notifier.Expect({"Port 1 Calibration Ready\nWrite to EEPROM ?", TBoxButtons::OKCancel, BoxOK});
  Bench.Host.Calls.clear();
  Tools.WritePortCal();
  EXPECT_EQ(Bench.Host.Calls, (std::vector<std::string>{"Preset"}));
  Bench.Loop.pumpUntil([this] { return Bench.Scanner->Active != 0; }, 60'000);
  // The condition is never true, so this simply keeps the loop running for the full 3000 ms after
  // the session has become active.
  Bench.Loop.pumpUntil([] { return false; }, 3000);

  TPowerModule& module = *PowerModule;
  ASSERT_EQ(module.SystemCalPresent[0], 1);
  EXPECT_EQ(module.SystemCalPresent[1], 0);
  TDoubles grid;
  ASSERT_TRUE(BuildFrequencyGrid(9, grid, module.MaxCalFrequency));
  for (int i : {3, 100, 400}) {
    TComplex tracking, directivity, sourceMatch, transmission;
    // Port 1 takes tracking, directivity and source match from the three terms of path 0, and its
    // transmission from the first term of path 1. The tolerance of 1e-5 leaves room for the
    // rounding to single precision.
    module.GetSystemTerms(0, grid[static_cast<std::size_t>(i)], tracking, directivity, sourceMatch);
    module.GetSystemTransmission(0, grid[static_cast<std::size_t>(i)], transmission);
    EXPECT_NEAR((tracking - PortCalTerm(0, 1, i)).Abs(), 0, 1e-5) << i;
    EXPECT_NEAR((directivity - PortCalTerm(0, 2, i)).Abs(), 0, 1e-5) << i;
    EXPECT_NEAR((sourceMatch - PortCalTerm(0, 3, i)).Abs(), 0, 1e-5) << i;
    EXPECT_NEAR((transmission - PortCalTerm(1, 1, i)).Abs(), 0, 1e-5) << i;
  }

  // The erase: type 0, nothing applied, nothing told.
  Bench.Fake->ClearLog();
  const std::size_t boxes = Bench.Notifier.Boxes.size();
  Tools.ErasePortCal();
  Bench.Loop.pumpUntil([this] { return Bench.Scanner->Active != 0; }, 60'000);
  Bench.Loop.pumpUntil([] { return false; }, 3000);
  EXPECT_EQ(StoredHeader().Format, 0);
  EXPECT_EQ(StoredHeader().Ports[0].Date, "0000/00/00");
  EXPECT_EQ(StoredHeader().Ports[1].Time, "00:00:00");
  EXPECT_EQ(module.SystemCalPresent[0], 0);
  EXPECT_EQ(module.SystemCalPresent[1], 0);
  EXPECT_EQ(Bench.Notifier.Boxes.size(), boxes);
  // One snapshot belongs to the calibration write and one to the erase.
  EXPECT_EQ(BackupFiles().size(), 2u) << "a snapshot before each write";
}

TEST_F(FactoryCalPortTest, ADirectivityInPort1sTermsShowsInTheCorrectedReflectionOfALoad) {
  Prepare();
  // Unit tracking, no source match, a directivity of 0.1 (-20 dB).
  Calibrate({TCalType::OnePathTwoPort, TCalType::OnePathTwoPort, std::nullopt, std::nullopt},
            [](int, int term, int) { return term == 1 ? TComplex(1.0) : term == 2 ? TComplex(0.1) : TComplex(); });
  Bench.Notifier.Expect({"Port 1 Calibration Ready\nWrite to EEPROM ?", TBoxButtons::OKCancel, BoxOK});
  Tools.WritePortCal();
  Bench.Loop.pumpUntil([this] { return Bench.Scanner->Active != 0; }, 60'000);
  Bench.Loop.pumpUntil([] { return false; }, 3000);
  ASSERT_EQ(PowerModule->SystemCalPresent[0], 1);

  // The same load measured raw and with the system correction.
  Bench.Sweep(11, 10e6, 1e9, 1000, 2);
  TTrace& s11 = *Bench.View->Channel->Trace(0);
  ASSERT_TRUE(Bench.Host.WaitForMeasurement());
  std::vector<double> raw;
  // The raw readings are copied out now because the trace shows corrected values after the next
  // measurement.
  for (int i = 0; i < 11; ++i) raw.push_back(s11.GetPointReadout(i).Re);
  Range().SetSystemCorrection(true);
  ASSERT_TRUE(Bench.Host.WaitForMeasurement());
  for (int i = 0; i < 11; ++i) {
    // The load reflects next to nothing. With unit tracking and no source match the correction
    // only subtracts the directivity, which leaves a magnitude of about 0.1, and 20 log10(0.1) is
    // -20 dB.
    EXPECT_LT(raw[static_cast<std::size_t>(i)], -60) << i;
    EXPECT_NEAR(s11.GetPointReadout(i).Re, -20, 0.01) << i;
  }
}

TEST_F(FactoryCalPortTest, AFailedEraseSaysSo) {
  // The first write request of the erase is acknowledged but not stored, and the user must be told
  // once.
  Bench.Fake->DropEepromWrite(1);
  Bench.Notifier.Expect({"EEPROM Write Error!", TBoxButtons::OK, BoxOK, ""});
  Tools.ErasePortCal();
  ASSERT_EQ(Bench.Notifier.Boxes.size(), 1u);
  EXPECT_EQ(Bench.Notifier.Boxes[0].Caption, "");
}

TEST_F(FactoryCalPortTest, AMissingDirectoryOrOneOutsideTheAreaWritesNothing) {
  Prepare();
  Calibrate({TCalType::FullTwoPort, TCalType::FullTwoPort, TCalType::FullTwoPort, TCalType::FullTwoPort});
  const char* both = "Port 1 and Port 2 Calibration Ready\nWrite to EEPROM ?";
  // No directory: the power block was never written.
  Bench.Fake->LoadEeprom(TBytes(12, 0xFF), 0);
  Bench.Fake->ClearLog();
  Bench.Notifier.Expect({both, TBoxButtons::OKCancel, BoxOK});
  Bench.Notifier.Expect({"EEPROM Write Error!", TBoxButtons::OK, BoxOK, ""});
  EXPECT_TRUE(Tools.ConfirmPortCal());
  EXPECT_TRUE(Writes().empty());
  // A directory whose block would reach the identity record.
  Bench.Fake->LoadEeprom(MakeBlock(EncodeDirectory({DirectoryMarker, EepromMap::AreaSize - 1000})), 0);
  Bench.Notifier.Expect({both, TBoxButtons::OKCancel, BoxOK});
  Bench.Notifier.Expect({"EEPROM Write Error!", TBoxButtons::OK, BoxOK, ""});
  EXPECT_TRUE(Tools.ConfirmPortCal());
  EXPECT_TRUE(Writes().empty());
}

}  // namespace
