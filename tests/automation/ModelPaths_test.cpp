// Paths over the program's headless model: the getters' index checks against the current
// layout and traces, the walk stopping at the first failing step, and the service nodes.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/Dispatcher.h"
#include "automation/ModelAccess.h"
#include "automation/Shell.h"
#include "core/FloatText.h"
#include "engine/link/Device.h"
#include "engine/sweep/Scanner.h"
#include "tests/automation/PathCalls.h"
#include "tests/support/HeadlessModel.h"
#include "tests/support/ModelRow.h"
#include "traces/Marker.h"
#include "traces/Trace.h"

namespace {

// Puts k in place of the first percent sign: "SENSe(%) ?" with 3 gives "SENSe(3) ?". The pattern
// must contain one, because replace throws when find returns npos.
std::string Fill(const char* pattern, long long k) {
  std::string out = pattern;
  out.replace(out.find("%"), 1, std::to_string(k));
  return out;
}

class ModelPathsTest : public ::testing::Test {
 protected:
  THeadlessModel Program;
};

TEST_F(ModelPathsTest, CheckedGettersFollowTheLayoutAndTheTraces) {
  // Matches the limit of 5 that the PARameter and TRACe rows of the table give.
  Program.Channel(0).SetTraceCount(5);
  struct Getter {
    const char* Pattern;
    int Limit;  // 0: the layout's channel count
    const char* Error;
  };
  // The low part of each code is 0x200 plus the command error: 0x2C9 is 512 + 201, 0x2CA is 512 +
  // 202, 0x2CB is 512 + 203 and 0x272 is 512 + 114. The name in brackets is the interface whose
  // getter refused the index, so it is the parent of the indexed node.
  const Getter getters[] = {
      {"CALCulate(%) ?", 0, "0x800402C9 \"Channel index out of range\" [ISCPI]"},
      {"INITiate(%) ?", 0, "0x800402C9 \"Channel index out of range\" [ISCPI]"},
      {"SENSe(%) ?", 0, "0x800402C9 \"Channel index out of range\" [ISCPI]"},
      {"SOURce(%) ?", 0, "0x800402C9 \"Channel index out of range\" [ISCPI]"},
      {"DISPlay.WINDow(%) ?", 0, "0x800402C9 \"Channel index out of range\" [ISCPI_DISPlay]"},
      {"SERVice.CHANnel(%) ?", 0, "0x80040272 \"Header suffix out of range\" [ISCPI_SERVice]"},
      {"CALCulate(1).PARameter(%) ?", 5, "0x800402CA \"Trace index out of range\" [ISCPI_CALCulate]"},
      {"DISPlay.WINDow(1).TRACe(%) ?", 5, "0x800402CA \"Trace index out of range\" [ISCPI_DISPlay_WINDow]"},
      {"CALCulate(1).SELected.MARKer(%) ?", 16,
       "0x800402CB \"Marker index out of range\" [ISCPI_CALCulate_SELected]"},
      {"SOURce(1).POWer.PORT(%) ?", 2, "0x80040272 \"Header suffix out of range\" [ISCPI_SOURce_POWer]"},
      {"SENSe(1).CORRection.RECeiver(%) ?", 2,
       "0x80040272 \"Header suffix out of range\" [ISCPI_SENSe_CORRection]"},
      {"SENSe(1).CORRection.EXTension.PORT(%) ?", 2,
       "0x80040272 \"Header suffix out of range\" [ISCPI_SENSe_CORRection_EXTension]"},
      {"CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(%) ?", 2,
       "0x80040272 \"Header suffix out of range\" [ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed]"},
      {"CALCulate(1).FSIMulator.SENDed.PMCircuit.PORT(%) ?", 2,
       "0x80040272 \"Header suffix out of range\" [ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit]"},
      {"CALCulate(1).FSIMulator.SENDed.ZCONversion.PORT(%) ?", 2,
       "0x80040272 \"Header suffix out of range\" [ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion]"},
      {"DISPlay.COLor.TRACe(%) ?", 16, "0x80040272 \"Header suffix out of range\" [ISCPI_DISPlay_COLor]"},
      {"SENSe(1).CORRection.COLLect.CKIT.STAN(%) ?", 11,
       "0x80040272 \"Header suffix out of range\" [ISCPI_SENSe_CORRection_COLLect_CKIT]"},
  };
  // The layout number is an index and not a channel count: layout 8 shows 6 channels and layout 14
  // shows 12.
  const struct {
    int Layout;
    int Channels;
  } layouts[] = {{0, 1}, {8, 6}, {14, 12}};
  for (const auto& layout : layouts) {
    Program.Model->SetChannelLayout(layout.Layout);
    ASSERT_EQ(Program.Model->ChannelCount, layout.Channels);
    for (const Getter& g : getters) {
      const int limit = g.Limit == 0 ? layout.Channels : g.Limit;
      SCOPED_TRACE(std::string(g.Pattern) + " layout " + std::to_string(layout.Layout));
      const std::string error = std::string("error ") + g.Error;
      // Path indexes start at 1, so 0 is refused like the one past the limit. For layout 8 a
      // channel getter accepts 1 and 6 and refuses 0 and 7.
      EXPECT_EQ(Ask(Fill(g.Pattern, 0)), error);
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(Ask(Fill(g.Pattern, 1)).rfind("node ", 0), 0u);
      EXPECT_EQ(Ask(Fill(g.Pattern, limit)).rfind("node ", 0), 0u);
      EXPECT_EQ(Ask(Fill(g.Pattern, limit + 1LL)), error);
    }
  }
}

TEST_F(ModelPathsTest, AChannelGoneFromTheLayoutFailsItsCheck) {
  Program.Model->SetChannelLayout(14);
  // The node holds the index counted from 0, so 9 in the path shows as 8. Layout 14 has 12
  // channels and accepts it; layout 8 has 6, and the same text then fails, so the check uses the
  // layout of the moment.
  EXPECT_EQ(Ask("CALCulate(9) ?"), "node ISCPI_CALCulate 8");
  Program.Model->SetChannelLayout(8);
  EXPECT_EQ(Ask("CALCulate(9) ?"), "error 0x800402C9 \"Channel index out of range\" [ISCPI]");
}

TEST_F(ModelPathsTest, AFailingStepEndsTheWalk) {
  // A table of the test's own, with the tree's shape and a single value getter, lets the test
  // count how often the last step is reached.
  TMemberTable table;
  RegisterTreeShape(table);
  int runs = 0;
  table.Get("ISCPI_SENSe_FREQuency", "STARt", [&runs](const TNode& node, TArgs) {
    ++runs;
    return Variant(static_cast<double>(node.Channel()));
  });
  const TDispatcher dispatcher(table);
  // The model still shows one channel here, so the walk stops at SENSe(2) and the getter behind it
  // must not run.
  EXPECT_EQ(RunPathText(dispatcher, "SENSe(2).FREQuency.STARt ?"),
            "error 0x800402C9 \"Channel index out of range\" [ISCPI]");
  EXPECT_EQ(runs, 0);
  // Channel 1 of the path reaches the getter as index 0.
  EXPECT_EQ(RunPathText(dispatcher, "SENSe(1).FREQuency.STARt ?"), "0");
  EXPECT_EQ(runs, 1);
}

TEST_F(ModelPathsTest, ServiceNodesReportCapacityAndSelection) {
  Program.Model->SetChannelLayout(8);
  // Views are set from 0 and reported from 1, so 2 here reads as 3 below, whichever channel is
  // asked.
  Program.Model->SetActiveView(2);
  Program.Channel(1).SetTraceCount(4);
  EXPECT_EQ(Ask("SERVice.PORT.COUNt ?"), "2");
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    // Both counts are capacities: they stay 16 with 6 channels shown and 4 traces on channel 2.
    EXPECT_EQ(Ask(Fill("SERVice.CHANnel(%).COUNt ?", k)), "16");
    EXPECT_EQ(Ask(Fill("SERVice.CHANnel(%).TRACe.COUNt ?", k)), "16");
    EXPECT_EQ(Ask(Fill("SERVice.CHANnel(%).ACTive ?", k)), "3");
  }
  EXPECT_EQ(Ask("SERVice.CHANnel(2).TRACe.ACTive ?"), "1");
  Program.Channel(1).SetActiveTrace(2);
  EXPECT_EQ(Ask("SERVice.CHANnel(2).TRACe.ACTive ?"), "3");
  // The active trace belongs to its channel, so the selection made on channel 2 leaves channel 1
  // at its first trace.
  EXPECT_EQ(Ask("SERVice.CHANnel(1).TRACe.ACTive ?"), "1");
  EXPECT_EQ(Ask("SERVice.CHANnel(7) ?"), "error 0x80040272 \"Header suffix out of range\" [ISCPI_SERVice]");
  // The error is that of the channel step, the same as without COUNt, since the walk ends before
  // COUNt is reached.
  EXPECT_EQ(Ask("SERVice.CHANnel(7).COUNt ?"), "error 0x80040272 \"Header suffix out of range\" [ISCPI_SERVice]");
}

TEST_F(ModelPathsTest, ServiceSweepLimitsAreTheDevicesForEveryModel) {
  for (int row = 0; row < TDevice::ModelRowCount; ++row) {
    SCOPED_TRACE(row);
    // The expected values are read from the device itself, so a changed model row needs no change
    // here.
    TDevice& device = UseModelRow(row);
    device.ExtendedRange = 0;
    EXPECT_EQ(Ask("SERVice.SWEep.POINts ?"), std::to_string(device.MaxPoints));
    EXPECT_EQ(Ask("SERVice.SWEep.FREQuency.MINimum ?"), FormatShortest(device.MinFrequency));
    EXPECT_EQ(Ask("SERVice.SWEep.FREQuency.MAXimum ?"), FormatShortest(device.MaxFrequency));
    device.ExtendedRange = 1;
    // With the extended range on, the upper limit must follow GetMaxFrequency and not the plain
    // MaxFrequency field.
    EXPECT_EQ(Ask("SERVice.SWEep.FREQuency.MAXimum ?"), FormatShortest(device.GetMaxFrequency()));
    device.ExtendedRange = 0;
  }
}

// Where no instrument can arrive the name does not wait: with no session to probe once the
// start opened it, and with nothing on the link once the probe found none, it is answered
// at once with no serial, the loop's clock where it was.
TEST(RootMembers, TheNameWaitsForNoInstrumentThatCannotCome) {
  for (const bool sessionToProbe : {false, true}) {
    SCOPED_TRACE(sessionToProbe ? "nothing on the link" : "no session to probe");
    THeadlessModel program(false);
    TScanner& scanner = *program.Scanner;
    // The factory has to go before the loop is first pumped, while the start-up can still be
    // affected by it.
    if (!sessionToProbe) scanner.SessionFactory = nullptr;
    ASSERT_TRUE(program.PumpUntil([&] { return program.Model->Panel(TStatusPanel::Ready).Text == "Not Ready"; }));
    // Both waits must be over before the clock is read. While an instrument may still arrive, NAME
    // is entitled to wait, and the clock would move.
    ASSERT_TRUE(program.PumpUntil([&] { return !scanner.InstrumentArriving(); }));
    const std::int64_t before = program.Clock.NowNs();
    const std::string name = Ask("NAME ?");
    EXPECT_EQ(program.Clock.NowNs(), before);
    EXPECT_EQ(name, "\"" + Device->GetIdentification() + "\"");
    // The empty serial leaves a blank between two commas.
    EXPECT_NE(name.find("Kvezo-716, , "), std::string::npos) << name;
    EXPECT_FALSE(scanner.InstrumentKnown());
  }
}

TEST_F(ModelPathsTest, RootMembersAnswerFromTheModel) {
  // This must be asked before NAME, which waits until the instrument is known.
  EXPECT_EQ(Ask("Ready ?"), "0") << "the instrument is on its way";
  // The name waits for it: its serial is there when the answer comes.
  const std::string name = Ask("NAME ?");
  EXPECT_EQ(name, "\"" + Device->GetIdentification() + "\"");
  EXPECT_TRUE(ScannerModule->Scanner->InstrumentKnown());
  // The path may begin at SCPI or at Application.SCPI and reaches the same node as the bare
  // SERVice path.
  EXPECT_EQ(Ask("SCPI.SERVice.PORT.COUNt ?"), "2");
  EXPECT_EQ(Ask("Application.SCPI.SERVice.PORT.COUNt ?"), "2");
  EXPECT_EQ(Ask("ABORt()"), "ok");
}

}  // namespace

namespace {

// Gives the code of the command error f throws, or -1 when it throws nothing, which no expected
// code equals. Other exceptions pass through and fail the test.
std::int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECommandError& e) {
    return e.Code;
  }
  return -1;
}

TEST_F(ModelPathsTest, CapturedIndexesTheModelNoLongerHasGiveTheirGettersErrors) {
  // The node is filled by hand, so no getter has checked its indexes and NodeTrace has to do so
  // itself. The first capture is the channel, the second the trace, both from 0; the argument 1
  // below is the trace's position in Index.
  TNode node;
  node.Interface = TContract::Get().FindInterface("ISCPI_CALCulate_PARameter");
  node.Capture(0);
  node.Capture(4);
  Program.Channel(0).SetTraceCount(5);
  EXPECT_EQ(&NodeTrace(node, 1), Program.Channel(0).Trace(4));
  Program.Channel(0).SetTraceCount(3);  // as a member pumping could see it
  // Trace 4 was valid among five and is not among three; the code is the one the path getter
  // gives.
  EXPECT_EQ(CodeOf([&] { NodeTrace(node, 1); }), 202);
  // A check against the trace count alone would let a negative index through.
  node.Index[1] = INT_MIN;
  EXPECT_EQ(CodeOf([&] { NodeTrace(node, 1); }), 202);

  TNode marker;
  marker.Capture(0);
  marker.Capture(15);
  // Sixteen markers take the indexes 0 to 15, so 15 is the last that passes and 16 the first
  // refused.
  EXPECT_EQ(NodeMarker(marker, 1).Index, 15);
  marker.Index[1] = 16;
  EXPECT_EQ(CodeOf([&] { NodeMarker(marker, 1); }), 203);

  TNode port;
  port.Capture(0);
  port.Capture(1);
  EXPECT_EQ(NodePort(port, 1), 1);
  // The two ports are 0 and 1. Code 114 is the header suffix error that the PORT getters give.
  port.Index[1] = 2;
  EXPECT_EQ(CodeOf([&] { NodePort(port, 1); }), 114);

  TNode channel;
  // Capturing stores the index unchecked; the refusal comes when NodeChannel looks the channel up.
  channel.Capture(16);
  EXPECT_EQ(CodeOf([&] { NodeChannel(channel); }), 201);
}

}  // namespace
