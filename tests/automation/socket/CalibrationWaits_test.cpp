// Calibration acquisitions as clients make them, over the socket of the headless program.
// While one client's acquisition waits, the loop serves the other client; what that
// client does, or what happens to the link or the program meanwhile, decides how the wait
// ends.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "calibration/CalData.h"
#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/ChannelSettings.h"
#include "tests/automation/socket/SocketProgram.h"

namespace {

class CalibrationWaitsTest : public SocketProgramTest {
 protected:
  TCalData& Data() const { return CalDataOf(*Channel().CalData); }
  TStrings Settings() const { return ChannelSettings(Channel()); }
  TStrings Reloaded() const { return ReloadedChannelSettings(Channel()); }
};

TEST_F(CalibrationWaitsTest, TheThruOfAFullTwoPortFillsBothDirectionsInOneCall) {
  A->Send("SENSe(1).CORRection.COLLect.METHod.SOLT2 = [1, 2]");
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.THRU = [2, 1]");
  ASSERT_TRUE(PumpUntilReplied(*A, 2));
  EXPECT_EQ(A->Reply(1), "ok");
  const std::size_t n = static_cast<std::size_t>(Channel().Range->Count());
  for (int source : {0, 1}) {
    EXPECT_EQ(Data().ThruTransData[source].size(), n) << source;
    EXPECT_EQ(Data().ThruMatchData[source].size(), n) << source;
  }
}

// The other client is served while the acquisition waits; its ABORt starts a new sweep
// cycle, which makes the calibrator give the standard up: nothing is stored, and the
// acquisition says so.
TEST_F(CalibrationWaitsTest, TheOtherClientIsServedAndItsRestartEndsTheWait) {
  std::string during;
  WhenMeasuring([this] { B->Send("SENSe(1).CORRection.COLLect.METHod.TYPE ?"); });
  B->OnReply = [&](const TReplyFrame&) {
    if (B->Replies.size() != 1) return;
    during = B->Reply(0) + (Measuring() && A->Replies.empty() ? " while waiting" : " after");
    B->Send("ABORt()");
  };
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.OPEN = 1");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  EXPECT_EQ(A->Reply(0),
            "error 0x800402C8 \"Execution error: the sweep was started anew before it was measured\" "
            "[ISCPI_SENSe_CORRection_COLLect_ACQuire]");
  EXPECT_EQ(during, "\"RESPT\" while waiting");
  EXPECT_TRUE(PumpUntilReplied(*B, 2));
  EXPECT_EQ(B->Reply(1), "ok");
  EXPECT_FALSE(Measuring());
  EXPECT_TRUE(Data().OpenData[0].empty());
}

TEST_F(CalibrationWaitsTest, AClosedSessionFailsTheCallAndRestoresTheChannel) {
  Channel().SetTraceCount(3);
  WhenMeasuring([this] { Scanner->CloseSession(); });
  const TStrings before = Reloaded();
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.SHORt = 2");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  EXPECT_EQ(A->Reply(0), "error 0x800402C8 \"Execution error\" [ISCPI_SENSe_CORRection_COLLect_ACQuire]");
  EXPECT_FALSE(Measuring());
  EXPECT_EQ(Settings(), before);
  EXPECT_TRUE(Data().ShortData[1].empty());
  // The acquisition after it is refused at once.
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.SHORt = 2");
  ASSERT_TRUE(PumpUntilReplied(*A, 2));
  EXPECT_EQ(A->Reply(1), A->Reply(0));
  EXPECT_EQ(Settings(), before);
}

// The program shuts down inside the wait: the main window frees its channels and the
// calibrator there, and the waiting call ends without touching them.
TEST_F(CalibrationWaitsTest, AShutdownInsideTheWaitEndsTheCall) {
  WhenMeasuring([this] {
    Model->Shutdown();
    Loop->requestShutdown();
  });
  A->Send("SENSe(1).CORRection.COLLect.ACQuire.LOAD = 1");
  EXPECT_EQ(Loop->pumpUntil([] { return false; }, SocketPatience), TPumpResult::ShuttingDown);
  EXPECT_TRUE(Model->ShutdownDone());
  EXPECT_FALSE(Model->Calibrator);
}

}  // namespace
