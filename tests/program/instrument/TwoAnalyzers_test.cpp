// Two analyzers on one PC, two instances of the program of one user: one runtime folder
// (where the device-number locks and the automation sockets live), their own settings and
// data. Each instance claims its own device number, boots and sweeps its own box; pulling
// one box's cable leaves the other instance sweeping.

#include "tests/program/instrument/InstrumentSuite.h"
#include "tests/program/instrument/SweptTraces.h"
#include "tests/support/EmulatedAnalyzer/KnownNetwork.h"

namespace {

using TComplexD = std::complex<double>;

// The second box measures another network: a lossier line, so the two cannot be mixed up.
std::array<TComplexD, 4> OtherNetwork(double hz) {
  std::array<TComplexD, 4> s = KnownNetwork(hz);
  for (TComplexD& value : s) value *= std::polar(0.5, 0.3);
  return s;
}

class TwoAnalyzers : public TBedTest {};

TEST_F(TwoAnalyzers, EachInstanceSweepsItsOwnBoxAndALostCableLeavesTheOtherAlone) {
  auto setupOf = [](const std::string& serial, TNetwork network) {
    TAnalyzerSetup setup = AnalyzerSetupForRow(2);
    setup.Eeprom.assign(TAnalyzerCore::EepromSize, 0xFF);
    std::copy(serial.begin(), serial.end(), setup.Eeprom.begin() + 0x27FC8);
    setup.Network = std::move(network);
    return setup;
  };
  TEmulatedAnalyzer& first = AddBox(setupOf("KV716P01", KnownNetwork), 1, 1);
  TEmulatedAnalyzer& second = AddBox(setupOf("KV716P02", OtherNetwork), 1, 2);

  TTempDir shared;
  std::filesystem::create_directories(shared.Path("runtime"));
  std::filesystem::permissions(shared.Path("runtime"), std::filesystem::perms::owner_all);
  TProgramOnBed one(2, {}, shared.Path("runtime"));
  ASSERT_TRUE(one.Started());
  ASSERT_TRUE(one.WaitForTrace("First sweep of channel 1")) << one.Output();
  // umockdev names a process's emulated uevent sockets after their descriptor numbers, so
  // two instances started alike would share them and the first would hear nothing more:
  // the second starts with 100 descriptors more open, above any the first one uses.
  TProgramOnBed two(2, {"/bin/bash", "-c", "for d in $(seq 3 102); do eval \"exec $d</dev/null\"; done; exec \"$0\""},
                    shared.Path("runtime"));
  ASSERT_TRUE(two.Started());
  ASSERT_TRUE(two.WaitForTrace("First sweep of channel 1")) << two.Output();

  // The first instance holds device number 0 and the automation instance 0, the second 1.
  ASSERT_TRUE(one.Connect(0)) << one.Output();
  ASSERT_TRUE(two.Connect(1)) << two.Output();
  EXPECT_NE(one.Call("NAME ?").Value.asString().find("KV716P01"), std::string::npos);
  EXPECT_NE(two.Call("NAME ?").Value.asString().find("KV716P02"), std::string::npos);
  EXPECT_EQ(first.Counts().Reenumerations, 1);
  EXPECT_EQ(second.Counts().Reenumerations, 1);

  const TSweptTraces mine = SweepChannelOne(one, 201);
  const TSweptTraces theirs = SweepChannelOne(two, 201);
  ExpectNear(mine.S11, mine.Frequencies, [](double f) { return KnownNetwork(f)[0]; }, "first S11");
  ExpectNear(theirs.S11, theirs.Frequencies, [](double f) { return OtherNetwork(f)[0]; }, "second S11");

  // The first box's cable is pulled: its instance stops; the other keeps sweeping.
  for (TProgramOnBed* program : {&one, &two}) {
    ASSERT_EQ(program->Call("SCPI.TRIGger.SEQuence.SOURce = \"INTernal\"").Status, 0u);
  }
  first.Unplug();
  ASSERT_TRUE(one.WaitForTraceCount("Disconnected", 1)) << one.Output();
  const std::uint64_t before = BoxPoints(second);
  ASSERT_TRUE(second.WaitUntil([&] { return BoxPoints(second) >= before + 5 * 201; }));
  EXPECT_EQ(two.TraceCount("Disconnected"), 0);
  const TReplyFrame ready = two.Call("Ready ?");
  ASSERT_EQ(ready.Status, 0u);
  EXPECT_TRUE(ready.Value.asBool());

  // Plugged back, it is the first instance's again, and number 1 stays with the other.
  first.Plug();
  ASSERT_TRUE(one.WaitForTraceCount("Ready", 2)) << one.Output();
  EXPECT_EQ(two.TraceCount("Ready"), 1);
}

}  // namespace
