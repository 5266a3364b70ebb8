// A channel that one client's calibration measurement holds, as the other clients meet it.
// The window shows the standard's traces while the standard is measured; what the other
// client reads, stores and changes is the channel's own set-up, and it stands after the
// measurement. A change of what the channel sweeps starts the measurement's sweep anew, as
// on a channel nothing holds, and stands too.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/socket/SocketProgram.h"
#include "traces/Trace.h"

namespace {

const std::string StartedAnew =
    "error 0x800402C8 \"Execution error: the sweep was started anew before it was measured\" "
    "[ISCPI_SENSe_CORRection_COLLect_ACQuire]";

class HeldChannelTest : public SocketProgramTest {
 protected:
  void SetUp() override {
    SocketProgramTest::SetUp();
    std::filesystem::create_directories(Dir.Path("data"));
    // S11, S21, S12 and S22: a standard on port 1 is measured with S11 alone.
    Channel().SetTraceCount(4);
  }

  TCalData& Data() const { return CalDataOf(*Channel().CalData); }

  // B's calls, sent together once the calibrator measures A's standard. Each reply of B is
  // noted with whether the standard was still being measured when it came, and with the
  // traces the window showed then.
  void WhileAMeasures(std::vector<std::string> calls) {
    DuringA.clear();
    WhenMeasuring([this, calls = std::move(calls)] {
      ShownDuring = Channel().Count();
      for (const std::string& call : calls) B->Send(call);
    });
    B->OnReply = [this](const TReplyFrame&) { DuringA.push_back(Measuring() && A->Replies.empty()); };
  }
  // Waits for A's reply and all of B's, the calls of B answered while A waited.
  void ExpectBServedDuringA(std::size_t calls) {
    ASSERT_TRUE(PumpUntilReplied(*A, 1));
    ASSERT_TRUE(PumpUntilReplied(*B, calls));
    EXPECT_EQ(DuringA, std::vector<bool>(calls, true));
  }
  std::string Ask(TLoopClient& client, const std::string& call) {
    const std::size_t n = client.Replies.size();
    client.Send(call);
    EXPECT_TRUE(PumpUntilReplied(client, n + 1));
    return client.Reply(n);
  }

  std::vector<bool> DuringA;
  int ShownDuring = 0;
};

// What the other client reads and stores while a standard is measured is the channel as it
// was set up: four traces, its correction switched on, not the standard's one trace with
// the correction off.
TEST_F(HeldChannelTest, ReadsAndStoresDuringAnAcquisitionAreTheChannelsOwn) {
  Channel().Range->SetCorrectionEnabled(true);
  WhileAMeasures({"CALCulate(1).PARameter(1).COUNt ?", "CALCulate(1).PARameter(4).DEFine ?",
                  "SENSe(1).CORRection.STATe ?", "MMEMory.STORe.STATe = \"during\"",
                  "MMEMory.STORe.CHANnel.STATe = \"B\""});
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1");
  ExpectBServedDuringA(5);
  EXPECT_EQ(ShownDuring, 1);
  EXPECT_EQ(A->Reply(0), "ok");
  EXPECT_EQ(B->Reply(0), "4");
  EXPECT_EQ(B->Reply(1), "\"S22\"");
  EXPECT_EQ(B->Reply(2), "1");
  EXPECT_EQ(B->Reply(3), "ok");
  EXPECT_EQ(B->Reply(4), "ok");
  EXPECT_EQ(Data().OpenData[0].size(), static_cast<std::size_t>(Channel().Range->Count()));

  // Both stores give the channel back whole.
  for (const std::string& recall : {"MMEMory.LOAD.STATe = \"during\"", "MMEMory.LOAD.CHANnel.STATe = \"B\""}) {
    SCOPED_TRACE(recall);
    Channel().SetTraceCount(1);
    Channel().Range->SetCorrectionEnabled(false);
    EXPECT_EQ(Ask(*A, recall), "ok");
    EXPECT_EQ(Channel().Count(), 4);
    EXPECT_EQ(Channel().Trace(3)->Parameter, MeasParam::S22);
    EXPECT_EQ(Channel().Range->CorrectionEnabled, 1);
  }
}

// A change of a trace, the trace count or a format leaves the standard's sweep as it is:
// the standard is measured, and the change stands on the channel after it, as the client
// read it back meanwhile.
TEST_F(HeldChannelTest, TraceChangesDuringAnAcquisitionStandAfterIt) {
  WhileAMeasures({"CALCulate(1).PARameter(2).DEFine = \"S22\"", "CALCulate(1).PARameter(2).DEFine ?",
                  "CALCulate(1).PARameter(1).COUNt = 3", "CALCulate(1).PARameter(3).SELect()",
                  "CALCulate(1).SELected.FORMat = \"PHAS\"", "CALCulate(1).PARameter(1).COUNt ?"});
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1");
  ExpectBServedDuringA(6);
  EXPECT_EQ(A->Reply(0), "ok");
  for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_EQ(B->Reply(i), "ok") << i;
  EXPECT_EQ(B->Reply(1), "\"S22\"");
  EXPECT_EQ(B->Reply(5), "3");
  EXPECT_FALSE(Data().OpenData[0].empty());

  ASSERT_EQ(Channel().Count(), 3);
  EXPECT_EQ(Channel().Trace(1)->Parameter, MeasParam::S22);
  EXPECT_EQ(Channel().ActiveTraceIndex, 2);
  EXPECT_EQ(Channel().Trace(2)->GetFormatText(), "PHAS");
  EXPECT_EQ(Ask(*B, "CALCulate(1).SELected.FORMat ?"), "\"PHAS\"");
}

// A change of what the channel sweeps starts the standard's sweep anew, as it starts any
// sweep anew, and the channel keeps it: the restore of the channel does not take it back.
TEST_F(HeldChannelTest, AStimulusChangeDuringAnAcquisitionEndsItAndStands) {
  WhileAMeasures({"CALCulate(1).PARameter(2).DEFine = \"S12\"", "SENSe(1).SWEep.POINts = 51"});
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.SHORt = 1");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  ASSERT_TRUE(PumpUntilReplied(*B, 2));
  // The second call ended the measurement: A's answer goes out before B's.
  EXPECT_EQ(DuringA, (std::vector<bool>{true, false}));
  EXPECT_EQ(A->Reply(0), StartedAnew);
  EXPECT_EQ(B->Reply(1), "ok");
  EXPECT_FALSE(Measuring());
  EXPECT_TRUE(Data().ShortData[0].empty());
  EXPECT_EQ(Channel().Range->Count(), 51);
  ASSERT_EQ(Channel().Count(), 4);
  EXPECT_EQ(Channel().Trace(1)->Parameter, MeasParam::S12);
  EXPECT_EQ(Ask(*B, "SENSe(1).SWEep.POINts ?"), "51");
  // The channel sweeps its own traces again.
  EXPECT_EQ(Channel().Range->MeasureMask & Measure::SParameters, Measure::S11 | Measure::S12 | Measure::S22);
}

// A state or channel register recalled during the measurement, or a preset, replaces the
// channel's set-up: the measurement ends first, as started anew, and its restore does not
// put the old set-up back over the new one.
TEST_F(HeldChannelTest, ARecallOrPresetDuringAnAcquisitionEndsItAndStands) {
  Channel().SetTraceCount(2);
  ASSERT_EQ(Ask(*B, "MMEMory.STORe.STATe = \"two\""), "ok");
  ASSERT_EQ(Ask(*B, "MMEMory.STORe.CHANnel.STATe = \"C\""), "ok");
  const struct {
    const char* Call;
    int Traces;
  } cases[] = {{"MMEMory.LOAD.STATe = \"two\"", 2}, {"MMEMory.LOAD.CHANnel.STATe = \"C\"", 2}, {"SYSTem.PRESet()", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Call);
    Channel().SetTraceCount(4);
    const std::size_t a = A->Replies.size(), b = B->Replies.size();
    WhileAMeasures({c.Call});
    A->Send("SENSe(1).CORRection.COLLect.ACQuire.LOAD = 1");
    ASSERT_TRUE(PumpUntilReplied(*A, a + 1));
    ASSERT_TRUE(PumpUntilReplied(*B, b + 1));
    EXPECT_EQ(B->Reply(b), "ok");
    EXPECT_EQ(A->Reply(a), StartedAnew);
    EXPECT_FALSE(Measuring());
    EXPECT_EQ(Channel().Count(), c.Traces);
    EXPECT_TRUE(Data().LoadData[0].empty());
  }
}

// The receiver measurement holds the channel as a standard's does.
TEST_F(HeldChannelTest, AReceiverMeasurementHoldsTheChannelsSetUpToo) {
  WhileAMeasures({"CALCulate(1).PARameter(1).COUNt ?", "CALCulate(1).PARameter(1).DEFine ?",
                  "CALCulate(1).PARameter(4).DEFine = \"S21\""});
  A->Send("SENSe(1).CORRection.RECeiver(2).COLLect.ACQuire = 1");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  ASSERT_TRUE(PumpUntilReplied(*B, 3));
  EXPECT_EQ(DuringA, std::vector<bool>(3, true));
  EXPECT_EQ(A->Reply(0), "ok");
  EXPECT_EQ(ShownDuring, 1);
  EXPECT_EQ(B->Reply(0), "4");
  EXPECT_EQ(B->Reply(1), "\"S11\"");
  EXPECT_EQ(B->Reply(2), "ok");
  ASSERT_EQ(Channel().Count(), 4);
  EXPECT_EQ(Channel().Trace(3)->Parameter, MeasParam::S21);
}

}  // namespace
